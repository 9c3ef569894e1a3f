// A form of 200 controls (20 groups of texts in the bitmap test font, buttons
// with mouse-over looks and framed pictures) on the null device with its log
// off, laid out once. FormFrame200: one frame drawn into draw list 5 and
// replayed; goal under 0.3 ms. FormMouseMove200: one mouse move offered
// through the whole tree, the hover moving between buttons; goal under 20 us.

#include "common/FileStream.h"
#include "common/ResourceSystem.h"
#include "common/directx/Camera.h"
#include "common/directx/FontDef.h"
#include "common/directx/Graphics.h"
#include "common/directx/TextEngine.h"
#include "common/directx/Texture.h"
#include "forms/Form.h"
#include "forms/FormHost.h"
#include "platform/d3d/NullDevice.h"
#include "platform/window/Messages.h"
#include "tests/common/MemoryStream.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{

constexpr int kGroups = 20; // each with 9 controls: 200 in all

std::string FormText()
{
    std::string t = "Bench\n{\n   Size = 800x600\n   Controls\n   {\n";
    for (int g = 0; g < kGroups; ++g)
    {
        const int x = (g % 5) * 160, y = (g / 5) * 150;
        t += "      Group G" + std::to_string(g) + " { Position = (" + std::to_string(x) + ", " +
             std::to_string(y) + ") Size = 160x150 BackgroundColor = (20, 20, 30, 200) Controls {\n";
        for (int i = 0; i < 3; ++i)
            t += "         Static T" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 150x14 TopMargin = " + std::to_string(4 + i * 16) +
                 " LeftMargin = 5 BackgroundColor = (0, 0, 0, 90) Text = \"LABEL\" Font = \"TestSans12\" }\n";
        for (int i = 0; i < 4; ++i)
            t += "         Button B" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 70x20 TopMargin = " + std::to_string(54 + (i / 2) * 24) +
                 " LeftMargin = " + std::to_string(5 + (i % 2) * 80) +
                 " BackgroundColor = (60, 60, 90) BorderColor = (200, 200, 200) Text = \"OK\" Font = "
                 "\"TestSans12\""
                 " MouseOverBackgroundColor = (90, 90, 140) MouseOverBorderColor = (255, 255, 255)"
                 " MouseOverBorderWidth = 2 Action = \"Press\" }\n";
        for (int i = 0; i < 2; ++i)
            t += "         Static F" + std::to_string(g) + "_" + std::to_string(i) +
                 " { Size = 70x40 TopMargin = 104" + " LeftMargin = " + std::to_string(5 + i * 80) +
                 " BorderColor = (120, 120, 160) BorderWidth = 2 }\n";
        t += "      } }\n";
    }
    t += "   }\n}\n";
    return t;
}

class BenchWorld : public World
{
  public:
    WString GetString(const String& key) const override
    {
        return key.IsEmpty() ? WString() : WString(key == "LABEL" ? "Toy axe, Tao yea" : "Wax");
    }
    FontDef* FindFontDefinition(const String& fontName) const override
    {
        return fontName == "TestSans12" ? font : nullptr;
    }
    ParticleItemDef* FindParticleDefinition(const String&) const override { return nullptr; }
    TextureManager* GetTextureManager() const override { return textures; }

    FontDef* font = nullptr;
    TextureManager* textures = nullptr;
};

struct Scene : FormHost
{
    Scene()
        : text(*this),
          system([] { return std::unique_ptr<platform::d3d::Driver>(new platform::d3d::NullDriver()); })
    {
        DisplaySettings settings;
        settings.softwareVertexProcessing = true;
        settings.vsync = false;
        settings.width = 800;
        settings.height = 600;
        system.Create(nullptr, settings);
        Device().SetRecording(false);
        camera.SetNearFar(10.0f, 1000.0f);
        ViewportDesc viewport;
        viewport.width = 800;
        viewport.height = 600;
        camera.SetViewport(viewport);

        const std::filesystem::path fonts =
            std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
            "tests/fixtures/fonts/";
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String(fonts.string().c_str()));
        textures = std::make_unique<TextureManager>(G(), *resources, false);
        bitmapFont.name = "TestSans12";
        bitmapFont.bmFont = "TestSans12";
        FileStream file;
        ok = file.OpenWithMode(String((fonts / "Defs/TestSans12.fnt").string().c_str()), true, true) &&
             bitmapFont.ReadBmFontFile(file);
        world.font = &bitmapFont;
        world.textures = textures.get();

        MemoryStream stream(FormText());
        ok = ok && form.Read(stream);
        form.Attach(this);
    }

    // ---- FormHost
    int GetClientWidth() override { return 800; }
    int GetClientHeight() override { return 600; }
    const Camera& GetCamera() override { return camera; }
    Graphics* GetGraphics() override { return &G(); }
    World* GetWorld() override { return &world; }
    TextEngine& GetTextEngine() override { return text; }
    void ZoomPoint(Vec2&) override {}
    Point GetCursorPosition() override { return Point(0, 0); }
    void GetTooltipText(WString& out, Form*, Control*, const String&, bool) override { out.Clear(); }
    void ShowMessage(const WString&, float) override {}
    void PlaceMessageAt(int, int) override {}
    void PostFormCommand(Form*, const String&) override {}

    // Laid-out text takes the scene's graphics, texture cache and camera.
    struct Text : TextEngine
    {
        explicit Text(Scene& owner) : scene(owner) {}
        Graphics& GetGraphics() override { return scene.G(); }
        TextureManager& GetTextureManager() override { return *scene.textures; }
        const Camera& GetCamera() override { return scene.camera; }
        void ZoomVertex(Vec2&) override {}
        Scene& scene;
    };

    Graphics& G() { return system.GetGraphics(); }
    platform::d3d::NullDevice& Device() { return static_cast<platform::d3d::NullDevice&>(*G().GetDevice()); }

    void Frame()
    {
        G().BeginScene();
        G().BeginDrawLists(6);
        form.Render(0.0f);
        G().StopRecording();
        G().DrawList(5);
        G().BeginDrawLists(0);
        G().EndScene();
    }

    Text text;
    GraphicsSystem system;
    Camera camera;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    FontDef bitmapFont;
    BenchWorld world;
    Form form;
    bool ok = false;
};

int CountControls(const Control& control)
{
    int n = 0;
    for (int i = 0; i < control.GetChildCount(); ++i)
        n += 1 + CountControls(*control.GetChild(i));
    return n;
}

void FormFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the form or the fixture font cannot be read");
        return;
    }
    scene.Frame(); // the first frame builds the quads and texts
    for (auto _ : state)
        scene.Frame();
    state.counters["controls"] = double(CountControls(scene.form));
}

void FormMouseMove(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the form or the fixture font cannot be read");
        return;
    }
    scene.Frame();
    // Across the buttons of every group, in and out of them.
    int step = 0;
    for (auto _ : state)
    {
        const int x = (step * 37) % 800, y = (step * 53) % 600;
        benchmark::DoNotOptimize(scene.form.OnMessage(platform::kMsgMouseMove, 0, 0, x, y));
        ++step;
    }
    state.counters["controls"] = double(CountControls(scene.form));
}

} // namespace

BENCHMARK(FormFrame)->Name("FormFrame200")->Unit(benchmark::kMicrosecond);
BENCHMARK(FormMouseMove)->Name("FormMouseMove200")->Unit(benchmark::kMicrosecond);
