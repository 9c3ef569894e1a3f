#pragma once
// A game engine's surroundings in a test: a content folder of its own
// (Game.def as given, an empty World.def, the lighting of "Noon", empty
// strings), the null graphics and sound devices, a desktop of a chosen size,
// a simulated millisecond clock whose sleeps move it, and a scripted window.

#include "common/ResourceSystem.h"
#include "engine/EngineWindow.h"
#include "engine/GameEngine.h"
#include "forms/Form.h"
#include "platform/d3d/NullDevice.h"
#include "platform/sound/SoundDevice.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/engine/ScriptedWindow.h"
#include "tests/media/MediaTestUtil.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine_test
{

constexpr const char* kNoonLighting = "Noon {\n"
                                      "    AmbientLightColor = (40,40,40)\n"
                                      "    SunLightPitch = 45\n"
                                      "    SunLightOrientation = 30\n"
                                      "    SunLightColor = (255,250,240)\n"
                                      "    AccentLight1Pitch = 0\n"
                                      "    AccentLight1Orientation = 0\n"
                                      "    AccentLight1Color = (0,0,0)\n"
                                      "    AccentLight2Pitch = 0\n"
                                      "    AccentLight2Orientation = 0\n"
                                      "    AccentLight2Color = (0,0,0)\n"
                                      "    ShadowColor = (20,20,20)\n"
                                      "}\n";

// Game.def with the "Noon" lighting, the usual camera keys and the blocks given.
inline std::string MakeGameDef(const std::string& levels, const std::string& forms)
{
    return "TimeOfDay = Noon\n"
           "CameraFieldOfView = 35\nCameraNearPlane = 10\nCameraFarPlane = 20000\n"
           "Levels { " + levels + " }\nForms { " + forms + " }\n";
}

class EngineFixture
{
  public:
    explicit EngineFixture(const std::string& gameDef)
    {
        WriteGameDef(gameDef);
        WriteAll(root / "Defs/World.def", "\n");
        WriteAll(root / "Defs/SkySunAndHorizon.def", kNoonLighting);
        WriteAll(root / "Languages/Strings.def", "");
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    void WriteGameDef(const std::string& text) { WriteAll(root / "Defs/Game.def", text); }

    // With the check value 0, which the files do not give.
    EngineBackends Backends()
    {
        EngineBackends b;
        b.graphicsDriver = [this]
        {
            auto driver = std::make_unique<platform::d3d::NullDriver>();
            if (failDevice)
                driver->Script().failCreateDevice = 100;
            script = driver->SharedScript();
            log = driver->SharedLog();
            return std::unique_ptr<platform::d3d::Driver>(std::move(driver));
        };
        b.graphicsSleep = [](uint32_t) {};
        b.graphicsWindow = [](EngineWindow&) { return std::make_unique<FakeWindow>(); };
        b.soundDevice = [] { return std::make_unique<platform::NullSoundDevice>(); };
        b.desktopSize = [this](int& w, int& h)
        {
            w = desktopWidth;
            h = desktopHeight;
            return true;
        };
        b.clock = [this] { return now; };
        // A yield moves the clock too, so that a wait always ends.
        b.sleep = [this](uint32_t ms)
        {
            sleptMs += ms;
            now += ms ? ms : 1;
        };
        b.language = "ENU";
        b.contentRoot = String(root.Text().c_str());
        // Player files of the test's own, never the user's.
        b.saveFolder = String((root.Text() + "Saves/").c_str());
        b.highScoreFile = String((root.Text() + "Saves/High.score").c_str());
        b.definitionCheck = 0;
        return b;
    }
    // The check value the files give as they are now.
    EngineBackends MatchingBackends()
    {
        EngineBackends b = Backends();
        ResourceSystem files(String("ENU"), false, b.contentRoot);
        b.definitionCheck = ComputeDefinitionCheck(files);
        return b;
    }

    // Frames of 10 ms until both fades stand still (at most three seconds);
    // a form that has faded out leaves as a frame is drawn.
    void Settle(GameEngine& engine)
    {
        for (int i = 0; i < 300 && !(engine.GetScreenFade().IsSteady() && engine.GetFormFade().IsSteady()); ++i)
        {
            now += 10;
            engine.FrameTick();
            engine.RenderIfReady();
        }
        engine.RenderIfReady();
    }

    TempFolder root;
    bool failDevice = false;
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    uint32_t now = 1000;
    uint32_t sleptMs = 0;
    // The last made driver's script and call log.
    std::shared_ptr<platform::d3d::NullScript> script;
    std::shared_ptr<platform::d3d::NullLog> log;
    RecordingGame unused;
    EngineWindow window{"Korvanta test", &unused, std::make_unique<ScriptedWindow>()};
};

// The current form's name, "(none)" without one.
inline std::string CurrentFormName(const GameEngine& engine)
{
    return engine.GetCurrentForm() ? engine.GetCurrentForm()->GetName().c_str() : "(none)";
}

} // namespace engine_test
