#pragma once
// The login dialog shown when the application allows prompting.
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/Types.h"

namespace Simba { namespace RurevEduve {

class ULConnectionDialog {
public:
    // True when the user ended the dialog with OK, after writing the typed
    // values into the settings map. There is no dialog on Linux yet: the
    // dialog cannot open, which counts as a cancel.
    static bool Show(Simba::Support::simba_handle module, Simba::Support::DSIConnSettingRequestMap& settings,
                     Simba::Support::simba_handle parentWindow, bool requiredOnly);
};

}} // namespace Simba::RurevEduve
