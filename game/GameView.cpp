// The game's view: the main camera panned along the battle line, the band of
// the screen the background occupies, the portraits and the scene pass.

#include "game/GameApp.h"

#include "world/World.h"

const Camera& GameApp::GetCamera()
{
    return GameEngine::GetCamera();
}

std::unique_ptr<World> GameApp::CreateWorld()
{
    return GameEngine::CreateWorld();
}

void GameApp::ResetCameraPan()
{
    cameraPanX = 0.0f;
    cameraPanVelocity = 0.0f;
}

void GameApp::SetCameraPan(float x, bool)
{
    cameraPanX = x;
}

void GameApp::SetupPortraitCamera(Form*, const String&) {}

void GameApp::PreRender()
{
    GameEngine::PreRender();
}

void GameApp::RenderScene()
{
    GameEngine::RenderScene();
}

void GameApp::RenderPortraits() {}

void GameApp::RenderPortrait(FighterItem*, Control*) {}

void GameApp::UpdateCameraFollow(float, bool) {}

void GameApp::UpdateZoom(float) {}
