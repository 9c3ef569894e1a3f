/*
 * Writes a small lighting definition into a temporary folder, loads it through WorldTimeOfDay and
 * checks the values read, the states set on a null device and the light locators drawn. The
 * fixture is also the owner that WorldTimeOfDay asks for graphics, files, textures and locators,
 * so it must be set before a Load or a draw. Load picks one block by name and Apply sends its
 * lights, ambient and fog to the device, where the tests read them back. Clearing the device log
 * between steps lets a test count only the calls of the step it is about.
 */
#include "MediaTestUtil.h"
#include "common/ResourceSystem.h"
#include "common/directx/GraphicsConstants.h"
#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "platform/d3dx/Math.h"
#include "platform/system/Dialogs.h"
#include "tests/DialogCapture.h"
#include "tests/platform/ImageLoadTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace d3d = platform::d3d;

namespace
{

// The first two keys stand outside the blocks. The blocks differ in what they carry: Morning has
// linear fog and no specular colour, Afternoon has exponential fog, a specular colour and a sky,
// and Night leaves all of these out. The tests rely on the block order and on the exact text of
// some lines.
const char* const kThreeBlocks = R"(SkyPosHighY = 12
SkySizeX = 40
Morning {
    AmbientLightColor = (10,20,30)
    SunLightPitch = 10
    SunLightOrientation = 20
    SunLightColor = (255,0,0)
    AccentLight1Pitch = 0
    AccentLight1Orientation = 90
    AccentLight1Color = (0,255,0)
    AccentLight2Pitch = 90
    AccentLight2Orientation = 0
    AccentLight2Color = (0,0,255)
    ShadowColor = (1,2,3)
    Fog = "Linear"
    FogColor = (100,110,120)
    FogStart = 5
    FogEnd = 50
}
Afternoon {
    AmbientLightColor = (40,50,60)
    SunLightPitch = 30
    SunLightOrientation = 0
    SunLightColor = (255,255,255)
    SunLightSpecularColor = (51,102,153)
    AccentLight1Pitch = 0
    AccentLight1Orientation = 90
    AccentLight1Color = (64,64,64)
    AccentLight2Pitch = 19
    AccentLight2Orientation = 210
    AccentLight2Color = (32,32,32)
    ShadowColor = (0,0,92)
    Fog = "Exp"
    FogColor = (7,8,9)
    FogDensity = 0.25
    Sky = "SkyTex"
    SkyRepeatCount = 3
    HorizonSizeXY = 100 x 20
}
Night {
    AmbientLightColor = (5,5,5)
    SunLightPitch = 90
    SunLightOrientation = 45
    SunLightColor = (20,20,40)
    AccentLight1Pitch = 0
    AccentLight1Orientation = 0
    AccentLight1Color = (0,0,0)
    AccentLight2Pitch = 0
    AccentLight2Orientation = 0
    AccentLight2Color = (0,0,0)
    ShadowColor = (9,9,9)
}
)";

// A folder with the lighting definition, the graphics on the null device and the texture cache.
class TimeOfDayTest : public ::testing::Test, public TimeOfDayOwner
{
  protected:
    void SetUp() override
    {
        // Named after the test, so a death test's child, which runs this set-up
        // again, uses the folder the parent removes.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               (std::string("korvanta_timeofday_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::create_directories(root / "Defs");
        std::filesystem::create_directories(root / "Textures");
        // Four pixels of four bytes each, hence the 16 bytes of pixel data.
        const std::vector<uint8_t> sky = imagetest::MakeDds(2, 2, imagetest::kXrgb8, std::vector<uint8_t>(16, 0x40));
        // The stream is a temporary, closed at the end of the statement, so the texture is fully
        // on disk before anything loads it.
        std::ofstream(root / "Textures" / "SkyTex.dds", std::ios::binary)
            .write(reinterpret_cast<const char*>(sky.data()), std::streamsize(sky.size()));
        ASSERT_TRUE(null.Create());
        files = std::make_unique<ResourceSystem>(String("ENU"), false, String((root.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(null.G(), *files, false);
        // The owner is set last because its getters hand out the graphics, files and textures made
        // above.
        timeOfDay.SetOwner(this);
    }
    void TearDown() override
    {
        // The owner is taken away before the objects its getters return are destroyed. The texture
        // manager was built on the resource system, so it goes first, and the folder is removed
        // once both are gone.
        timeOfDay.SetOwner(nullptr);
        textures.reset();
        files.reset();
        std::filesystem::remove_all(root);
    }
    // Replaces the whole definition file. The temporary stream closes at the end of the statement,
    // so a Load right after it sees the complete text.
    void Write(const char* text) { std::ofstream(root / "Defs" / "SkySunAndHorizon.def") << text; }

    Graphics* GetGraphics() override { return &null.G(); }
    ResourceSystem* GetResourceSystem() override { return files.get(); }
    TextureManager* GetTextureManager() override { return textures.get(); }
    // Each locator logs what reaches it, with its definition name and the world
    // transform it was drawn with.
    struct RecordingBox : LightBox
    {
        // Keeps its own copy of the name, which the destructor still needs for its event.
        RecordingBox(TimeOfDayTest& test, const String& definition) : test(test), name(definition.c_str()) {}
        ~RecordingBox() override { test.boxEvents.push_back("delete " + name); }
        void OnDeviceLost() override { test.boxEvents.push_back("lost " + name); }
        void OnDeviceReset() override { test.boxEvents.push_back("reset " + name); }
        void RenderWithDeviceTransform() override
        {
            test.boxEvents.push_back("render " + name);
            // Appends a new matrix and has the graphics fill it, so boxTransforms gets one entry
            // per render, in step with the "render" events.
            test.null.G().GetWorldTransform(test.boxTransforms.emplace_back());
        }
        TimeOfDayTest& test;
        std::string name;
    };
    // The new locator is handed over as a raw pointer. The fixture keeps no pointer to it and
    // learns of its deletion from the event its destructor logs.
    LightBox* CreateLightBox(const String& definition) override
    {
        boxEvents.push_back(std::string("create ") + definition.c_str());
        return new RecordingBox(*this, definition);
    }

    // Reads the value the device holds now, whichever call set it and however long ago.
    // StateWrites tells whether it was written at all.
    uint32_t State(d3d::RenderState s)
    {
        uint32_t v = 0;
        null.Device().GetRenderState(s, v);
        return v;
    }
    // Counts the writes of one state since the log was last cleared, by matching the first
    // argument of the logged SetRenderState calls. This shows that a state was left alone, which
    // its current value can't.
    size_t StateWrites(d3d::RenderState s)
    {
        size_t n = 0;
        for (const auto& c : null.Log().calls)
            n += c.name == "SetRenderState" && c.args[0] == static_cast<uint64_t>(s);
        return n;
    }

    std::filesystem::path root;
    NullGraphics null;
    std::unique_ptr<ResourceSystem> files;
    std::unique_ptr<TextureManager> textures;
    std::vector<std::string> boxEvents;
    std::vector<SharedMatrix> boxTransforms;
    WorldTimeOfDay timeOfDay; // last: its locators log into the members above
};

// The tolerance allows for rounding in the sines and cosines behind a direction.
void ExpectNear(const platform::Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

} // namespace

TEST(TimeOfDayDefaults, AreThoseOfANewLighting)
{
    // No owner is set and nothing is loaded, so these are purely the constructor's values.
    WorldTimeOfDay t;
    EXPECT_STREQ(t.GetName().c_str(), "Afternoon");
    EXPECT_EQ(t.GetTimeOfDayCount(), 0);
    const struct
    {
        // References into t, so the table is valid only while t lives.
        const Light& light;
        const char* name;
        const char* box;
        float pitch, orientation, r, g, b;
    } lights[] = {
        {t.GetSun(), "SunLight", "VozIdoraSunLightBox", 25, 30, 1, 1, 1},
        {t.GetAccent1(), "AccentLight1", "VozIdoraAccentLight1Box", 0, 140, 0.25f, 0.25f, 0.31f},
        {t.GetAccent2(), "AccentLight2", "VozIdoraAccentLight2Box", 19, 210, 0.12f, 0.12f, 0.1f},
    };
    for (const auto& l : lights)
    {
        SCOPED_TRACE(l.name);
        EXPECT_STREQ(l.light.GetName().c_str(), l.name);
        EXPECT_STREQ(l.light.GetBoxName().c_str(), l.box);
        EXPECT_EQ(l.light.GetPitch(), l.pitch);
        EXPECT_EQ(l.light.GetOrientation(), l.orientation);
        EXPECT_FLOAT_EQ(l.light.GetColor().r, l.r);
        EXPECT_FLOAT_EQ(l.light.GetColor().g, l.g);
        EXPECT_FLOAT_EQ(l.light.GetColor().b, l.b);
        EXPECT_EQ(l.light.GetColor().a, 1.0f);
        EXPECT_EQ(l.light.GetSpecularColor().a, 1.0f);
        EXPECT_EQ(l.light.GetSpecularColor().r, 0.0f);
    }
    EXPECT_EQ(t.GetAmbientColor(), Color(55, 51, 43));
    EXPECT_EQ(t.GetShadowColor(), Color(0, 0, 92));
    EXPECT_EQ(t.GetFogColor(), Color(0, 0, 0));
    EXPECT_TRUE(t.GetFogMode() == FogMode::None);
    EXPECT_EQ(t.GetSky().repeatCount, 1.0f);
    EXPECT_EQ(t.GetSky().bottomV, 1.0f);
    EXPECT_EQ(t.GetHorizon().repeatCount, 1.0f);
    EXPECT_TRUE(t.IsSkyRebuildNeeded());
    // A new light points nowhere until its direction is worked out.
    ExpectNear(Light("SunLight", "").GetDirection(), 0, 0, 0);
}

TEST(TimeOfDayLight, DirectionFollowsPitchAndOrientation)
{
    // The expected vectors follow x = cos(pitch) sin(orientation), y = -sin(pitch), z = cos(pitch)
    // cos(orientation). For pitch 30 and orientation 0 that is (0, -0.5, 0.866). At pitch 90 the
    // cosine is zero, so the light points straight down whatever its orientation.
    const struct
    {
        float pitch, orientation, x, y, z;
    } cases[] = {
        {90, 0, 0, -1, 0},
        {90, 77, 0, -1, 0},
        {90, 200, 0, -1, 0},
        {0, 0, 0, 0, 1},
        {0, 90, 1, 0, 0},
        {30, 0, 0, -0.5f, 0.8660254f},
        {-30, 180, 0, 0.5f, -0.8660254f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pitch) + " " + std::to_string(c.orientation));
        Light l("SunLight", "");
        l.Set(c.pitch, c.orientation, ColorF(1, 1, 1, 1));
        // Set supplies the angles; the direction is read only after this call has worked it out
        // from them.
        l.UpdateDirection();
        ExpectNear(l.GetDirection(), c.x, c.y, c.z);
    }
}

TEST_F(TimeOfDayTest, CollectsNamesInFileOrderThenReadsTheCurrentBlock)
{
    Write(kThreeBlocks);
    // Passing true also collects the block names; the later Load with false reads values only.
    ASSERT_TRUE(timeOfDay.Load(String("Afternoon"), true));
    ASSERT_EQ(timeOfDay.GetTimeOfDayCount(), 3);
    EXPECT_STREQ(timeOfDay.GetTimeOfDayName(0).c_str(), "Morning");
    EXPECT_STREQ(timeOfDay.GetTimeOfDayName(1).c_str(), "Afternoon");
    EXPECT_STREQ(timeOfDay.GetTimeOfDayName(2).c_str(), "Night");
    // The values are the middle block's, not the last one read while collecting.
    EXPECT_EQ(timeOfDay.GetAmbientColor(), Color(40, 50, 60));
    EXPECT_EQ(timeOfDay.GetShadowColor(), Color(0, 0, 92));
    EXPECT_TRUE(timeOfDay.GetFogMode() == FogMode::Exp);
    EXPECT_EQ(timeOfDay.GetFogColor(), Color(7, 8, 9));
    EXPECT_FLOAT_EQ(timeOfDay.GetFogDensity(), 0.25f);
    // Colour bytes are scaled to the range 0 to 1: 102 / 255 = 0.4.
    EXPECT_FLOAT_EQ(timeOfDay.GetSun().GetSpecularColor().g, 0.4f);
    // Height and size come from the keys outside the blocks, so they hold for whichever block is
    // chosen.
    EXPECT_EQ(timeOfDay.GetSky().posHighY, 12.0f);
    EXPECT_EQ(timeOfDay.GetSky().sizeX, 40.0f);
    EXPECT_EQ(timeOfDay.GetSky().repeatCount, 3.0f);
    // One key gives both sizes: "100 x 20" is split into sizeX and sizeY.
    EXPECT_EQ(timeOfDay.GetHorizon().sizeX, 100.0f);
    EXPECT_EQ(timeOfDay.GetHorizon().sizeY, 20.0f);
    // The sky must hold the very texture the cache has under that name, not a second copy.
    EXPECT_EQ(timeOfDay.GetSkyTexture(), textures->GetTextureByName(String("SkyTex")));
    EXPECT_NE(timeOfDay.GetSkyTexture(), nullptr);
    // No block names a horizon texture.
    EXPECT_EQ(timeOfDay.GetHorizonTexture(), nullptr);
    ExpectNear(timeOfDay.GetSunDirection(), 0, -0.5f, 0.8660254f);
    // The sky keeps its texture when the cache lets it go.
    textures->Release(String("SkyTex"));
    ASSERT_NE(timeOfDay.GetSkyTexture(), nullptr);
    EXPECT_TRUE(timeOfDay.GetSkyTexture()->IsValid());
    EXPECT_EQ(timeOfDay.GetSkyTexture()->GetWidth(), 2);

    // Another block read alone leaves the names alone.
    ASSERT_TRUE(timeOfDay.Load(String("Night"), false));
    // Still three: reading without collecting neither clears the list nor adds to it.
    EXPECT_EQ(timeOfDay.GetTimeOfDayCount(), 3);
    EXPECT_EQ(timeOfDay.GetAmbientColor(), Color(5, 5, 5));
    EXPECT_TRUE(timeOfDay.GetFogMode() == FogMode::None);
    // Numbers a block leaves out keep those of the blocks read on the way to it.
    EXPECT_EQ(timeOfDay.GetSky().repeatCount, 3.0f);
    // Night's sun has pitch 90, so its orientation of 45 makes no difference.
    ExpectNear(timeOfDay.GetSunDirection(), 0, -1, 0);
}

TEST_F(TimeOfDayTest, OptionalKeysLeftOutAndUnknownNamesGiveTheirDefaults)
{
    Write(kThreeBlocks);
    ASSERT_TRUE(timeOfDay.Load(String("Morning"), false));
    EXPECT_TRUE(timeOfDay.GetFogMode() == FogMode::Linear);
    // Morning has no specular key, so the colour falls back to black.
    EXPECT_EQ(timeOfDay.GetSun().GetSpecularColor().r, 0.0f);

    const char* const names[] = {"Night", "", "Dusk"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // A name no block carries keeps the last block's values.
        ASSERT_TRUE(timeOfDay.Load(String(name), false));
        // Night is the last block in the file, so its ambient colour is what remains when the
        // search runs off the end.
        EXPECT_EQ(timeOfDay.GetAmbientColor(), Color(5, 5, 5));
        EXPECT_TRUE(timeOfDay.GetFogMode() == FogMode::None);
        EXPECT_EQ(timeOfDay.GetFogColor(), Color(0, 0, 0));
        // Morning, earlier in the file, sets 5 and 50. The zeros show that fog values go back to
        // their defaults for a block without fog, unlike the sky's repeat count, which is carried
        // over.
        EXPECT_EQ(timeOfDay.GetFogStart(), 0.0f);
        EXPECT_EQ(timeOfDay.GetFogEnd(), 0.0f);
        // Afternoon's SkyTex must not carry over into a later block that names no sky.
        EXPECT_EQ(timeOfDay.GetSkyTexture(), nullptr);
        EXPECT_EQ(timeOfDay.GetHorizonTexture(), nullptr);
        const ColorF& s = timeOfDay.GetSun().GetSpecularColor();
        // Only the colour channels are black by default; alpha is 1, so it is checked apart from
        // the sum.
        EXPECT_EQ(s.r + s.g + s.b, 0.0f);
        EXPECT_EQ(s.a, 1.0f);
    }
}

TEST_F(TimeOfDayTest, ApplySetsTheLightsAmbientAndFogOfTheMode)
{
    Write(kThreeBlocks);
    const struct
    {
        const char* name;
        bool fogOn;
        uint32_t fogEnable;
        // Which fog parameters Apply should write: linear fog takes a start and an end,
        // exponential fog a density.
        bool startAndEnd, density;
    } cases[] = {
        {"Morning", true, 1, true, false},   // Linear
        {"Afternoon", true, 1, false, true}, // Exp
        {"Night", true, 0, false, false},    // None turns fog off
        {"Morning", false, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.fogOn ? " fog" : " no fog"));
        ASSERT_TRUE(timeOfDay.Load(String(c.name), false));
        // Cleared after the load, so the write counts below cover Apply alone.
        null.Log().Clear();
        timeOfDay.Apply(true, c.fogOn);
        EXPECT_EQ(State(d3d::RenderState::Lighting), 1u);
        EXPECT_EQ(State(d3d::RenderState::Ambient), timeOfDay.GetAmbientColor().argb);
        // Fog needs both the caller's flag and a mode in the block: Night asks for fog with mode
        // None and gets 0, and Morning with the flag off gets 0 as well.
        EXPECT_EQ(State(d3d::RenderState::FogEnable), c.fogEnable);
        EXPECT_EQ(StateWrites(d3d::RenderState::FogStart) > 0, c.startAndEnd);
        EXPECT_EQ(StateWrites(d3d::RenderState::FogEnd) > 0, c.startAndEnd);
        EXPECT_EQ(StateWrites(d3d::RenderState::FogDensity) > 0, c.density);
        if (c.startAndEnd)
        {
            // Render states are 32-bit integers, so a float travels as its bit pattern: 5.0f
            // arrives as 0x40A00000, not as 5.
            EXPECT_EQ(State(d3d::RenderState::FogStart), std::bit_cast<uint32_t>(5.0f));
            EXPECT_EQ(State(d3d::RenderState::FogEnd), std::bit_cast<uint32_t>(50.0f));
            EXPECT_EQ(State(d3d::RenderState::FogColor), Color(100, 110, 120).argb);
            EXPECT_EQ(State(d3d::RenderState::FogVertexMode), d3d::Fog::Linear);
        }
        if (c.density)
        {
            EXPECT_EQ(State(d3d::RenderState::FogDensity), std::bit_cast<uint32_t>(0.25f));
        }
        // The array order is the order of the device's light slots: the sun in 0, the accents in 1
        // and 2.
        const Light* lights[] = {&timeOfDay.GetSun(), &timeOfDay.GetAccent1(), &timeOfDay.GetAccent2()};
        for (uint32_t i = 0; i < 3; ++i)
        {
            d3d::Light l{};
            // Starts as the opposite of the expected answer, so the check passes only if the
            // device fills it in.
            bool enabled = false;
            ASSERT_EQ(null.Device().GetLight(i, l), d3d::Result::Ok);
            null.Device().GetLightEnable(i, enabled);
            EXPECT_TRUE(enabled);
            EXPECT_EQ(l.type, d3d::LightType::Directional);
            EXPECT_EQ(l.diffuse.r, lights[i]->GetColor().r);
            EXPECT_EQ(l.diffuse.b, lights[i]->GetColor().b);
            EXPECT_EQ(l.specular.g, lights[i]->GetSpecularColor().g);
            // The lights add no ambient of their own; the block's ambient colour goes through the
            // render state checked above.
            EXPECT_EQ(l.ambient.r + l.ambient.g + l.ambient.b + l.ambient.a, 0.0f);
            // Range and attenuation have no meaning for a directional light, so they stay zero.
            EXPECT_EQ(l.range + l.attenuation0 + l.attenuation1 + l.attenuation2, 0.0f);
            ExpectNear(l.direction, lights[i]->GetDirection().x, lights[i]->GetDirection().y,
                       lights[i]->GetDirection().z);
        }
    }
}

TEST_F(TimeOfDayTest, LightsOffLeaveTheLightsDisabledAndTheAmbientWhite)
{
    Write(kThreeBlocks);
    ASSERT_TRUE(timeOfDay.Load(String("Morning"), false));
    // Turns the three lights and the fog on first, so the loop sees them being switched off rather
    // than never having been on.
    timeOfDay.Apply(true, true);
    for (bool fogOn : {false, true})
    {
        null.Log().Clear();
        timeOfDay.SetLightingAndFog(false, fogOn);
        for (uint32_t i = 0; i < 3; ++i)
        {
            // Starts true so that a false can only come from the device.
            bool enabled = true;
            null.Device().GetLightEnable(i, enabled);
            EXPECT_FALSE(enabled);
        }
        // Lighting itself stays on, as Apply left it, so with the lights disabled the ambient term
        // is what lights the scene. White lets material colours through at full strength.
        EXPECT_EQ(State(d3d::RenderState::Ambient), 0xFFFFFFFFu);
        // Fog follows its own flag and does not depend on the lights being on.
        EXPECT_EQ(State(d3d::RenderState::FogEnable), fogOn ? 1u : 0u);
        EXPECT_EQ(StateWrites(d3d::RenderState::Lighting), 0u);
        // Switching off only disables the slots; the light data already in the device is not sent
        // again.
        EXPECT_EQ(null.Log().Count("SetLight"), 0u);
    }
    // Switching back on must bring back the loaded block's ambient in place of the white.
    timeOfDay.SetLightingAndFog(true, false);
    EXPECT_EQ(State(d3d::RenderState::Ambient), Color(10, 20, 30).argb);
}

// A missing required key, keys out of order, a block left open or no file end the
// process with the message naming the time of day.
TEST_F(TimeOfDayTest, AnIncompleteDefinitionEndsTheProcess)
{
    std::string text = kThreeBlocks;
    // Returns a copy of the text without the first occurrence of the line and its newline, hence
    // the + 1. The line must match exactly, indentation included, since erase throws when find
    // returns npos.
    auto without = [&](const std::string& line)
    {
        std::string t = text;
        size_t at = t.find(line);
        return t.erase(at, line.size() + 1);
    };
    std::string swapped = text;
    // Only the first match, in Morning, is swapped. The keys and values are intact, so order alone
    // makes the load fail.
    swapped.replace(swapped.find("    SunLightPitch = 10\n    SunLightOrientation = 20\n"),
                    std::string("    SunLightPitch = 10\n    SunLightOrientation = 20\n").size(),
                    "    SunLightOrientation = 20\n    SunLightPitch = 10\n");
    // Cuts the text just before the last closing brace, which leaves Night open at the end of the
    // file.
    std::string open = text.substr(0, text.rfind('}'));
    const struct
    {
        const char* label;
        std::string file; // empty: no file
    } cases[] = {
        {"no ShadowColor", without("    ShadowColor = (1,2,3)")},
        {"no AccentLight2Color", without("    AccentLight2Color = (0,0,255)")},
        {"keys out of order", swapped},
        {"last block left open", open},
        {"no file", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Removes the file of the case before, so that the "no file" case really finds none.
        std::filesystem::remove(root / "Defs" / "SkySunAndHorizon.def");
        if (!c.file.empty())
            Write(c.file.c_str());
        test_support::DialogCapture dialogs;
        try
        {
            // The first three cases damage Morning although Night is asked for: the blocks before
            // the wanted one are read too, so an error there also ends the load.
            timeOfDay.Load(String("Night"), true);
            // Reached only if Load returns, which it must not do here.
            ADD_FAILURE() << "the load went on";
        }
        catch (const test_support::ExitCalled& e)
        {
            // The exit arrives as an exception that carries the exit code, so the loop can go on
            // to the next case.
            EXPECT_EQ(e.code, -1);
        }
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        // The message names the time of day asked for, not the block where reading stopped.
        EXPECT_NE(dialogs.boxes[0].text.find("Unable to read 'Night' World Default Light from"), std::string::npos)
            << dialogs.boxes[0].text;
        EXPECT_NE(dialogs.boxes[0].text.find("Light from WorldTimeOfDay.def - error"), std::string::npos);
    }
}

// The locators are made on first draw, placed 20 units in front of the camera
// turned like their light, and get the device events until destroyed.
TEST_F(TimeOfDayTest, LightLocatorsAreMadeOnFirstDrawAndFollowTheDevice)
{
    Write(kThreeBlocks);
    ASSERT_TRUE(timeOfDay.Load(String("Morning"), false));
    timeOfDay.OnDeviceLost(); // no locators yet: nothing to tell
    EXPECT_TRUE(boxEvents.empty());

    const Vec3 at(1, 2, 3);
    timeOfDay.DrawLightBoxes(at);
    // The second draw must reuse the locators: the list below has three creates but six renders.
    timeOfDay.DrawLightBoxes(at);
    const std::vector<std::string> drawn = {
        "create VozIdoraSunLightBox",     "render VozIdoraSunLightBox",     "create VozIdoraAccentLight1Box",
        "render VozIdoraAccentLight1Box", "create VozIdoraAccentLight2Box", "render VozIdoraAccentLight2Box",
        "render VozIdoraSunLightBox",     "render VozIdoraAccentLight1Box", "render VozIdoraAccentLight2Box"};
    EXPECT_EQ(drawn, boxEvents);

    // The sun of "Morning": pitch 10, orientation 20 degrees.
    const float toRadians = 0.017453292f;
    // With row vectors the leftmost matrix applies first: move 20 back along z, turn by the
    // light's angles, then move to the given point. The offset therefore lies against the light's
    // direction, at about (-6.74, 3.47, -18.51), and the box ends up near (-5.74, 5.47, -15.51).
    // In another order the final move would be rotated as well.
    const platform::Matrix expected = platform::MatrixMultiply(
        platform::MatrixMultiply(platform::MatrixTranslation(0, 0, -20),
                                 platform::MatrixRotationYawPitchRoll(20 * toRadians, 10 * toRadians, 0)),
        platform::MatrixTranslation(1, 2, 3));
    // Three locators drawn twice; entry 0 is the sun of the first draw.
    ASSERT_EQ(6u, boxTransforms.size());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], boxTransforms[0].GetMatrix().m[r][c], 1e-5f) << r << "," << c;

    boxEvents.clear();
    // Device events go to the locators in the order they were made: the sun, then the two accents.
    timeOfDay.OnDeviceLost();
    timeOfDay.OnDeviceReset();
    timeOfDay.DestroyLightBoxes();
    timeOfDay.DestroyLightBoxes(); // twice is harmless
    const std::vector<std::string> events = {
        "lost VozIdoraSunLightBox",   "lost VozIdoraAccentLight1Box",   "lost VozIdoraAccentLight2Box",
        "reset VozIdoraSunLightBox",  "reset VozIdoraAccentLight1Box",  "reset VozIdoraAccentLight2Box",
        "delete VozIdoraSunLightBox", "delete VozIdoraAccentLight1Box", "delete VozIdoraAccentLight2Box"};
    EXPECT_EQ(events, boxEvents);
    EXPECT_TRUE(timeOfDay.IsSkyRebuildNeeded());
    EXPECT_TRUE(timeOfDay.IsHorizonRebuildNeeded());
}
