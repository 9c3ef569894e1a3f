/*
 * Tests the named values a game gathers, and the reading of the processor's clock. Statistics
 * keeps texts under string keys; samples, counters and events are built on them by adding endings
 * such as Min or First10 to a name. The clock tests cover parsing the system's text and snapping
 * the result to usual steps.
 */
#include "engine/Statistics.h"

#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

using namespace engine_test;

namespace
{

// The average is total by count, 57 / 3 = 19. A name without samples gives 0 instead of a division
// by zero.
TEST(StatisticsTest, SampleKeepsMinMaxTotalAndCount)
{
    Statistics stats;
    for (int sample : {16, 8, 33})
        stats.Record("FrameTime", sample);
    EXPECT_EQ(stats.Get("FrameTimeMin"), String("8"));
    EXPECT_EQ(stats.GetInt("FrameTimeMax"), 33);
    EXPECT_EQ(stats.GetInt("FrameTimeTotal"), 57);
    EXPECT_EQ(stats.GetInt("FrameTimeCount"), 3);
    EXPECT_EQ(stats.GetAverage("FrameTime"), 19);
    EXPECT_EQ(stats.GetAverage("Nothing"), 0);
}

TEST(StatisticsTest, SampleStartsAfreshWhenAKeyIsMissing)
{
    Statistics stats;
    stats.Record("T", 5);
    stats.Record("T", 7);
    // An emptied value still counts as a present key, so the next Record goes on with the sample
    // instead of starting again.
    stats.Set("TMax", "");
    stats.Record("T", 3);
    EXPECT_EQ(stats.GetInt("TCount"), 3); // the keys exist, even the emptied one
    Statistics other;
    // With only TMin present the sample is incomplete and Record starts over: the minimum becomes
    // 9, although the 1 left there is smaller.
    other.SetInt("TMin", 1);
    other.Record("T", 9);
    EXPECT_EQ(other.GetInt("TMin"), 9);
    EXPECT_EQ(other.GetInt("TCount"), 1);
}

TEST(StatisticsTest, CountersAreSummedAndMissingReadsAsNothing)
{
    Statistics stats;
    EXPECT_EQ(stats.Get("Gold"), String(""));
    EXPECT_EQ(stats.GetInt("Gold"), 0);
    stats.Add("Gold", 40);
    stats.Add("Gold", -15);
    EXPECT_EQ(stats.Get("Gold"), String("25"));
}

TEST(StatisticsTest, FormatGivesEveryPairInMapOrder)
{
    Statistics stats;
    stats.SetInt("A", 1);
    stats.SetInt("B", 2);
    const String text = stats.Format();
    // The order of the map is not fixed by the test, so either is accepted; the walk below then
    // checks that Format follows the map's own order.
    EXPECT_TRUE(text == "A=1; B=2; " || text == "B=2; A=1; ") << text.c_str();
    String expected;
    for (auto p = stats.GetValues().GetFirst(); p; stats.GetValues().GetNext(p))
        expected += stats.GetValues().GetKey(p) + "=" + *stats.GetValues().GetValue(p) + "; ";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(Statistics().Format(), String(""));
}

// An event adds to its total and to each bucket whose limit the play time is still under. Time is
// rounded to whole seconds first: 599499 ms gives 599 s and counts in First10, 599500 ms gives 600
// s and doesn't.
TEST(StatisticsTest, EventsCountInTheMinuteBucketsOfPlayTime)
{
    const struct
    {
        int playTimeMs;
        bool first10, first30, first60;
    } cases[] = {
        {0, true, true, true},
        {599499, true, true, true},
        {599500, false, true, true}, // rounds to 600 s
        {20 * 60000, false, true, true},
        {45 * 60000, false, false, true},
        {3599499, false, false, true},
        {3599500, false, false, false},
    };
    for (const auto& c : cases)
    {
        Statistics stats;
        // Set before the event, since RecordEvent picks the buckets from this value.
        stats.SetInt("PlayTime", c.playTimeMs);
        stats.RecordEvent("Win", 2);
        EXPECT_EQ(stats.GetInt("Win"), 2) << c.playTimeMs;
        EXPECT_EQ(stats.GetInt("WinFirst10"), c.first10 ? 2 : 0) << c.playTimeMs;
        EXPECT_EQ(stats.GetInt("WinFirst30"), c.first30 ? 2 : 0) << c.playTimeMs;
        EXPECT_EQ(stats.GetInt("WinFirst60"), c.first60 ? 2 : 0) << c.playTimeMs;
        // GetInt gives 0 for a missing key too, so only this check shows that a bucket already
        // over is not created at all.
        EXPECT_EQ(stats.GetValues().Contains("WinFirst10"), c.first10) << c.playTimeMs;
    }
}

TEST(StatisticsTest, WriteFileReplacesTheFileWithTheText)
{
    TempFolder folder;
    // Longer than the new text, so a file not cut to its new length would show the old tail.
    WriteAll(folder / "Stats.txt", "old text that is longer than the new one");
    Statistics stats;
    stats.SetInt("Wins", 3);
    ASSERT_TRUE(stats.WriteFile((folder.Text() + "Stats.txt").c_str()));
    EXPECT_EQ(ReadAll(folder / "Stats.txt"), "Wins=3; ");
    EXPECT_FALSE(stats.WriteFile((folder.Text() + "missing/Stats.txt").c_str()));
}

// Large values go to the nearest hundred, so 1049 becomes 1000, while lower down steps such as 866
// and 216 stand as they are. Zero stays zero.
TEST(CpuClockTest, SnapsToTheUsualSteps)
{
    const struct
    {
        unsigned measured, reported;
    } cases[] = {
        {2998, 3000}, {1833, 1800}, {866, 866}, {733, 733}, {850, 850}, {420, 433}, {216, 216},
        {215, 200},   {290, 300},   {199, 200}, {190, 190}, {148, 150}, {196, 200}, {166, 166}, {150, 150}, {133, 133},
        {1049, 1000}, {1000, 1000}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapCpuMhz(c.measured), c.reported) << c.measured;
}

// The first clock line wins and its fraction is dropped, without snapping: 2994.375 gives 2994. No
// such line, or one without a number, gives 0.
TEST(CpuClockTest, ReadsTheClockOfTheSystemsText)
{
    EXPECT_EQ(ParseCpuMhz("processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 2994.375\ncache size\t: 1\n"
                          "processor\t: 1\ncpu MHz\t\t: 800.000\n"),
              2994u);
    EXPECT_EQ(ParseCpuMhz("processor\t: 0\nBogoMIPS\t: 50.00\n"), 0u);
    EXPECT_EQ(ParseCpuMhz(""), 0u);
    EXPECT_EQ(ParseCpuMhz("cpu MHz\t\t: garbage\n"), 0u);
    // On the machine itself: no waiting, a snapped value or nothing told.
    const unsigned mhz = MeasureCpuMhz();
    // Snapping a usual step, or the 0 for an unknown clock, changes nothing, so this holds
    // whatever the machine's speed.
    EXPECT_EQ(SnapCpuMhz(mhz), mhz);
}

} // namespace
