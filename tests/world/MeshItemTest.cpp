// Mesh items on the null device: animations and the chains their owners walk,
// transparent frames with their alphas in the draw lists, continuous and
// per-frame emitters, movement per cycle, explosions, texture overrides,
// trailing sub-particles, the panned sound, an object's stages, and picking
// a placed item (the test mesh and the content tools' hero).
//
// The test mesh "Torch": a root frame holding "Body" (a unit quad x -0.5..0.5,
// y 0..1 at z 0, facing -z), "Flame" (a quad x -0.25..0.25, y 0..0.5, two up)
// and "Glow1" and "Glow2" (small quads one right and one left). The set
// "Walk" moves Flame from y 2 to y 3 in one second; "Idle" holds it at 2 for
// half a second.

#include "world/MeshItem.h"
#include "WorldItemTestUtil.h"
#include "common/directx/Camera.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshCache.h"
#include "common/directx/MeshInstance.h"
#include "common/directx/SoundDecoders.h"
#include "common/directx/SoundManager.h"
#include "platform/d3dx/Math.h"
#include "platform/sound/SoundDevice.h"
#include "world/EmitterDef.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItem.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace
{
using namespace world_test;
namespace d3d = platform::d3d;

constexpr float kPi = 3.1415927f;

const char* const kTorch = R"(xof 0303txt 0032
Material White { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
Frame Torch {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyQuad { 4; -0.5;0;0;, -0.5;1;0;, 0.5;1;0;, 0.5;0;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
 Frame Flame {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,2,0,1;; }
  Mesh FlameQuad { 4; -0.25;0;0;, -0.25;0.5;0;, 0.25;0.5;0;, 0.25;0;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
 Frame Glow1 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; }
  Mesh GlowQuad1 { 3; 0;0;0;, 0;0.2;0;, 0.2;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 }
 Frame Glow2 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }
  Mesh GlowQuad2 { 3; 0;0;0;, 0;0.2;0;, 0.2;0;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { White } } }
 }
}
AnimationSet Walk { Animation { { Flame } AnimationKey { 2; 2; 0; 3; 0,2,0;;, 3600; 3; 0,3,0;;; } } }
AnimationSet Idle { Animation { { Flame } AnimationKey { 2; 2; 0; 3; 0,2,0;;, 1800; 3; 0,2,0;;; } } }
)";

// Mesh items over the test mesh, the null device recording or drawing, and
// probe particles for everything the items spawn.
class MeshItemTest : public WorldFixture
{
  protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // Other suites replace the world's classes; these tests need the real ones.
        RegisterWorldItemClasses();
        meshCache = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        engine.meshes = meshCache.get();
        engine.graphics = &null.G();
        null.G().BeginScene();
        spark = Particle("Spark");
        puff = Particle("Puff");
    }
    void TearDown() override
    {
        null.G().BeginDrawLists(0);
        world->ClearItems();
        meshCache.reset();
        ItemFactory::Register(String("ParticleItem"), nullptr);
        RegisterWorldItemClasses();
        WorldFixture::TearDown();
    }

    // A particle definition whose items are probes.
    ParticleItemDef* Particle(const char* name)
    {
        ParticleItemDef* particle = new ParticleItemDef();
        particle->name = name;
        particle->className = ProbeItem::kClassName;
        world->AddDefinition(WorldDefType::Particle, particle);
        return particle;
    }
    // An emitter of `count` bursts (0: no end) every `interval` seconds, of
    // one particle each, that particle `lift` above the emitter's place.
    EmitterDef* Emitter(const char* name, ParticleItemDef* particle, int count, float interval,
                        float lift = 0.0f)
    {
        EmitterDef* emitter = new EmitterDef();
        emitter->name = name;
        emitter->count = count;
        emitter->interval = interval;
        EmitterParticleDef* entry = emitter->particles.AddNew();
        entry->particleName = particle->name;
        entry->particleDef = particle;
        entry->startPosition = Vec3(0.0f, lift, 0.0f);
        world->AddDefinition(WorldDefType::Emitter, emitter);
        return emitter;
    }
    // A mesh definition of the test mesh (written under its name), read from
    // the block and resolved.
    MeshItemDef* Torch(const std::string& block, const std::string& name = "Torch")
    {
        def_test::WriteText(folder->path / "Objects" / (name + ".x"), kTorch);
        MeshItemDef* mesh = new MeshItemDef();
        mesh->name = name.c_str();
        world->AddDefinition(WorldDefType::Mesh, mesh);
        EXPECT_TRUE(def_test::ReadDef(*mesh, block)) << block;
        EXPECT_TRUE(mesh->Resolve(*world)) << block;
        return mesh;
    }
    MeshItem* Place(MeshItemDef* mesh, const Vec3& at = Vec3(0.0f, 0.0f, 0.0f), float yaw = 0.0f)
    {
        MeshItem* item = dynamic_cast<MeshItem*>(world->CreateItemFromDefinition(mesh));
        EXPECT_NE(item, nullptr);
        if (item != nullptr)
            item->SetPositionYaw(at, yaw);
        return item;
    }
    // The probes in the world, oldest first.
    std::vector<ProbeItem*> Probes() const
    {
        std::vector<ProbeItem*> probes;
        for (WorldItem* item : List(0))
            if (ProbeItem* probe = dynamic_cast<ProbeItem*>(item))
                probes.insert(probes.begin(), probe);
        return probes;
    }
    const std::vector<d3d::NullDraw>& Draws() { return null.Device().Log().draws; }
    // A camera at z -10 looking along +z.
    void LookAlongZ()
    {
        engine.camera =
            Camera(null.G(), Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0), 1.5707964f, 1.0f, 100.0f, 1.0f);
        engine.camera.UpdateView(true);
        engine.camera.UpdateProjection(true);
    }
    static void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what,
                           float tolerance = 1e-4f)
    {
        EXPECT_NEAR(got.x, want.x, tolerance) << what;
        EXPECT_NEAR(got.y, want.y, tolerance) << what;
        EXPECT_NEAR(got.z, want.z, tolerance) << what;
    }

    std::unique_ptr<MeshCache> meshCache;
    ParticleItemDef* spark = nullptr;
    ParticleItemDef* puff = nullptr;
};

} // namespace

// A mesh item made by the World shows its mesh, draws, and has no shapes: it
// never collides, so two of them on one spot exchange no damage.
TEST_F(MeshItemTest, APlacedItemBindsItsMeshAndStaysOutOfTheCollisionPass)
{
    MeshItemDef* mesh = Torch("{ DamageValue = 40 }");
    MeshItem* a = Place(mesh);
    MeshItem* b = Place(mesh);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->GetMeshFile(), nullptr);
    EXPECT_EQ(a->GetMeshFile(), b->GetMeshFile());
    EXPECT_EQ(a->GetNodeCount(), 1);
    EXPECT_EQ(MeshItem::GetChildNodeCount(a->GetNode(0)), 4);
    EXPECT_EQ(a->FindNode(String("Flame"))->GetFrameName(), "Flame");
    EXPECT_FALSE(a->IsAttachedAsVisual());
    EXPECT_TRUE(a->IsTerrainBound());
    EXPECT_EQ(a->GetFirstDrawList(), 0);
    EXPECT_EQ(a->GetSecondDrawList(), 3);
    EXPECT_TRUE(a->IsRendering());
    EXPECT_FALSE(a->IsColliding());
    EXPECT_EQ(a->GetBoxCount(), 0);
    EXPECT_EQ(a->GetDamageValue(), 40);
    EXPECT_TRUE(List(1).empty());
    world->Update(0.1f);
    EXPECT_EQ(a->GetHealth(), 100);
    EXPECT_EQ(b->GetHealth(), 100);
    EXPECT_EQ(world->GetItemCount(), 2);
}

// The item moves from animation to animation as its owner walks the
// "NextAnimations" of the record it plays; a name the definition lacks
// starts nothing, and a record the file has no set for plays no set.
TEST_F(MeshItemTest, OwnersChainAnimationsByTheirNextAnimations)
{
    MeshItemDef* mesh = Torch(R"({ Animations {
        Idle { NextAnimations { Walk } }
        Walk { NextAnimations { Jump , Idle } }
        Jump { NextAnimations { Idle } } } })");
    MeshItem* item = Place(mesh);
    ASSERT_NE(item, nullptr);
    item->PlayAnimationByName(String("Idle"));
    // The owner's step: at the end of the animation, the first next one the
    // file can play.
    auto advance = [&](float seconds)
    {
        if (item->GetAnimationTime() + seconds < item->GetAnimationLength())
        {
            item->AdvanceAnimation(seconds);
            return;
        }
        const MeshAnimationDef* playing = item->GetCurrentAnimationDef();
        ASSERT_NE(playing, nullptr);
        for (const String& next : playing->nextAnimations)
        {
            item->PlayAnimationByName(next);
            if (item->GetCurrentAnimation() != nullptr)
                break;
        }
    };
    struct Step
    {
        float seconds;
        const char* playing;
        float time;
        float length;
    };
    const Step steps[] = {
        {0.25f, "Idle", 0.25f, 0.5f}, {0.25f, "Walk", 0.0f, 1.0f}, {0.5f, "Walk", 0.5f, 1.0f},
        {0.5f, "Idle", 0.0f, 0.5f},   {0.5f, "Walk", 0.0f, 1.0f},
    };
    for (const Step& s : steps)
    {
        advance(s.seconds);
        ASSERT_NE(item->GetCurrentAnimationDef(), nullptr);
        EXPECT_EQ(item->GetCurrentAnimationDef()->name, s.playing);
        EXPECT_EQ(item->GetCurrentAnimation()->name, s.playing);
        EXPECT_NEAR(item->GetAnimationTime(), s.time, 1e-5f) << s.playing;
        EXPECT_NEAR(item->GetAnimationLength(), s.length, 1e-4f) << s.playing;
    }
    item->PlayAnimationByName(String("Swim"));
    EXPECT_EQ(item->GetCurrentAnimationDef()->name, "Walk");
    item->PlayAnimationByName(String("Jump"));
    EXPECT_EQ(item->GetCurrentAnimation(), nullptr);
    EXPECT_EQ(item->GetCurrentAnimationDef(), nullptr);
    EXPECT_EQ(item->GetAnimationLength(), 0.0f);
}

// Transparent frames (names and prefixes, or "*All*") are drawn one by one in
// the second list, sorted by their own depth, with the alpha their animation
// gives them; the rest of the mesh is one item of the first list. The item
// is turned a quarter, so Glow1 stands nearest the eye and Glow2 farthest.
TEST_F(MeshItemTest, TransparentFramesDrawOneByOneWithTheirFrameAlphas)
{
    struct Case
    {
        const char* frames;
        std::set<std::string> transparent;
        float itemAlpha;
        int firstList, secondList;
    };
    const Case cases[] = {
        {"", {}, 1.0f, 1, 0},
        {"TransparentFrames { Flame , Glow* }", {"Flame", "Glow1", "Glow2"}, 1.0f, 1, 3},
        {"TransparentFrames { Glow1 }", {"Glow1"}, 0.5f, 0, 2},
        {"TransparentFrames { *All* }", {"Torch", "Body", "Flame", "Glow1", "Glow2"}, 1.0f, 1, 5},
    };
    LookAlongZ();
    Graphics& g = null.G();
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        world->ClearItems();
        MeshItemDef* mesh = Torch(std::string("{ ") + c.frames +
                                      " Animations { Walk { FrameAlphas { Flame = 0.5 , Glow* = 0.25 } } } }",
                                  "Torch" + std::to_string(n++));
        MeshItem* item = Place(mesh, Vec3(0.0f, 0.0f, 5.0f), kPi / 2);
        ASSERT_NE(item, nullptr);
        item->SetAlpha(c.itemAlpha);
        item->PlayAnimationByName(String("Walk"));
        std::set<std::string> flagged;
        std::function<void(MeshNode*)> collect = [&](MeshNode* node)
        {
            if (node->transparent)
                flagged.insert(node->GetFrameName().c_str());
            for (int i = 0; i < node->GetChildCount(); ++i)
                collect(node->GetChild(i));
        };
        collect(item->GetNode(0));
        EXPECT_EQ(flagged, c.transparent);
        EXPECT_FLOAT_EQ(item->FindNode(String("Flame"))->GetAlpha(), 0.5f);
        EXPECT_FLOAT_EQ(item->FindNode(String("Glow2"))->GetAlpha(), 0.25f);
        EXPECT_FLOAT_EQ(item->FindNode(String("Body"))->GetAlpha(), 1.0f);

        g.BeginDrawLists(6);
        g.SetDrawListSorted(3, true);
        world->Render();
        g.StopRecording();
        EXPECT_EQ(g.GetDrawListAt(0).used, c.firstList);
        ASSERT_EQ(g.GetDrawListAt(3).used, c.secondList);

        std::multiset<float> drawn;
        null.Device().Log().Clear();
        g.DrawList(0);
        for (const d3d::NullDraw& draw : Draws())
            drawn.insert(draw.state.material.diffuse.a);
        null.Device().Log().Clear();
        g.DrawList(3);
        // The frames from far to near (a faded item draws its opaque frames
        // in one go among them).
        std::vector<float> depths;
        for (const d3d::NullDraw& draw : Draws())
        {
            drawn.insert(draw.state.material.diffuse.a);
            depths.push_back(draw.state.world[0].m[3][2]);
        }
        if (c.itemAlpha == 1.0f)
        {
            EXPECT_TRUE(std::is_sorted(depths.rbegin(), depths.rend()));
        }
        if (c.transparent.size() == 3)
        {
            EXPECT_EQ(depths, std::vector<float>({6.0f, 5.0f, 4.0f}));
        }
        // Body opaque; Flame at 0.5 and the glows at 0.25, by the item's alpha.
        const std::multiset<float> want = {c.itemAlpha, 0.5f * c.itemAlpha, 0.25f * c.itemAlpha,
                                           0.25f * c.itemAlpha};
        ASSERT_EQ(drawn.size(), want.size());
        auto w = want.begin();
        for (float a : drawn)
            EXPECT_NEAR(a, *w++, 1.0f / 255.0f);
    }
}

// Without recording the mesh draws at once: the opaque pass, then the
// transparent one when there are transparent frames.
TEST_F(MeshItemTest, WithoutDrawListsTheMeshDrawsAtOnceInTwoPasses)
{
    MeshItem* item = Place(Torch("{ TransparentFrames { Flame } }"));
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(null.G().IsRecording());
    null.Device().Log().Clear();
    item->Render();
    ASSERT_EQ(Draws().size(), 4u);
    // Flame last, in the second pass.
    EXPECT_FLOAT_EQ(Draws()[3].state.world[0].m[3][1], 2.0f);
}

// A continuous emitter of 3 bursts every 0.5 s fires at the first update
// with time in it, then every 0.5 s; a frame emitter fires at its frame's
// place as the animation moves it; a prefix emitter fires at every frame it
// matches.
TEST_F(MeshItemTest, EmittersFireOnTheirTimersAndFrameEmittersAtTheirFrames)
{
    Emitter("Sparks", spark, 3, 0.5f);
    Emitter("Puffs", puff, 1, 0.0f, 0.5f);
    MeshItemDef* mesh = Torch(R"({ Animations { Walk { FrameEmitters {
        Flame = Sparks { StartPosition = ( 0 , 0.25 , 0 ) StartOffset = ( 0 , 0 , -1 ) } , Glow* = Puffs } } }
        Emitters { Sparks StartPosition = ( 0 , 1 , 0 ) } })");
    MeshItem* item = Place(mesh, Vec3(10.0f, 0.0f, 0.0f));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetEmitters().GetCount(), 1);

    // The continuous one: 0 s does nothing, then bursts at 0.25, 0.5 and 1.0.
    const struct
    {
        float seconds;
        size_t probes;
    } updates[] = {{0.0f, 0}, {0.25f, 1}, {0.25f, 2}, {0.25f, 2}, {0.25f, 3}, {0.5f, 3}, {1.0f, 3}};
    for (const auto& u : updates)
    {
        item->Update(u.seconds);
        EXPECT_EQ(Probes().size(), u.probes) << "after " << u.seconds;
    }
    for (ProbeItem* probe : Probes())
    {
        ExpectNear(probe->GetPosition(), Vec3(10.0f, 1.0f, 0.0f), "continuous burst");
        EXPECT_EQ(probe->GetDefinition(), spark);
        EXPECT_EQ(probe->GetSpawner(), item->GetHandle());
    }
    world->ClearItems();

    item = Place(mesh, Vec3(10.0f, 0.0f, 0.0f));
    item->PlayAnimationByName(String("Walk"));
    EXPECT_EQ(item->GetNodeEmitterName(item->FindNode(String("Flame"))), "Sparks");
    EXPECT_EQ(item->GetNodeEmitterName(item->FindNode(String("Glow1"))), "Puffs");
    EXPECT_EQ(item->GetNodeEmitterName(item->FindNode(String("Body"))), "");
    // Flame rises from y 2 to y 3 over the second; its bursts come at 0.25,
    // 0.5 and 1.0 (wrapped to the start); each glow puffs once, at first.
    const struct
    {
        float seconds;
        std::vector<Vec3> sparks;
    } steps[] = {
        {0.25f, {{10.0f, 2.5f, -1.0f}}},
        {0.25f, {{10.0f, 2.5f, -1.0f}, {10.0f, 2.75f, -1.0f}}},
        {0.25f, {{10.0f, 2.5f, -1.0f}, {10.0f, 2.75f, -1.0f}}},
        {0.25f, {{10.0f, 2.5f, -1.0f}, {10.0f, 2.75f, -1.0f}, {10.0f, 2.25f, -1.0f}}},
        {0.5f, {{10.0f, 2.5f, -1.0f}, {10.0f, 2.75f, -1.0f}, {10.0f, 2.25f, -1.0f}}},
    };
    for (const auto& s : steps)
    {
        item->AdvanceAnimation(s.seconds);
        std::vector<Vec3> sparks, puffs;
        for (ProbeItem* probe : Probes())
            (probe->GetDefinition() == spark ? sparks : puffs).push_back(probe->GetPosition());
        ASSERT_EQ(sparks.size(), s.sparks.size()) << "at " << item->GetAnimationTime();
        // Key times are whole ticks: within a tick of the time.
        for (size_t i = 0; i < sparks.size(); ++i)
            ExpectNear(sparks[i], s.sparks[i], "spark " + std::to_string(i), 1e-3f);
        ASSERT_EQ(puffs.size(), 2u);
        ExpectNear(puffs[0], Vec3(11.0f, 0.5f, 0.0f), "Glow1's puff");
        ExpectNear(puffs[1], Vec3(9.0f, 0.5f, 0.0f), "Glow2's puff");
    }

    // Switched off, the flame stays quiet even when restarted later; a
    // restart switched on fires again at once.
    MeshNode* flame = item->FindNode(String("Flame"));
    item->SetNodeEmitterOn(flame, false, true);
    EXPECT_FALSE(item->IsNodeEmitterOn(flame));
    item->AdvanceAnimation(0.5f);
    EXPECT_EQ(Probes().size(), 5u);
    item->SetNodeEmitterOn(flame, true, true);
    item->AdvanceAnimation(0.25f);
    EXPECT_EQ(Probes().size(), 6u);
    // Without an emitter nothing is switched.
    MeshNode* body = item->FindNode(String("Body"));
    const bool before = item->IsNodeEmitterOn(body);
    item->SetNodeEmitterOn(body, !before, false);
    EXPECT_EQ(item->IsNodeEmitterOn(body), before);
}

// An object-aligned particle from a frame emitter faces the frame's way and
// starts with the item's velocity plus its own "Speed" along its heading.
TEST_F(MeshItemTest, FrameParticlesStartAlongTheirFrame)
{
    MeshItemDef* mesh = Torch("{}");
    MeshItem* item = Place(mesh, Vec3(0.0f, 0.0f, 0.0f), kPi / 2);
    ASSERT_NE(item, nullptr);
    item->SetVelocity(Vec3(0.0f, 1.0f, 0.0f));
    item->SyncInstanceMatrix();
    ProbeSpawnMotion().alignment = 2;
    ProbeSpawnMotion().speedSteady = true;
    ProbeSpawnMotion().speed = 2.0f;
    ProbeSpawnMotion().directionsSteadyZero = true;
    MeshNode* glow = item->FindNode(String("Glow1"));
    WorldItem* particle =
        item->SpawnParticleAtFrame(glow, spark, Vec3(0.0f, 0.0f, 0.0f), Vec3(0, 0, 0), 0.75f);
    ASSERT_NE(particle, nullptr);
    // Glow1, one along the item's x, lies at z -1 once the item turned a quarter.
    ExpectNear(particle->GetPosition(), Vec3(0.0f, 0.0f, -1.0f), "place");
    EXPECT_NEAR(particle->GetYaw(), glow->GetDirectionYaw(), 1e-5f);
    EXPECT_FLOAT_EQ(static_cast<ProbeItem*>(particle)->delay, 0.75f);
    const Vec3 heading = particle->GetHeading();
    ExpectNear(particle->GetVelocity(), Vec3(heading.x * 2.0f, 1.0f + heading.y * 2.0f, heading.z * 2.0f),
               "velocity");
    // No definition, no particle.
    const int before = world->GetItemCount();
    EXPECT_EQ(item->SpawnParticleAtFrame(glow, nullptr, Vec3(0, 0, 0), Vec3(0, 0, 0), 0.0f), nullptr);
    EXPECT_EQ(world->GetItemCount(), before);
}

// "PosAdvanceZ" 2 moves the item 2 along its own -z per cycle in proportion
// to the time; with an orientation advance the way is fixed in the world at
// the start and the item turns as it goes; a step to a time of exactly 0
// moves nothing.
TEST_F(MeshItemTest, AnimationsMoveAndTurnTheItemPerCycle)
{
    MeshItemDef* mesh = Torch(R"({ Animations {
        Walk { PosAdvanceZ = 2 }
        Idle { PosAdvanceX = 1 OrientationAdvance = 90 } } })");
    struct Case
    {
        const char* animation;
        float yaw;
        float seconds;
        Vec3 place;
        float yawAfter;
    };
    const Case cases[] = {
        {"Walk", 0.0f, 0.25f, {0.0f, 0.0f, -0.5f}, 0.0f},
        {"Walk", 0.0f, 1.0f, {0.0f, 0.0f, -2.0f}, 0.0f},
        {"Walk", kPi / 2, 0.5f, {-1.0f, 0.0f, 0.0f}, kPi / 2},
        // Half a second is a whole cycle of Idle: a quarter turn, one along x.
        {"Idle", 0.0f, 0.25f, {0.5f, 0.0f, 0.0f}, kPi / 4},
        {"Idle", kPi, 0.25f, {-0.5f, 0.0f, 0.0f}, kPi + kPi / 4},
        {"Walk", 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.animation) + " from yaw " + std::to_string(c.yaw) + " for " +
                     std::to_string(c.seconds));
        MeshItem* item = Place(mesh, Vec3(0.0f, 0.0f, 0.0f), c.yaw);
        ASSERT_NE(item, nullptr);
        item->PlayAnimationByName(String(c.animation));
        // In two halves: the way stays what it was at the start.
        item->AdvanceAnimation(c.seconds / 2);
        item->AdvanceAnimation(c.seconds / 2);
        ExpectNear(item->GetPosition(), c.place, "place");
        EXPECT_NEAR(item->GetYaw(), c.yawAfter, 1e-5f);
        world->RemoveItem(item);
    }
}

// An item with an object explosion is destroyed by any damage, even 0, and
// spawns the explosion where it stands; without one it is not damageable.
TEST_F(MeshItemTest, AnObjectExplosionMakesAnyDamageDestroy)
{
    Emitter("Crash", spark, 1, 0.0f, 1.0f);
    MeshItem* plain = Place(Torch("{}", "Torch"), Vec3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsDamageable());
    EXPECT_FALSE(plain->ApplyDamage(500));
    EXPECT_EQ(plain->GetHealth(), 0);
    EXPECT_TRUE(Probes().empty());

    MeshItemDef* crashing = Torch("{ ObjectExplosion = Crash }", "Crate");
    MeshItem* item = Place(crashing, Vec3(3.0f, 0.0f, 0.0f));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsDamageable());
    EXPECT_TRUE(item->ApplyDamage(0));
    EXPECT_EQ(item->GetHealth(), 100);
    ASSERT_EQ(Probes().size(), 1u);
    ExpectNear(Probes()[0]->GetPosition(), Vec3(3.0f, 1.0f, 0.0f), "explosion");
}

// Texture overrides by name, every texture with the empty name, and the
// frame textures named after the mesh ("Hero" for the mirrored hero).
TEST_F(MeshItemTest, FrameTexturesAreKeyedByTheMeshName)
{
    def_test::WriteArgbDds(folder->path, "Moss", 1, 1, {0, 255, 0, 255});
    MeshItem* torch = Place(Torch("{}"));
    MeshItem* hero = Place(Torch("{}", "MonsterHero"));
    ASSERT_NE(torch, nullptr);
    ASSERT_NE(hero, nullptr);
    struct Case
    {
        MeshItem* item;
        const char* suffix;
        const char* key;
    };
    const Case cases[] = {{torch, "Body.dds", "TorchBody.dds"}, {torch, "", ""}, {hero, "Legs", "HeroLegs"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.suffix);
        c.item->SetFrameTexture(String(c.suffix), String("Moss"));
        ASSERT_EQ(c.item->GetTextureOverrides().GetCount(), 1);
        const TextureRef* set = c.item->GetTextureOverrides().Find(String(c.key));
        ASSERT_NE(set, nullptr);
        EXPECT_NE(*set, nullptr);
        c.item->SetFrameTexture(String(c.suffix), String());
        EXPECT_EQ(c.item->GetTextureOverrides().GetCount(), 0);
    }
}

// Sub-particles follow the item: along its trail, at a point of its own
// turned with it, or at its place, each shifted by its world offset; they
// go with the definition.
TEST_F(MeshItemTest, SubParticlesFollowTheItemAndGoWithItsDefinition)
{
    ItemFactory::Register(String("ParticleItem"), &ProbeItem::Create);
    MeshItemDef* mesh = Torch(R"({ SubParticles {
        Spark TrailPosition = 0.5 , Spark StartPosition = ( 0 , 0 , 1 ) StartOffset = ( 0 , 1 , 0 ) , Puff } })");
    const int alive = ProbeItem::Alive();
    MeshItem* item = Place(mesh, Vec3(0.0f, 0.0f, 0.0f), kPi / 2);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetSubParticles().GetCount(), 3);
    EXPECT_EQ(ProbeItem::Alive(), alive + 3);
    // Moving one unit along x a second: the trail half a second back lags by a half.
    item->SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 100; ++i)
        item->Update(0.01f);
    const Array<MeshItem::SubParticleInstance>& subs = item->GetSubParticles();
    ExpectNear(subs[0].particle->GetPosition(), Vec3(0.5f, 0.0f, 0.0f), "on the trail", 0.011f);
    ExpectNear(subs[1].particle->GetPosition(), Vec3(2.0f, 1.0f, 0.0f), "turned point, world offset");
    ExpectNear(subs[2].particle->GetPosition(), Vec3(1.0f, 0.0f, 0.0f), "at the item");
    EXPECT_TRUE(subs[2].particle->IsAttached());
    // Not in the world: the World never updates or removes them itself.
    EXPECT_EQ(world->GetItemCount(), 1);
    // A lost device reaches them; its reset does not.
    item->OnDeviceLost();
    item->OnDeviceReset();
    for (const MeshItem::SubParticleInstance& sub : subs)
    {
        EXPECT_EQ(static_cast<ProbeItem*>(sub.particle)->lost, 1);
        EXPECT_EQ(static_cast<ProbeItem*>(sub.particle)->resets, 0);
    }
    world->RemoveItem(item);
    EXPECT_EQ(ProbeItem::Alive(), alive);
}

// A sub-particle that does not take its definition is not kept: the item
// holds none of it and it is gone at once.
TEST_F(MeshItemTest, ASubParticleThatFailsToAttachIsDropped)
{
    struct Refusing : ProbeItem
    {
        bool OnCreated() override { return false; }
        static WorldItem* Create() { return new Refusing(); }
    };
    ItemFactory::Register(String("ParticleItem"), &Refusing::Create);
    MeshItemDef* mesh = Torch(R"({ SubParticles { Spark TrailPosition = 0.5 , Puff } })");
    const int alive = ProbeItem::Alive();
    MeshItem* item = Place(mesh, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->GetSubParticles().IsEmpty());
    EXPECT_EQ(ProbeItem::Alive(), alive);
    world->RemoveItem(item);
}

// The ray reaches the item's mesh in the item's own space: a placed, turned
// mesh item is hit where its quads stand, the nearer of two wins, and an
// object's mesh visual makes the object pickable.
TEST_F(MeshItemTest, APlacedItemIsPickedWhereItsMeshStands)
{
    MeshItemDef* mesh = Torch("{}");
    ObjectItemDef* object = new ObjectItemDef();
    object->name = "TorchObject";
    ObjectMeshEntry* entry = object->meshes.AddNew();
    entry->meshName = "Torch";
    entry->health = 100;
    entry->meshDef = mesh;
    world->AddDefinition(WorldDefType::Object, object);

    MeshItem* facing = Place(mesh, Vec3(20.0f, 0.0f, 5.0f));
    MeshItem* turned = Place(mesh, Vec3(40.0f, 0.0f, 5.0f), kPi / 2);
    MeshItem* behind = Place(mesh, Vec3(20.5f, 0.0f, 9.0f));
    WorldItem* prop = world->CreateItemFromDefinition(object);
    ASSERT_NE(prop, nullptr);
    prop->SetPosition(Vec3(60.0f, 0.0f, 5.0f));
    ASSERT_NE(dynamic_cast<MeshItem*>(prop->GetVisual()), nullptr);
    EXPECT_TRUE(prop->GetVisual()->IsAttached());
    EXPECT_TRUE(static_cast<MeshItem*>(prop->GetVisual())->IsAttachedAsVisual());
    EXPECT_FALSE(static_cast<MeshItem*>(prop->GetVisual())->IsTerrainBound());

    struct Case
    {
        Vec3 from, direction;
        WorldItem* picked;
        float distance;
    };
    // Level rays, so the pick quads on the ground never take them.
    const Case cases[] = {
        {{20.0f, 0.5f, -10.0f}, {0, 0, 1}, facing, 15.0f}, // the body, before the one behind
        {{20.3f, 2.3f, -10.0f}, {0, 0, 1}, behind, 19.0f}, // beside the flame: the one behind
        {{20.1f, 2.3f, -10.0f}, {0, 0, 1}, facing, 15.0f}, // the flame
        {{21.2f, 0.5f, -10.0f}, {0, 0, 1}, nullptr, 0.0f}, {{30.0f, 0.5f, 5.2f}, {1, 0, 0}, turned, 10.0f},
        {{30.0f, 0.5f, 5.7f}, {1, 0, 0}, nullptr, 0.0f}, // beside the turned body
        {{60.2f, 0.5f, -10.0f}, {0, 0, 1}, prop, 15.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
        const Ray ray(c.from, c.from + c.direction * 100.0f);
        EXPECT_EQ(world->PickItem(ray), c.picked != nullptr);
        EXPECT_EQ(world->GetPickedItem(), c.picked);
        EXPECT_FALSE(world->IsPickedRing());
        float distance = 0.0f;
        bool ring = false;
        if (c.picked != nullptr)
        {
            EXPECT_TRUE(c.picked->HitTest(ray, distance, ring));
            EXPECT_NEAR(distance, c.distance, 1e-3f);
        }
    }
}

// The looping sound starts at the first update, panned by the item's side of
// the eye times the 3D pan rate (clamped), follows the item while it plays,
// and goes with the definition.
TEST_F(MeshItemTest, TheSoundIsPannedByTheItemsSideOfTheEye)
{
    {
        const platform::WaveFormat format = platform::MakePcmFormat(1, 22050, 16);
        const std::vector<int16_t> pcm(22050, 1000);
        WaveFile wav;
        std::filesystem::create_directories(folder->path / "Sounds");
        ASSERT_TRUE(wav.Open((folder->path / "Sounds" / "Hum.wav").string().c_str(), &format, false));
        uint32_t written = 0;
        ASSERT_TRUE(wav.Write(uint32_t(pcm.size() * 2), pcm.data(), &written));
        ASSERT_TRUE(wav.Close());
    }
    SoundManager sounds(nullptr, resources.get(), std::make_unique<platform::NullSoundDevice>());
    sounds.SetSound3DPanRate(0.05f);
    engine.sounds = &sounds;
    LookAlongZ(); // the eye at x 0
    MeshItemDef* panned = Torch(R"({ Sound = "Hum.wav" SoundLooped = true SoundBuffers = 2 })", "Torch");
    MeshItemDef* centred = Torch(R"({ Sound = "Hum.wav" SoundAutoPan = false })", "Crate");
    struct Case
    {
        MeshItemDef* mesh;
        float x;
        float pan;
        float movedTo;
        float panAfter;
    };
    const Case cases[] = {
        {panned, 10.0f, 0.5f, -4.0f, -0.2f},
        {panned, 30.0f, 1.0f, -30.0f, -1.0f},
        {centred, 10.0f, 0.0f, 30.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x));
        MeshItem* item = Place(c.mesh, Vec3(c.x, 0.0f, 0.0f));
        ASSERT_NE(item, nullptr);
        item->Update(0.1f);
        SoundInstance* sound = item->GetSoundInstance();
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(item->IsSoundPlaying());
        EXPECT_EQ((sound->GetFlags() & SoundInstance::kLoop) != 0, c.mesh == panned);
        EXPECT_FLOAT_EQ(sound->GetPan(), c.pan);
        EXPECT_FLOAT_EQ(sound->GetVolume(), 1.0f);
        item->SetPosition(Vec3(c.movedTo, 0.0f, 0.0f));
        item->Update(0.1f);
        EXPECT_EQ(item->GetSoundInstance(), sound);
        EXPECT_FLOAT_EQ(sound->GetPan(), c.panAfter);
        world->RemoveItem(item);
    }
    engine.sounds = nullptr;
}

// An object shows the mesh of its damage stage through its one mesh item,
// which keeps following the object.
TEST_F(MeshItemTest, AnObjectsMeshItemSwitchesMeshWithTheStage)
{
    MeshItemDef* whole = Torch("{}", "Torch");
    MeshItemDef* broken = Torch("{ TransparentFrames { Body } }", "Crate");
    ObjectItemDef* object = new ObjectItemDef();
    object->name = "Lamp";
    for (MeshItemDef* mesh : {whole, broken})
    {
        ObjectMeshEntry* entry = object->meshes.AddNew();
        entry->meshName = mesh->name;
        entry->health = mesh == whole ? 100 : 50;
        entry->meshDef = mesh;
    }
    world->AddDefinition(WorldDefType::Object, object);
    WorldItem* lamp = world->CreateItemFromDefinition(object);
    ASSERT_NE(lamp, nullptr);
    auto* visual = dynamic_cast<MeshItem*>(lamp->GetVisual());
    ASSERT_NE(visual, nullptr);
    EXPECT_TRUE(lamp->IsRendering());
    EXPECT_FALSE(lamp->IsColliding());
    EXPECT_EQ(visual->GetMeshFile()->GetName(), "Torch");
    EXPECT_FALSE(visual->GetInstance().HasTransparent());
    lamp->ApplyDamage(60);
    ASSERT_EQ(lamp->GetVisual(), visual);
    EXPECT_EQ(visual->GetMeshFile()->GetName(), "Crate");
    EXPECT_TRUE(visual->GetInstance().HasTransparent());
    EXPECT_TRUE(visual->IsAttachedAsVisual());
    lamp->SetPosition(Vec3(4.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(visual->GetPosition().x, 4.0f);
    null.Device().Log().Clear();
    lamp->Render();
    ASSERT_EQ(Draws().size(), 4u);
    EXPECT_FLOAT_EQ(Draws()[0].state.world[0].m[3][0], 4.0f);
}

// The hero figure of the content tools: a level ray at its chest picks it,
// one above its head or beside it does not; its running animation fires the
// right hand's emitter where that hand is.
TEST_F(MeshItemTest, TheToolsHeroIsPickedAtItsBodyAndFiresFromItsRightHand)
{
    for (const char* tool : {"meshgen", "texgen"})
    {
        const std::filesystem::path path = std::filesystem::path(KORVANTA_TOOLS_DIR) / tool;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const std::string command = path.string() + " figures " + folder->path.string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    Emitter("Sparks", spark, 0, 0.1f);
    MeshItemDef* hero = new MeshItemDef();
    hero->name = "Hero";
    world->AddDefinition(WorldDefType::Mesh, hero);
    ASSERT_TRUE(
        def_test::ReadDef(*hero, "{ Animations { Stand Run { FrameEmitters { RightHand = Sparks } } } }"));
    ASSERT_TRUE(hero->Resolve(*world));
    MeshItem* item = Place(hero, Vec3(5.0f, 0.0f, 0.0f));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->FindNode(String("RightHand")), nullptr);

    struct Case
    {
        Vec3 from;
        bool hit;
    };
    const Case cases[] = {
        {{5.0f, 1.2f, -10.0f}, true}, {{5.0f, 2.3f, -10.0f}, false}, {{7.0f, 1.2f, -10.0f}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
        EXPECT_EQ(world->PickItem(Ray(c.from, c.from + Vec3(0.0f, 0.0f, 20.0f))), c.hit);
        EXPECT_EQ(world->GetPickedItem(), c.hit ? item : nullptr);
    }

    item->PlayAnimationByName(String("Run"));
    ASSERT_NE(item->GetCurrentAnimation(), nullptr);
    item->AdvanceAnimation(0.2f);
    ASSERT_EQ(Probes().size(), 1u);
    const Vec3 hand = item->FindNode(String("RightHand"))->GetWorldPosition();
    ExpectNear(Probes()[0]->GetPosition(), hand, "at the right hand");
    // Beside the body, at about hip height of a figure 1.9 tall.
    EXPECT_GT(std::fabs(hand.x - 5.0f), 0.3f);
    EXPECT_GT(hand.y, 0.5f);
    EXPECT_LT(hand.y, 1.4f);
}

// A fading frame alpha runs with the animation's time and starts again with
// each new start of its record; other records leave frames opaque.
TEST_F(MeshItemTest, FrameAlphasRunWithTheAnimation)
{
    MeshItemDef* mesh = Torch(R"({ TransparentFrames { Flame } Animations {
        Walk { FrameAlphas { Flame = Linear( 1 , 0.3 , -0.5 ) } } Idle } })");
    MeshItem* item = Place(mesh);
    ASSERT_NE(item, nullptr);
    MeshNode* flame = item->FindNode(String("Flame"));
    const struct
    {
        const char* play; // started before the step, or null
        float seconds;
        float alpha;
    } steps[] = {
        {"Walk", 0.0f, 1.0f},  {nullptr, 0.5f, 0.75f}, {nullptr, 1.0f, 0.3f},
        {"Idle", 0.25f, 1.0f}, {"Walk", 0.2f, 0.9f},
    };
    for (const auto& s : steps)
    {
        if (s.play != nullptr)
            item->PlayAnimationByName(String(s.play));
        item->AdvanceAnimation(s.seconds);
        EXPECT_NEAR(flame->GetAlpha(), s.alpha, 1e-4f) << (s.play ? s.play : "") << " + " << s.seconds;
    }
}
