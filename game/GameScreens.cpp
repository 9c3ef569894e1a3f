// The game's screens: keys, clicks, the forms it fills when they open and
// releases when they close, and the order in which a form command is matched.

#include "game/GameApp.h"

#include "forms/Form.h"

void GameApp::OnFormShown(Form* form)
{
    const String& name = form->GetName();
    if (name == "BossVictory" || NameContains(name, "Victory") || NameContains(name, "Defeat"))
        FillResultForm(name);
    GameEngine::OnFormShown(form);
}

bool GameApp::OnFormCommand(bool fromHud, const String& command)
{
    if (fromHud && command.StartsWith("HeroMagic") && command.GetLength() == 10 &&
        CastHeroMagic(command.GetAt(9) - '0'))
        return true;
    if (Form* form = GetCurrentForm(); form != nullptr && OnResultCommand(form->GetName(), command))
        return true;
    return GameEngine::OnFormCommand(fromHud, command);
}

bool GameApp::OnKey(uint32_t message, uint32_t key, int repeat, bool previousState)
{
    return GameEngine::OnKey(message, key, repeat, previousState);
}

bool GameApp::OnMouse(uint32_t message, uint32_t keyFlags, int wheelDelta, int x, int y)
{
    return GameEngine::OnMouse(message, keyFlags, wheelDelta, x, y);
}

void GameApp::OnFormClosed(const String& name)
{
    GameEngine::OnFormClosed(name);
}
