#pragma once
// Exceptions leave the driver's DSI classes as the kit's own. Every DSI
// method of the driver that reaches the client library, the parser or the
// reply ends in
//     catch (...) { RethrowToKit(); }
// so that the kit words an error without knowing the client library.

#include <exception>
#include <string>

namespace ZelvarData {
enum class ReplyFault;
}  // namespace ZelvarData

namespace Simba {
namespace Support {
class ErrorException;
}  // namespace Support
namespace RurevEduve {

// Called inside a catch block. The kit's ErrorException (and the parser's,
// derived from it), std::bad_alloc and anything not a std::exception go on
// as they are; any other std::exception, above all the client library's
// ZVException, becomes an ErrorException "HY000" of the driver whose ready
// text is getExceptionText's without the catalogue's empty code "[] " (also
// its one message parameter). A failure of a reply becomes ReplyFailure's
// error instead.
[[noreturn]] void RethrowToKit();

// The error of a reply whose receive failed with the text: "Receiving the
// reply from the server failed", as 08S01 when the link to the server broke,
// HY001 when the reply was refused for its size, else (a frame that does not
// parse) HY000.
Simba::Support::ErrorException ReplyFailure(const std::exception& cause);
Simba::Support::ErrorException ReplyFailure(ZelvarData::ReplyFault fault, const std::string& text);

}  // namespace RurevEduve
}  // namespace Simba
