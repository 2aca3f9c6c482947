// Placement of a dialog on screen.
#pragma once

#include "Platform/Win32UI.h"

namespace ZelvarPlatform {

// Centres the window over its parent (the desktop when it has none), kept
// inside the desktop.
void CenterOnParent(HWND window);

}  // namespace ZelvarPlatform
