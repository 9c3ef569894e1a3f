#pragma once
// What the benchmarks on the null device share: a graphics system over it,
// created for an 800 x 600 client with the device's call log off (a frame
// then pays only for the device's checks), and the committed bitmap test
// font with the resource system and texture cache its page loads through.

#include "common/FileStream.h"
#include "common/ResourceSystem.h"
#include "common/directx/FontDef.h"
#include "common/directx/Graphics.h"
#include "common/directx/Texture.h"
#include "platform/d3d/NullDevice.h"

#include <filesystem>
#include <memory>

namespace bench_support
{

inline GraphicsSystem::DriverFactory NullDriverFactory()
{
    return [] { return std::unique_ptr<platform::d3d::Driver>(new platform::d3d::NullDriver()); };
}

inline platform::d3d::NullDevice& NullDeviceOf(Graphics& graphics)
{
    return static_cast<platform::d3d::NullDevice&>(*graphics.GetDevice());
}

// The system made by NullDriverFactory, created with its log off.
inline bool CreateQuietNullDevice(GraphicsSystem& system)
{
    DisplaySettings settings;
    settings.softwareVertexProcessing = true;
    settings.vsync = false;
    settings.width = 800;
    settings.height = 600;
    if (!system.Create(nullptr, settings))
        return false;
    NullDeviceOf(system.GetGraphics()).SetRecording(false);
    return true;
}

// The fixture font "TestSans12", read from its BMFont file.
struct FixtureFont
{
    explicit FixtureFont(Graphics& graphics)
    {
        const std::filesystem::path fonts =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/fixtures/fonts/";
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String(fonts.string().c_str()));
        textures = std::make_unique<TextureManager>(graphics, *resources, false);
        font.name = "TestSans12";
        font.bmFont = "TestSans12";
        FileStream file;
        ok = file.OpenWithMode(String((fonts / "Defs/TestSans12.fnt").string().c_str()), true, true) &&
             font.ReadBmFontFile(file);
    }

    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    FontDef font;
    bool ok = false;
};

} // namespace bench_support
