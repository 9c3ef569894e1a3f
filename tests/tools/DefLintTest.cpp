// The content linter run on small content folders written by the test: a
// clean set passes with nothing but its summary, and each kind of mistake is
// reported with its file and line, and fails the run.

#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using def_test::TempFolder;
using def_test::WriteArgbDds;
using def_test::WriteText;

// What one run of the linter left behind. Lint fills it from the text of a pipe, so the exit
// status arrives as a line of output and is split off again before a test sees the lines.
struct LintRun
{
    // Stays -1 if the pipe could not be opened or no status line was read. A shell reports 0 to
    // 255, so -1 matches neither the 0 nor the 1 the tests expect.
    int status = -1;
    // Standard output and standard error together, in the order they arrived, without line ends
    // and without the status line.
    std::vector<std::string> lines;
};

// Runs the linter on the folder; its exit status and its output's lines.
LintRun Lint(const fs::path& folder)
{
    // The echo after the semicolon runs whether or not the linter fails and adds its exit status
    // as the last line, such as "status=1". Error output is folded into the same pipe, so a stray
    // message there also counts as a line and breaks the exact line counts the tests check. The
    // quotes keep a folder path with spaces in one argument.
    const std::string command = (fs::path(KORVANTA_TOOLS_DIR) / "deflint").string() + " '" + folder.string() +
                                "' 2>&1; echo \"status=$?\"";
    LintRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // The run goes back with no lines and status -1, so the caller's checks fail instead of
    // reading from a null stream.
    if (pipe == nullptr)
        return run;
    std::string line;
    // The character is held in an int because EOF lies outside the range of a byte; in a char, a
    // real byte could be taken for the end.
    for (int c; (c = std::fgetc(pipe)) != EOF;)
    {
        if (c != '\n')
        {
            line += char(c);
            continue;
        }
        // A finished line is either the status or output, never both: for "status=1" the seven
        // characters of the prefix are skipped and "1" becomes the status. This relies on the
        // linter ending its last line with a newline; otherwise the status would be glued to that
        // line and stay -1.
        if (line.rfind("status=", 0) == 0)
            run.status = std::stoi(line.substr(7));
        else
            run.lines.push_back(line);
        // The buffer lives outside the loop, so without this each line would begin with the text
        // of all the lines before it.
        line.clear();
    }
    // The result is dropped because it would describe the shell, whose last command is the echo,
    // and not the linter.
    pclose(pipe);
    return run;
}

// Puts the lines back into one text for failure messages, so that a wrong number of lines shows
// the whole output and not just two counts.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The clean set: every kind of definition, an object file, a mesh, a texture
// and the texts. Line numbers matter to the cases below.
const std::map<std::string, std::string> kCleanSet = {
    {"Defs/World.def",
     "Objects\n"                                                         // 1
     "{\n"                                                               // 2
     "   Crate { Category = \"Props\" }\n"                               // 3
     "}\n"                                                               // 4
     "Meshes\n"                                                          // 5
     "{\n"                                                               // 6
     "   Crate { ShowShadow = false DebugScale = 2 }\n"                  // 7
     "}\n"                                                               // 8
     "TextureAnimations\n"                                               // 9
     "{\n"                                                               // 10
     "   SparkAnim { Texture = \"Spark\" Frames { (0,0) x (16,16) } }\n" // 11
     "}\n"                                                               // 12
     "Fonts\n"                                                           // 13
     "{\n"                                                               // 14
     "   Hud { PointSize = 12 }\n"                                       // 15
     "}\n"                                                               // 16
     "Particles\n"                                                       // 17
     "{\n"                                                               // 18
     "   Spark { Lifetime = 1 Text = \"Hello\" Font = \"Hud\"\n"         // 19
     "           TexAnimation = \"SparkAnim\"\n"                         // 20
     "           SubParticles { Smoke } }\n"                             // 21
     "   Smoke { Lifetime = 2 }\n"                                       // 22
     "}\n"                                                               // 23
     "ExplosionsAndEmitters\n"                                           // 24
     "{\n"                                                               // 25
     "   Burst { Count = 3 Particles { Spark , Smoke } }\n"              // 26
     "}\n"},
    {"Objects/Defs/Crate.def", "Object\n"
                               "{\n"
                               "   Meshes { Crate Health = 100 }\n" // 3
                               "}\n"},
    {"Languages/Strings.def", "Hello { ENU = \"Hello\" DEU = \"Hallo\" }\n"
                              "Bye { ENU = \"Bye\" }\n"},
    {"Defs/Game.def",
     "TimeOfDay = \"Night\"\n"                                                           // 1
     "CameraFieldOfView = 45 CameraNearPlane = 10 CameraFarPlane = 500\n"                // 2
     "Levels\n"                                                                          // 3
     "{\n"                                                                               // 4
     "   LevelCommon { }\n"                                                              // 5
     "   MainMenu { Music = Spark }\n"                                                   // 6
     "}\n"                                                                               // 7
     "Forms\n"                                                                           // 8
     "{\n"                                                                               // 9
     "   Options\n"                                                                      // 10
     "   {\n"                                                                            // 11
     "      Size = 800x600\n"                                                            // 12
     "      Controls\n"                                                                  // 13
     "      {\n"                                                                         // 14
     "         Static Caption { Text = \"Hello\" Font = \"Hud\" Texture = \"Spark\" }\n"  // 15
     "         Slider MusicSlider { Size = 200x20\n"                                     // 16
     "            Controls { Button Music { Size = 20x20 LeftMargin = 0 } } }\n"         // 17
     "         Button CheckboxMute { CheckedText = \"Bye\" Action = \"Mute\" Label = \"Caption\" }\n" // 18
     "         ProgressBar Loading { Progress0 { Static Fill { Size = 0x20 } }\n"         // 19
     "            Progress100 { Static Fill { Size = 200x20 } } }\n"                      // 20
     "      }\n"                                                                         // 21
     "   }\n"                                                                            // 22
     "}\n"},
    {"Defs/SkySunAndHorizon.def",
     "Night {\n"
     "   AmbientLightColor = (10,20,30)\n"
     "   SunLightPitch = 10 SunLightOrientation = 20 SunLightColor = (255,0,0)\n"
     "   AccentLight1Pitch = 0 AccentLight1Orientation = 90 AccentLight1Color = (0,255,0)\n"
     "   AccentLight2Pitch = 90 AccentLight2Orientation = 0 AccentLight2Color = (0,0,255)\n"
     "   ShadowColor = (1,2,3)\n"
     "   Fog = \"Linear\" FogStart = 5 FogEnd = 50\n" // 7
     "   Sky = \"Spark\"\n"                           // 8
     "}\n"},
};

// One edit to one file of the clean set, and what the linter must then say. The cases fill it by
// position in braces, so the order of the fields matters. Line numbers in the findings refer to
// the text after the edit: a replacement that adds or removes a line shifts everything below it.
struct FindingCase
{
    const char* label;
    const char* file; // the file changed
    // Must occur in the file as written, line breaks and spacing included. Only its first
    // occurrence is replaced, so a text that appears more than once needs enough context to pick
    // the right place.
    const char* from;
    // May be empty, which deletes the text, or hold line breaks, which insert lines.
    const char* to;
    // Each expected line begins with "<file>:<line>: <kind>"; the text follows.
    std::vector<std::string> findings;
    // Looked for anywhere in the first output line; the texts of later findings are checked only
    // by their beginnings.
    const char* text; // a part of the first finding's text
};

// GoogleTest builds a new fixture object for each test, so tests don't share the folder member.
// Within one test the cases of a table do share it, which is why ExpectFindings empties it before
// each case.
class DefLintTest : public ::testing::Test
{
  protected:
    // Writes the given files and adds the two binary assets that the clean definitions refer to.
    // It overwrites but doesn't empty the folder, so a test that wants a different asset must
    // replace it after this call.
    void Write(const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, text] : files)
            WriteText(folder.path / path, text);
        // SparkAnim, the sky of Night and the form's Caption all name this texture, so without it
        // the clean set would have unresolved references.
        WriteArgbDds(folder.path, "Spark", 32, 32, {});
        // Copying a file doesn't create its parent folder; this call does, and does nothing if the
        // folder is already there.
        fs::create_directories(folder.path / "Objects");
        // The fixture mesh is stored under the name of the mesh definition Crate. Without the
        // overwrite option, copying onto an existing Crate.x would be an error.
        fs::copy_file(fs::path(KORVANTA_FIXTURES) / "mesh" / "Folded.x", folder.path / "Objects" / "Crate.x",
                      fs::copy_options::overwrite_existing);
    }
    // The clean set with one text replaced in one file.
    void WriteChanged(const std::string& path, const std::string& from, const std::string& to)
    {
        // A copy, because the clean set is constant and the next case must start from it
        // unchanged.
        std::map<std::string, std::string> files = kCleanSet;
        // A reference, so that the replacement lands in the map that is written out. A path that
        // isn't in the clean set throws here instead of adding a new file.
        std::string& text = files.at(path);
        const size_t at = text.find(from);
        // Catches a case whose text no longer matches the clean set after an edit there. The
        // assertion leaves this function before anything is written, and it can be used here
        // because the function returns void.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        Write(files);
    }

    // Each case on a fresh copy of the clean set: the run fails with exactly
    // the case's findings, in order, and a summary that counts them.
    void ExpectFindings(const std::vector<FindingCase>& cases)
    {
        for (const FindingCase& c : cases)
        {
            // Adds the case's label to each failure inside this turn of the loop, since all cases
            // fail at the same source lines.
            SCOPED_TRACE(c.label);
            fs::remove_all(folder.path);
            WriteChanged(c.file, c.from, c.to);
            const LintRun run = Lint(folder.path);
            EXPECT_EQ(run.status, 1);
            // The extra line is the summary: the particle cycle case expects two findings, so
            // three lines. This has to be an assertion that stops, because the checks below index
            // the lines; it also ends the table, so later cases don't run.
            ASSERT_EQ(run.lines.size(), c.findings.size() + 1) << Joined(run.lines);
            // Searching backwards from position 0 can match only at position 0, so this tests for
            // a prefix. Comparing by index also fixes the order of the findings.
            for (size_t i = 0; i < c.findings.size(); ++i)
                EXPECT_EQ(run.lines[i].rfind(c.findings[i], 0), 0u) << run.lines[i];
            EXPECT_NE(run.lines[0].find(c.text), std::string::npos) << run.lines[0];
            // Leaving off the plural ending lets one check fit both "1 finding" and "2 findings".
            EXPECT_NE(run.lines.back().find(std::to_string(c.findings.size()) + " finding"), std::string::npos)
                << run.lines.back();
        }
    }

    TempFolder folder{"deflint"};
};

// Guards the other tests too: their exact counts hold only if the unedited set yields no finding
// of its own.
TEST_F(DefLintTest, CleanSetPrintsOnlyItsSummaryAndPasses)
{
    Write(kCleanSet);
    const LintRun run = Lint(folder.path);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u) << Joined(run.lines);
    // The seven are the entries of World.def: one in each of its six sections, and a second under
    // Particles. Adding an entry to the clean set changes this number.
    EXPECT_NE(run.lines[0].find(": clean (7 definitions"), std::string::npos) << run.lines[0];
    EXPECT_NE(run.lines[0].find(", 1 forms)"), std::string::npos) << run.lines[0];
}

// A missing World.def is not a finding: the linter prints one line and exits with 0. Write is not
// used, so the folder has no texture or mesh either.
TEST_F(DefLintTest, FolderWithoutWorldDefinitionSaysSoAndPasses)
{
    WriteText(folder.path / "Languages" / "Strings.def", "");
    const LintRun run = Lint(folder.path);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_NE(run.lines[0].find("no Defs/World.def"), std::string::npos) << run.lines[0];
}


TEST_F(DefLintTest, EachKindOfMistakeIsReportedWithItsFileAndLine)
{
    const std::vector<FindingCase> cases = {
        {"a mesh key out of order",
         "Defs/World.def",
         "ShowShadow = false DebugScale = 2",
         "DebugScale = 2\n   ShowShadow = false",
         {"Defs/World.def:8: key out of order"},
         "'ShowShadow'"},
        {"a key out of order in an object file",
         "Objects/Defs/Crate.def",
         "   Meshes { Crate Health = 100 }\n",
         "   Meshes { Crate Health = 100 }\n   ClassName = \"ObjectItem\"\n",
         {"Objects/Defs/Crate.def:4: key out of order"},
         "'ClassName'"},
        {"a key that matches the start of a longer one",
         "Defs/World.def",
         "TexAnimation = \"SparkAnim\"\n",
         "TexAnimation = \"SparkAnim\" Sound2 = \"Pop\"\n",
         {"Defs/World.def:20: key out of order"},
         "inside 'Sound2': the key 'Sound'"},
        {"an unclosed block",
         "Defs/World.def",
         "   Burst { Count = 3 Particles { Spark , Smoke } }\n",
         "   Burst { Count = 3 Particles { Spark , Smoke }\n",
         {"Defs/World.def:27: unreadable"},
         "ends before"},
        {"an emitter naming an unknown particle",
         "Defs/World.def",
         "Spark , Smoke",
         "Spark , Fog",
         {"Defs/World.def:26: unknown name"},
         "Emitter - Burst : invalid particle - Fog"},
        {"an object stage naming an unknown mesh",
         "Objects/Defs/Crate.def",
         "Crate Health",
         "Box Health",
         {"Objects/Defs/Crate.def:3: unknown name"},
         "Object - Crate : invalid mesh - Box"},
        {"a particle naming an unknown font",
         "Defs/World.def",
         "Font = \"Hud\"",
         "Font = \"Title\"",
         {"Defs/World.def:19: unknown name"},
         "'Title'"},
        {"a texture animation whose texture is missing",
         "Defs/World.def",
         "Texture = \"Spark\"",
         "Texture = \"Flame\"",
         {"Defs/World.def:11: unresolved reference"},
         "Texture from file: Flame"},
        {"a mesh definition whose mesh file is missing",
         "Defs/World.def",
         "   Crate { ShowShadow",
         "   Barrel { }\n   Crate { ShowShadow",
         // The object's own mesh still resolves; the new one has no file.
         {"Defs/World.def:7: unresolved reference"},
         "Mesh Barrel: Error: Can't load Mesh from file"},
        {"particles that lead back to themselves",
         "Defs/World.def",
         "   Smoke { Lifetime = 2 }",
         "   Smoke { Lifetime = 2\n           SubParticles { Spark } }",
         {"Defs/World.def:21: particle cycle", "Defs/World.def:23: particle cycle"},
         "Particle - Spark : invalid particle - Smoke"},
        {"several unknown names at once",
         "Defs/World.def",
         "Spark , Smoke } }\n}",
         "Spark , Fog } }\n   Late { Particles { Ghost } }\n}",
         {"Defs/World.def:26: unknown name", "Defs/World.def:27: unknown name"},
         "invalid particle"},
        {"a lighting key out of order",
         "Defs/SkySunAndHorizon.def",
         "FogStart = 5 FogEnd = 50",
         "FogEnd = 50 FogStart = 5",
         {"Defs/SkySunAndHorizon.def:7: key out of order"},
         "'FogStart'"},
        {"a lighting block whose sky texture is missing",
         "Defs/SkySunAndHorizon.def",
         "Sky = \"Spark\"",
         "Sky = \"Stars\"",
         {"Defs/SkySunAndHorizon.def:8: unresolved reference"},
         "block 'Night'"},
        {"a broken Strings.def",
         "Languages/Strings.def",
         "Bye { ENU = \"Bye\" }",
         "Bye { ENU \"Bye\" }",
         {"Languages/Strings.def:2: unreadable"},
         "Unable to read Strings Definition"},
    };
    ExpectFindings(cases);
}

// Stands apart from the tables because the change is in a mesh file, while a FindingCase can only
// edit definition text. The finding still points to the line in World.def that defines the mesh.
TEST_F(DefLintTest, MeshWhoseTextureIsMissingIsReportedAtItsDefinition)
{
    // Has to come before the copy below, since it puts its own Crate.x in place and would undo the
    // swap.
    Write(kCleanSet);
    // This mesh's material names "MonsterSkin.png", which the folder lacks.
    fs::copy_file(fs::path(KORVANTA_FIXTURES) / "mesh" / "Materials.x", folder.path / "Objects" / "Crate.x",
                  fs::copy_options::overwrite_existing);
    const LintRun run = Lint(folder.path);
    EXPECT_EQ(run.status, 1);
    // One finding and the summary.
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0].rfind("Defs/World.def:7: unresolved reference: Mesh Crate: ", 0), 0u)
        << run.lines[0];
    EXPECT_NE(run.lines[0].find("MonsterSkin.png"), std::string::npos) << run.lines[0];
}

TEST_F(DefLintTest, EachMistakeOfAFormIsReportedWithItsLine)
{
    const std::vector<FindingCase> cases = {
        {"a control key out of order",
         "Defs/Game.def",
         "Text = \"Hello\" Font = \"Hud\"",
         "Font = \"Hud\" Text = \"Hello\"",
         {"Defs/Game.def:15: key out of order"},
         "'Text'"},
        {"an unknown control kind",
         "Defs/Game.def",
         "Static Caption",
         "Statik Caption",
         {"Defs/Game.def:15: unknown name"},
         "'Statik', which is not a control kind"},
        {"an unknown font",
         "Defs/Game.def",
         "Font = \"Hud\"",
         "Font = \"Big\"",
         {"Defs/Game.def:15: unknown name"},
         "Form Options, Static Caption names the font 'Big'"},
        {"a texture that cannot be loaded",
         "Defs/Game.def",
         "Texture = \"Spark\"",
         "Texture = \"Flame\"",
         {"Defs/Game.def:15: unresolved reference"},
         "Texture from file: Flame"},
        {"a text Strings.def lacks",
         "Defs/Game.def",
         "Text = \"Hello\"",
         "Text = \"Howdy\"",
         {"Defs/Game.def:15: unknown name"},
         "'Howdy'"},
        {"a label that is no control of the form",
         "Defs/Game.def",
         "Label = \"Caption\"",
         "Label = \"Title\"",
         {"Defs/Game.def:18: unknown name"},
         "label 'Title'"},
        {"a level's music that is no particle",
         "Defs/Game.def",
         "Music = Spark",
         "Music = Tune",
         {"Defs/Game.def:6: unknown name"},
         "Level MainMenu plays the music 'Tune'"},
        {"a slider thumb placed by Position",
         "Defs/Game.def",
         "Music { Size = 20x20 LeftMargin = 0 }",
         "Music { Position = (0, 0) Size = 20x20 }",
         {"Defs/Game.def:17: invalid definition"},
         "never moves"},
        {"a check box without a checked text",
         "Defs/Game.def",
         "CheckedText = \"Bye\" ",
         "",
         {"Defs/Game.def:18: invalid definition"},
         "never toggles"},
        {"a progress bar child without a namesake in the full layout",
         "Defs/Game.def",
         "Progress100 { Static Fill",
         "Progress100 { Static Full",
         {"Defs/Game.def:19: invalid definition"},
         "'Fill' of Progress0 has no namesake in Progress100"},
        {"a form without a size",
         "Defs/Game.def",
         "      Size = 800x600\n",
         "",
         {"Defs/Game.def:10: invalid definition"},
         "Form Options: no Size"},
    };
    // World.def and the other files are rewritten unchanged for each case, so the form or level
    // edit is the only source of findings.
    ExpectFindings(cases);
}

} // namespace
