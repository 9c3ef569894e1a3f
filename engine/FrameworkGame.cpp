#include "engine/FrameworkGame.h"

bool FrameworkGame::EnterLevel(Stream* save)
{
    const bool entered = GameEngine::EnterLevel(save);
    if (!GetHudForm() && GetCurrentLevel())
        ShowHudFormByName(GetCurrentLevel()->GetName());
    return entered;
}
