#include "platform/window/ClientMapping.h"

#include <cmath>
#include <cstdint>

namespace platform
{

ImageRect FitClientImage(int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
    {
        return ImageRect();
    }
    return FitImage(kClientWidth, kClientHeight, windowWidth, windowHeight);
}

ImageRect FitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight)
{
    ImageRect rect;
    // Compare the two aspects in integers to avoid rounding at the exact fit.
    if (int64_t(windowWidth) * imageHeight <= int64_t(windowHeight) * imageWidth)
    {
        rect.width = windowWidth;
        rect.height = int((int64_t(windowWidth) * imageHeight + imageWidth / 2) / imageWidth);
    }
    else
    {
        rect.height = windowHeight;
        rect.width = int((int64_t(windowHeight) * imageWidth + imageHeight / 2) / imageHeight);
    }
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

void WindowToClient(const ImageRect& rect, int windowX, int windowY, int& clientX, int& clientY)
{
    if (rect.width <= 0 || rect.height <= 0)
    {
        clientX = windowX;
        clientY = windowY;
        return;
    }
    // Pixel centres, floored, so that positions left of or above the image
    // stay negative.
    clientX = int(std::floor((double(windowX - rect.x) + 0.5) * kClientWidth / rect.width));
    clientY = int(std::floor((double(windowY - rect.y) + 0.5) * kClientHeight / rect.height));
}

void ClientToWindow(const ImageRect& rect, int clientX, int clientY, int& windowX, int& windowY)
{
    // The centre of the window pixels covering the client pixel.
    windowX = rect.x + int(std::floor((clientX + 0.5) * rect.width / kClientWidth));
    windowY = rect.y + int(std::floor((clientY + 0.5) * rect.height / kClientHeight));
}

} // namespace platform
