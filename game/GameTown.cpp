// The screens between battles: the town, the city map, the barber, the new
// hero, the arena's monster chooser and the hero sheet.

#include "game/GameApp.h"

void GameApp::RegisterMenuBackgrounds() {}

void GameApp::UpdateTown(Form*) {}

void GameApp::UpdateCityMap(Form*, bool) {}

void GameApp::SetupBarber() {}

void GameApp::UpdateBarberScreen() {}

bool GameApp::OnBarberCommand(const String&)
{
    return false;
}

void GameApp::InitNewHeroChoice() {}

void GameApp::UpdateNewHeroScreen() {}

bool GameApp::OnNewHeroCommand(const String&)
{
    return false;
}

void GameApp::UpdateMonsterChooser(int, bool) {}

bool GameApp::UpdateMonsterIcon(int, String&)
{
    return true;
}

bool GameApp::OnArenaCommand(const String&)
{
    return false;
}

void GameApp::UpdateArenaChooserDelay(float) {}

void GameApp::UpdateHeroSheet(Form*) {}

void GameApp::UpdateHudHeroSheet() {}

void GameApp::SetSheetValue(Form*, const String&, int, int, bool) {}
