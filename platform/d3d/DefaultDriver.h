#pragma once
// The driver the game runs on when none is injected: OpenGL through SDL.

#include "platform/d3d/Device.h"

#include <memory>

namespace platform::d3d
{

// Null when no video driver can be started.
std::unique_ptr<Driver> CreateDefaultDriver();

} // namespace platform::d3d
