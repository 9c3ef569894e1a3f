#pragma once
// The shipped content drawn by the OpenGL device without a display: the
// program folder the build fills (copied content, generated fonts, pictures
// and sounds), a graphics system of the client's size over it, and a World
// read from it with the folder's textures.

#include "TestWorldEngine.h"
#include "common/ResourceSystem.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "platform/system/Dialogs.h"
#include "tests/media/GlGraphicsTest.h"
#include "world/World.h"

#include <filesystem>
#include <memory>
#include <string>

namespace world_test
{

inline std::filesystem::path ProgramFolder()
{
    return std::filesystem::path(KORVANTA_TOOLS_DIR).parent_path() / "bin";
}

class GlProgramFolder
{
  public:
    GlProgramFolder()
    {
        previousBox = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                                     { return platform::MessageBoxResult::Ok; });
    }
    ~GlProgramFolder()
    {
        if (world != nullptr)
        {
            world->ClearItems();
            world->ClearDefinitions();
        }
        textures.reset();
        resources.reset();
        system.reset();
        platform::SetMessageBoxHandler(previousBox);
    }
    GlProgramFolder(const GlProgramFolder&) = delete;
    GlProgramFolder& operator=(const GlProgramFolder&) = delete;

    // Why it cannot be had (empty when it can): `neededTexture` shows that
    // the build made the content.
    std::string Open(World& shown, int width, int height, const char* neededTexture)
    {
        const std::filesystem::path folder = ProgramFolder();
        if (!std::filesystem::exists(folder / "Defs" / "Game.def") ||
            !std::filesystem::exists(folder / "Textures" / neededTexture))
            return "the program folder " + folder.string() + " holds no built content";
        bool created = false;
        system = CreateOffscreenGraphics(width, height, created);
        if (!created)
            return "no OpenGL context";
        const std::string root = folder.string() + "/";
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String(root.c_str()));
        textures = std::make_unique<TextureManager>(system->GetGraphics(), *resources, false);
        engine.resources = resources.get();
        engine.textures = textures.get();
        engine.graphics = &system->GetGraphics();
        engine.camera.SetNearFar(1.0f, 100.0f);
        if (!shown.Init(&engine))
            return "the World of " + folder.string() + " does not load";
        world = &shown;
        return std::string();
    }
    Graphics& G() { return system->GetGraphics(); }

    platform::MessageBoxHandler previousBox;
    std::unique_ptr<GraphicsSystem> system;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    TestWorldEngine engine;
    World* world = nullptr;
};

} // namespace world_test
