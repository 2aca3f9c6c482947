#include "Core/ULConnectionDialog.h"

namespace Simba { namespace RurevEduve {

bool ULConnectionDialog::Show(Simba::Support::simba_handle, Simba::Support::DSIConnSettingRequestMap&,
                              Simba::Support::simba_handle, bool)
{
    return false;
}

}} // namespace Simba::RurevEduve
