/*
 * Checks mesh definitions in two stages: Read fills a MeshItemDef from brace-delimited text, then
 * Resolve turns the names it holds into pointers looked up in a world. The read tests fix the
 * order of the keys, the start values, the comma rules of the nested blocks and what is left
 * behind when a block fails. The resolve tests use a FakeWorld whose emitters and particles are
 * just registered names, so they check lookups and error texts without real definitions. Resolve
 * relies on a successful Read before it, because Read accepts names that nothing defines. The
 * remaining tests cover the factory that makes definitions by type and the built-in light boxes.
 */
#include "world/MeshItemDef.h"

#include "DefTestUtil.h"
#include "common/Errors.h"
#include "world/ParticleItemDef.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

using def_test::FakeWorld;

namespace
{

// Every key and block, in the reader's order.
const char* const kFullMesh = R"({
   TerrainBound = false
   ShowShadow = false
   VerticalShadow = true
   Vertical = true
   ZAligned = true
   DebugScale = 2.5
   TrajectoryAligned = true
   BoundingMesh = "Self"
   ShadowMesh = "CrateShadow"
   ShadowScorchmark = ""
   ShadowScorchmarkWidth = 50
   DamageValue = 7
   Sound = "Hum"
   SoundLooped = true
   SoundAutoPan = false
   SoundBuffers = 3
   SoundIsMusic = true
   TransparentFrames { Glass* , Lid }
   Animations
   {
      Idle
      Run
      {
         PosAdvanceX = 1 PosAdvanceY = 2 PosAdvanceZ = 3 OrientationAdvance = 90
         FrameAlphas { Glass* = Linear( 1 , 0.3 , -0.5 ) , Lid = 0.5 }
         FrameEmitters { Hand = Sparks { StartPosition = ( 1 , 2 , 3 ) StartOffset = ( 0 , 1 , 0 ) } Foot* = Dust , }
         NextAnimations { Idle , Run }
         UserProps { AttackParticle = Slash , Speed = 2 }
      }
   }
   StartAnimations { Idle , Run }
   Emitters { Smoke StartPosition = ( 0 , 4 , 0 ) StartOffset = ( 1 , 0 , 0 ) , Steam }
   SubParticles { Trail TrailPosition = 0.5 StartPosition = ( 0 , 1 , 0 ) StartOffset = ( 0 , 0 , 2 ) , Glow }
   TerrainExplosion = "Boom"
   WaterExplosion = "Splash"
   ObjectExplosion = "Crash"
})";

} // namespace

// The factory returns a base pointer that the caller owns, hence the unique_ptr. The dynamic_cast
// checks the concrete class, while className and type check the fields the factory's product must
// already carry before anything is read into it.
TEST(MeshItemDef, FactoryMakesMeshAndParticleDefinitions)
{
    std::unique_ptr<WorldItemDef> mesh(CreateWorldItemDef(WorldDefType::Mesh));
    ASSERT_NE(dynamic_cast<MeshItemDef*>(mesh.get()), nullptr);
    EXPECT_EQ(mesh->className, "MeshItem");
    EXPECT_EQ(mesh->type, WorldDefType::Mesh);
    std::unique_ptr<WorldItemDef> particle(CreateWorldItemDef(WorldDefType::Particle));
    ASSERT_NE(dynamic_cast<ParticleItemDef*>(particle.get()), nullptr);
    EXPECT_EQ(particle->className, "ParticleItem");
    EXPECT_TRUE(particle->IsParticleDef());
}

// Each row gives a text, the fields expected afterwards and the unread remainder. Failing rows
// matter as much as passing ones: values read before the failure stay in the definition, so a
// false result does not mean an untouched object.
TEST(MeshItemDefRead, KeysInTheirOrderAndTheirStartValues)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool terrainBound, showShadow, verticalShadow, vertical;
        float scale;
        int damage;
        int buffers;
        // The width shows whether the block was finished. It starts at 100 and is divided by 100
        // only once the closing brace is reached, so "{ }" gives 1, while a failed block or a bare
        // name leaves 100.
        float width;
        const char* rest; // where the reader stopped
    };
    // Keys are optional but must come in a fixed order, and a key that comes too late is not
    // skipped. In "{ DamageValue = 5 DebugScale = 2 }" the damage becomes 5, DebugScale is already
    // behind the reader, the closing brace is not found there, and the scale stays 1 with
    // "DebugScale = 2 }" unread.
    const Case cases[] = {
        // a name alone: no block, the start values, the width still a percentage
        {"Next", true, true, true, false, false, 1.0f, 100, 1, 100.0f, "Next"},
        {"{ }", true, true, true, false, false, 1.0f, 100, 1, 1.0f, ""},
        {"{ DebugScale = 3 DamageValue = 0 SoundBuffers = 2 }", true, true, true, false, false, 3.0f, 0, 2,
         1.0f, ""},
        {"{ VerticalShadow = true Vertical = false }", true, true, true, true, false, 1.0f, 100, 1, 1.0f, ""},
        // out of order: the later key is read, the earlier one is left and the
        // block fails at it
        {"{ Vertical = true ShowShadow = false }", false, true, true, false, true, 1.0f, 100, 1, 100.0f,
         "ShowShadow = false }"},
        {"{ ShowShadow = false TerrainBound = false }", false, true, false, false, false, 1.0f, 100, 1,
         100.0f, "TerrainBound = false }"},
        {"{ Vertical = true VerticalShadow = true }", false, true, true, false, true, 1.0f, 100, 1, 100.0f,
         "VerticalShadow = true }"},
        {"{ DamageValue = 5 DebugScale = 2 }", false, true, true, false, false, 1.0f, 5, 1, 100.0f,
         "DebugScale = 2 }"},
        {"{ Animations { Idle } SoundBuffers = 4 }", false, true, true, false, false, 1.0f, 100, 1, 100.0f,
         "SoundBuffers = 4 }"},
        {"{ ObjectExplosion = \"A\" TerrainExplosion = \"B\" }", false, true, true, false, false, 1.0f, 100,
         1, 100.0f, "TerrainExplosion = \"B\" }"},
        {"{ DebugScale = 2", false, true, true, false, false, 2.0f, 100, 1, 100.0f, ""},
    };
    for (const Case& c : cases)
    {
        MeshItemDef def;
        // Leftovers are planted so that the start values are proved to come from Read itself and
        // not from the constructor. Even the row "Next", which has no block, expects damage 100
        // and no start animations, so the reset has to happen before the opening brace is looked
        // for.
        def.damageValue = 9;
        def.startAnimations.Add(String("left over"));
        MemoryStream stream(c.text);
        // This is an EXPECT and not an ASSERT, so the checks below still run when the result is
        // wrong, and the remaining rows are tried too.
        EXPECT_EQ(def.Read(stream), c.ok) << c.text;
        EXPECT_EQ(def.terrainBound, c.terrainBound) << c.text;
        EXPECT_EQ(def.showShadow, c.showShadow) << c.text;
        EXPECT_EQ(def.verticalShadow, c.verticalShadow) << c.text;
        EXPECT_EQ(def.vertical, c.vertical) << c.text;
        EXPECT_EQ(def.scale, c.scale) << c.text;
        EXPECT_EQ(def.damageValue, c.damage) << c.text;
        EXPECT_EQ(def.soundBuffers, c.buffers) << c.text;
        EXPECT_EQ(def.shadowScorchmarkWidth, c.width) << c.text;
        EXPECT_TRUE(def.startAnimations.IsEmpty()) << c.text;
        // No row sets SoundAutoPan, so its start value of true must survive in the failing rows as
        // well.
        EXPECT_TRUE(def.soundAutoPan) << c.text;
        // Whitespace is skipped first so that the comparison depends on the next token, not on
        // whether the reader had already consumed the blanks before it.
        stream.SkipWhitespace();
        EXPECT_EQ(stream.Rest(), c.rest) << c.text;
    }
}

// Reads one text that uses the whole vocabulary, with values chosen to differ from the start
// values where possible, so a key that is parsed but stored nowhere shows up. The same object is
// then read again to prove that nothing carries over.
TEST(MeshItemDefRead, EveryKeyAndBlock)
{
    MeshItemDef def;
    ASSERT_TRUE(def_test::ReadDef(def, kFullMesh));
    EXPECT_FALSE(def.terrainBound);
    EXPECT_FALSE(def.showShadow);
    EXPECT_TRUE(def.verticalShadow);
    EXPECT_TRUE(def.vertical);
    EXPECT_TRUE(def.zAligned);
    EXPECT_EQ(def.scale, 2.5f);
    EXPECT_TRUE(def.trajectoryAligned);
    EXPECT_EQ(def.boundingMesh, "Self");
    EXPECT_EQ(def.shadowMesh, "CrateShadow");
    EXPECT_EQ(def.shadowScorchmark, "");
    // The text gives a percentage: 50 / 100 = 0.5.
    EXPECT_EQ(def.shadowScorchmarkWidth, 0.5f);
    EXPECT_EQ(def.damageValue, 7);
    EXPECT_EQ(def.sound, "Hum");
    EXPECT_TRUE(def.soundLooped);
    EXPECT_FALSE(def.soundAutoPan);
    EXPECT_EQ(def.soundBuffers, 3);
    EXPECT_TRUE(def.soundIsMusic);
    EXPECT_EQ(def.terrainExplosion, "Boom");
    EXPECT_EQ(def.waterExplosion, "Splash");
    EXPECT_EQ(def.objectExplosion, "Crash");

    // "Glass*" is a prefix, kept without its star
    EXPECT_EQ(def.transparentFrames.GetCount(), 1);
    // A plain name is stored under itself as key and value. The ASSERT guards the dereference on
    // the next line, as it does for the other lookups in this test.
    ASSERT_NE(def.transparentFrames.Find(String("Lid")), nullptr);
    EXPECT_EQ(*def.transparentFrames.Find(String("Lid")), "Lid");
    EXPECT_EQ(def.transparentFramePrefixes.GetCount(), 1);
    ASSERT_NE(def.transparentFramePrefixes.Find(String("Glass")), nullptr);
    EXPECT_EQ(*def.transparentFramePrefixes.Find(String("Glass")), "Glass");

    ASSERT_EQ(def.animations.GetCount(), 2);
    const MeshAnimationDef* idle = def.animations.Find(String("Idle"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->name, "Idle");
    // Idle is written without a block of its own and is followed by Run without a comma, so the
    // reader must take Run as the next animation and leave Idle's lists empty.
    EXPECT_TRUE(idle->nextAnimations.IsEmpty());
    const MeshAnimationDef* run = def.animations.Find(String("Run"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->positionAdvance.x, 1.0f);
    EXPECT_EQ(run->positionAdvance.y, 2.0f);
    EXPECT_EQ(run->positionAdvance.z, 3.0f);
    EXPECT_EQ(run->orientationAdvance, 90.0f); // degrees until Resolve
    ASSERT_NE(run->frameAlphaPrefixes.Find(String("Glass")), nullptr);
    EXPECT_EQ(run->frameAlphaPrefixes.Find(String("Glass"))->GetMode(), AnimatedValue::Linear);
    // Before any time has passed the value is the first argument of Linear( 1 , 0.3 , -0.5 ). The
    // other two are the limit and the change per second: after 0.5 s it would be 1 - 0.25 = 0.75,
    // and it stops at 0.3.
    EXPECT_EQ(run->frameAlphaPrefixes.Find(String("Glass"))->GetValue(), 1.0f);
    ASSERT_NE(run->frameAlphas.Find(String("Lid")), nullptr);
    EXPECT_EQ(run->frameAlphas.Find(String("Lid"))->GetValue(), 0.5f);
    // A starred name must go to the prefix map alone. A count of 1 shows that Glass was not also
    // stored as an exact frame name.
    EXPECT_EQ(run->frameAlphas.GetCount(), 1);
    const EmitterEntry* hand = run->frameEmitters.Find(String("Hand"));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->emitterName, "Sparks");
    EXPECT_EQ(hand->startPosition.z, 3.0f);
    EXPECT_EQ(hand->startOffset.y, 1.0f);
    const EmitterEntry* foot = run->frameEmitterPrefixes.Find(String("Foot"));
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->emitterName, "Dust");
    // Dust has no block, so its position must be zero and not inherit the ( 1 , 2 , 3 ) of the
    // Sparks entry read just before it.
    EXPECT_EQ(foot->startPosition.y, 0.0f);
    ASSERT_EQ(run->nextAnimations.GetCount(), 2);
    EXPECT_EQ(run->nextAnimations[1], "Run");
    ASSERT_EQ(run->userProps.GetCount(), 2);
    EXPECT_EQ(*run->userProps.Find(String("AttackParticle")), "Slash");
    // User properties stay text, even when they look like numbers; converting them is left to
    // whoever uses them.
    EXPECT_EQ(*run->userProps.Find(String("Speed")), "2");

    ASSERT_EQ(def.startAnimations.GetCount(), 2);
    EXPECT_EQ(def.startAnimations[0], "Idle");
    // Emitters and sub-particles are ordered lists, not maps by name, so they are checked by
    // index, and the keys after a name belong to that entry alone: Steam and Glow follow entries
    // with offsets but give none.
    ASSERT_EQ(def.emitters.GetCount(), 2);
    EXPECT_EQ(def.emitters[0].emitterName, "Smoke");
    EXPECT_EQ(def.emitters[0].startPosition.y, 4.0f);
    EXPECT_EQ(def.emitters[0].startOffset.x, 1.0f);
    EXPECT_EQ(def.emitters[1].emitterName, "Steam");
    ASSERT_EQ(def.subParticles.GetCount(), 2);
    EXPECT_EQ(def.subParticles[0].particleName, "Trail");
    EXPECT_EQ(def.subParticles[0].trailPosition, 0.5f);
    EXPECT_EQ(def.subParticles[0].startPosition.y, 1.0f);
    EXPECT_EQ(def.subParticles[0].startOffset.z, 2.0f);
    EXPECT_EQ(def.subParticles[1].particleName, "Glow");
    EXPECT_EQ(def.subParticles[1].trailPosition, 0.0f);

    // read again, the definition starts over from the start values
    ASSERT_TRUE(def_test::ReadDef(def, "{ }"));
    EXPECT_TRUE(def.terrainBound);
    EXPECT_EQ(def.scale, 1.0f);
    EXPECT_EQ(def.sound, "");
    EXPECT_TRUE(def.transparentFramePrefixes.IsEmpty());
    EXPECT_TRUE(def.animations.IsEmpty());
    EXPECT_TRUE(def.emitters.IsEmpty());
    EXPECT_TRUE(def.subParticles.IsEmpty());
    EXPECT_EQ(def.objectExplosion, "");
}

// A name becomes a prefix when its one star is the last character. "*All*" and "a*b*" also end in
// a star but have an earlier one, so they are kept whole, stars included. This keeps "*All*"
// intact as the word that makes the whole mesh transparent, instead of turning it into a prefix.
TEST(MeshItemDefRead, TransparentFramesAndPrefixes)
{
    MeshItemDef def;
    ASSERT_TRUE(def_test::ReadDef(def, "{ TransparentFrames { *All* Glass* , a*b* Wing* , } }"));
    EXPECT_EQ(def.transparentFrames.GetCount(), 2);
    EXPECT_TRUE(def.transparentFrames.Contains(String("*All*")));
    EXPECT_TRUE(def.transparentFrames.Contains(String("a*b*")));
    EXPECT_EQ(def.transparentFramePrefixes.GetCount(), 2);
    EXPECT_TRUE(def.transparentFramePrefixes.Contains(String("Glass")));
    EXPECT_TRUE(def.transparentFramePrefixes.Contains(String("Wing")));
}

// A repeated name reuses the existing entry, which is only partly reset. The second Run clears the
// advances, so x goes from 4 back to 0 and the orientation from 10 to 0, but its user properties
// are added to the earlier ones, leaving both A and B.
TEST(MeshItemDefRead, AnAnimationNamedAgainRestartsItsAdvances)
{
    MeshItemDef def;
    ASSERT_TRUE(def_test::ReadDef(def,
                                  "{ Animations { Run { PosAdvanceX = 4 OrientationAdvance = 10 "
                                  "UserProps { A = 1 } } Run { PosAdvanceY = 2 UserProps { B = 2 } } } }"));
    ASSERT_EQ(def.animations.GetCount(), 1);
    const MeshAnimationDef& run = *def.animations.Find(String("Run"));
    EXPECT_EQ(run.positionAdvance.x, 0.0f);
    EXPECT_EQ(run.positionAdvance.y, 2.0f);
    EXPECT_EQ(run.orientationAdvance, 0.0f);
    EXPECT_EQ(run.userProps.GetCount(), 2);
}

TEST(MeshItemDefRead, NestedBlocksAndTheirListStyles)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    // The comma rules differ from block to block. Frame alphas accept "A = 1 B = 2 ," with the
    // comma missing between entries, whereas user properties reject "A = 1 B = 2" but allow a
    // comma before the closing brace. Start animations, next animations and emitters need commas
    // between entries and refuse one at the end. Where an entry has both StartPosition and
    // StartOffset, the position must come first.
    const Case cases[] = {
        // "until }" lists: may be empty, a comma after each entry is optional
        {"{ TransparentFrames { } Animations { } }", true},
        {"{ Animations { Run { FrameAlphas { } FrameEmitters { } UserProps { } } } }", true},
        {"{ Animations { Run { FrameAlphas { A = 1 B = 2 , } UserProps { A = 1 , } } } }", true},
        {"{ Animations { Run { FrameEmitters { Hand = Sparks { } Foot = Dust } } } }", true},
        // "separated by ," lists: at least one entry, no trailing comma
        {"{ Animations { Run } StartAnimations { Run , } }", false},
        {"{ Animations { Run { NextAnimations { Run , } } } }", false},
        {"{ Emitters { Smoke , } }", false},
        {"{ Emitters { Smoke Steam } }", false},
        {"{ Animations { Run { NextAnimations { Run } } } }", true},
        // the sub-particle of a mesh has no "Delay"
        {"{ SubParticles { Spark Delay = 1 } }", false},
        {"{ SubParticles { Spark TrailPosition = 1 StartOffset = ( 0 , 1 , 0 ) } }", true},
        {"{ Emitters { Smoke StartOffset = ( 0 , 1 , 0 ) StartPosition = ( 1 , 0 , 0 ) } }", false},
        // user properties: three tokens, then "," or the block's end
        {"{ Animations { Run { UserProps { A = 1 B = 2 } } } }", false},
        {"{ Animations { Run { UserProps { A = ", false},
        {"{ Animations { Run { UserProps { A", false},
        // frame alphas: an animated value after "="
        {"{ Animations { Run { FrameAlphas { Glass = Linear( 1 ) } } } }", false},
        {"{ Animations { Run { FrameAlphas { Glass 1 } } } }", false},
        // a frame emitter's block, once opened, must close
        {"{ Animations { Run { FrameEmitters { Hand = Sparks { StartOffset = ( 0 , 1 , 0 ) "
         "StartPosition = ( 1 , 2 , 3 ) } } } } }",
         false},
        {"{ Animations { Run { FrameEmitters { Hand = } } } }", false},
        // an animation's parts in order, and its closing brace
        {"{ Animations { Run { OrientationAdvance = 2 PosAdvanceY = 3 } } }", false},
        {"{ Animations { Run { UserProps { A = 1 } NextAnimations { Run } } } }", false},
        {"{ Animations { Run {", false},
        {"{ TransparentFrames { Glass", false},
    };
    for (const Case& c : cases)
    {
        // A fresh definition per row keeps a failed, half-filled read from influencing the next
        // one.
        MeshItemDef def;
        EXPECT_EQ(def_test::ReadDef(def, c.text), c.ok) << c.text;
    }
}

TEST(MeshItemDefResolve, NamesBecomeDefinitions)
{
    // The fake world knows a name once it has an entry in the matching map. Explosions are
    // registered among the emitters because Resolve looks them up there, not in a list of their
    // own.
    FakeWorld world;
    for (const char* emitter : {"Sparks", "Dust", "Smoke", "Steam", "Boom", "Splash", "Crash"})
        world.emitters[emitter] = 1;
    world.particles["Trail"] = 1;
    world.particles["Glow"] = 1;
    MeshItemDef def;
    def.name = "Crate";
    ASSERT_TRUE(def_test::ReadDef(def, kFullMesh));
    SetLastErrorText(String("untouched"));
    ASSERT_TRUE(def.Resolve(world));
    // A successful Resolve must leave the last error text alone, so callers may look at it only
    // after a false result.
    EXPECT_EQ(GetLastErrorText(), "untouched");

    const MeshAnimationDef& run = *def.animations.Find(String("Run"));
    // Resolve converts degrees to radians in place: 90 * pi / 180 = pi / 2, about 1.5708. Code
    // that uses the advance therefore has to know whether the definition has been resolved yet.
    EXPECT_FLOAT_EQ(run.orientationAdvance, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(def.animations.Find(String("Idle"))->orientationAdvance, 0.0f);
    // The pointers are compared as plain addresses with the marker the fake world holds for that
    // name, so nothing here depends on what a definition contains.
    EXPECT_EQ(static_cast<void*>(run.frameEmitters.Find(String("Hand"))->emitterDef),
              world.Marker(String("Sparks")));
    EXPECT_EQ(static_cast<void*>(run.frameEmitterPrefixes.Find(String("Foot"))->emitterDef),
              world.Marker(String("Dust")));
    EXPECT_EQ(static_cast<void*>(def.emitters[0].emitterDef), world.Marker(String("Smoke")));
    EXPECT_EQ(static_cast<void*>(def.emitters[1].emitterDef), world.Marker(String("Steam")));
    EXPECT_EQ(static_cast<void*>(def.subParticles[0].particleDef), world.Marker(String("Trail")));
    EXPECT_EQ(static_cast<void*>(def.subParticles[1].particleDef), world.Marker(String("Glow")));
    EXPECT_EQ(static_cast<void*>(def.terrainExplosionDef), world.Marker(String("Boom")));
    EXPECT_EQ(static_cast<void*>(def.waterExplosionDef), world.Marker(String("Splash")));
    EXPECT_EQ(static_cast<void*>(def.objectExplosionDef), world.Marker(String("Crash")));
    EXPECT_EQ(def.shadowScorchmarkDef, nullptr);

    // without explosions the pointers stay null
    MeshItemDef plain;
    ASSERT_TRUE(def_test::ReadDef(plain, "{ }"));
    ASSERT_TRUE(plain.Resolve(world));
    EXPECT_EQ(plain.terrainExplosionDef, nullptr);
    EXPECT_EQ(plain.objectExplosionDef, nullptr);
}

// Each row reads without error and fails only in Resolve, which must say which mesh was being
// loaded, what kind of reference was wrong and which name was missing.
TEST(MeshItemDefResolve, FailuresNameTheMeshTheReasonAndTheName)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{ Animations { Run } StartAnimations { Walk } }",
         "Unable to load Mesh - Crate : invalid Start Animation - Walk"},
        {"{ Animations { Run { NextAnimations { Run , Jump } } } }",
         "Unable to load Mesh - Crate : invalid Next Possible Animation - Jump"},
        {"{ Animations { Run { FrameEmitters { Hand = Fizzle } } } }",
         "Unable to load Mesh - Crate : invalid emitter - Fizzle"},
        {"{ Animations { Run { FrameEmitters { Hand* = Fizzle } } } }",
         "Unable to load Mesh - Crate : invalid emitter - Fizzle"},
        {"{ Emitters { Smoke , Fizzle } }", "Unable to load Mesh - Crate : invalid emitter - Fizzle"},
        {"{ SubParticles { Trail , Ghost } }", "Unable to load Mesh - Crate : invalid particle - Ghost"},
        {"{ ShadowScorchmark = \"Blot\" }", "Unable to load Mesh - Crate : invalid shadow scorchmark - Blot"},
        {"{ TerrainExplosion = \"Fizzle\" }", "Unable to load Mesh - Crate : invalid explosion - Fizzle"},
        {"{ WaterExplosion = \"Fizzle\" }", "Unable to load Mesh - Crate : invalid explosion - Fizzle"},
        {"{ TerrainExplosion = \"Smoke\" ObjectExplosion = \"Fizzle\" }",
         "Unable to load Mesh - Crate : invalid explosion - Fizzle"},
    };
    FakeWorld world;
    // Only Smoke and Trail exist. Several rows put a valid name before the bad one, as in "Smoke ,
    // Fizzle" or "Run , Jump", so a check that stopped after the first entry would be caught.
    world.emitters["Smoke"] = 1;
    world.particles["Trail"] = 1;
    for (const Case& c : cases)
    {
        MeshItemDef def;
        def.name = "Crate";
        ASSERT_TRUE(def_test::ReadDef(def, c.text)) << c.text;
        // Old text is planted so that a match below proves this call wrote the message, and not
        // the row before it.
        SetLastErrorText(String("stale"));
        EXPECT_FALSE(def.Resolve(world)) << c.text;
        EXPECT_EQ(GetLastErrorText(), c.error) << c.text;
    }
}

TEST(MeshItemDef, LightBoxesOfTheTimeOfDay)
{
    for (const char* boxName : {"VozIdoraSunLightBox", "VozIdoraAccentLight1Box", "VozIdoraAccentLight2Box"})
    {
        MeshItemDef* box = GetLightBoxDefinition(String(boxName));
        ASSERT_NE(box, nullptr) << boxName;
        // Asking twice must give the same object. The boxes are shared, so the caller does not own
        // the pointer and must not delete it, and a change made through it is seen by later
        // callers.
        EXPECT_EQ(box, GetLightBoxDefinition(String(boxName)));
        EXPECT_EQ(box->name, boxName);
        EXPECT_EQ(box->className, "WolrldItem");
        EXPECT_EQ(box->type, WorldDefType::Mesh);
        EXPECT_FALSE(box->terrainBound || box->vertical || box->zAligned || box->showShadow ||
                     box->verticalShadow || box->trajectoryAligned);
        // The boxes do not have the values an empty block would give. The width is the unscaled
        // 100 and not 1, damage and sound buffers are 0 and not 100 and 1, and terrain binding,
        // shadow and auto pan are off although Read starts them on.
        EXPECT_EQ(box->shadowScorchmarkWidth, 100.0f);
        EXPECT_EQ(box->scale, 1.0f);
        EXPECT_EQ(box->damageValue, 0);
        EXPECT_EQ(box->soundBuffers, 0);
        EXPECT_FALSE(box->soundAutoPan);
    }
    // An unknown name gives null and does not create a new box.
    EXPECT_EQ(GetLightBoxDefinition(String("SunLight")), nullptr);
}
