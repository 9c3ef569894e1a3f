/*
 * Checks how an animated value moves through time in its constant, linear, random and key sequence
 * modes. A test sets the mode in code or parses it from text, steps the value with Update, then
 * compares value, speed and finished flag with numbers worked out by hand. Sequences read their
 * keys through a key source, which is either the value's own list or, after CopySettings, another
 * value's list; several tests pin down which one it is. Keys go in before SetSequence, and tests
 * that draw random numbers seed the generator first.
 */
#include "common/AnimatedValue.h"

#include "common/Random.h"
#include "common/ValueTypes.h"
#include "tests/common/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// With both ends given, a ramp stops on its end value instead of passing it, in either direction;
// a ramp without a separate end runs on.
TEST(AnimatedValueTest, LinearRampsFinishExactlyAtTheirEnd)
{
    AnimatedValue up;
    up.SetLinearTo(0.0f, 1.0f, 2.0f);
    EXPECT_FALSE(up.IsFinished());
    EXPECT_TRUE(up.Update(0.3f));
    EXPECT_FLOAT_EQ(up.GetValue(), 0.6f);
    EXPECT_FALSE(up.IsFinished());
    // 0.6 + 0.3 * 2 would be 1.2, so the value is clamped to the end. The comparison is exact
    // because the end itself must be stored, not a sum close to it.
    up.Update(0.3f);
    EXPECT_EQ(up.GetValue(), 1.0f);
    EXPECT_TRUE(up.IsFinished());
    EXPECT_TRUE(up.IsSteady());
    EXPECT_FALSE(up.Advance(0.3f)); // finished: Advance leaves it
    EXPECT_EQ(up.GetValue(), 1.0f);

    AnimatedValue down;
    down.SetLinearTo(1.0f, 0.0f, -1.0f);
    down.Update(0.7f);
    EXPECT_FALSE(down.IsFinished());
    // The first step leaves 0.3 and the second would reach -0.4; the clamp has to work for a
    // falling ramp too. The speed stays -1 after the finish.
    down.Update(0.7f);
    EXPECT_EQ(down.GetValue(), 0.0f);
    EXPECT_TRUE(down.IsFinished());
    EXPECT_EQ(down.GetSpeed(), -1.0f);

    AnimatedValue endless;
    endless.SetLinear(5.0f, 1.0f); // end equals start: never finishes
    for (int i = 0; i < 10; ++i)
        endless.Update(1.0f);
    // Ten steps of one second at speed 1, starting from 5.
    EXPECT_FLOAT_EQ(endless.GetValue(), 15.0f);
    EXPECT_FALSE(endless.IsFinished());
}

// Constant and random values count as finished from the start, and Update returns false for them
// without changing the value.
TEST(AnimatedValueTest, ModesAfterReset)
{
    AnimatedValue constant;
    constant.SetConstant(3.0f);
    EXPECT_TRUE(constant.IsFinished());
    EXPECT_FALSE(constant.Update(1.0f));
    EXPECT_EQ(constant.GetValue(), 3.0f);

    // A fixed seed makes the draw repeatable from run to run.
    SeedRandom(11);
    AnimatedValue random;
    random.SetRandom(2.0f, 4.0f);
    // The number is drawn when the mode is set; later updates must return this same number, not a
    // new one.
    float v = random.GetValue();
    EXPECT_GE(v, 2.0f);
    EXPECT_LE(v, 4.0f);
    EXPECT_TRUE(random.IsFinished());
    EXPECT_FALSE(random.Update(1.0f));
    EXPECT_EQ(random.GetValue(), v);

    // A sequence without keys has nothing to play: it reads 0 and is finished at once, even though
    // looping was asked for.
    AnimatedValue empty;
    empty.GetKeys().Clear(false);
    empty.SetSequence(0.5f, true);
    EXPECT_TRUE(empty.IsFinished());
    EXPECT_EQ(empty.GetValue(), 0.0f);
    EXPECT_FALSE(empty.Update(1.0f));

    // Mode 1 from the constructor, then copied: a linear value of 0 that never finishes.
    AnimatedValue modeOne(AnimatedValue::Linear);
    AnimatedValue copy;
    copy.CopySettings(modeOne);
    EXPECT_EQ(copy.GetMode(), AnimatedValue::Linear);
    EXPECT_FALSE(copy.IsFinished());
    copy.Update(1.0f);
    EXPECT_EQ(copy.GetValue(), 0.0f);
    EXPECT_FALSE(copy.IsFinished());
}

// Replaces the value's own key list. The tests call it before SetSequence, after which the value
// is expected to read the first key.
void SetKeys(AnimatedValue& value, std::initializer_list<float> keys)
{
    value.GetKeys().Clear(false);
    for (float k : keys)
        value.GetKeys().Add(k);
}

// Three keys of 0.5 s each make a round of 1.5 s. A loop uses the last 0.5 s to blend from the
// last key back to the first: at 1.25 s it is half way from 20 to 0, so 10. Without a loop the
// last key is held for that time, and the sequence finishes at 1.5 s, not when it reaches 20 at
// 1.0 s.
TEST(AnimatedValueTest, SequenceInterpolation)
{
    struct Step
    {
        float at; // seconds since the start
        float value;
        bool finished;
    };
    struct Case
    {
        bool loop;
        std::vector<Step> steps;
    } cases[] = {
        {true,
         {{0.25f, 5, false}, {0.75f, 15, false}, {1.25f, 10, false}, {1.5f, 0, false}, {1.75f, 5, false}}},
        {false,
         {{0.25f, 5, false}, {1.0f, 20, false}, {1.25f, 20, false}, {1.49f, 20, false}, {1.5f, 20, true}}},
    };
    for (const Case& c : cases)
    {
        AnimatedValue value;
        SetKeys(value, {0, 10, 20});
        value.SetSequence(0.5f, c.loop);
        EXPECT_EQ(value.GetValue(), 0.0f);
        EXPECT_FALSE(value.IsFinished());
        float now = 0.0f;
        for (const Step& step : c.steps)
        {
            // The table holds times since the start while Update takes a time difference, so each
            // step passes only what has elapsed since the previous row.
            value.Update(step.at - now);
            now = step.at;
            EXPECT_NEAR(value.GetValue(), step.value, 1e-3f) << c.loop << " at " << step.at;
            EXPECT_EQ(value.IsFinished(), step.finished) << c.loop << " at " << step.at;
        }
    }
}

TEST(AnimatedValueTest, LongStepsWrapALoopAndEndASequence)
{
    AnimatedValue loop;
    SetKeys(loop, {0, 10, 20});
    loop.SetSequence(0.5f, true);
    // The extra 0.25 s is half of a 0.5 s key, so the value lies midway between 0 and 10. The sum
    // is exact in a float; the wide tolerance leaves room for rounding in the position.
    loop.Update(1.5f * 1000000.0f + 0.25f); // a million rounds and a quarter key
    EXPECT_NEAR(loop.GetValue(), 5.0f, 0.5f);

    AnimatedValue once;
    SetKeys(once, {1, 2});
    once.SetSequence(0.1f, false);
    // About 1e31 keys in one step, far beyond any integer type: the position must still end on the
    // last key.
    once.Update(1e30f);
    EXPECT_TRUE(once.IsFinished());
    EXPECT_EQ(once.GetValue(), 2.0f);
}

// Rates so high that a step overflows the position must still play the keys:
// the value stays one of the keys' span, finite, whatever the step.
TEST(AnimatedValueTest, ExtremeRatesStayInsideTheKeys)
{
    // The largest float is about 3.4e38. Four seconds at 1e-38 s per key are 4e38 keys, and 1 /
    // 1e-39 is already too large as a rate. The last row overflows through the step instead: 3e38
    // / 0.1.
    struct Case
    {
        const char* text;
        std::vector<float> steps;
    } cases[] = {
        {"V = Sequence( 1e-39 , { 1 2 } , true )", {0.016f, 4.0f, 1e30f}},
        {"V = Sequence( 1e-39 , { 1 2 } , false )", {0.016f}},
        {"V = Sequence( 1e-38 , { 1 2 } , true )", {4.0f, 4.0f, 0.001f}},
        {"V = Sequence( 1e-38 , { 1 2 3 } , false )", {4.0f}},
        {"V = Sequence( 1e-45 , { 5 7 } , true )", {1.0f}},
        {"V = Sequence( 0.1 , { 1 2 } , true )", {3e38f, 3e38f}},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream(c.text);
        AnimatedValue value;
        if (!ParseAnimatedValue(stream, value, "V", 0.0f, false))
            continue; // refusing such a rate at read is as good
        const Array<float>& keys = value.GetKeys();
        float low = keys[0], high = keys[0];
        for (float k : keys)
            low = std::min(low, k), high = std::max(high, k);
        // The same value takes all steps in turn, so a position spoiled by one step would also
        // show in the next.
        for (float step : c.steps)
        {
            value.Update(step);
            // Infinity or NaN ends the test here, before the range checks.
            ASSERT_TRUE(std::isfinite(value.GetValue())) << c.text << " after " << step;
            EXPECT_GE(value.GetValue(), low) << c.text << " after " << step;
            EXPECT_LE(value.GetValue(), high) << c.text << " after " << step;
        }
    }

    // The same rates set in code.
    for (float seconds : {1e-39f, 1e-38f, 1e-45f})
    {
        // No reader stands in between to refuse the rate, so the value itself must cope with it.
        // Blending between 3 and 4, in either direction, never leaves that span.
        AnimatedValue value;
        SetKeys(value, {3, 4});
        value.SetSequence(seconds, true);
        for (float step : {0.5f, 4.0f, 1e20f})
        {
            value.Update(step);
            ASSERT_TRUE(std::isfinite(value.GetValue())) << seconds << " after " << step;
            EXPECT_GE(value.GetValue(), 3.0f) << seconds;
            EXPECT_LE(value.GetValue(), 4.0f) << seconds;
        }
    }
}

TEST(AnimatedValueTest, OwnKeysSurviveMovesAndCopies)
{
    // Values live inside array elements that move as the array grows.
    Array<AnimatedValue> values(1, 1);
    for (int i = 0; i < 20; ++i)
    {
        // With an initial capacity and a step of 1, the array has to grow for nearly every new
        // element, moving the earlier ones each time.
        AnimatedValue* value = values.AddNew();
        SetKeys(*value, {float(i), float(i + 10)});
        value->SetSequence(1.0f, true);
    }
    for (int i = 0; i < 20; ++i)
    {
        AnimatedValue& value = values[i];
        // The key source is a pointer to a list inside the value itself, so a move must aim it at
        // the list in the new place; otherwise it would point into the old block.
        EXPECT_EQ(value.GetKeySource(), &value.GetKeys());
        value.Update(0.5f);
        EXPECT_FLOAT_EQ(value.GetValue(), float(i) + 5.0f);
    }

    // Unlike CopySettings, the copy constructor keeps the progress: 0.5 s already played plus 0.25
    // s is three quarters of the way from 3 to 13, so 10.5.
    AnimatedValue copy(values[3]);
    EXPECT_EQ(copy.GetKeySource(), &copy.GetKeys()); // its own copy of the keys
    values.Clear(true);                              // the original is gone
    copy.Update(0.25f);
    EXPECT_FLOAT_EQ(copy.GetValue(), 3.0f + 7.5f);
}

// CopySettings takes over the mode and a pointer to the source's key list but not the progress.
// The source must therefore outlive the values that follow it.
TEST(AnimatedValueTest, CopySettingsSharesTheOthersKeys)
{
    AnimatedValue source;
    SetKeys(source, {0, 100});
    source.SetSequence(1.0f, false);
    source.Update(0.5f);

    AnimatedValue follower;
    follower.CopySettings(source);
    EXPECT_EQ(follower.GetKeySource(), &source.GetKeys());
    EXPECT_EQ(follower.GetValue(), 0.0f); // reset to the start
    follower.Update(0.25f);
    EXPECT_FLOAT_EQ(follower.GetValue(), 25.0f);

    // The pointer is handed on as it is, so the second follower refers to the source's list and
    // not to the first follower's own one.
    AnimatedValue second;
    second.CopySettings(follower); // shares the same list again
    EXPECT_EQ(second.GetKeySource(), &source.GetKeys());
}

// Linear takes start and speed, or start, end and speed. For a sequence, GetSpeed returns the
// seconds per key and the value starts at the first key; commas between keys are optional.
TEST(AnimatedValueTest, ParseForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        int mode;
        float value; // after reading
        float speed; // GetSpeed
        bool finished;
    } cases[] = {
        {"Alpha = 0.5", true, AnimatedValue::Constant, 0.5f, 0, true},
        {"Alpha=Linear(1, -2)", true, AnimatedValue::Linear, 1.0f, -2.0f, false},
        {"Alpha = Linear ( 0 , 1 , 4 )", true, AnimatedValue::Linear, 0.0f, 4.0f, false},
        {"Alpha = Random(3, 3)", true, AnimatedValue::Random, 3.0f, 0.0f, true},
        {"Alpha = Sequence(0.5, {1 2 3})", true, AnimatedValue::Sequence, 1.0f, 0.5f, false},
        {"Alpha = Sequence(0.5, { 4, 5 }, true )", true, AnimatedValue::Sequence, 4.0f, 0.5f, false},
        {"Beta = 2", true, AnimatedValue::Constant, 7.0f, 0, true}, // missing key: the default
        {"Alpha 2", false, -1, 0, 0, false},
        {"Alpha = Linear(1)", false, -1, 0, 0, false},
        {"Alpha = Random(1, 2", false, -1, 0, 0, false},
        {"Alpha = Cubic(1, 2)", false, -1, 0, 0, false},
        // A bare token runs on over ')': the flag needs a space after it.
        {"Alpha = Sequence(0.5, { 4, 5 }, true)", false, -1, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream(c.text);
        AnimatedValue value;
        bool ok = ParseAnimatedValue(stream, value, "Alpha", 7.0f, false);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Rows that must fail carry filler in the other columns, which is not compared.
        if (!c.ok || !ok)
            continue;
        EXPECT_EQ(value.GetMode(), c.mode) << c.text;
        EXPECT_FLOAT_EQ(value.GetValue(), c.value) << c.text;
        EXPECT_FLOAT_EQ(value.GetSpeed(), c.speed) << c.text;
        EXPECT_EQ(value.IsFinished(), c.finished) << c.text;
    }
}

TEST(AnimatedValueTest, ParseRandomStaysInRangeAndSteady)
{
    SeedRandom(5);
    // Fifty draws from one seeded run, each by a newly parsed value, since a single draw could
    // fall inside the range by luck.
    for (int i = 0; i < 50; ++i)
    {
        MemoryStream stream("Size = Random(2, 4)");
        AnimatedValue value;
        ASSERT_TRUE(ParseAnimatedValue(stream, value, "Size", 0.0f, false));
        float v = value.GetValue();
        ASSERT_GE(v, 2.0f);
        ASSERT_LE(v, 4.0f);
        value.Advance(1.0f);
        value.Update(1.0f);
        EXPECT_EQ(value.GetValue(), v);
    }
}

// A failed read does not restore the old state: neither the earlier keys 9, 9 nor the ones read
// before the error remain.
TEST(AnimatedValueTest, BrokenSequenceEmptiesTheOwnKeys)
{
    MemoryStream stream("Frame = Sequence(0.5, { 1 2 3 } true)");
    AnimatedValue value;
    SetKeys(value, {9, 9});
    EXPECT_FALSE(ParseAnimatedValue(stream, value, "Frame", 0.0f, false));
    EXPECT_EQ(value.GetKeys().GetCount(), 0);
}

// Sequence(2, { 0 90 }) still reports 2 as its speed, and after one second it is half way, at 45
// degrees in radians. Linear(90, 180, 45) reaches 135 degrees in the same second because its speed
// is converted as well.
TEST(AnimatedValueTest, DegreesConvertEveryNumberButSecondsPerKey)
{
    struct Case
    {
        const char* text;
        float value; // after reading
        float speed; // GetSpeed
        float later; // after one second
        bool finished;
    } cases[] = {
        {"Angle = 180", 180 * kDegreesToRadians, 0, 180 * kDegreesToRadians, true},
        {"Angle = Linear(90, 180, 45)", 90 * kDegreesToRadians, 45 * kDegreesToRadians,
         135 * kDegreesToRadians, false}, // the speed too
        {"Angle = Random(10, 10)", 10 * kDegreesToRadians, 0, 10 * kDegreesToRadians, true},
        // Seconds per key stay seconds: half way from 0 to 90 degrees.
        {"Angle = Sequence(2, { 0 90 })", 0, 2, 45 * kDegreesToRadians, false},
        // The default of a missing key is taken as given (already in radians).
        {"Other = 5", 1.5f, 0, 1.5f, true},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream(c.text);
        AnimatedValue value;
        // The final true turns the conversion on; the other tests here pass false.
        ASSERT_TRUE(ParseAnimatedValue(stream, value, "Angle", 1.5f, true)) << c.text;
        EXPECT_FLOAT_EQ(value.GetValue(), c.value) << c.text;
        EXPECT_FLOAT_EQ(value.GetSpeed(), c.speed) << c.text;
        EXPECT_EQ(value.IsFinished(), c.finished) << c.text;
        value.Update(1.0f);
        EXPECT_FLOAT_EQ(value.GetValue(), c.later) << c.text;
    }
}

} // namespace
