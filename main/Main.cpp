// The process's start: the framework's game object run in the program's one
// window until it closes.

#include "engine/FrameworkGame.h"
#include "engine/ProcessTexts.h"
#include "engine/ProgramMain.h"
#include "engine/Statistics.h"

int main()
{
    FrameworkGame game;
    return RunProgram(game, nullptr, [&game] { SetHardwareSpecsText(BuildHardwareSpecs(game)); });
}
