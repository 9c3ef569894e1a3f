// The battle HUD: the hero's and the opponent's panels, the turn indicator,
// the magic slots, and the tooltips.

#include "game/GameApp.h"

void GameApp::UpdateHud(bool) {}

void GameApp::UpdateOpponentHud(bool) {}

void GameApp::UpdateTurnIndicator(bool) {}

void GameApp::UpdateMagicSlots(bool) {}

void GameApp::UpdateMagicIcon(Form*, int, int, int, bool) {}

WorldItem* GameApp::SpawnEffectAtControl(Form*, const String&, const String&)
{
    return nullptr;
}

void GameApp::SetPanelNumber(bool, const char*, int, bool) {}

void GameApp::SetPanelBar(bool, const char*, int, int, bool) {}

void GameApp::ShowOpponentExtraRow(int&, const char*, const char*, int) {}

void GameApp::SetControlTextIfChanged(Form*, const String&, const WString&, bool) {}

void GameApp::SetControlTextNumber(Form*, const String&, const WString&, int, bool) {}

void GameApp::GetTooltipText(WString& out, Form* form, Control* control, const String& key, bool disabled)
{
    GameEngine::GetTooltipText(out, form, control, key, disabled);
}

void GameApp::AppendMagicTooltip(WString&, const Magic*) {}

void GameApp::AppendTooltipLine(WString&, const WString&) {}

void GameApp::AppendTooltipString(WString&, const String&) {}

void GameApp::AppendTooltipNumber(WString&, const String&, int) {}

void GameApp::AppendTooltipPair(WString&, const String&, int, int) {}

void GameApp::AppendTooltipFormatted(WString&, const String&, const WString&) {}
