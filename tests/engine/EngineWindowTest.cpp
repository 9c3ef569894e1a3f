/*
 * Drives EngineWindow, and then the whole of RunProgram, with a scripted window in place of a real
 * one. The script delivers a message once the game has counted a given number of ticks, and the
 * recording game notes the calls it gets as text, so a test can compare the exact order of events.
 * The window tests go through Init, Run and WindowProc themselves; the program tests also capture
 * the message boxes and use a temporary program folder. The modal box flag is shared by the whole
 * process, so both fixtures lower it after a test.
 */
#include "engine/EngineWindow.h"
#include "engine/ProgramMain.h"

#include "common/Errors.h"
#include "engine/FatalError.h"
#include "tests/DialogCapture.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/ScriptedWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine_test;
using namespace platform;
using Calls = std::vector<std::string>;

namespace
{

class EngineWindowTest : public ::testing::Test
{
  protected:
    EngineWindowTest()
    {
        auto owned = std::make_unique<ScriptedWindow>();
        // Taken before the move, because the EngineWindow owns the scripted window from then on.
        // The pointer is good only as long as that EngineWindow lives.
        scripted = owned.get();
        // Lets the script count the game's own ticks, which is what the numbers given to After
        // refer to.
        scripted->ticks = &game.ticks;
        window = std::make_unique<EngineWindow>("Korvanta test", &game, std::move(owned));
    }
    // While the flag is up no message reaches the game, so a flag left behind would silence the
    // next test.
    void TearDown() override { SetModalBoxFlag(false); }

    void After(int ticks, Message message) { scripted->script.push_back({ticks, message}); }
    // The calls after Init, up to the release.
    Calls RunCalls()
    {
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(window->Init());
        EXPECT_EQ(window->Run(), 0);
        // Skips the one call made during Init, so the lists in the tests begin with "startup".
        Calls calls(game.calls.begin() + 1, game.calls.end());
        return calls;
    }

    // Declared before the window and so destroyed after it; the window holds a pointer to the game
    // and the scripted window one to its tick counter.
    RecordingGame game;
    ScriptedWindow* scripted = nullptr;
    std::unique_ptr<EngineWindow> window;
};

} // namespace

TEST_F(EngineWindowTest, EachCycleIsTickInputPaintIdleWithOneTickInFlight)
{
    // The key falls due after the first tick and is handled ahead of that tick's paint. The close
    // after the third tick also comes ahead of the paint, so the list ends with "tick", "release".
    After(1, Message{kMsgKeyDown, 'A', 1});
    After(3, Message{kMsgClose, 0, 0});
    EXPECT_EQ(RunCalls(), (Calls{"startup", "tick", "key down 65 1", "paint", "idle", "tick", "paint", "idle",
                                 "tick", "release"}));
    // The close destroyed the window before the game was released.
    EXPECT_EQ(game.releases, 1);
    EXPECT_EQ(scripted->log, (Calls{"show", "destroy"}));
    EXPECT_EQ(scripted->waitsWithoutInput, 0);
}

TEST_F(EngineWindowTest, TheStartupMessageIsQueuedBeforeTheWindowShows)
{
    ASSERT_TRUE(window->Init());
    window->PostStartupMessage();
    // Init and the posting leave the window hidden; the message already waits in the queue when
    // Run starts.
    EXPECT_TRUE(window->IsQueued(kMsgStartupFlow));
    EXPECT_FALSE(scripted->visible);
    EXPECT_EQ(scripted->title, "Korvanta test");
    // The same command id that the About test sends.
    EXPECT_EQ(scripted->aboutCommand, 104);
}

TEST_F(EngineWindowTest, ATickWithoutPaintGetsTheNextTickFromTheLoopsIdle)
{
    // The second tick brings no paint. The close is due only after a third one, so the run can end
    // only if the idle step asks for the next tick by itself.
    game.silentTick = 2;
    After(3, Message{kMsgClose, 0, 0});
    EXPECT_EQ(RunCalls(),
              (Calls{"startup", "tick", "paint", "idle", "tick", "idle", "tick", "release"}));
}

TEST_F(EngineWindowTest, WhileMinimisedNoPaintComesAndTicksGoOn)
{
    // With paints held back, each tick is followed directly by idle, and that alone has to keep
    // the ticks coming until the close is due.
    scripted->queue.SetPaintAllowed(false);
    After(3, Message{kMsgClose, 0, 0});
    EXPECT_EQ(RunCalls(), (Calls{"startup", "tick", "idle", "tick", "idle", "tick", "release"}));
}

TEST_F(EngineWindowTest, ExitCommandReleasesTheGameAfterTheWindowIsGone)
{
    After(1, Message{kMsgCommand, MakeWParam(105, 0), 0});
    // A plain "release" means that the window was already gone; a release with the window still
    // there is noted as "release (window up)", as in the test of a game that cannot start.
    EXPECT_EQ(RunCalls(), (Calls{"startup", "tick", "release"}));
    EXPECT_EQ(scripted->log, (Calls{"show", "destroy"}));
}

TEST_F(EngineWindowTest, MessagesReachTheGameWithTheirParameters)
{
    ASSERT_TRUE(window->Init());
    game.calls.clear();
    // The mouse entries read as message id, button flags, wheel turn, x and y. Positions and wheel
    // turns travel in 16-bit halves and must come back signed: -5 is packed as 0xFFFB and has to
    // arrive as -5, not 65531. The key entries split the repeat count from the state bits above
    // it, which gives "83 1 held".
    struct Case
    {
        Message message;
        const char* call; // nullptr: the game is not called
    } cases[] = {
        {{kMsgKeyUp, 'S', 1 | kKeyPreviousStateBit | kKeyTransitionBit}, "key up 83 1 held"},
        {{kMsgChar, 8, 1}, "char 8"},
        {{kMsgMouseMove, MakeWParam(kMouseFlagLeft, 0), MakeLParam(-5, -7)}, "mouse 512 1 0 -5,-7"},
        {{kMsgMouseWheel, MakeWParam(0, -120), MakeLParam(10, 20)}, "mouse 522 0 -120 10,20"},
        {{kMsgLButtonDown, MakeWParam(kMouseFlagLeft, 0), MakeLParam(799, 599)}, "mouse 513 1 0 799,599"},
        {{kMsgMouseLeave, 0, 0}, "mouse 675 0 0 0,0"},
        {{kMsgSize, kSizeRestored, MakeLParam(800, 600)}, "size 0 800x600"},
        {{kMsgSetCursor, 0, MakeLParam(kHitClient, kMsgMouseMove)}, "cursor 1 512"},
        {{kMsgSetFocus, 0, 0}, "set focus"},
        {{kMsgKillFocus, 0, 0}, "kill focus"},
        {{kMsgTimer, 1001, 0}, "timer 1001"},
        {{kMsgSuspend, 0, 0}, "suspend"},
        {{kMsgFormCommand, 0, 0}, "form command"},
        {{kMsgActivate, MakeWParam(kActivateInactive, 0), 0}, nullptr}, // no pause form
        {{kMsgUser + 7, 0, 0}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message.id);
        game.calls.clear();
        window->WindowProc(c.message);
        // Compares the whole list, so a message that is passed on twice fails as well as one that
        // is lost.
        EXPECT_EQ(game.calls, c.call ? Calls{c.call} : Calls{});
    }
    // By the Windows convention a result of 1 says that the cursor is set or the background
    // erased, so no default handling follows.
    EXPECT_EQ(window->WindowProc(Message{kMsgSetCursor, 0, 0}), 1);
    EXPECT_EQ(window->WindowProc(Message{kMsgEraseBackground, 0, 0}), 1);

    // With a pause form, losing the activation pauses the game; the activation that follows adds
    // no call, so two messages leave one entry.
    game.pauseForm = true;
    game.calls.clear();
    window->WindowProc(Message{kMsgActivate, MakeWParam(kActivateInactive, 0), 0});
    window->WindowProc(Message{kMsgActivate, MakeWParam(kActivateActive, 0), 0});
    EXPECT_EQ(game.calls, Calls{"pause"});
}

TEST_F(EngineWindowTest, TheAboutCommandShowsTheBoxAndOtherCommandsDoNothing)
{
    ASSERT_TRUE(window->Init());
    // The command id is in the low half of the parameter. The 1 in the high half must not keep 104
    // from being recognised.
    window->WindowProc(Message{kMsgCommand, MakeWParam(104, 1), 0});
    window->WindowProc(Message{kMsgCommand, MakeWParam(999, 0), 0});
    EXPECT_EQ(scripted->log, Calls{"about: About / Korvanta Version 1.0\n(c) 2008 Brellin"});
    EXPECT_TRUE(scripted->exists);
    EXPECT_FALSE(scripted->queue.IsQuitPending());
}

TEST_F(EngineWindowTest, TheCloseButtonQuitsWithZeroAndDestroysTheWindow)
{
    ASSERT_TRUE(window->Init());
    window->WindowProc(Message{kMsgClose, 0, 0});
    EXPECT_FALSE(scripted->exists);
    EXPECT_TRUE(scripted->queue.IsQuitPending());
    // Ticks still queued for the gone window go nowhere.
    window->PostPrivateMessage(kMsgFrameTick);
    game.calls.clear();
    // The quit is already pending, so Run handles no tick, hands back the quit code 0 and releases
    // the game.
    EXPECT_EQ(window->Run(), 0);
    EXPECT_EQ(game.calls, Calls{"release"});
}

TEST_F(EngineWindowTest, BehindTheFatalBoxNoMessageReachesTheGame)
{
    ASSERT_TRUE(window->Init());
    game.calls.clear();
    SetModalBoxFlag(true);
    // kMsgDestroy is among them, and the check below shows that it posts no quit while the box is
    // up.
    for (uint32_t id : {kMsgPaint, kMsgFrameTick, kMsgStartupFlow, kMsgKeyDown, kMsgLButtonDown, kMsgDestroy})
        window->WindowProc(Message{id, 0, 0});
    EXPECT_TRUE(game.calls.empty());
    EXPECT_FALSE(scripted->queue.IsQuitPending());
    // The default close still takes the window down.
    window->WindowProc(Message{kMsgClose, 0, 0});
    EXPECT_FALSE(scripted->exists);
    EXPECT_TRUE(game.calls.empty());
}

TEST_F(EngineWindowTest, TheGameIsReleasedOnce)
{
    ASSERT_TRUE(window->Init());
    window->ReleaseGame();
    window->ReleaseGame();
    // Destroying the window must not release the game again either. From here on the scripted
    // pointer is stale, so only the game is looked at.
    window.reset();
    EXPECT_EQ(game.releases, 1);
}

TEST_F(EngineWindowTest, WindowFailuresAreRaisedAsFatalErrors)
{
    struct Case
    {
        WindowCreateResult result;
        const char* text;
    } cases[] = {
        {WindowCreateResult::VideoUnavailable, "Unable to register Window Class!!!"},
        {WindowCreateResult::CreateFailed, "Unable to create Window!!!"},
    };
    // The same window is tried with both results, so a failed Init must leave it fit for another
    // call.
    for (const Case& c : cases)
    {
        scripted->createResult = c.result;
        try
        {
            window->Init();
            ADD_FAILURE() << "no error raised";
        }
        catch (const RaisedError& error)
        {
            EXPECT_NE(std::string(error.GetText()).find(c.text), std::string::npos) << error.GetText();
            // The text also names the module that raised the error, not just the message.
            EXPECT_NE(std::string(error.GetText()).find("GameEngine"), std::string::npos);
        }
    }
    // Init fails before the game is told anything, not even its own init.
    EXPECT_EQ(game.calls, Calls{});
}

namespace
{

class ProgramTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // Handlers and flag belong to the process and would still be in force in the next test.
        RemoveFatalErrorHandlers();
        SetModalBoxFlag(false);
    }
    // The caller gets the ownership and passes it on to RunProgram; the tick pointer stays good
    // because the game lives in the fixture.
    std::unique_ptr<ScriptedWindow> MakeWindow(std::vector<ScriptedWindow::Entry> script)
    {
        auto window = std::make_unique<ScriptedWindow>();
        window->ticks = &game.ticks;
        window->script = std::move(script);
        return window;
    }

    ProgramFolderScope scope;
    test_support::DialogCapture dialogs;
    RecordingGame game;
};

} // namespace

TEST_F(ProgramTest, ClosingTheWindowReturnsZeroWithNoBox)
{
    int refreshes = 0;
    EXPECT_EQ(RunProgram(game, MakeWindow({{2, Message{kMsgClose, 0, 0}}}), [&] { ++refreshes; }), 0);
    EXPECT_EQ(game.calls.front(), "init");
    EXPECT_EQ(game.calls.back(), "release");
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(dialogs.boxes.empty());
    // A normal run leaves its Guid.txt in the program folder but no fatal error log.
    EXPECT_TRUE(fs::exists(scope.folder / "Guid.txt"));
    EXPECT_FALSE(fs::exists(scope.folder / "FatalErrors.log"));
}

TEST_F(ProgramTest, AGameThatCannotStartSkipsTheLoopAndReturnsMinusOne)
{
    game.initResult = false;
    EXPECT_EQ(RunProgram(game, MakeWindow({})), -1);
    // There is no "startup" or "tick" between the two, and the release comes while the window
    // still exists.
    EXPECT_EQ(game.calls, (Calls{"init", "release (window up)"}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ProgramTest, AWindowThatCannotBeMadeEndsInTheFatalBox)
{
    auto window = MakeWindow({});
    window->createResult = WindowCreateResult::CreateFailed;
    // Stays 0 if the program returns without the exit being called, and so fails the check against
    // kFatalExitCode.
    int code = 0;
    try
    {
        RunProgram(game, std::move(window));
    }
    catch (const test_support::ExitCalled& exit)
    {
        code = exit.code;
    }
    EXPECT_EQ(code, kFatalExitCode);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kFatalErrorBoxText);
    const std::string logged = ReadAll(scope.folder / "FatalErrors.log");
    EXPECT_NE(logged.find("Unable to create Window!!!"), std::string::npos) << logged;
    // Code and address are zero because the program raised this error itself and no fault
    // occurred. Nothing follows the semicolon, not even a line break.
    EXPECT_TRUE(logged.ends_with(" (eCode: 0 eAddr:0000000000000000) in v1.8.1;")) << logged;
}
