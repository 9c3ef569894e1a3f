// The game's view on the null devices: the scene band of the background
// definitions, the camera following the hero, the ten-list scene pass traced
// state by state, the portraits, and the forms laid out with the framework's
// camera while the scene pans.

#include "game/GameApp.h"

#include "common/directx/Texture.h"
#include "common/directx/WorldTimeOfDay.h"
#include "forms/Form.h"
#include "forms/Static.h"
#include "game/GameWorld.h"
#include "game/HeroItem.h"
#include "platform/d3d/DeviceEnums.h"
#include "tests/engine/EngineFixture.h"
#include "tests/game/FighterTestUtil.h"
#include "world/WorldItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace engine_test;
namespace d3d = platform::d3d;

namespace
{

// The level sections are empty because the tests select them by name through ViewGame::levelName.
// FightDistance = 10 is a number the follow tests rest on: half of it, 5, is added to the hero's
// position to get the camera's resting place.
const char kLevels[] = "LevelCommon { FightDistance = 10 RunDistance = 40 } Chapter1 { } Arena { } Shop { }";

// Each form on the 2D layer carries a control with a background colour, so that showing it leaves
// a sort key in the trace of list 5. The two pictures of HeroSheet differ in width, 64 against
// 128, which lets a test tell from the portrait viewport which one was set up.
const char kForms[] =
    "HUD_1 { Size = 800x600 TopMargin = 0 LeftMargin = 0 Controls { "
    "  Static Panel { Position = (0, 0) Size = 100x20 BackgroundColor = (255,0,0) } } } "
    "Victory { Size = 200x100 TopMargin = 0 LeftMargin = 0 Controls { "
    "  Static Panel { Position = (0, 0) Size = 50x20 BackgroundColor = (0,255,0) } } } "
    "PopUp { Size = 160x32 TopMargin = 0 LeftMargin = 0 Controls { "
    "  Static Text { Position = (0, 0) Size = 144x20 BackgroundColor = (0,0,255) } } } "
    "HeroSheet { Size = 400x300 TopMargin = 0 LeftMargin = 0 Controls { "
    "  Static Hero { Position = (10, 10) Size = 64x64 Texture = \"<RenderTexture>\" TextureSize = 64x64 } "
    "  Static Monster { Position = (100, 10) Size = 128x64 Texture = \"<RenderTexture>\" TextureSize = "
    "128x64 } } }";

// The two backgrounds differ in both offset and height, so picking the wrong one shows at once:
// rows 100 to 400 for the scene, 50 to 250 for the credits.
const char kBackgrounds[] =
    "Particles { "
    "  Background { 2D = true SizeX = 800 SizeY = 300 OffsetX = 0 OffsetY = 100 } "
    "  CreditsBackground { 2D = true SizeX = 800 SizeY = 200 OffsetX = 0 OffsetY = 50 } "
    "  Spark { } "
    "}\n";

// The fixture's "Noon" with a linear fog.
std::string FoggyNoon()
{
    std::string text = kNoonLighting;
    // Inserting before the last closing brace makes the fog lines the final entries of the block
    // that brace closes. The lighting text must contain a brace, otherwise rfind gives npos and
    // insert throws. The colour (90,100,120) is checked again by the clear colour test.
    text.insert(text.rfind('}'),
                "    Fog = Linear\n    FogColor = (90,100,120)\n    FogStart = 100\n    FogEnd = 5000\n");
    return text;
}

// The shadow node stands where the test puts it.
class ShadowBody : public fighter_test::FakeBody
{
  public:
    // Any node the body has is reported at the same place, whatever its name; for a missing node
    // the result is false and the output stays as it was.
    bool GetNodePosition(const String& name, Vec3& out) const override
    {
        if (!HasNode(name))
            return false;
        out = shadow;
        return true;
    }
    Vec3 shadow{0.0f, 0.0f, 0.0f};
};

// The fighter takes ownership of the body. The returned pointer is a borrowed one for changing the
// animation and the shadow's place later, valid as long as the fighter keeps that body.
ShadowBody* AttachShadowBody(FighterItem& fighter)
{
    auto body = std::make_unique<ShadowBody>();
    for (const char* name : {"Stand", "AttackHit", "Run", "StandBack", "MagicFire"})
        body->animations[name] = {1.0f, {}, {}};
    body->visible["Shadow"] = true;
    body->PlayAnimation("Stand");
    // Taken before the move below, after which the unique_ptr is empty.
    ShadowBody* out = body.get();
    fighter.AttachBody(std::move(body));
    return out;
}

// Counts the draws of an item and still passes each one on to the real Render, so the traced frame
// is the same as without counting. Being a template, it serves both HeroItem and the plain
// FighterItem.
template <class Base> class Counted : public Base
{
  public:
    void Render() override
    {
        ++renders;
        Base::Render();
    }
    int renders = 0;
};

// The game under test with its level and window size in the test's hands, and with a marker in the
// device log where the fade is drawn.
class ViewGame : public GameApp
{
  public:
    ViewGame(EngineBackends backends, int width, int height)
        : GameApp(std::move(backends)), clientWidth(width), clientHeight(height)
    {
    }
    void GetDefaultDisplaySettings(DisplaySettings& settings) override
    {
        // The base fills in all settings first; the size is then overwritten. In the other order
        // the base could replace the requested size.
        GameApp::GetDefaultDisplaySettings(settings);
        settings.width = clientWidth;
        settings.height = clientHeight;
    }
    // Looked up anew on each call, so assigning levelName takes effect at the next query without
    // restarting the game.
    const PropertySet* GetLevelSet() override { return FindLevel(String(levelName.c_str())); }
    // The marker goes into the log ahead of the fade's own device calls, which fixes its place
    // among the list replays. Without a trace the fade is simply drawn.
    void DrawFadeOverlay() override
    {
        if (trace != nullptr)
            trace->Add("FadeOverlay");
        GameApp::DrawFadeOverlay();
    }

    std::string levelName = "Chapter1";
    // Borrowed, and null unless a fixture sets it.
    d3d::NullLog* trace = nullptr;
    int clientWidth;
    int clientHeight;
};

class GameViewTest : public ::testing::Test, public EngineFixture
{
  protected:
    // The level and form texts go to the engine fixture; the two definition files are written
    // here, before Start initialises a game. A test may replace them again before its own Start.
    GameViewTest() : EngineFixture(MakeGameDef(kLevels, kForms))
    {
        WriteAll(root / "Defs/World.def", kBackgrounds);
        WriteAll(root / "Defs/SkySunAndHorizon.def", FoggyNoon());
    }

    // The result of Init is kept in a member because a fatal gtest assertion cannot be used in a
    // function that returns a value. Callers therefore assert on started before using the game; a
    // failed one is returned without its camera being set.
    std::unique_ptr<ViewGame> Start(int width = 800, int height = 600)
    {
        auto game = std::make_unique<ViewGame>(MatchingBackends(), width, height);
        started = game->Init(window);
        EXPECT_TRUE(started);
        if (started)
            game->ResetCameraPan();
        return game;
    }

    // Turns the viewport's position and size into edges: y 100 with height 300 reads as top 100,
    // bottom 400.
    static std::vector<uint32_t> Band(GameApp& game)
    {
        const d3d::Viewport& v = game.GetCamera().GetViewport();
        return {v.x, v.y, v.x + v.width, v.y + v.height};
    }

    bool started = false;
};

// ---------------------------------------------------------------- the band

TEST_F(GameViewTest, TheSceneBandIsTheBackgroundsRowsAtFullWidth)
{
    struct Case
    {
        const char* world;
        int width, height;
        float zoom;
        bool credits;
        std::vector<uint32_t> band; // left, top, right, bottom
    };
    // The definitions are in 600-row units and scale with the client height. At 768 rows the
    // factor is 1.28, so offset 100 becomes 128 and height 300 becomes 384, ending at 512. In the
    // clipped case 500 + 300 would end at 800 and is cut to 600.
    const Case cases[] = {
        {kBackgrounds, 800, 600, 1.0f, false, {0, 100, 800, 400}},
        {kBackgrounds, 1024, 768, 1.0f, false, {0, 128, 1024, 512}},
        // Zoom 1.4: both values times 1.3.
        {kBackgrounds, 800, 600, 1.4f, false, {0, 130, 800, 520}},
        {kBackgrounds, 800, 600, 1.0f, true, {0, 50, 800, 250}},
        // A band reaching past the screen stops at its edge.
        {"Particles { Background { 2D = true SizeX = 800 SizeY = 300 OffsetX = 0 OffsetY = 500 } }\n",
         800,
         600,
         1.0f,
         false,
         {0, 500, 800, 600}},
        // Without the definition the whole client area, and no crash.
        {"Particles { Spark { } }\n", 800, 600, 1.0f, false, {0, 0, 800, 600}},
        {"Particles { Spark { } }\n", 1024, 768, 1.0f, true, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.height) + (c.credits ? " credits" : "") + " zoom " +
                     std::to_string(c.zoom));
        // The file must be in place before Start, and every case gets a fresh game, so a case
        // without a definition cannot pass on the band of the one before.
        WriteAll(root / "Defs/World.def", c.world);
        auto game = Start(c.width, c.height);
        ASSERT_TRUE(started);
        game->SetZoom(c.zoom);
        game->SetCameraPan(0.0f, c.credits);
        EXPECT_EQ(Band(*game), c.band);
        // The framework's camera keeps the whole screen.
        const d3d::Viewport& screen = game->GameEngine::GetCamera().GetViewport();
        EXPECT_EQ(screen.y, 0u);
        EXPECT_EQ(screen.height, uint32_t(c.height));
    }
}

TEST_F(GameViewTest, ThePanShiftsTheFrameworkPlacementAndCarriesTheBossEffects)
{
    auto game = Start();
    ASSERT_TRUE(started);
    World* world = game->GetWorld();
    ASSERT_NE(dynamic_cast<GameWorld*>(world), nullptr);
    EXPECT_FALSE(game->IsMipMapTestEnabled());
    WorldItem* first = world->CreateItem(WorldDefType::Particle, String("Spark"));
    WorldItem* second = world->CreateItem(WorldDefType::Particle, String("Spark"));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    game->SetBossEffect(0, first->GetHandle());
    game->SetBossEffect(1, second->GetHandle());
    // The handle is saved while the item still exists. Checking later that it differs from kNoItem
    // shows that the slot really held something before the pan emptied it.
    const ItemHandle secondHandle = second->GetHandle();
    // Removed before the pan, so that SetCameraPan meets one live handle and one stale one.
    world->RemoveItem(second);

    game->SetCameraPan(7.5f, false);
    Vec3 eye, target, baseEye, baseTarget;
    game->GetCamera().GetEye(eye);
    game->GetCamera().GetTarget(target);
    game->GameEngine::GetCamera().GetEye(baseEye);
    game->GameEngine::GetCamera().GetTarget(baseTarget);
    // Eye and target move by the same 7.5 along x and the eye's z stays, so the view slides
    // sideways without turning.
    EXPECT_FLOAT_EQ(eye.x, baseEye.x + 7.5f);
    EXPECT_FLOAT_EQ(eye.z, baseEye.z);
    EXPECT_FLOAT_EQ(target.x, baseTarget.x + 7.5f);
    EXPECT_FLOAT_EQ(game->GetCameraPan(), 7.5f);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 7.5f);
    EXPECT_EQ(game->GetBossEffect(0), first->GetHandle());
    // The removed one is forgotten, not looked for again.
    EXPECT_NE(secondHandle, kNoItem);
    EXPECT_EQ(game->GetBossEffect(1), kNoItem);

    // Going back to zero must also bring the remaining boss effect back, not just the camera.
    game->ResetCameraPan();
    EXPECT_FLOAT_EQ(game->GetCameraPan(), 0.0f);
    game->GetCamera().GetEye(eye);
    EXPECT_FLOAT_EQ(eye.x, baseEye.x);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 0.0f);
}

TEST_F(GameViewTest, FormsLayOutOnTheWholeScreenWhileTheSceneHasItsBand)
{
    auto game = Start();
    ASSERT_TRUE(started);
    Form* hud = game->FindForm(String("HUD_1"));
    ASSERT_NE(hud, nullptr);
    game->SetHudForm(hud);
    // Confirms that the scene really starts at row 100. Without that, a panel top of 0 would not
    // tell the two cameras apart.
    ASSERT_EQ(Band(*game)[1], 100u);
    Control* panel = hud->FindControl(String("Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetAbsoluteRect().top, 0);
    EXPECT_EQ(panel->GetAbsoluteRect().left, 0);
}

// ---------------------------------------------------------------- the follow spring

TEST_F(GameViewTest, TheCameraFollowsTheHeroAndHalfTheLungeOnTheLastStep)
{
    struct Case
    {
        const char* animation;
        float heroX, shadowX;
        bool lastStep;
        float target; // FightDistance is 10
    };
    // The resting place is the hero's x plus 5, plus a share of the shadow's lead over the hero on
    // the last step. AttackHit counts half: 20 + 5 + 6/2 = 28. Run and StandBack count all of it:
    // 0 + 5 + 12 = 17 and 20 + 5 - 6 = 19. Stand and MagicFire count none, nor does any animation
    // listed with an earlier step.
    const Case cases[] = {
        {"Stand", 20.0f, 20.0f, true, 25.0f},      {"Stand", 20.0f, 26.0f, true, 25.0f},
        {"AttackHit", 20.0f, 26.0f, false, 25.0f}, {"AttackHit", 20.0f, 26.0f, true, 28.0f},
        {"MagicFire", 20.0f, 26.0f, true, 25.0f},  {"Run", 0.0f, 12.0f, false, 5.0f},
        {"Run", 0.0f, 12.0f, true, 17.0f},         {"StandBack", 20.0f, 14.0f, true, 19.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.animation) + (c.lastStep ? " last step" : " earlier step"));
        auto game = Start();
        ASSERT_TRUE(started);
        Counted<HeroItem> hero;
        ShadowBody* body = AttachShadowBody(hero);
        body->PlayAnimation(String(c.animation));
        body->shadow = Vec3(c.shadowX, 0.0f, 0.0f);
        hero.SetPositionXYZ(c.heroX, 0.0f, 0.0f);
        game->SetFighters(&hero, nullptr);
        // Starting at 25, the resting place for a hero at 20, makes the unmoved cases start in
        // balance, so the exact comparisons below are fair.
        game->SetCameraPan(25.0f, false);
        // Read after the pan is set, so that this setup is not counted as a change made by the
        // follow.
        const int counter = game->GetCamera().GetChangeCounter();
        // 400 steps of 0.02 make 8 seconds, enough for the spring to settle within the 0.01
        // allowed below.
        for (int step = 0; step < 400; ++step)
            game->UpdateCameraFollow(0.02f, c.lastStep);
        if (c.target == 25.0f)
        {
            // Standing where it is: the camera is not touched at all.
            EXPECT_EQ(game->GetCameraPan(), 25.0f);
            EXPECT_EQ(game->GetCamera().GetChangeCounter(), counter);
        }
        else
        {
            EXPECT_NEAR(game->GetCameraPan(), c.target, 0.01f);
            Vec3 eye, baseEye;
            game->GetCamera().GetEye(eye);
            game->GameEngine::GetCamera().GetEye(baseEye);
            // The pan value alone could change without the view; this ties the scene camera's eye
            // to it.
            EXPECT_NEAR(eye.x - baseEye.x, game->GetCameraPan(), 0.0001f);
        }
        // The hero is a local declared after the game and is destroyed first, so the game has to
        // let go of it here.
        game->SetFighters(nullptr, nullptr);
    }
}

TEST_F(GameViewTest, TheSpringPullsAtMostFortyUnitsPerSecondSquared)
{
    auto game = Start();
    ASSERT_TRUE(started);
    HeroItem hero;
    AttachShadowBody(hero);
    // The resting place is about 1005 units away, far enough for the pull to reach its limit.
    hero.SetPositionXYZ(1000.0f, 0.0f, 0.0f);
    game->SetFighters(&hero, nullptr);
    // One tenth of a second from rest: velocity 4, moved 0.4.
    game->UpdateCameraFollow(0.1f, false);
    // The velocity is updated before the position: 40 * 0.1 = 4, then 4 * 0.1 = 0.4. Moving with
    // the old velocity would give 0 on this first step.
    EXPECT_NEAR(game->GetCameraPan(), 0.4f, 1e-4f);
    game->SetFighters(nullptr, nullptr);
}

// ---------------------------------------------------------------- the scene pass

// The render states that tell the lists' presets apart.
std::string StateText(std::map<uint64_t, uint64_t>& states)
{
    auto get = [&](d3d::RenderState s)
    {
        // find leaves the map as it is, where the index operator would add a zero; a state not set
        // so far shows as "?".
        auto found = states.find(uint64_t(s));
        return found == states.end() ? std::string("?") : std::to_string(found->second);
    };
    // The letters stand for lighting, fog, alpha blending, depth writes, depth test and culling.
    // In the expected scene the mirrored list 7 differs from list 0 by its culling alone, C2
    // against C3.
    return "L" + get(d3d::RenderState::Lighting) + " F" + get(d3d::RenderState::FogEnable) + " A" +
           get(d3d::RenderState::AlphaBlendEnable) + " W" + get(d3d::RenderState::ZWriteEnable) + " Z" +
           get(d3d::RenderState::ZEnable) + " C" + get(d3d::RenderState::CullMode);
}

std::string KeyText(uint64_t bits)
{
    // The log holds integers, so a key travels as the bit pattern of its float in the low half.
    // memcpy turns it back without converting the value, and %g prints it short, as "1" or
    // "-0.95".
    float key = 0.0f;
    const uint32_t low = uint32_t(bits);
    std::memcpy(&key, &low, sizeof key);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(key));
    return text;
}

// Every replay of the last frame: the list, the states in effect, the rows of
// the viewport and, for list 5, the sort keys in replay order; and the fade.
std::vector<std::string> TracePass(const d3d::NullLog& log)
{
    size_t begin = 0;
    // The last BeginScene wins, which leaves out earlier frames. With none in the log the whole of
    // it is traced.
    for (size_t i = 0; i < log.calls.size(); ++i)
        if (log.calls[i].name == "BeginScene")
            begin = i;
    std::map<uint64_t, uint64_t> states;
    std::string rows = "?";
    std::vector<std::string> out;
    // Starts at the beginning of the log and not at the last frame, because render states and the
    // viewport persist on a device. One set in an earlier frame still applies to this one.
    for (size_t i = 0; i < log.calls.size(); ++i)
    {
        const d3d::NullCall& call = log.calls[i];
        if (call.name == "SetRenderState")
            states[call.args[0]] = call.args[1];
        else if (call.name == "SetViewport")
            rows = std::to_string(call.args[1]) + "-" + std::to_string(call.args[1] + call.args[3]);
        // Comes after the state bookkeeping on purpose: older calls update the states but add no
        // lines.
        if (i < begin)
            continue;
        if (call.name == "FadeOverlay")
            out.push_back("fade");
        else if (call.name == "DrawList")
        {
            std::string line = "list" + std::to_string(call.args[0]) + " " + StateText(states) + " V" + rows;
            if (call.args[0] == 5)
            {
                line += " K";
                // Argument 0 is the list number, so the keys begin at 1. An empty list ends in a
                // bare "K".
                for (size_t k = 1; k < call.args.size(); ++k)
                    line += (k > 1 ? "," : "") + KeyText(call.args[k]);
            }
            out.push_back(line);
        }
    }
    return out;
}

// Brings three sources into one log: the device's own calls, a "DrawList" entry from the replay
// observer and the "FadeOverlay" marker of the game. Their order in that log is what TracePass
// reads.
class GameViewPassTest : public GameViewTest
{
  protected:
    void SetUp() override
    {
        game = Start();
        ASSERT_TRUE(started);
        Graphics* graphics = game->GetGraphics();
        graphics->SetReplayObserver(
            [this, graphics](int list)
            {
                std::vector<uint64_t> args{uint64_t(list)};
                const ::DrawList& l = graphics->GetDrawListAt(list);
                for (int i = 0; i < l.used; ++i)
                {
                    // A sorted list is replayed through its order table, an unsorted one in
                    // recording order. Reading the items directly would log the keys of a sorted
                    // list in the wrong sequence.
                    const DrawItem& item = l.sorted ? l.items[int(l.order[i])] : l.items[i];
                    uint32_t bits = 0;
                    std::memcpy(&bits, &item.key, sizeof bits);
                    args.push_back(bits);
                }
                log->Add("DrawList", std::move(args));
            });
        game->trace = log.get();
        hero.emplace();
        AttachShadowBody(*hero);
        game->SetFighters(&*hero, nullptr);
        game->SetHudForm(game->FindForm(String("HUD_1")));
        game->SetMessageForm(game->FindForm(String("PopUp")));
    }
    // Runs before the members are destroyed. The hero, declared last, goes first, so the game must
    // drop its pointer by then; the observer, which captures the fixture, is removed too.
    void TearDown() override
    {
        if (game)
        {
            game->SetFighters(nullptr, nullptr);
            game->GetGraphics()->SetReplayObserver(nullptr);
        }
    }

    std::unique_ptr<ViewGame> game;
    std::optional<Counted<HeroItem>> hero;
};

// The scene in the pan's band: opaque, mirrored, unlit and fogless, lit and
// foggy, unlit, the fading fighter with depth writes, the lightning; then the
// 2D layer over the whole screen without depth.
const std::vector<std::string> kScenePart = {
    "list0 L1 F1 A0 W1 Z1 C3 V100-400", "list7 L1 F1 A0 W1 Z1 C2 V100-400",
    "list8 L0 F0 A1 W0 Z1 C3 V100-400", "list3 L1 F1 A1 W0 Z1 C3 V100-400",
    "list4 L0 F1 A1 W0 Z1 C3 V100-400", "list6 L1 F1 A1 W1 Z1 C3 V100-400",
    "list9 L1 F1 A1 W0 Z1 C3 V100-400",
};

// The head is taken by value, so the shared kScenePart stays unchanged.
std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(GameViewPassTest, ARunningGamesFormShowsAboveTheHudAndBelowTheFade)
{
    game->ShowForm(game->FindForm(String("Victory")), false);
    Settle(*game);
    ASSERT_EQ(CurrentFormName(*game), "Victory");
    ASSERT_FALSE(game->IsPaused());
    // Reset after settling, so that the count covers just the Render below.
    hero->renders = 0;
    game->Render();
    // The 2D list is replayed on both sides of the fade. The HUD's key 1 comes before the form's
    // -0.95, so the form lands on top; nothing is left for the second replay.
    EXPECT_EQ(TracePass(*log), Joined(kScenePart, {
                                                      "list5 L0 F0 A1 W0 Z0 C3 V0-600 K1,-0.95",
                                                      "fade",
                                                      "list5 L0 F0 A1 W0 Z0 C3 V0-600 K",
                                                  }));
    // A battle level's hero is drawn though no list of the World holds it.
    EXPECT_EQ(hero->renders, 1);
}

TEST_F(GameViewPassTest, APausedGamesFormAndThePopUpShowAboveTheFade)
{
    // Only a level that has begun can pause.
    game->levelName = "Shop";
    game->BeginLevel();
    // Back to a battle level, so that the frame is the same scene as in the other trace.
    game->levelName = "Chapter1";
    game->ShowMessage(WString(u"Hello"), 0.0f);
    // 20 steps of 0.05 give the pop-up one second to appear; the tween is checked below, as a
    // hidden message would leave the last list short.
    for (int i = 0; i < 20; ++i)
        game->UpdateMessage(0.05f);
    game->ShowForm(game->FindForm(String("Victory")), true);
    Settle(*game);
    ASSERT_EQ(CurrentFormName(*game), "Victory");
    ASSERT_TRUE(game->IsPaused());
    ASSERT_GT(game->GetMessageTween().GetValue(), 0.0f);
    game->Render();
    // Pausing moves the form across the fade: the HUD's key stays alone below it, and the form
    // joins the pop-up above.
    EXPECT_EQ(TracePass(*log), Joined(kScenePart, {
                                                      "list5 L0 F0 A1 W0 Z0 C3 V0-600 K1",
                                                      "fade",
                                                      // the form's panel, the pop-up's box and its text
                                                      "list5 L0 F0 A1 W0 Z0 C3 V0-600 K1,1,1",
                                                  }));
}

TEST_F(GameViewPassTest, BattleLevelsClearToTheFogColourOthersToOpaqueBlack)
{
    game->PreRender();
    EXPECT_EQ(game->GetClearColour().argb, game->GetTimeOfDay()->GetFogColor().argb);
    // The literal colour proves that the fog was read from the file; the comparison before it
    // would also hold if both sides had some other colour.
    EXPECT_EQ(game->GetClearColour().argb, Color(90, 100, 120).argb);
    // The same game changes its level here, so the clear colour has to be chosen anew in each
    // PreRender.
    game->levelName = "Shop";
    game->PreRender();
    EXPECT_EQ(game->GetClearColour().argb, 0xFF000000u);
    // Outside a battle the hero is left to the World.
    hero->renders = 0;
    game->Render();
    EXPECT_EQ(hero->renders, 0);
}

// ---------------------------------------------------------------- portraits

constexpr size_t kClearColourArg = 2;

// The render targets drawn into, and the colours they were cleared to.
std::vector<const void*> PortraitTargets(const d3d::NullLog& log, std::vector<uint64_t>* clears = nullptr)
{
    std::vector<const void*> out;
    // Each portrait sets its target and then gives the old one back.
    bool inTarget = false;
    for (const d3d::NullCall& call : log.calls)
    {
        if (call.name == "SetRenderTarget")
        {
            // Odd calls set a portrait's target and even ones restore the old one. This relies on
            // strict pairs and on a log cleared outside a portrait.
            inTarget = !inTarget;
            if (inTarget)
                out.push_back(reinterpret_cast<const void*>(call.args[0]));
        }
        else if (call.name == "Clear" && inTarget && clears != nullptr)
            clears->push_back(call.args[kClearColourArg]);
    }
    return out;
}

TEST_F(GameViewPassTest, PortraitsShowTheHeroElsewhereAndTheOpponentOnTheArena)
{
    Form* sheet = game->FindForm(String("HeroSheet"));
    ASSERT_NE(sheet, nullptr);
    game->ShowForm(sheet, false);
    Settle(*game);
    auto* heroPicture = dynamic_cast<Static*>(sheet->FindControl(String("Hero")));
    auto* monsterPicture = dynamic_cast<Static*>(sheet->FindControl(String("Monster")));
    ASSERT_TRUE(heroPicture != nullptr && monsterPicture != nullptr);
    ASSERT_NE(heroPicture->GetRenderTexture(), nullptr);
    ASSERT_NE(monsterPicture->GetRenderTexture(), nullptr);
    // The addresses are compared with the first argument of the logged SetRenderTarget calls,
    // which tells whose picture was drawn into.
    const void* heroSurface = heroPicture->GetRenderTexture()->GetSurface().get();
    const void* monsterSurface = monsterPicture->GetRenderTexture()->GetSurface().get();
    Counted<FighterItem> monster;
    AttachShadowBody(monster);
    game->SetFighters(&*hero, &monster);

    // No portrait form: no pass (showing the sheet made it one).
    game->SetPortraitForms(nullptr, nullptr);
    // Drops the calls made while the sheet was opened, so the pairing in PortraitTargets starts
    // fresh.
    log->Clear();
    game->PreRender();
    EXPECT_TRUE(PortraitTargets(*log).empty());

    game->SetPortraitForms(sheet, nullptr);
    // The portrait camera takes its viewport from the named picture, 64x64 here. The eye stands 20
    // units back for the hero and 22 for the monster.
    game->SetupPortraitCamera(sheet, String("Hero"));
    const d3d::Viewport& portraitView = game->GetPortraitCamera().GetViewport();
    EXPECT_EQ(portraitView.width, 64u);
    EXPECT_EQ(portraitView.height, 64u);
    Vec3 eye;
    game->GetPortraitCamera().GetEye(eye);
    EXPECT_FLOAT_EQ(eye.z, -20.0f);

    log->Clear();
    hero->renders = 0;
    std::vector<uint64_t> clears;
    game->PreRender();
    EXPECT_EQ(PortraitTargets(*log, &clears), (std::vector<const void*>{heroSurface}));
    // No Render has run since the count was reset, so this one draw belongs to the portrait.
    EXPECT_EQ(hero->renders, 1);
    EXPECT_EQ(monster.renders, 0);
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears.front(), 0u) << "a portrait clears to transparent black";

    // The form stays the same; the level name alone switches the portrait from the hero to the
    // opponent.
    game->levelName = "Arena";
    game->SetupPortraitCamera(sheet, String("Monster"));
    game->GetPortraitCamera().GetEye(eye);
    EXPECT_FLOAT_EQ(eye.z, -22.0f);
    EXPECT_EQ(game->GetPortraitCamera().GetViewport().width, 128u);
    log->Clear();
    hero->renders = 0;
    game->PreRender();
    EXPECT_EQ(PortraitTargets(*log), (std::vector<const void*>{monsterSurface}));
    EXPECT_EQ(monster.renders, 1);
    EXPECT_EQ(hero->renders, 0);

    // The HUD's portrait too, after the form's.
    game->levelName = "Shop";
    // The sheet now stands in the second slot with the first one empty, so the picture must come
    // from the HUD's turn.
    game->SetPortraitForms(nullptr, sheet);
    log->Clear();
    game->PreRender();
    EXPECT_EQ(PortraitTargets(*log), (std::vector<const void*>{heroSurface}));
    game->SetPortraitForms(nullptr, nullptr);
}

// ---------------------------------------------------------------- the world

TEST_F(GameViewTest, LoadAndRefreshMarksEveryItemChanged)
{
    auto game = Start();
    ASSERT_TRUE(started);
    auto* world = dynamic_cast<GameWorld*>(game->GetWorld());
    ASSERT_NE(world, nullptr);
    WorldItem* spark = world->CreateItem(WorldDefType::Particle, String("Spark"));
    ASSERT_NE(spark, nullptr);
    // Cleared first, so that a mark left from creating the item cannot make the check pass.
    spark->ClearChanged();
    world->LoadAndRefresh();
    EXPECT_TRUE(spark->IsChanged());
}

} // namespace
