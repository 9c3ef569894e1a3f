/*
 * Checks how a particle definition is filled from text and how the names in it are then turned
 * into pointers. The reading tests parse literal blocks straight into a ParticleItemDef and
 * compare its fields, or the place where the reader stopped. The resolving tests go through
 * Definitions, which parses definitions, keeps them alive and registers them by name in a
 * FakeWorld, where Resolve looks them up. Reading stores names only, so definitions may refer to
 * each other in any order as long as they are registered before the Resolve call.
 */
#include "world/ParticleItemDef.h"

#include "DefTestUtil.h"
#include "common/Errors.h"
#include "world/MeshItemDef.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using def_test::FakeWorld;

namespace
{

// 90 degrees in radians, about 1.5708. The texts give their angles as 90, so one constant serves
// all the angle checks.
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

// Every key, in the reader's order.
const char* const kFullParticle = R"({
   2D = true
   Type = "WorldAligned"
   ZOrder = 1 SizeX = 2 SizeY = 3 Scale = 4
   Orientation = 90 Pitch = 90 Roll = 90
   OrientationSpeed = 90 PitchSpeed = 90 RollSpeed = 90
   Speed = 5 SpeedX = 6 SpeedY = 7 SpeedZ = 8
   OffsetX = 9 OffsetY = 10 OffsetZ = 11
   SpeedDirOrientation = 90 SpeedDirPitch = 90 SpeedDirRoll = 90
   Gravity = 9.5 AirResistance = 0.25 Lifetime = 3 Delay = 0.5
   Alpha = Linear( 255 , 0 , -510 )
   MinAlpha = 10 TerrainColisionDeltaY = 4
   Text = "DamageText" TextColor = ( 255 , 0 , 0 , 128 ) Format = "Center|VCenter" Font = "Small"
   TexAnimation = "Sparkle" TexAnimationPaused = true TexAnimationPause = 0.75
   Mesh = "Coin" MeshAnimationLooped = true
   Sound = "Ding" Sound2 = "DingLoop" Sound3 = "DingEnd" SoundLooped = "random"
   SoundAutoPan = false SoundBuffers = 2 SoundIsMusic = true SoundVolume = 0.5 MinSoundVolume = 0.1
   Emitters { Sparks , Smoke }
   SubParticles { Trail TrailPosition = 0.2 StartPosition = ( 1 , 2 , 3 ) StartOffset = ( 0 , 1 , 0 ) Delay = 0.3 , Glow }
})";

// Definitions read from text and known to the fake world by name.
struct Definitions
{
    // The reference stays valid while more definitions are added: the vector owns them through
    // unique_ptr, so its growth moves the pointers and not the definitions.
    ParticleItemDef& Particle(const std::string& particleName, const std::string& text)
    {
        return Add(particles, world.particleDefs, particleName, text);
    }
    MeshItemDef& Mesh(const std::string& meshName, const std::string& text)
    {
        return Add(meshes, world.meshDefs, meshName, text);
    }
    // Shared by Particle and Mesh, which differ in the owning vector and the world map they pass.
    // Adding a name twice keeps both definitions alive but leaves the map pointing to the later
    // one.
    template <typename Def>
    static Def& Add(std::vector<std::unique_ptr<Def>>& owned, std::map<std::string, Def*>& known,
                    const std::string& defName, const std::string& text)
    {
        owned.push_back(std::make_unique<Def>());
        Def& def = *owned.back();
        // The name is not part of the text, so it is set by hand. Resolve puts it in its error
        // messages, as in "Unable to load Particle - P".
        def.name = defName.c_str();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns a reference.
        EXPECT_TRUE(def_test::ReadDef(def, text)) << text;
        known[defName] = &def;
        return def;
    }
    // The last-error text of a failed Resolve, or "resolved".
    std::string Resolve(const std::string& particleName)
    {
        // A known text goes in first, so a Resolve that fails without setting an error gives
        // "stale" and not the message of an earlier call.
        SetLastErrorText(String("stale"));
        // at() throws for a name that was not added, where operator[] would insert a null pointer
        // to be called through.
        if (world.particleDefs.at(particleName)->Resolve(world))
            return "resolved";
        return GetLastErrorText().c_str();
    }

    // Holds plain pointers to the definitions that the two vectors below own.
    FakeWorld world;
    std::vector<std::unique_ptr<ParticleItemDef>> particles;
    std::vector<std::unique_ptr<MeshItemDef>> meshes;
};

} // namespace

TEST(ParticleItemDefRead, AnEmptyBlockGivesTheDefaults)
{
    ParticleItemDef def;
    // These values differ from the defaults and are set before the read, to show that reading
    // resets a number, a list and a string whose keys are absent.
    def.gravity = 3.0f;
    def.emitters.Add(String("left over"));
    def.soundLooped = "true";
    ASSERT_TRUE(def_test::ReadDef(def, "{ }"));
    EXPECT_EQ(def.className, "ParticleItem");
    EXPECT_EQ(def.type, WorldDefType::Particle);
    EXPECT_FALSE(def.is2D);
    EXPECT_EQ(def.alignment, ParticleItemDef::kObjectAligned);
    for (int i = 0; i < kParticleTrackCount; ++i)
    {
        EXPECT_EQ(def.tracks[i].GetMode(), AnimatedValue::Constant) << i;
        // Scale multiplies the size, so its default has to be 1; the other tracks start at 0.
        EXPECT_EQ(def.tracks[i].GetValue(), ParticleTrack(i) == ParticleTrack::Scale ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(def.gravity, 0.0f);
    EXPECT_EQ(def.lifetime, 0.0f);
    EXPECT_EQ(def.delay, 0.0f);
    EXPECT_EQ(def.alpha.GetValue(), 255.0f);
    EXPECT_EQ(def.minAlpha, 0.0f);
    EXPECT_EQ(def.terrainColisionDeltaY, 2.0f);
    EXPECT_EQ(def.text, "");
    EXPECT_EQ(def.textColor, Color(255, 255, 255, 255));
    EXPECT_EQ(def.textFormat, 37);
    EXPECT_EQ(def.texAnimationPause.GetValue(), 0.0f);
    EXPECT_FALSE(def.texAnimationPaused);
    EXPECT_FALSE(def.meshAnimationLooped);
    EXPECT_EQ(def.soundLooped, "");
    EXPECT_TRUE(def.soundAutoPan);
    EXPECT_EQ(def.soundBuffers, 1);
    EXPECT_FALSE(def.soundIsMusic);
    EXPECT_EQ(def.soundVolume.GetValue(), 1.0f);
    EXPECT_EQ(def.minSoundVolume, 0.0f);
    EXPECT_TRUE(def.emitters.IsEmpty());
    EXPECT_TRUE(def.subParticles.IsEmpty());
}

TEST(ParticleItemDefRead, EveryKey)
{
    ParticleItemDef def;
    ASSERT_TRUE(def_test::ReadDef(def, kFullParticle));
    EXPECT_TRUE(def.is2D);
    EXPECT_EQ(def.alignment, ParticleItemDef::kWorldAligned);
    EXPECT_EQ(def.Track(ParticleTrack::ZOrder).GetValue(), 1.0f);
    EXPECT_EQ(def.Track(ParticleTrack::Scale).GetValue(), 4.0f);
    EXPECT_EQ(def.Track(ParticleTrack::OffsetZ).GetValue(), 11.0f);
    EXPECT_EQ(def.gravity, 9.5f);
    EXPECT_EQ(def.airResistance, 0.25f);
    EXPECT_EQ(def.lifetime, 3.0f);
    EXPECT_EQ(def.delay, 0.5f);
    EXPECT_EQ(def.alpha.GetMode(), AnimatedValue::Linear);
    // The third value of Linear is the change per second: going from 255 to 0 at -510 takes half a
    // second.
    EXPECT_EQ(def.alpha.GetSpeed(), -510.0f);
    EXPECT_EQ(def.minAlpha, 10.0f);
    EXPECT_EQ(def.terrainColisionDeltaY, 4.0f);
    EXPECT_EQ(def.text, "DamageText");
    EXPECT_EQ(def.textColor, Color(255, 0, 0, 128));
    // "Center|VCenter" gives 5 and replaces the default of 37. If it were merged into the default
    // with a bitwise or, the result would still be 37.
    EXPECT_EQ(def.textFormat, 5);
    EXPECT_EQ(def.font, "Small");
    EXPECT_EQ(def.texAnimation, "Sparkle");
    EXPECT_TRUE(def.texAnimationPaused);
    EXPECT_EQ(def.texAnimationPause.GetValue(), 0.75f);
    EXPECT_EQ(def.mesh, "Coin");
    EXPECT_TRUE(def.meshAnimationLooped);
    EXPECT_EQ(def.sound, "Ding");
    EXPECT_EQ(def.sound2, "DingLoop");
    EXPECT_EQ(def.sound3, "DingEnd");
    EXPECT_EQ(def.soundLooped, "random");
    EXPECT_FALSE(def.soundAutoPan);
    EXPECT_EQ(def.soundBuffers, 2);
    EXPECT_TRUE(def.soundIsMusic);
    EXPECT_EQ(def.soundVolume.GetValue(), 0.5f);
    EXPECT_EQ(def.minSoundVolume, 0.1f);
    ASSERT_EQ(def.emitters.GetCount(), 2);
    EXPECT_EQ(def.emitters[1], "Smoke");
    ASSERT_EQ(def.subParticles.GetCount(), 2);
    const SubParticleDef& trail = def.subParticles[0];
    EXPECT_EQ(trail.particleName, "Trail");
    EXPECT_EQ(trail.trailPosition, 0.2f);
    EXPECT_EQ(trail.startPosition.z, 3.0f);
    EXPECT_EQ(trail.startOffset.y, 1.0f);
    EXPECT_EQ(trail.delay, 0.3f);
    EXPECT_EQ(def.subParticles[1].particleName, "Glow");
    // Glow has no keys of its own, so the 0 also shows that Trail's delay of 0.3 does not carry
    // over to the next entry.
    EXPECT_EQ(def.subParticles[1].delay, 0.0f);

    // read again, nothing of the earlier text is left
    ASSERT_TRUE(def_test::ReadDef(def, "{ Sound = \"Ding\" }"));
    EXPECT_EQ(def.sound2, "");
    EXPECT_EQ(def.sound3, "");
    EXPECT_EQ(def.text, "");
    // The 4 of the first text is gone, and the track is back at its default of 1, not at 0.
    EXPECT_EQ(def.Track(ParticleTrack::Scale).GetValue(), 1.0f);
    EXPECT_EQ(def.alpha.GetMode(), AnimatedValue::Constant);
    EXPECT_TRUE(def.subParticles.IsEmpty());
    EXPECT_EQ(def.alignment, ParticleItemDef::kObjectAligned);
}

TEST(ParticleItemDefRead, KeysOutOfOrderAndMalformedEntriesFail)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* rest; // where the reader stopped
    };
    // Keys are optional but are looked for in one fixed order, so a key that comes after its turn
    // is not recognised. In the row with Type before 2D, Type is taken, the turn of 2D has passed,
    // and the read stops at "2D", where a later key or the closing brace is expected. The entries
    // of SubParticles have an order of their own, TrailPosition before Delay, which starts again
    // after a comma.
    const Case cases[] = {
        {"", false, ""}, // the block is required
        {"Next", false, "Next"},
        {"{ Type = \"CameraAligned\" 2D = true }", false, "2D = true }"},
        {"{ SizeY = 1 SizeX = 2 }", false, "SizeX = 2 }"},
        {"{ Alpha = 1 Delay = 2 }", false, "Delay = 2 }"},
        {"{ Font = \"Small\" Text = \"Key\" }", false, "Text = \"Key\" }"},
        {"{ SubParticles { Spark } Emitters { Sparks } }", false, "Emitters { Sparks } }"},
        // "Sound" matches the start of "Sound2": without "Sound" the rest is out of step
        {"{ Sound2 = \"b\" }", false, "2 = \"b\" }"},
        {"{ Sound = \"a\" Sound2 = \"b\" Sound3 = \"c\" }", true, ""},
        // a malformed animated value stops the reader at once
        {"{ Speed = Linear( 1 ) Gravity = 2 }", false, ") Gravity = 2 }"},
        {"{ Orientation = fast }", false, "fast }"},
        // separated lists: no empty block, no trailing comma
        {"{ Emitters { } }", false, ""},
        {"{ Emitters { Sparks , } }", false, ""},
        {"{ SubParticles { Spark Delay = 1 TrailPosition = 2 } }", false, "TrailPosition = 2 } }"},
        {"{ SubParticles { Spark TrailPosition = 2 Delay = 1 , Glow Delay = 2 } }", true, ""},
        {"{ Lifetime = 3", false, ""},
    };
    for (const Case& c : cases)
    {
        ParticleItemDef def;
        // The stream is made here and not through ReadDef, so its position can still be examined
        // after a failed read.
        MemoryStream stream(c.text);
        EXPECT_EQ(def.Read(stream), c.ok) << c.text;
        // Leading blanks are dropped so that the expected rest begins at a token, whether or not
        // the reader had already passed the space before it.
        stream.SkipWhitespace();
        EXPECT_EQ(stream.Rest(), c.rest) << c.text;
    }
}

TEST(ParticleItemDefRead, AlignmentFromTheTypeInAnyLetterCase)
{
    struct Case
    {
        const char* text;
        int alignment;
    };
    // The whole word has to match, apart from its letter case: "Camera" falls back to
    // kObjectAligned, just as a missing Type does.
    const Case cases[] = {
        {"{ Type = \"CameraAligned\" }", ParticleItemDef::kCameraAligned},
        {"{ Type = \"cameraaligned\" }", ParticleItemDef::kCameraAligned},
        {"{ Type = \"WorldAligned\" }", ParticleItemDef::kWorldAligned},
        {"{ Type = \"WORLDALIGNED\" }", ParticleItemDef::kWorldAligned},
        {"{ Type = \"ObjectAligned\" }", ParticleItemDef::kObjectAligned},
        {"{ Type = \"Camera\" }", ParticleItemDef::kObjectAligned},
        {"{ }", ParticleItemDef::kObjectAligned},
    };
    for (const Case& c : cases)
    {
        ParticleItemDef def;
        // Set before the read so that the rows expecting kObjectAligned show the read itself
        // storing it, even when the block has no Type.
        def.alignment = -1;
        ASSERT_TRUE(def_test::ReadDef(def, c.text)) << c.text;
        EXPECT_EQ(def.alignment, c.alignment) << c.text;
    }
}

TEST(ParticleItemDefRead, AnglesAreReadInDegrees)
{
    ParticleItemDef def;
    ASSERT_TRUE(def_test::ReadDef(def, kFullParticle));
    // The nine tracks that hold angles or angular speeds; the full text sets each of them to 90.
    const ParticleTrack angles[] = {
        ParticleTrack::Orientation,         ParticleTrack::Pitch,         ParticleTrack::Roll,
        ParticleTrack::OrientationSpeed,    ParticleTrack::PitchSpeed,    ParticleTrack::RollSpeed,
        ParticleTrack::SpeedDirOrientation, ParticleTrack::SpeedDirPitch, ParticleTrack::SpeedDirRoll};
    for (ParticleTrack angle : angles)
        EXPECT_FLOAT_EQ(def.Track(angle).GetValue(), kQuarterTurn) << int(angle);
    // A linear speed is not converted: the 5 of the text stays 5.
    EXPECT_EQ(def.Track(ParticleTrack::Speed).GetValue(), 5.0f);

    // a ramp of an angle converts its speed too; one of a speed does not
    ASSERT_TRUE(def_test::ReadDef(def, "{ OrientationSpeed = Linear( 0 , 90 ) Speed = Linear( 90 , 90 ) }"));
    // With two values, Linear takes a start and a speed and has no end. Here 90 degrees per second
    // become about 1.5708 radians per second.
    EXPECT_FLOAT_EQ(def.Track(ParticleTrack::OrientationSpeed).GetSpeed(), kQuarterTurn);
    EXPECT_EQ(def.Track(ParticleTrack::Speed).GetValue(), 90.0f);
    EXPECT_EQ(def.Track(ParticleTrack::Speed).GetSpeed(), 90.0f);
}

TEST(ParticleItemDefRead, SoundLoopedKeepsItsExactText)
{
    // Unlike Type, this text keeps its letter case, because the item compares it exactly when it
    // decides on looping: "true" loops and "TRUE" does not.
    for (const char* looped : {"true", "random", "TRUE", "Random", "false"})
    {
        ParticleItemDef def;
        // Sound has to be present as well: its key matches the start of SoundLooped, and without
        // it the reader would be out of step.
        ASSERT_TRUE(
            def_test::ReadDef(def, std::string("{ Sound = \"a\" SoundLooped = \"") + looped + "\" }"));
        EXPECT_EQ(def.soundLooped, looped);
    }
}

TEST(ParticleItemDefResolve, NamesBecomeDefinitions)
{
    Definitions defs;
    // The entries make the names known to the world; what Resolve found is identified below by the
    // world's Marker for the name, not by the number 1.
    defs.world.fonts["Small"] = 1;
    defs.world.texAnimations["Sparkle"] = 1;
    defs.world.emitters["Sparks"] = 1;
    defs.world.emitters["Smoke"] = 1;
    defs.world.strings["DamageText"] = "Hit!";
    MeshItemDef& coin = defs.Mesh("Coin", "{ }");
    defs.Particle("Trail", "{ }");
    defs.Particle("Glow", "{ }");
    // The full text names two emitters and two sub-particles, and Resolve fails unless those four
    // are known. An unknown font, texture animation, text or mesh is tolerated, so a return value
    // of true says nothing about them and their results are checked one by one.
    ParticleItemDef& def = defs.Particle("Burst", kFullParticle);
    ASSERT_EQ(defs.Resolve("Burst"), "resolved");
    EXPECT_EQ(String(def.resolvedText), "Hit!");
    EXPECT_EQ(static_cast<void*>(def.fontDef), defs.world.Marker(String("Small")));
    EXPECT_EQ(static_cast<void*>(def.texAnimationDef), defs.world.Marker(String("Sparkle")));
    EXPECT_EQ(def.meshDef, &coin);
    ASSERT_EQ(def.emitterDefs.GetCount(), 2);
    EXPECT_EQ(static_cast<void*>(def.emitterDefs[1]), defs.world.Marker(String("Smoke")));
    EXPECT_EQ(def.subParticles[0].particleDef, defs.world.particleDefs["Trail"]);
    EXPECT_EQ(def.subParticles[1].particleDef, defs.world.particleDefs["Glow"]);

    // the emitter list is rebuilt, not added to
    ASSERT_EQ(defs.Resolve("Burst"), "resolved");
    // Appending to the list of the first call would give 4 entries.
    EXPECT_EQ(def.emitterDefs.GetCount(), 2);
}

TEST(ParticleItemDefResolve, UnknownTextFontAnimationAndMeshAreNoError)
{
    Definitions defs;
    ParticleItemDef& def =
        defs.Particle("Label", "{ Text = \"NoSuchKey\" Font = \"Gone\" TexAnimation = \"Gone\" "
                               "Mesh = \"Gone\" }");
    // A non-null pointer beforehand shows that Resolve writes null for an unknown font instead of
    // leaving the field as it was.
    def.fontDef = reinterpret_cast<FontDef*>(&def);
    ASSERT_EQ(defs.Resolve("Label"), "resolved");
    // A key for which the world has no string becomes the text itself.
    EXPECT_EQ(String(def.resolvedText), "NoSuchKey");
    EXPECT_EQ(def.fontDef, nullptr);
    EXPECT_EQ(def.texAnimationDef, nullptr);
    EXPECT_EQ(def.meshDef, nullptr);
}

TEST(ParticleItemDefResolve, FailuresAndChainsThatLeadBack)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, std::string>> particles; // the first one is resolved
        std::vector<std::pair<std::string, std::string>> meshes;
        const char* result;
    };
    // The error names the entry of P that leads back, not the last link: for P to Q to R to P it
    // is Q. The sub-particles of a mesh count as links too. In the shared row S is reached in
    // three ways, through M, Q and R, but none returns to P, so there is no loop; the unknown
    // Ghost under mesh M is not an error of P either.
    const Case cases[] = {
        {"unknown emitter",
         {{"P", "{ Emitters { Sparks , Fizzle } }"}},
         {},
         "Unable to load Particle - P : invalid emitter - Fizzle"},
        {"unknown sub-particle",
         {{"P", "{ SubParticles { Q , Ghost } }"}, {"Q", "{ }"}},
         {},
         "Unable to load Particle - P : invalid particle - Ghost"},
        {"itself",
         {{"P", "{ SubParticles { P } }"}},
         {},
         "Unable to load Particle - P : invalid particle - P"},
        {"through another",
         {{"P", "{ SubParticles { Q } }"}, {"Q", "{ SubParticles { R } }"}, {"R", "{ SubParticles { P } }"}},
         {},
         "Unable to load Particle - P : invalid particle - Q"},
        {"through its mesh",
         {{"P", "{ Mesh = \"M\" }"}},
         {{"M", "{ SubParticles { P } }"}},
         "Unable to load Particle - P : invalid particle - P"},
        {"through another's mesh",
         {{"P", "{ SubParticles { Q } }"}, {"Q", "{ Mesh = \"M\" }"}},
         {{"M", "{ SubParticles { Spark , P } }"}},
         "Unable to load Particle - P : invalid particle - Q"},
        // a loop further on is its own definitions' to report
        {"loop further on",
         {{"P", "{ SubParticles { Q } }"}, {"Q", "{ SubParticles { Q } }"}},
         {},
         "resolved"},
        {"shared, no loop",
         {{"P", "{ Mesh = \"M\" SubParticles { Q , R } }"},
          {"Q", "{ SubParticles { S } }"},
          {"R", "{ SubParticles { S } }"},
          {"S", "{ }"}},
         {{"M", "{ SubParticles { S , Ghost } }"}},
         "resolved"},
        // emitters fire later, at update: no chain through them
        {"through an emitter", {{"P", "{ Emitters { Sparks } }"}}, {}, "resolved"},
    };
    for (const Case& c : cases)
    {
        Definitions defs;
        defs.world.emitters["Sparks"] = 1;
        // The mesh of one row lists Spark next to P, so Spark has to exist for that row to fail on
        // the loop alone.
        defs.Particle("Spark", "{ }");
        for (const auto& [meshName, text] : c.meshes)
            defs.Mesh(meshName, text);
        for (const auto& [particleName, text] : c.particles)
            defs.Particle(particleName, text);
        // Only the first definition is resolved, so the way back to it has to be found through
        // definitions whose own pointers have not been set.
        EXPECT_EQ(defs.Resolve(c.particles.front().first), c.result) << c.label;
    }
}

TEST(ParticleItemDefResolve, EveryDefinitionOfALoopFails)
{
    Definitions defs;
    // The loop runs from P to Q, from Q to its mesh M, and from M's sub-particle back to P.
    defs.Particle("P", "{ SubParticles { Q } }");
    defs.Particle("Q", "{ Mesh = \"M\" }");
    defs.Mesh("M", "{ SubParticles { P } }");
    EXPECT_EQ(defs.Resolve("P"), "Unable to load Particle - P : invalid particle - Q");
    // Q is resolved after P has failed and still reports the loop from its own side. It names P,
    // which it reaches through its mesh and not through a sub-particle entry of its own.
    EXPECT_EQ(defs.Resolve("Q"), "Unable to load Particle - Q : invalid particle - P");
}
