#include "common/directx/PlatformGraphicsWindow.h"

#include "platform/window/Window.h"

PlatformGraphicsWindow::PlatformGraphicsWindow(platform::Window& platformWindow) : window(platformWindow)
{
    style = window.IsFullScreen() ? WindowStyle::Popup : WindowStyle::Windowed;
}

void* PlatformGraphicsWindow::GetDeviceHandle() const
{
    return window.NativeHandle();
}

void PlatformGraphicsWindow::Activate()
{
    // Nothing to do: the window manager gives a shown SDL window the focus.
}

void PlatformGraphicsWindow::Show(bool shown)
{
    if (shown)
        window.Show();
    else
        window.Hide();
}

void PlatformGraphicsWindow::SetStyle(uint32_t newStyle)
{
    style = newStyle;
    window.SetFullScreen((style & WindowStyle::Popup) != 0);
}

void PlatformGraphicsWindow::SetBounds(int x, int y, int width, int height)
{
    // The client area keeps its 800 x 600; full screen is placed by the window itself.
    (void)width;
    (void)height;
    if (!(style & WindowStyle::Popup))
        window.SetPosition(x, y);
}
