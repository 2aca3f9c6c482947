// RethrowToKit: the exception in flight turned into the kit's ErrorException
// (client library, parser and unknown exceptions).
#include "Zelvar/ULKitError.h"

#include <new>
#include <vector>

#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"
#include "tools/ZVException.h"
#include "tools/ZelvarProtobufResultSet.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;

namespace {
// The client library's texts open with their catalogue code, "[]" when it
// has none: an application is shown the words alone.
std::string WithoutEmptyCode(const std::string& text)
{
    static const std::string code = "[] ", reason = "reason: ";
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const bool lineStart = at == 0 || text[at - 1] == '\n' ||
                               (at >= reason.size() && text.compare(at - reason.size(), reason.size(), reason) == 0);
        if (lineStart && text.compare(at, code.size(), code) == 0) {
            at += code.size();
            continue;
        }
        out += text[at++];
    }
    return out;
}
}  // namespace

void RethrowToKit()
{
    try {
        throw;
    } catch (const ErrorException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (ZelvarData::replyFaultOf(e) != ZelvarData::ReplyFault::Other) throw ReplyFailure(e);
        const simba_wstring text = simba_wstring::FromUTF8(WithoutEmptyCode(getExceptionText(e)));
        // The text is ready-made: the key is never looked up.
        ErrorException error(simba_wstring("HY000"), DRIVER_ERROR, simba_wstring("ClientLibraryFailure"),
                             std::vector<simba_wstring>{text});
        error.SetMessageText(text);
        throw error;
    }
}

ErrorException ReplyFailure(ZelvarData::ReplyFault fault, const std::string& text)
{
    // Only a broken link is 08S01. A frame that does not parse came over a
    // sound link and leaves the connection usable: a general error, at
    // execute and fetch alike.
    const DiagState state = fault == ZelvarData::ReplyFault::LinkBroken ? DIAG_COMM_LINK_FAILURE
                            : fault == ZelvarData::ReplyFault::TooLarge ? DIAG_MEM_ALLOC_ERR
                                                                        : DIAG_GENERAL_ERROR;
    std::vector<simba_wstring> params;
    if (!text.empty()) params.push_back(simba_wstring::FromUTF8(WithoutEmptyCode(text)));
    return ErrorException(state, DRIVER_ERROR, simba_wstring("Recievefailed"), params);
}

ErrorException ReplyFailure(const std::exception& cause)
{
    return ReplyFailure(ZelvarData::replyFaultOf(cause), getExceptionText(cause));
}

}  // namespace RurevEduve
}  // namespace Simba
