#include "engine/FrameworkGame.h"

bool FrameworkGame::EnterLevel(Stream* save)
{
    const bool entered = GameEngine::EnterLevel(save);
    if (!GetHudForm() && GetCurrentLevel())
        ShowHudFormByName(GetCurrentLevel()->GetName());
    askForPlayer = false;
    if (GetCurrentLevel() && GetCurrentLevel()->GetName() == "MainMenu")
    {
        ShowMessageFormByName("PopUp");
        SetGreetingControls("Welcome", "NotYou");
        askForPlayer = GetPlayerName().IsEmpty();
    }
    return entered;
}

void FrameworkGame::Update(float seconds, bool flag)
{
    GameEngine::Update(seconds, flag);
    // Nobody to play yet: the first thing asked is a name (once the level has
    // begun, which reveals the screen and resumes).
    if (askForPlayer && !GetCurrentForm())
    {
        askForPlayer = false;
        ShowFormByName("CreatePlayer", true);
    }
}
