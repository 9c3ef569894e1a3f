// The process's start: the game object run in the program's one window until
// it closes.

#include "engine/ProcessTexts.h"
#include "engine/ProgramMain.h"
#include "engine/Statistics.h"
#include "game/GameApp.h"

int main()
{
    GameApp game;
    return RunProgram(game, nullptr, [&game] { SetHardwareSpecsText(BuildHardwareSpecs(game)); });
}
