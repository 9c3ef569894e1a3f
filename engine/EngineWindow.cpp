/*
 * Pumps the window's messages into the game object. Init creates the window and then starts the
 * game; Run posts the start-up message, shows the window and hands what the queue gives to
 * WindowProc, which picks the game call. When the queue runs dry, Run calls OnIdle, where the game
 * can post its next frame tick. The window is owned here, but the game pointer is borrowed: once
 * ReleaseGame has cleared it, no message reaches game code.
 */
#include "engine/EngineWindow.h"

#include "common/Errors.h"
#include "engine/FatalError.h"

using namespace platform;

namespace
{
EngineWindow* instance = nullptr;
}

EngineWindow::EngineWindow(const String& windowTitle, WindowGame* gameObject, std::unique_ptr<MainWindow> main)
    : className(windowTitle), title(windowTitle), game(gameObject), window(std::move(main))
{
    if (!window)
        window = std::make_unique<PlatformMainWindow>();
    // The latest window made is the one GetInstance returns; the destructor clears the pointer
    // just when it still names this object.
    instance = this;
    SetFatalErrorWindowHider(
        [this]
        {
            if (window->Exists())
                window->Hide();
        });
}

EngineWindow::~EngineWindow()
{
    // The order counts: the game may use the window during its release, and the hider captures
    // this object, so it has to go before the window pointer is reset, or a fatal error would
    // reach through null.
    ReleaseGame();
    SetFatalErrorWindowHider(nullptr);
    window.reset();
    if (instance == this)
        instance = nullptr;
}

EngineWindow* EngineWindow::GetInstance()
{
    return instance;
}

bool EngineWindow::Init(const WindowResources& ids)
{
    resources = ids;
    // The window comes before the game's Init, which builds its graphics on it. Without a game the
    // window is still made and the answer is false.
    CreateMainWindow();
    window->SetAboutCommand(resources.aboutCommand);
    return game != nullptr && game->Init(*this);
}

void EngineWindow::CreateMainWindow()
{
    switch (window->Create(title.c_str()))
    {
    case WindowCreateResult::Ok:
        return;
    case WindowCreateResult::VideoUnavailable:
        RaiseFatalError("Unable to register Window Class!!!", "GameEngine", 297);
    case WindowCreateResult::CreateFailed:
        break;
    }
    RaiseFatalError("Unable to create Window!!!", "GameEngine", 328);
}

int EngineWindow::Run()
{
    // Queued before the window shows, so the start-up flow is the first message.
    PostStartupMessage();
    ShowMainWindow();
    MessageQueue& queue = Queue();
    Message message;
    int result = 0;
    while ((result = queue.Get(message)) > 0)
    {
        // Messages for a destroyed window go nowhere.
        if (!window->Exists())
            continue;
        WindowProc(message);
        if (game && window->Exists() && queue.IsEmpty())
            game->OnIdle();
    }
    // The game goes first: its release may still use the window.
    ReleaseGame();
    if (window->Exists())
        window->Destroy();
    return result < 0 ? -1 : int(intptr_t(message.wParam));
}

void EngineWindow::ReleaseGame()
{
    if (WindowGame* released = game)
    {
        // Cleared before the call, so that a nested ReleaseGame during Release finds null and does
        // not release twice.
        game = nullptr;
        released->Release();
    }
}

void EngineWindow::PostStartupMessage()
{
    PostPrivateMessage(kMsgStartupFlow);
}

void EngineWindow::ShowMainWindow()
{
    window->Show();
}

void EngineWindow::DestroyMainWindow()
{
    if (!window->Exists())
        return;
    window->Destroy();
    // Run drops messages once the window is gone, so the destroy message is passed straight in;
    // with a game and no modal box it posts the quit that ends the loop.
    WindowProc(Message{kMsgDestroy, 0, 0});
}

void EngineWindow::PostPrivateMessage(uint32_t id)
{
    Queue().Post(id, 0, 0);
}

bool EngineWindow::PostUnlessQueued(uint32_t id)
{
    if (Queue().IsQueued(id))
        return false;
    PostPrivateMessage(id);
    return true;
}

bool EngineWindow::IsQueued(uint32_t id)
{
    return Queue().IsQueued(id);
}

void EngineWindow::Invalidate()
{
    Queue().Invalidate();
}

intptr_t EngineWindow::DefaultProc(const Message& message)
{
    // Closing destroys the window; nothing else has a default action here.
    if (message.id == kMsgClose)
        DestroyMainWindow();
    return 0;
}

intptr_t EngineWindow::WindowProc(const Message& message)
{
    // No game code runs behind the fatal-error box.
    if (!game || IsModalBoxUp())
        return DefaultProc(message);

    if (message.id == kMsgCommand)
    {
        const uint16_t command = LowWord(message.wParam);
        if (command == resources.aboutCommand)
            window->ShowAbout(kAboutTitle, kAboutText);
        else if (command == resources.exitCommand)
            DestroyMainWindow();
        return DefaultProc(message);
    }

    const uintptr_t w = message.wParam;
    const intptr_t l = message.lParam;
    switch (message.id)
    {
    case kMsgDestroy:
        Queue().PostQuit(0);
        return DefaultProc(message);
    case kMsgSize:
        // lParam packs both sizes: 0x02580320 gives 800 from the low word and 600 from the high
        // word.
        game->OnSize(uint32_t(w), LowWord(uintptr_t(l)), HighWord(uintptr_t(l)));
        return 0;
    case kMsgActivate:
        if (LowWord(w) == kActivateInactive && game->HasPauseForm())
            game->Pause();
        return 0;
    case kMsgSetFocus:
        game->OnSetFocus(w);
        return 0;
    case kMsgKillFocus:
        game->OnKillFocus(w);
        return 0;
    case kMsgPaint:
        return game->OnPaint();
    case kMsgClose:
        Queue().PostQuit(0);
        return DefaultProc(message);
    case kMsgEraseBackground:
        return game->OnEraseBackground(w);
    case kMsgShowWindow:
        game->OnShowWindow(w, l);
        return DefaultProc(message);
    case kMsgSetCursor:
        return game->OnSetCursor(w, LowWord(uintptr_t(l)), HighWord(uintptr_t(l)));
    case kMsgKeyDown:
    case kMsgKeyUp:
        // False from the game means not handled and passes the message on; DefaultProc answers 0
        // as well, so the result is 0 either way.
        return game->OnKey(message.id, uint32_t(w), KeyRepeatCount(l), KeyPreviousState(l)) ? 0 : DefaultProc(message);
    case kMsgChar:
        return game->OnChar(uint32_t(w), KeyRepeatCount(l), KeyPreviousState(l)) ? 0 : DefaultProc(message);
    case kMsgTimer:
        return game->OnTimer(uint32_t(w)) ? 0 : DefaultProc(message);
    case kMsgStartupFlow:
        game->StartupFlow();
        return 0;
    case kMsgSuspend:
        game->Suspend();
        return 0;
    case kMsgFrameTick:
        game->FrameTick();
        return 0;
    case kMsgFormCommand:
        game->OnFormCommandMessage();
        return 0;
    default:
        break;
    }
    // Mouse ids are matched as one inclusive range, which is why they stand after the switch; the
    // leave message is named separately.
    if ((message.id >= kMsgMouseMove && message.id <= kMsgMouseWheel) || message.id == kMsgMouseLeave)
    {
        return game->OnMouse(message.id, LowWord(w), WheelDelta(w), MouseX(l), MouseY(l)) ? 0
                                                                                          : DefaultProc(message);
    }
    return DefaultProc(message);
}
