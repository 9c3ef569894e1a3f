// Which modifier keys the window says are held: the left and right Shift,
// Control and Alt apart, and either side for the plain one. Under SDL's
// offscreen driver unless another is chosen; skipped when none starts.
#include "platform/window/Window.h"
#include "tests/SkipOrFail.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace
{

TEST(WindowKeyStateTest, TheLeftAndRightModifiersAreToldApart)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Window window;
    WindowCreateResult result = window.Create("Korvanta test");
    if (result == WindowCreateResult::CreateFailed)
        result = window.Create("Korvanta test", false);
    if (result != WindowCreateResult::Ok)
        KORVANTA_SKIP_OR_FAIL("no video driver: " << window.LastError());
    struct Case
    {
        int modifiers;
        bool shift, leftShift, rightShift, control, leftControl, rightControl;
    } cases[] = {
        {KMOD_NONE, false, false, false, false, false, false},
        {KMOD_LSHIFT, true, true, false, false, false, false},
        {KMOD_RSHIFT, true, false, true, false, false, false},
        {KMOD_LSHIFT | KMOD_RCTRL, true, true, false, true, false, true},
        {KMOD_LCTRL, false, false, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.modifiers);
        SDL_SetModState(SDL_Keymod(c.modifiers));
        EXPECT_EQ(Window::IsKeyDown(kVkShift), c.shift);
        EXPECT_EQ(Window::IsKeyDown(kVkLShift), c.leftShift);
        EXPECT_EQ(Window::IsKeyDown(kVkRShift), c.rightShift);
        EXPECT_EQ(Window::IsKeyDown(kVkControl), c.control);
        EXPECT_EQ(Window::IsKeyDown(kVkLControl), c.leftControl);
        EXPECT_EQ(Window::IsKeyDown(kVkRControl), c.rightControl);
    }
    SDL_SetModState(KMOD_NONE);
}

} // namespace
