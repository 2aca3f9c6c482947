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
        const simba_wstring text = simba_wstring::FromUTF8(getExceptionText(e));
        // The text is ready-made: the key is never looked up.
        ErrorException error(simba_wstring("HY000"), DRIVER_ERROR, simba_wstring("ClientLibraryFailure"),
                             std::vector<simba_wstring>{text});
        error.SetMessageText(text);
        throw error;
    }
}

ErrorException ReplyFailure(ZelvarData::ReplyFault fault, const std::string& text)
{
    const DiagState state = fault == ZelvarData::ReplyFault::LinkBroken ? DIAG_COMM_LINK_FAILURE
                            : fault == ZelvarData::ReplyFault::TooLarge ? DIAG_MEM_ALLOC_ERR
                                                                        : DIAG_STMT_COMPLETION_UNKNOWN;
    std::vector<simba_wstring> params;
    if (!text.empty()) params.push_back(simba_wstring::FromUTF8(text));
    return ErrorException(state, DRIVER_ERROR, simba_wstring("Recievefailed"), params);
}

ErrorException ReplyFailure(const std::exception& cause)
{
    return ReplyFailure(ZelvarData::replyFaultOf(cause), getExceptionText(cause));
}

}  // namespace RurevEduve
}  // namespace Simba
