#pragma once
// Exceptions leave the driver's DSI classes as the kit's own. Every DSI
// method of the driver that reaches the client library, the parser or the
// reply ends in
//     catch (...) { RethrowToKit(); }
// so that the kit words an error without knowing the client library.

namespace Simba {
namespace RurevEduve {

// Called inside a catch block. The kit's ErrorException (and the parser's,
// derived from it), std::bad_alloc and anything not a std::exception go on
// as they are; any other std::exception, above all the client library's
// ZVException, becomes an ErrorException "HY000" of the driver whose ready
// text is getExceptionText's (also its one message parameter).
[[noreturn]] void RethrowToKit();

}  // namespace RurevEduve
}  // namespace Simba
