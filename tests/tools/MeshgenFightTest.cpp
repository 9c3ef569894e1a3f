// The figure tool's fight animations: every figure carries the sets the
// fighters walk through, and the attacks of two and three strikes last as
// long as their strikes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const char* const kFightSets[] = {"Stand",           "StandBack",        "Pose",           "Run",
                                  "RunBack",         "RunForward",       "FallBack",       "Die",
                                  "Attack",          "AttackJump",       "AttackJumpBack", "AttackHit",
                                  "AttackHitDouble", "AttackHitTripple", "AttackHit2",     "SuperShild",
                                  "SuperShildStart", "Magic1",           "Magic2"};

// Turns key times into seconds: a last tick of 4500 gives 1.25.
constexpr double kTicksPerSecond = 3600.0;

// Each set's length in seconds: the last tick of its first key.
std::map<std::string, double> SetLengths(const fs::path& file)
{
    std::ifstream in(file);
    std::map<std::string, double> lengths;
    std::string line, current;
    bool inKey = false;
    int keyLines = 0, count = 0;
    while (std::getline(in, line))
    {
        if (line.rfind("AnimationSet ", 0) == 0)
        {
            std::istringstream words(line.substr(13));
            words >> current;
            // -1 marks a set whose first key is still unread. A set without a complete key keeps
            // it and so fails the test's check for more than 0.1 seconds.
            lengths[current] = -1.0;
            continue;
        }
        // Only a negative length lets a key in, so the later keys of a set are skipped once its
        // first is read.
        if (line.find("AnimationKey {") != std::string::npos && lengths[current] < 0.0)
        {
            inKey = true;
            keyLines = 0;
            continue;
        }
        if (!inKey)
            continue;
        ++keyLines;
        if (keyLines == 2)
            count = std::atoi(line.c_str());
        else if (keyLines == 2 + count)
        {
            // atof stops at the first character that cannot belong to a number, so only the tick
            // leading the entry is taken.
            lengths[current] = std::atof(line.c_str()) / kTicksPerSecond;
            inKey = false;
        }
    }
    return lengths;
}

class MeshgenFightTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps runs at the same time apart. An earlier run that was killed may
        // have left files under a reused id, hence the removal first.
        folder = fs::temp_directory_path() / ("korvanta_meshgen_fight_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The quotes keep a folder path with spaces a single argument for the shell.
        const std::string command = (fs::path(KORVANTA_TOOLS_DIR) / "meshgen").string() + " figures '" +
                                    folder.string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "meshgen failed or is not built";
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(MeshgenFightTest, EveryFigureCarriesTheFightsAnimationSets)
{
    int figures = 0;
    for (const auto& entry : fs::directory_iterator(folder / "Objects"))
    {
        if (entry.path().extension() != ".x")
            continue;
        ++figures;
        const auto lengths = SetLengths(entry.path());
        for (const char* name : kFightSets)
        {
            auto found = lengths.find(name);
            // Ends the whole test at the first missing set, so the attack sets and FallBack are
            // known to exist when at() asks for them below.
            ASSERT_NE(found, lengths.end()) << entry.path().filename() << " lacks " << name;
            EXPECT_GT(found->second, 0.1) << entry.path().filename() << " " << name;
        }
        // Two strikes at 1.25 and three at 1.4 times the pace of one.
        const double one = lengths.at("AttackHit");
        // If one strike lasts 0.5 seconds, two must last 0.8 and three about 1.07.
        EXPECT_NEAR(lengths.at("AttackHitDouble"), 2 * one / 1.25, 0.01) << entry.path().filename();
        EXPECT_NEAR(lengths.at("AttackHitTripple"), 3 * one / 1.4, 0.01) << entry.path().filename();
        // Hit is not among kFightSets, so at() throws and fails the test if a figure lacks it.
        EXPECT_NEAR(lengths.at("FallBack"), lengths.at("Hit"), 1e-9);
    }
    // Keeps the test from passing on a folder without figures, where the loop would check nothing.
    EXPECT_GE(figures, 5);
}

} // namespace
