// The process's start: the framework's game object run in the program's one
// window until it closes.

#include "engine/GameEngine.h"
#include "engine/ProgramMain.h"

namespace
{

// Until the game's own object exists, each level shows the form of its name
// as its HUD (the main menu on "MainMenu").
class FrameworkGame final : public GameEngine
{
  protected:
    bool EnterLevel(Stream* save) override
    {
        const bool entered = GameEngine::EnterLevel(save);
        if (!GetHudForm() && GetCurrentLevel())
            ShowHudFormByName(GetCurrentLevel()->GetName());
        return entered;
    }
};

} // namespace

int main()
{
    FrameworkGame game;
    return RunProgram(game);
}
