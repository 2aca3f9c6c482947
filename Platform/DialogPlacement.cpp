// CenterOnParent: centres a dialog over its parent window (the desktop
// without one), kept inside the desktop.
#include "Platform/DialogPlacement.h"

namespace ZelvarPlatform {

void CenterOnParent(HWND window)
{
    HWND desktop = GetDesktopWindow();
    HWND reference = GetParent(window);
    if (reference == nullptr) reference = desktop;
    RECT p, r, d;
    if (!GetWindowRect(reference, &p) || !GetWindowRect(window, &r) || !GetWindowRect(desktop, &d)) return;
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    int x = p.left + (p.right - p.left - w) / 2;
    int y = p.top + (p.bottom - p.top - h) / 2;
    if (x < d.left)
        x = d.left;
    else if (x + w > d.right)
        x = d.right - w;
    if (y < d.top)
        y = d.top;
    else if (y + h > d.bottom)
        y = d.bottom - h;
    MoveWindow(window, x, y, w, h, FALSE);
}

}  // namespace ZelvarPlatform
