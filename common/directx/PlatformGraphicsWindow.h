#pragma once
// The window steps of device creation and reset on the program's SDL window:
// a popup style is desktop full screen, any other style a captioned window.

#include "common/directx/Graphics.h"

namespace platform
{
class Window;
}

class PlatformGraphicsWindow : public GraphicsWindow
{
  public:
    explicit PlatformGraphicsWindow(platform::Window& platformWindow);

    void* GetDeviceHandle() const override;
    void Activate() override;
    void Show(bool shown) override;
    uint32_t GetStyle() const override { return style; }
    void SetStyle(uint32_t newStyle) override;
    void SetBounds(int x, int y, int width, int height) override;

  private:
    platform::Window& window;
    uint32_t style = WindowStyle::Windowed;
};
