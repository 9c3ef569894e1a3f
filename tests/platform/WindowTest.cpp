// The real window, under SDL's offscreen driver unless another is chosen;
// skipped when no video driver starts.
#include "platform/window/Window.h"
#include "platform/window/InputTranslator.h"
#include "tests/SkipOrFail.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace platform;

namespace
{

// Opens a real window for each test. `sdl` is the window's own handle, borrowed so that tests can
// ask SDL directly; it must not be used after Destroy.
class WindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The last 0 keeps a driver that is already set in the environment. This has to come
        // before Create, since SDL reads the variable when its video part starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowCreateResult result = window.Create("Korvanta test");
        // Only CreateFailed is worth a second attempt with the other argument; another failure
        // goes straight to the skip below.
        if (result == WindowCreateResult::CreateFailed)
        {
            result = window.Create("Korvanta test", false);
        }
        if (result != WindowCreateResult::Ok)
        {
            KORVANTA_SKIP_OR_FAIL("no video driver: " << window.LastError());
        }
        sdl = static_cast<SDL_Window*>(window.NativeHandle());
    }

    Window window;
    SDL_Window* sdl = nullptr;
};

} // namespace

TEST_F(WindowTest, CreatedHiddenWithAFixed800x600ClientArea)
{
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(window.Exists());
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_FALSE(window.IsVisible());
    // A hidden window must not be handed paints. Show below lifts that and leaves a first paint
    // pending.
    EXPECT_FALSE(window.Queue().IsPaintAllowed());
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_AUTO_CAPTURE), "0");

    window.SetTitle("Korvanta v1.8.1");
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Korvanta v1.8.1");
    // Four 32-bit pixels for the 2 by 2 icon: width times height values have to be there.
    const uint32_t icon[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
    EXPECT_TRUE(window.SetIcon(icon, 2, 2));
    EXPECT_FALSE(window.SetIcon(nullptr, 2, 2));

    window.Show();
    EXPECT_TRUE(window.IsVisible());
    EXPECT_TRUE(window.Queue().IsPaintAllowed());
    EXPECT_TRUE(window.Queue().IsPaintPending());
    window.Hide();
    EXPECT_FALSE(window.IsVisible());
}

TEST_F(WindowTest, LoopGetsPostedThenEventsThenQuit)
{
    window.Show();
    MessageQueue& queue = window.Queue();
    queue.Post(kMsgStartupFlow);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // The translator ignores events of other windows, so these need the real id.
    key.key.windowID = SDL_GetWindowID(sdl);
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(sdl);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);

    Message m;
    ASSERT_EQ(queue.Get(m), 1);
    // Comes out first although SDL events are waiting too: posted messages go ahead of them.
    EXPECT_EQ(m.id, kMsgStartupFlow);
    // What the window itself reports (shown, exposed, ...) may come between.
    std::vector<uint32_t> ids;
    // Get gives 1 for a message and 0 for quit, so the loop also ends if a quit arrives before the
    // close.
    while (queue.Get(m) == 1 && m.id != kMsgClose)
    {
        if (m.id != kMsgPaint && m.id != kMsgSize && m.id != kMsgActivate && m.id != kMsgSetFocus &&
            m.id != kMsgKillFocus)
        {
            ids.push_back(m.id);
        }
    }
    EXPECT_EQ(m.id, kMsgClose);
    // Return gives its key-down and the carriage return made from it, in that order.
    EXPECT_EQ(ids, (std::vector<uint32_t>{kMsgKeyDown, kMsgChar}));

    window.Destroy();
    EXPECT_FALSE(window.Exists());
    EXPECT_EQ(window.NativeHandle(), nullptr);
    queue.PostQuit(0);
    ASSERT_EQ(queue.Get(m), 0);
    // The value given to PostQuit comes back in wParam.
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(WindowTest, FullScreenAndBack)
{
    if (!window.SetFullScreen(true))
    {
        KORVANTA_SKIP_OR_FAIL("full screen not available: " << window.LastError());
    }
    EXPECT_TRUE(window.IsFullScreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    const ImageRect image = window.GetImageRect();
    // The desktop size depends on the driver, so the expected rectangle is worked out from the
    // size SDL reports.
    const ImageRect expected = FitClientImage(w, h);
    EXPECT_EQ(image.x, expected.x);
    EXPECT_EQ(image.width, expected.width);

    ASSERT_TRUE(window.SetFullScreen(false));
    EXPECT_FALSE(window.IsFullScreen());
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // Leaving full screen must reset both the image rectangle and the drawable one, not just the
    // window size.
    EXPECT_EQ(window.GetImageRect().width, 800);
    EXPECT_EQ(window.GetDrawableImageRect().width, 800);
}

TEST_F(WindowTest, AboutBoxAndCursor)
{
    MessageBoxRequest seen;
    int shown = 0;
    // The handler holds references to `seen` and `shown`, so the previous one has to be put back
    // before this test returns.
    MessageBoxHandler previous = SetMessageBoxHandler(
        [&](const MessageBoxRequest& r)
        {
            seen = r;
            ++shown;
            return MessageBoxResult::Ok;
        });
    window.ShowAbout("About", "Korvanta Version 1.0\nBrellin");
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.title, "About");
    EXPECT_EQ(seen.text, "Korvanta Version 1.0\nBrellin");
    EXPECT_EQ(seen.buttons, MessageBoxButtons::Ok);

    window.ShowCursor(false);
    EXPECT_FALSE(window.IsCursorShown());
    window.ShowCursor(true);
    EXPECT_TRUE(window.IsCursorShown());
}
