/*
 * Checks how an emitter definition is read from text and how the names in it are then resolved.
 * The read tests compare the fields after a read, including what a failed read leaves behind. The
 * resolve tests read a definition first, because Resolve works on the names that reading stored,
 * and then hand it a FakeWorld that knows only the names listed in it. Success shows in the
 * pointers, failure in the last error text.
 */
#include "world/EmitterDef.h"

#include "DefTestUtil.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

#include <string>

using def_test::FakeWorld;

TEST(EmitterDefRead, KeysInTheirOrderAndTheirDefaults)
{
    // The expected fields hold for failed reads too: what was read before the failure stays, and
    // the rest keeps its defaults.
    struct Case
    {
        const char* text;
        bool ok;
        const char* scorchmark;
        float width;
        float alpha;
        int count;
        float interval;
        int particles;
    };
    // The width is written in percent and becomes a fraction only when the whole block has been
    // read: 50 gives 0.5 and the default 100 gives 1, while a failed read leaves 100 as it is.
    const Case cases[] = {
        {"{ }", true, "", 1.0f, 1.0f, 1, 0.0f, 0},
        {"{ Scorchmark = \"\" ScorchmarkWidth = 50 ScorchmarkAlpha = 0.5 Count = 0 Interval = 1.5 }", true, "",
         0.5f, 0.5f, 0, 1.5f, 0},
        {"{ Count = 3 Particles { Spark , Smoke } }", true, "", 1.0f, 1.0f, 3, 0.0f, 2},
        {"{ Particles { } }", true, "", 1.0f, 1.0f, 1, 0.0f, 0},
        // out of order: the block fails at the first key left unread
        {"{ Interval = 2 Count = 3 }", false, "", 100.0f, 1.0f, 1, 2.0f, 0},
        {"{ ScorchmarkAlpha = 0.5 ScorchmarkWidth = 50 }", false, "", 100.0f, 0.5f, 1, 0.0f, 0},
        {"{ Particles { Spark }", false, "", 100.0f, 1.0f, 1, 0.0f, 1},
        {"{ Particles { Spark", false, "", 100.0f, 1.0f, 1, 0.0f, 2}, // the entry begun for a name stays
        {"Count = 3", false, "", 100.0f, 1.0f, 1, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        EmitterDef def;
        // Values from before the read must not survive it. Even the text without an opening brace
        // has to end with count 1 and no particles, so the defaults are set before the block is
        // parsed.
        def.count = 9;
        def.particles.AddNew()->particleName = "left over";
        EXPECT_EQ(def_test::ReadDef(def, c.text), c.ok) << c.text;
        // The numbers are compared without a tolerance, which works because values such as 0.5 and
        // 1.5 are exact in a float.
        EXPECT_EQ(def.scorchmark, c.scorchmark) << c.text;
        EXPECT_EQ(def.scorchmarkWidth, c.width) << c.text;
        EXPECT_EQ(def.scorchmarkAlpha.GetValue(), c.alpha) << c.text;
        EXPECT_EQ(def.count, c.count) << c.text;
        EXPECT_EQ(def.interval, c.interval) << c.text;
        EXPECT_EQ(def.particles.GetCount(), c.particles) << c.text;
    }
}

TEST(EmitterDefRead, ParticleEntries)
{
    EmitterDef def;
    // Covers an entry with all its keys, a quoted name with a space, and a bare name. The comma
    // between entries is optional: one follows Spark's keys, none stands before Ember.
    ASSERT_TRUE(def_test::ReadDef(def, "{ Particles { Spark StartPosition = ( 1 , 2 , 3 ) "
                                       "StartOffset = ( 0 , 5 , 0 ) Delay = 0.25 , "
                                       "\"Smoke Puff\" Delay = 1 Ember } }"));
    ASSERT_EQ(def.particles.GetCount(), 3);
    const EmitterParticleDef& spark = def.particles[0];
    EXPECT_EQ(spark.particleName, "Spark");
    EXPECT_EQ(spark.startPosition.x, 1.0f);
    EXPECT_EQ(spark.startPosition.z, 3.0f);
    EXPECT_EQ(spark.startOffset.y, 5.0f);
    EXPECT_EQ(spark.delay, 0.25f);
    const EmitterParticleDef& smoke = def.particles[1];
    EXPECT_EQ(smoke.particleName, "Smoke Puff");
    // A key left out gives zero and does not carry over from the entry before, where y was 2.
    EXPECT_EQ(smoke.startPosition.y, 0.0f);
    EXPECT_EQ(smoke.delay, 1.0f);
    EXPECT_EQ(def.particles[2].particleName, "Ember");
    EXPECT_EQ(def.particles[2].delay, 0.0f);
    EXPECT_EQ(def.scorchmarkAlpha.GetMode(), AnimatedValue::Constant);
}

TEST(EmitterDefRead, AnimatedScorchmarkAlpha)
{
    EmitterDef def;
    ASSERT_TRUE(def_test::ReadDef(def, "{ ScorchmarkAlpha = Linear( 255 , 0 , -510 ) }"));
    EXPECT_EQ(def.scorchmarkAlpha.GetMode(), AnimatedValue::Linear);
    // Nothing has advanced the animation yet, so the value is still the first number, 255.
    EXPECT_EQ(def.scorchmarkAlpha.GetValue(), 255.0f);
}

TEST(EmitterDefResolve, ParticlesResolveByName)
{
    FakeWorld world;
    // Only the presence of the name counts for FakeWorld; the number 1 is never looked at.
    world.particles["Spark"] = 1;
    world.particles["Smoke"] = 1;
    EmitterDef def;
    def.name = "Blast";
    ASSERT_TRUE(def_test::ReadDef(def, "{ Particles { Spark Smoke } }"));
    ASSERT_TRUE(def.Resolve(world));
    // The marker is the address of a char kept for that name, so equal pointers prove that the
    // lookup used the right name. It must not be used as a real particle definition.
    EXPECT_EQ(static_cast<void*>(def.particles[0].particleDef), world.Marker(String("Spark")));
    EXPECT_EQ(static_cast<void*>(def.particles[1].particleDef), world.Marker(String("Smoke")));
    EXPECT_EQ(def.scorchmarkDef, nullptr);
}

TEST(EmitterDefResolve, FailuresNameTheEmitterAndTheReference)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each text reads without error, so the failure can only come from Resolve. Spark is known
    // throughout, which leaves one unknown name per case to be reported.
    const Case cases[] = {
        {"{ Particles { Spark Fizzle } }", "Unable to load Emitter - Blast : invalid particle - Fizzle"},
        {"{ Scorchmark = \"Burn\" Particles { Spark } }", "Unable to load Emitter - Blast : invalid scorchmark - Burn"},
        // a particle's key out of its order is read as the next particle's name
        {"{ Particles { Spark Delay = 1 StartOffset = ( 0 , 1 , 0 ) } }",
         "Unable to load Emitter - Blast : invalid particle - StartOffset"},
    };
    FakeWorld world;
    world.particles["Spark"] = 1;
    for (const Case& c : cases)
    {
        EmitterDef def;
        def.name = "Blast";
        ASSERT_TRUE(def_test::ReadDef(def, c.text)) << c.text;
        // Overwrites the text left by the previous case, so the comparison below passes only if
        // this Resolve sets its own error.
        SetLastErrorText(String("stale"));
        EXPECT_FALSE(def.Resolve(world)) << c.text;
        EXPECT_EQ(GetLastErrorText(), c.error) << c.text;
    }
}
