#pragma once
// The game always draws an 800 x 600 client image. When the window is larger
// (desktop full screen), the image is scaled to fit, keeping its aspect, and
// centred; mouse positions are mapped back into image coordinates.

namespace platform
{

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// Where the client image lies in window coordinates.
struct ImageRect
{
    int x = 0;
    int y = 0;
    int width = kClientWidth;
    int height = kClientHeight;
};

// The largest centred rectangle of the client's aspect that fits a window of
// `windowWidth` x `windowHeight` (bars on the two other sides). A window of
// the client's own size gives (0, 0, 800, 600). Empty sizes give the default.
ImageRect FitClientImage(int windowWidth, int windowHeight);

// The same fit for an image of any size; every size must be positive.
ImageRect FitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight);

// A window position mapped into client coordinates (may fall outside
// 0..799 x 0..599 in the bars or beyond the window).
void WindowToClient(const ImageRect& rect, int windowX, int windowY, int& clientX, int& clientY);

// A client position mapped to window coordinates (cursor warping).
void ClientToWindow(const ImageRect& rect, int clientX, int clientY, int& windowX, int& windowY);

inline bool IsInsideClient(int clientX, int clientY)
{
    return clientX >= 0 && clientX < kClientWidth && clientY >= 0 && clientY < kClientHeight;
}

} // namespace platform
