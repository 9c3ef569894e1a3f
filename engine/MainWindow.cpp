/*
 * Creates and hides the platform window, dropping full screen before it is hidden.
 */
#include "engine/MainWindow.h"

platform::WindowCreateResult PlatformMainWindow::Create(const std::string& title)
{
    return window.Create(title, true);
}

void PlatformMainWindow::Hide()
{
    if (window.IsFullScreen())
        window.SetFullScreen(false);
    window.Hide();
}
