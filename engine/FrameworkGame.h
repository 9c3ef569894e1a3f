#pragma once
// The game object of the framework on its own, until the game's own object
// exists: each level shows the form of its name as its HUD (the main menu
// on "MainMenu"), and the main menu greets the player or asks for a new one.

#include "engine/GameEngine.h"

class FrameworkGame final : public GameEngine
{
  public:
    FrameworkGame() = default;
    explicit FrameworkGame(EngineBackends backends) : GameEngine(std::move(backends)) {}

  protected:
    bool EnterLevel(Stream* save) override;
    void Update(float seconds, bool flag) override;

  private:
    bool askForPlayer = false;
};
