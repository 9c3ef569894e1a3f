// The tutorial: one-shot hints of the first battles and the places' hints.

#include "game/GameApp.h"

void GameApp::ResetHints()
{
    for (bool& flag : hints)
        flag = false;
    hintClosed = false;
}

void GameApp::ShowHint(const String&, const String&) {}

void GameApp::ShowHintWithArrow(const String&, const String&, const Vec2&, const Vec2&, const String&) {}

void GameApp::ShowHintAtCells(const String&) {}

void GameApp::CloseHint() {}

void GameApp::LoadLevelHints() {}

void GameApp::ShowPlaceHint() {}

void GameApp::ShowNextLevelHint(bool&) {}

void GameApp::UpdateMatchHints() {}

bool GameApp::TryMatchHint(int)
{
    return false;
}

void GameApp::ShowLevelUpHint() {}

bool GameApp::IsTutorialTurnReady()
{
    return true;
}

void GameApp::UpdateFirstBattle() {}

void GameApp::UpdateHints() {}
