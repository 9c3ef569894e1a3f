// The World's definitions and texts read from a content folder of the test's
// own: World.def with its object files, Strings.def, the resolve pass, the
// lookups and the text formatting.

#include "DefTestUtil.h"
#include "TestWorldEngine.h"
#include "common/directx/FontDef.h"
#include "common/directx/MeshCache.h"
#include "world/EmitterDef.h"
#include "world/ObjectItemDef.h"
#include "world/TexAnimationDef.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <climits>
#include <string>
#include <vector>

namespace
{
using namespace def_test;
namespace fs = std::filesystem;

// Given to WriteStrings by tests whose subject is World.def. The strings file has to exist even
// then, because Init also ends with a definition error when Strings.def is missing.
const char* const kEmptyStrings = "";

// Comparing from position 0 with the prefix's length is fine for a shorter text: compare clamps
// the length to what the text has, so the result is "not equal" and not an exception.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives each test a content folder of its own and an engine that points at services opened over
// that folder. A test writes its definition files first and then calls one of the Init helpers:
// Init when start-up should succeed, ExpectInit for definition errors that end in an exit, and
// FatalErrorOfInit for errors raised while definitions resolve. The World stays in `world`
// afterwards for the lookups.
class WorldDefinitionsTest : public ContentFixture
{
  protected:
    void SetUp() override
    {
        // The order matters: the base is set up first, the folder must exist before Open gets its
        // path, and the mesh cache is built from the resources and manager that are used from then
        // on.
        ContentFixture::SetUp();
        folder = std::make_unique<TempFolder>("worlddefs");
        Open(folder->path);
        meshes = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        // The engine is handed plain pointers; the fixture's own smart pointers keep the
        // ownership.
        engine.resources = resources.get();
        engine.textures = manager.get();
        engine.meshes = meshes.get();
        // The 64 x 32 size is what the frame fractions of the "SparkAnim" definition are worked
        // out against.
        WriteArgbDds(folder->path, "Spark", 64, 32, {});
    }
    void TearDown() override
    {
        // Teardown runs from user to used: the World goes before the mesh cache it reaches through
        // the engine, the cache before the base tears down what the cache was built from, and the
        // folder after everything that was opened over it.
        world.reset();
        meshes.reset();
        ContentFixture::TearDown();
        folder.reset();
    }

    void WriteWorld(const std::string& text) { WriteText(folder->path / "Defs" / "World.def", text); }
    // An object's file is found by the object's name, so the entry "Crate" in World.def goes with
    // Objects/Defs/Crate.def.
    void WriteObjectFile(const std::string& name, const std::string& text)
    {
        WriteText(folder->path / "Objects" / "Defs" / (name + ".def"), text);
    }
    void WriteStrings(const std::string& text)
    {
        WriteText(folder->path / "Languages" / "Strings.def", text);
    }

    // Init on a fresh World.
    bool Init()
    {
        // The member is assigned before Init runs, so when Init throws, the test can still look at
        // what had been read up to then.
        world = std::make_unique<World>();
        return world->Init(&engine);
    }
    // The box text of the definition error that ends Init; empty when Init
    // ends without one.
    std::string DefinitionErrorOfInit()
    {
        // Catches only ExitCalled. A RaisedError passes through and fails the test, which keeps
        // definition errors apart from the fatal errors that FatalErrorOfInit handles.
        DialogCapture capture;
        try
        {
            Init();
        }
        catch (const ExitCalled& exit)
        {
            EXPECT_EQ(exit.code, -1);
            // "no box" keeps an exit without a dialog apart from the empty text that stands for
            // success.
            return capture.boxes.empty() ? std::string("no box") : capture.boxes.back().text;
        }
        return std::string();
    }
    // Init reads when `reads`; else it ends with the definition error
    // "<message> <file> - error ...".
    void ExpectInit(bool reads, const std::string& message, const std::string& file)
    {
        // Only the start of the box text is compared, for example "Unable to read World Definition
        // from World.def - error ". What follows it is left open, but is printed when the check
        // fails.
        const std::string error = DefinitionErrorOfInit();
        if (reads)
            EXPECT_EQ(error, "");
        else
            EXPECT_TRUE(StartsWith(error, message + " " + file + " - error ")) << error;
    }
    // The message of the fatal error Init raises (the raised text is the
    // whole fatal log, which ends with that message's entry); empty when it
    // raises none.
    std::string FatalErrorOfInit()
    {
        // The ways Init can end get different texts: a definition error and a load error come back
        // with a prefix of their own, so neither can pass for the fatal message a test expects.
        DialogCapture capture;
        try
        {
            Init();
        }
        catch (const ExitCalled&)
        {
            return "definition error: " + (capture.boxes.empty() ? std::string() : capture.boxes.back().text);
        }
        catch (const RaisedError& e)
        {
            if (e.IsLoadError())
                return std::string("load error: ") + e.GetText();
            // The whole raised text is kept for tests that check the log entry, while the caller
            // gets just the last error text.
            raised = e.GetText();
            return GetLastErrorText().c_str();
        }
        return std::string();
    }
    // Errors about a file that was found name its full path, so the expected text has to be built
    // from this run's folder.
    std::string PathOf(const fs::path& relative) const { return (folder->path / relative).string(); }

    // The services and the World are held by pointer so that TearDown can release them in its own
    // order and not in the reverse order of declaration.
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<MeshCache> meshes;
    world_test::TestWorldEngine engine;
    std::unique_ptr<World> world;
    // Set only by FatalErrorOfInit, when Init raises an error that is not a load error.
    std::string raised;
};

// A texture animation over the test's "Spark" texture.
const char* const kSparkAnimation =
    "SparkAnim { Texture = \"Spark\" Frames { Count = 2 ( 0 , 0 ) x ( 32 , 32 ) } }";

// ---------------------------------------------------------------- World.def

struct WorldFileCase
{
    // Shown through SCOPED_TRACE, so a failure inside the shared ExpectInit can be traced to its
    // case.
    const char* label;
    std::string text;
    // True when Init must end without a definition error, false when it must end with the one that
    // names the file under test. The object file and strings tests use it in the same way.
    bool reads;
};

// Sections may be left out, but those present must follow the keyword order spelled out in the
// "every keyword" case. A repeated section, one that comes too late and stray text after the last
// one are all expected to end in the same error.
TEST_F(WorldDefinitionsTest, WorldFileSectionsReadOnlyOnceEachInTheirOrder)
{
    const std::string animations = std::string("TextureAnimations { ") + kSparkAnimation + " }\n";
    const std::string fonts = "Fonts { Hud { Family = \"Sans\" } }\n";
    const std::string emitters = "ExplosionsAndEmitters { Burst { Count = 2 } }\n";
    // Two cases are easy to misjudge. A section may lack its opening brace and still read, but its
    // closing brace is required. A section whose type has no definition class reads while it is
    // empty and fails on its first entry, as "Fences { Post }" does.
    const std::vector<WorldFileCase> cases = {
        {"white space only", " \r\n\t \n", true},
        {"empty file", "", true},
        {"sections in order", animations + fonts + emitters, true},
        {"empty sections of every keyword",
         "Objects { } Meshes { } Fences { } Scorchmarks { } Bridges { } Roads { } TextureAnimations { } "
         "Fonts { } Particles { } ExplosionsAndEmitters { } Projectiles { }",
         true},
        {"a section without its opening brace", "Fonts Hud { Family = \"Sans\" } }", true},
        {"fonts before texture animations", fonts + animations, false},
        {"emitters before fonts", emitters + fonts, false},
        {"a section twice", fonts + fonts, false},
        {"objects after meshes", "Meshes { } Objects { }", false},
        {"text after the last section", fonts + "Trailing", false},
        {"a stray closing brace", fonts + "}", false},
        {"an unclosed section", "Fonts { Hud { Family = \"Sans\" }", false},
        {"an entry whose body fails", "TextureAnimations { SparkAnim }", false},
        {"an object header without its closing brace", "Objects { Crate { Category = \"Props\" Fonts { } }",
         false},
        {"an entry in a section without a definition class", "Fences { Post }", false},
        {"an entry among projectiles", "Projectiles { Arrow { } }", false},
        {"an unknown section", "Terrain { }", false},
    };
    for (const WorldFileCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The files are rewritten for each case and ExpectInit starts from a new World, so no case
        // sees definitions of the one before.
        WriteWorld(c.text);
        WriteStrings(kEmptyStrings);
        ExpectInit(c.reads, "Unable to read World Definition from", PathOf("Defs/World.def"));
    }
}

TEST_F(WorldDefinitionsTest, MissingWorldFileFailsNamingTheFile)
{
    WriteStrings(kEmptyStrings);
    // For a missing file the message has the bare name "World.def", not the full path that a file
    // with bad content gets.
    ExpectInit(false, "Unable to read World Definition from", "World.def");
}

TEST_F(WorldDefinitionsTest, EmptyWorldFileDefinesNothing)
{
    WriteWorld("\n   \n");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    // Runs over codes with no definition class as well. For those too, the count must be 0 and the
    // lookup must give null.
    for (int code = 0; code <= 13; ++code)
    {
        EXPECT_EQ(world->GetDefinitionCount(WorldDefType(code)), 0) << code;
        EXPECT_EQ(world->GetDefinition(WorldDefType(code), 0), nullptr) << code;
    }
    EXPECT_EQ(world->GetMeshDefinitionCount(), 0);
    EXPECT_EQ(world->GetFontDefinitionCount(), 0);
}

// Covers the way from text to lookup: by index in the order read, by name within one type, and
// after the resolve pass has worked on the values.
TEST_F(WorldDefinitionsTest, SectionsFillTheirListsInReadOrder)
{
    WriteWorld(std::string("TextureAnimations { ") + kSparkAnimation +
               " }\n"
               "Fonts { Small { PointSize = 8 } Large { PointSize = 30 } \"Quoted Name\" { } }\n"
               "ExplosionsAndEmitters { Burst { Count = 3 } }\n");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());

    ASSERT_EQ(world->GetFontDefinitionCount(), 3);
    EXPECT_EQ(std::string(world->GetFontDefinition(0)->name.c_str()), "Small");
    EXPECT_EQ(std::string(world->GetFontDefinition(1)->name.c_str()), "Large");
    EXPECT_EQ(world->GetFontDefinition(1)->pointSize, 30);
    // The index and the name must lead to the same object, not to two equal ones.
    EXPECT_EQ(world->GetFontDefinition(1), world->FindFontDefinition(String("Large")));
    // Quotes let a name contain a space; without them the two words would not read as one name.
    EXPECT_NE(world->FindFontDefinition(String("Quoted Name")), nullptr);
    // The valid indices are 0 to 2, so 3 is the first one past the end. Both sides of the range
    // give null.
    EXPECT_EQ(world->GetFontDefinition(3), nullptr);
    EXPECT_EQ(world->GetFontDefinition(-1), nullptr);

    TexAnimationDef* animation = world->FindTextureAnimation(String("SparkAnim"));
    ASSERT_NE(animation, nullptr);
    // Resolved: the frames are fractions of the 64 x 32 texture.
    ASSERT_EQ(animation->frames.GetCount(), 1);
    // The frame is 32 x 32 in pixels, so the width is 32 / 64 = 0.5 and the height 32 / 32 = 1.
    EXPECT_FLOAT_EQ(animation->frames[0].width, 0.5f);
    EXPECT_FLOAT_EQ(animation->frames[0].height, 1.0f);

    EmitterDef* emitter = world->FindEmitterDefinition(String("Burst"));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->count, 3);

    // Names are case-sensitive and belong to their own type.
    EXPECT_EQ(world->FindFontDefinition(String("small")), nullptr);
    // "Small" exists, but as a font, so a search among the emitters must miss it. The lines below
    // do the same with the emitter "Burst".
    EXPECT_EQ(world->FindDefinition(WorldDefType::Emitter, String("Small")), nullptr);
    EXPECT_EQ(world->FindObjectDefinition(String("Burst")), nullptr);
    EXPECT_EQ(world->FindMeshDefinition(String("Burst")), nullptr);
    EXPECT_EQ(world->FindParticleDefinition(String("Burst")), nullptr);
}

// The second "Hud" finds the definition made by the first and reads into it. The list therefore
// has 2 entries and not 3, "Hud" keeps index 0, and its size goes from 12 to 20.
TEST_F(WorldDefinitionsTest, SameNameTwiceInASectionIsOneDefinitionReadTwice)
{
    WriteWorld("Fonts { Hud { PointSize = 12 } Other { } Hud { PointSize = 20 } }");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    ASSERT_EQ(world->GetFontDefinitionCount(), 2);
    EXPECT_EQ(world->GetFontDefinition(0), world->FindFontDefinition(String("Hud")));
    EXPECT_EQ(world->GetFontDefinition(0)->pointSize, 20);
    EXPECT_EQ(std::string(world->GetFontDefinition(1)->name.c_str()), "Other");
}

TEST_F(WorldDefinitionsTest, ObjectWithoutObjectFileResolvesToOneMeshNamedLikeItself)
{
    // No mesh definition "Crate" exists, so resolving the single stage stops
    // start-up with the object's own name as the mesh.
    WriteWorld("Objects { Crate }");
    WriteStrings(kEmptyStrings);
    EXPECT_EQ(FatalErrorOfInit(),
              "Unable to read World - error: Unable to load Object - Crate : invalid mesh - Crate");
    // The definition was read before the resolve pass raised the error, so the defaults it was
    // given can still be checked.
    ObjectItemDef* crate = world->FindObjectDefinition(String("Crate"));
    ASSERT_NE(crate, nullptr);
    // Without an object file the stage list is filled in by default: one stage at health 100 whose
    // mesh has the object's name.
    ASSERT_EQ(crate->meshes.GetCount(), 1);
    EXPECT_EQ(std::string(crate->meshes[0].meshName.c_str()), "Crate");
    EXPECT_EQ(crate->meshes[0].health, 100);
    EXPECT_EQ(std::string(crate->className.c_str()), "ObjectItem");
    EXPECT_TRUE(crate->showInTheList);
}

// An object file is read at the point where its entry stands in World.def. Its extra sections
// therefore reach the lists before the World.def sections that follow "Objects".
TEST_F(WorldDefinitionsTest, ObjectFileAppendsItsOwnSectionsBeforeTheWorldFilesLaterOnes)
{
    WriteWorld("Objects { Crate { Category = \"Props\" } }\n"
               "Fonts { Hud { PointSize = 20 } Late { } }\n");
    // Text after the object file's sections is not examined, even sections
    // out of order.
    WriteObjectFile("Crate",
                    std::string("Object { Meshes { CrateWhole Health = 100 , CrateBroken Health = 0 } }\n"
                                "TextureAnimations { ") +
                        kSparkAnimation +
                        " }\n"
                        "Fonts { Early { } Hud { PointSize = 12 } }\n"
                        "Meshes { } Objects { Ignored } anything");
    WriteStrings(kEmptyStrings);
    // Objects resolve first; their meshes are unknown here.
    EXPECT_EQ(FatalErrorOfInit(),
              "Unable to read World - error: Unable to load Object - Crate : invalid mesh - CrateWhole");

    ObjectItemDef* crate = world->FindObjectDefinition(String("Crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(std::string(crate->category.c_str()), "Props");
    ASSERT_EQ(crate->meshes.GetCount(), 2);
    // The stages keep the order of the file, and an explicit health of 0 is kept and not replaced
    // by the default of 100.
    EXPECT_EQ(std::string(crate->meshes[1].meshName.c_str()), "CrateBroken");
    EXPECT_EQ(crate->meshes[1].health, 0);
    // "Ignored" stands in an Objects section behind the object file's fonts, a part that is not
    // examined, so "Crate" remains the only object.
    EXPECT_EQ(world->FindObjectDefinition(String("Ignored")), nullptr);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Object), 1);

    EXPECT_NE(world->FindTextureAnimation(String("SparkAnim")), nullptr);
    // The object file's fonts join the list first; World.def's later read of
    // "Hud" wins.
    ASSERT_EQ(world->GetFontDefinitionCount(), 3);
    // The object file adds "Early" and "Hud". World.def then finds "Hud" already there and adds
    // just "Late", which makes 3. "Hud" stays at index 1 although its size changes from 12 to 20.
    EXPECT_EQ(std::string(world->GetFontDefinition(0)->name.c_str()), "Early");
    EXPECT_EQ(std::string(world->GetFontDefinition(1)->name.c_str()), "Hud");
    EXPECT_EQ(std::string(world->GetFontDefinition(2)->name.c_str()), "Late");
    EXPECT_EQ(world->FindFontDefinition(String("Hud"))->pointSize, 20);
}

// A failure anywhere in the object file is reported with the object message and that file's path,
// not with the World.def message. This also holds for the sections appended after the object
// block.
TEST_F(WorldDefinitionsTest, ObjectFileThatFailsToReadEndsWithTheObjectMessage)
{
    const std::vector<WorldFileCase> cases = {
        {"an unclosed stage list", "Object { Meshes { CrateWhole Health = 100 ", false},
        {"an unclosed object block", "Object { Meshes { CrateWhole } ", false},
        {"a failing appended section", "Object { } Fonts { Hud }", false},
        {"an entry without a class in an appended section", "Object { } Bridges { Span }", false},
    };
    for (const WorldFileCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteWorld("Objects { Crate }");
        WriteObjectFile("Crate", c.text);
        WriteStrings(kEmptyStrings);
        ExpectInit(c.reads, "Unable to read Object Definition from", PathOf("Objects/Defs/Crate.def"));
    }
}

// ---------------------------------------------------------------- resolve pass

TEST_F(WorldDefinitionsTest, DefinitionThatCannotResolveRaisesTheWorldErrorWithTheLastErrorText)
{
    // "Later" could not resolve either, but the error names "Burst": the pass goes in list order
    // and stops at the first definition that fails.
    WriteWorld(
        "ExplosionsAndEmitters { Good { } Burst { Particles { Nope } } Later { Particles { Other } } }");
    WriteStrings(kEmptyStrings);
    EXPECT_EQ(FatalErrorOfInit(),
              "Unable to read World - error: Unable to load Emitter - Burst : invalid particle - Nope");
    const std::string entry = "Fatal Error: 'Unable to read World - error: Unable to load Emitter - Burst : "
                              "invalid particle - Nope' in source file 'World' at line 110";
    // The raised text is the whole log, which may hold earlier entries, so only its end is
    // compared. The size check has to come first, since the subtraction below would wrap around
    // for a shorter text.
    ASSERT_GE(raised.size(), entry.size());
    EXPECT_EQ(raised.substr(raised.size() - entry.size()), entry);
}

// ---------------------------------------------------------------- Strings.def

TEST_F(WorldDefinitionsTest, StringsKeepTheCurrentLanguagesText)
{
    WriteWorld("");
    // The entries differ in one respect each: language order, no ENU text, no quotes, an empty
    // block, a repeated id, a repeated language, the case of the language code, and characters
    // beyond ASCII.
    WriteStrings("MenuStart\n{\n   DEU = \"Spiel starten\"\n   ENU = \"Start game\"\n   FRA = \"Jouer\"\n}\n"
                 "NoEnglish { DEU = \"Nur Deutsch\" }\n"
                 "Bare { ENU = Hello }\n"
                 "Empty { }\n"
                 "Replaced { ENU = \"first\" }\n"
                 "Replaced { ENU = \"second\" }\n"
                 "Twice { ENU = \"one\" ENU = \"two\" }\n"
                 "LowerCase { enu = \"wrong case\" }\n"
                 "Greeting { ENU = \"Grüße, 𝄞 € ß\" }\n"
                 "Hit { ENU = \"%1 hits for %1\" }\n"
                 // Last, as trailing white space reads as one more entry with
                 // an empty id and text.
                 "\"\" { ENU = \"an empty id's text\" }");
    ASSERT_TRUE(Init());
    struct Expected
    {
        const char* key;
        // Compared as UTF-16. The clef in "Greeting" lies outside the basic plane and takes two
        // units, so a conversion that makes one unit per character would be caught.
        std::u16string text;
    };
    // The two kinds of miss differ. An id that exists without an ENU text gives an empty text,
    // while an unknown key comes back as its own text, which is also how "menustart" shows that
    // ids are case-sensitive.
    const std::vector<Expected> expected = {
        {"MenuStart", u"Start game"},
        {"NoEnglish", u""},
        {"Bare", u"Hello"},
        {"Empty", u""},
        {"Replaced", u"second"},
        {"Twice", u"two"},
        {"LowerCase", u""},
        {"Greeting", u"Grüße, 𝄞 € ß"},
        {"Unknown.Key", u"Unknown.Key"},
        {"menustart", u"menustart"},
        {"Ünknown", u"Ünknown"},
        // The empty key is never looked up.
        {"", u""},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(std::u16string(world->GetString(String(e.key)).c_str()), e.text) << e.key;
}

TEST_F(WorldDefinitionsTest, MalformedStringsFileFails)
{
    // The equals sign must stand as a word of its own, and the triples follow each other without
    // commas. A bad entry fails the whole file even after good ones, but a last id with no block
    // after it is let through.
    const std::vector<WorldFileCase> cases = {
        {"missing equals sign", "Id { ENU \"text\" }", false},
        {"equals glued to the text", "Id { ENU =\"text\" }", false},
        {"missing text", "Id { ENU = ", false},
        {"missing closing brace", "Id { ENU = \"text\"", false},
        {"no block after the id", "Id ENU = \"text\"", false},
        {"a comma between triples", "Id { ENU = \"a\" , DEU = \"b\" }", false},
        {"a good entry, then a bad one", "Good { ENU = \"ok\" }\nBad { ENU }", false},
        {"an id at the end without a block", "Good { ENU = \"ok\" }\nLonely", true},
        {"white space only", "  \n\t", true},
    };
    // Written once, because only the strings file changes between the cases.
    WriteWorld("");
    for (const WorldFileCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteStrings(c.text);
        ExpectInit(c.reads, "Unable to read Strings Definition from", PathOf("Languages/Strings.def"));
    }
}

TEST_F(WorldDefinitionsTest, MissingStringsFileFails)
{
    WriteWorld("");
    // Unlike the message for a missing World.def, this one names the full path.
    ExpectInit(false, "Unable to read Strings Definition from", PathOf("Languages/Strings.def"));
}

TEST_F(WorldDefinitionsTest, StringsFileIsThePlainOneWithoutLanguageOverride)
{
    WriteWorld("");
    WriteStrings("Id { ENU = \"plain\" }");
    // A second file in a language folder, with a different text for the same id. Getting "plain"
    // back shows that this one was not used.
    WriteText(folder->path / "Languages" / "ENU" / "Languages" / "Strings.def", "Id { ENU = \"override\" }");
    ASSERT_TRUE(Init());
    EXPECT_EQ(std::u16string(world->GetString(String("Id")).c_str()), u"plain");
}

// The text is looked up as GetString does it, and then the first "%1" in it is replaced. A later
// "%1" stays as it is, so "%1 hits for %1" with 5 becomes "5 hits for %1".
TEST_F(WorldDefinitionsTest, FormatStringReplacesOnlyTheFirstPlaceholder)
{
    WriteWorld("");
    WriteStrings("Hit { ENU = \"%1 hits for %1\" }\n"
                 "Plain { ENU = \"no placeholder\" }\n"
                 "End { ENU = \"Gold: %1\" }\n"
                 "Percent { ENU = \"100% of %1\" }\n"
                 "Tail { ENU = \"ends with %\" }\n");
    ASSERT_TRUE(Init());
    struct Case
    {
        const char* key;
        std::u16string argument;
        std::u16string text;
    };
    // A percent sign without the 1 is ordinary text, both in "100% of" and as the very last
    // character. An unknown key is its own text, so a placeholder inside the key is replaced too:
    // "Unknown %1 key" with 7 gives "Unknown 7 key".
    const std::vector<Case> cases = {
        {"Hit", u"Ögre", u"Ögre hits for %1"},
        {"Plain", u"x", u"no placeholder"},
        {"End", u"12", u"Gold: 12"},
        {"Percent", u"all", u"100% of all"},
        {"Tail", u"x", u"ends with %"},
        {"Hit", u"", u" hits for %1"},
        {"Unknown %1 key", u"7", u"Unknown 7 key"},
        {"", u"x", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(world->FormatString(String(c.key), WString(c.argument.c_str())).c_str()),
                  c.text)
            << c.key;

    EXPECT_EQ(std::u16string(world->FormatStringInt(String("End"), -42).c_str()), u"Gold: -42");
    EXPECT_EQ(std::u16string(world->FormatStringInt(String("End"), 0).c_str()), u"Gold: 0");
    // INT_MIN has no positive counterpart in an int, so a conversion that negates the number
    // before writing its digits would go wrong here.
    EXPECT_EQ(std::u16string(world->FormatStringInt(String("End"), INT_MIN).c_str()), u"Gold: -2147483648");
    EXPECT_EQ(std::u16string(world->FormatStringInt(String("Hit"), 5).c_str()), u"5 hits for %1");
}

// ---------------------------------------------------------------- storage and lifetime

// A definition of a code without a class, counted when it goes.
class CountedDef : public WorldItemDef
{
  public:
    // The type is passed in freely, so a test can store definitions under codes for which the
    // factory makes nothing.
    CountedDef(WorldDefType defType, const char* defName, int& deleted)
        : WorldItemDef(defType), deletions(deleted)
    {
        name = defName;
    }
    // The World deletes its definitions through the base type, so the count also shows that the
    // derived destructor is reached.
    ~CountedDef() override { ++deletions; }

  private:
    // Refers to the test's own counter, so the count can be read after the definition is gone.
    int& deletions;
};

// Definitions can be added under a type whose list does not exist yet, in any order of types: here
// Projectile comes before Fence. Types that were not added to, and codes beyond the table, must
// still answer 0 and null.
TEST_F(WorldDefinitionsTest, AddDefinitionGrowsTheTableToItsType)
{
    WriteWorld("");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    int deleted = 0;
    // The World takes over the object; ClearDefinitions below is what deletes it.
    world->AddDefinition(WorldDefType::Projectile,
                         new CountedDef(WorldDefType::Projectile, "Arrow", deleted));
    world->AddDefinition(WorldDefType::Projectile, new CountedDef(WorldDefType::Projectile, "Bolt", deleted));
    world->AddDefinition(WorldDefType::Fence, new CountedDef(WorldDefType::Fence, "Arrow", deleted));
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Projectile), 2);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Fence), 1);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Particle), 0);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType(14)), 0);
    EXPECT_EQ(world->GetDefinition(WorldDefType(14), 0), nullptr);
    EXPECT_EQ(std::string(world->GetDefinition(WorldDefType::Projectile, 1)->name.c_str()), "Bolt");
    EXPECT_EQ(world->FindDefinition(WorldDefType::Projectile, String("Arrow")),
              world->GetDefinition(WorldDefType::Projectile, 0));
    // "Arrow" exists once as a projectile and once as a fence. The same name under two types
    // stands for two definitions.
    EXPECT_NE(world->FindDefinition(WorldDefType::Fence, String("Arrow")),
              world->FindDefinition(WorldDefType::Projectile, String("Arrow")));
    EXPECT_EQ(world->FindDefinition(WorldDefType::Road, String("Arrow")), nullptr);

    world->ClearDefinitions();
    // Two projectiles and one fence. Clearing also drops the engine, which is why the service
    // lookup below gives null.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(world->GetEngine(), nullptr);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Projectile), 0);
    EXPECT_EQ(world->GetResourceSystem(), nullptr);
}

TEST_F(WorldDefinitionsTest, InitAgainReplacesDefinitionsAndTexts)
{
    WriteWorld("Fonts { First { } }\nExplosionsAndEmitters { Burst { } }");
    WriteStrings("Old { ENU = \"old text\" }");
    ASSERT_TRUE(Init());
    ASSERT_NE(world->FindFontDefinition(String("First")), nullptr);

    WriteWorld("Fonts { Second { } }");
    WriteStrings("New { ENU = \"new text\" }");
    // Called on the World itself and not through the fixture's helper, which would make a new
    // World and so hide anything left over from the first Init.
    ASSERT_TRUE(world->Init(&engine));
    EXPECT_EQ(world->GetEngine(), &engine);
    EXPECT_EQ(world->FindFontDefinition(String("First")), nullptr);
    EXPECT_NE(world->FindFontDefinition(String("Second")), nullptr);
    EXPECT_EQ(world->GetFontDefinitionCount(), 1);
    EXPECT_EQ(world->GetDefinitionCount(WorldDefType::Emitter), 0);
    // Getting the key back means that the text is gone, as unknown keys are their own text.
    EXPECT_EQ(std::u16string(world->GetString(String("Old")).c_str()), u"Old");
    EXPECT_EQ(std::u16string(world->GetString(String("New")).c_str()), u"new text");

    // Clearing removes the texts along with the definitions, yet leaves a World that can be
    // initialised again.
    world->ClearDefinitions();
    EXPECT_EQ(world->GetFontDefinitionCount(), 0);
    EXPECT_EQ(std::u16string(world->GetString(String("New")).c_str()), u"New");
    ASSERT_TRUE(world->Init(&engine));
    EXPECT_NE(world->FindFontDefinition(String("Second")), nullptr);
}

TEST_F(WorldDefinitionsTest, ServicesComeFromTheEngine)
{
    // Without Init there is no engine to ask, so each of these getters must answer null and not
    // follow a missing pointer.
    World fresh;
    EXPECT_EQ(fresh.GetResourceSystem(), nullptr);
    EXPECT_EQ(fresh.GetTextureManager(), nullptr);
    EXPECT_EQ(fresh.GetMeshCache(), nullptr);
    EXPECT_EQ(fresh.GetSoundManager(), nullptr);
    EXPECT_EQ(fresh.GetGraphics(), nullptr);

    WriteWorld("");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    EXPECT_EQ(world->GetResourceSystem(), resources.get());
    EXPECT_EQ(world->GetTextureManager(), manager.get());
    EXPECT_EQ(world->GetMeshCache(), meshes.get());
    // The engine has no graphics holder here.
    EXPECT_EQ(world->GetGraphics(), nullptr);
}

// ---------------------------------------------------------------- mesh release

TEST_F(WorldDefinitionsTest, ReleaseDefinitionMeshesReleasesTheResolvedStagesMeshes)
{
    // The folder has to be made first, because copy_file does not create missing directories.
    fs::create_directories(folder->path / "Objects");
    // One fixture mesh is copied under three names. The cache then holds three separate entries,
    // and its count tells how many were released.
    for (const char* mesh : {"CrateWhole", "CrateBroken", "Unrelated"})
        fs::copy_file(fs::path(KORVANTA_FIXTURES) / "mesh" / "Folded.x",
                      folder->path / "Objects" / (std::string(mesh) + ".x"));
    WriteWorld("");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    // Get is what puts the meshes into the cache; World.def defines none here.
    for (const char* mesh : {"CrateWhole", "CrateBroken", "Unrelated"})
        ASSERT_NE(meshes->Get(String(mesh), String(), String()), nullptr) << mesh;

    // Built by hand, because an object read from World.def with unknown mesh definitions would
    // stop Init. The World owns it once it is added.
    ObjectItemDef* crate = new ObjectItemDef();
    crate->name = "Crate";
    crate->meshes.AddNew()->meshName = "CrateWhole";
    crate->meshes.AddNew()->meshName = "CrateBroken";
    world->AddDefinition(WorldDefType::Object, crate);

    // Stages that never resolved keep their meshes.
    world->ReleaseDefinitionMeshes(crate, false);
    EXPECT_EQ(meshes->GetCount(), 3);

    // The pointer only marks the stage as resolved; it is never used.
    int marker = 0;
    crate->meshes[0].meshDef = reinterpret_cast<MeshItemDef*>(&marker);
    // Only the first stage is marked, so just "CrateWhole" goes and the count falls from 3 to 2.
    world->ReleaseDefinitionMeshes(crate, false);
    EXPECT_EQ(meshes->GetCount(), 2);
    crate->meshes[1].meshDef = reinterpret_cast<MeshItemDef*>(&marker);
    // The first stage is still marked, but its mesh has already gone and that does no harm.
    // "CrateBroken" goes now, which leaves "Unrelated" as the one entry.
    world->ReleaseDefinitionMeshes(crate, true);
    EXPECT_EQ(meshes->GetCount(), 1);
    // The marks are taken back before the World goes, so that nothing can follow a pointer that
    // really leads to a local int.
    crate->meshes[0].meshDef = nullptr;
    crate->meshes[1].meshDef = nullptr;

    // Null and definitions without meshes do nothing.
    int deleted = 0;
    CountedDef* road = new CountedDef(WorldDefType::Road, "Unrelated", deleted);
    world->AddDefinition(WorldDefType::Road, road);
    // The road has the name of the mesh that is still cached. The count staying at 1 shows that
    // release goes by an object's stages and not by the definition's own name.
    world->ReleaseDefinitionMeshes(road, true);
    world->ReleaseDefinitionMeshes(nullptr, true);
    EXPECT_EQ(meshes->GetCount(), 1);
}

// A mesh can be shared by several objects. What keeps it in the cache is a live item whose
// definition uses it; a definition that merely lists it does not.
TEST_F(WorldDefinitionsTest, AMeshThatALiveItemDrawsIsNotReleased)
{
    fs::create_directories(folder->path / "Objects");
    for (const char* mesh : {"Shared", "Own"})
        fs::copy_file(fs::path(KORVANTA_FIXTURES) / "mesh" / "Folded.x",
                      folder->path / "Objects" / (std::string(mesh) + ".x"));
    WriteWorld("");
    WriteStrings(kEmptyStrings);
    ASSERT_TRUE(Init());
    for (const char* mesh : {"Shared", "Own"})
        ASSERT_NE(meshes->Get(String(mesh), String(), String()), nullptr) << mesh;

    int marker = 0;
    // Makes an object definition whose stages all count as resolved, since unresolved stages would
    // be passed over by the release. The World owns the result; the returned pointer is for use in
    // the test.
    auto object = [&](const char* name, std::initializer_list<const char*> stages) {
        ObjectItemDef* definition = new ObjectItemDef();
        definition->name = name;
        for (const char* stage : stages)
        {
            ObjectMeshEntry* entry = definition->meshes.AddNew();
            entry->meshName = stage;
            entry->meshDef = reinterpret_cast<MeshItemDef*>(&marker);
        }
        world->AddDefinition(WorldDefType::Object, definition);
        return definition;
    };
    ObjectItemDef* leaving = object("Leaving", {"Shared", "Own"});
    ObjectItemDef* staying = object("Staying", {"Shared"});
    // Ties a live item to "Staying", which is what puts "Shared" in use.
    WorldItem* live = world->AddItemWithDefinition(new WorldItem(), staying);
    ASSERT_NE(live, nullptr);

    // The staying item still draws "Shared": only "Own" goes.
    world->ReleaseDefinitionMeshes(leaving, true);
    EXPECT_EQ(meshes->GetCount(), 1);
    EXPECT_TRUE(world->IsMeshInUse(String("Shared")));

    // Once that item is gone the mesh can go too.
    world->RemoveItem(live);
    // "Staying" still lists "Shared", but no item draws it any more, so releasing "Leaving" a
    // second time takes the count from 1 to 0.
    world->ReleaseDefinitionMeshes(leaving, true);
    EXPECT_EQ(meshes->GetCount(), 0);
    // Both definitions still belong to the World and are deleted in TearDown, after `marker` has
    // gone, so the marks are cleared here.
    for (ObjectItemDef* definition : {leaving, staying})
        for (ObjectMeshEntry& entry : definition->meshes)
            entry.meshDef = nullptr;
}

} // namespace
