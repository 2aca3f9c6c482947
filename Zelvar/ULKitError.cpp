// RethrowToKit: the exception in flight turned into the kit's ErrorException
// (client library, parser and unknown exceptions).
#include "Zelvar/ULKitError.h"

#include <new>
#include <vector>

#include "Kit/Support/ErrorException.h"
#include "tools/ZVException.h"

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
        const simba_wstring text = FromAnsiString(getExceptionText(e));
        // The text is ready-made: the key is never looked up.
        ErrorException error(simba_wstring("HY000"), DRIVER_ERROR, simba_wstring("ClientLibraryFailure"),
                             std::vector<simba_wstring>{text});
        error.SetMessageText(text);
        throw error;
    }
}

}  // namespace RurevEduve
}  // namespace Simba
