/*
 * Checks how ResourceSystem turns a resource kind and a name into a file below a root folder when
 * no pack is loaded. The kind supplies the folder and the default extension and, for some kinds, a
 * second path in the language folder, which wins when a file exists there. OpenResource keeps its
 * file objects under kind and name, and the Find functions search these by path. The tests compare
 * the resulting paths or read small fixture files below kRoot.
 */
#include "common/ResourceSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Ends in a slash because the expected paths are appended to it directly.
const String kRoot = String(KORVANTA_FIXTURES "/resources/");

// The whole content of a resource, or "<closed>" when it does not open.
std::string ReadAll(ResourceFile* file)
{
    if (!file || !file->OpenRead())
        return "<closed>";
    char buffer[256];
    // There is a single read, so a fixture longer than 256 bytes would be cut. A count of zero or
    // less gives an empty text.
    int n = file->ReadBytes(buffer, sizeof buffer);
    file->Close();
    std::string text(buffer, size_t(n > 0 ? n : 0));
    // Line ends at the tail are dropped, so a fixture may be saved with or without a final
    // newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(ResourceSystemTest, PathsFollowKindFolderAndExtension)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    // In these cases ResDef, ResFongDef and ResTex have a language path and the other kinds have
    // none. "Music.wav" keeps its extension, while "Pop" receives ".ogg". The dot in the folder
    // "v1.2" counts too, so "Star" gets no ".dds".
    struct Case
    {
        const ResourceKind* kind;
        const char* name;
        const char* path;     // relative to the root
        const char* override; // relative to the root, "" for none
    } cases[] = {
        {&ResDef, "Game", "Defs/Game.def", "Languages/ENU/Defs/Game.def"},
        {&ResFongDef, "Small", "Defs/Small.fnt", "Languages/ENU/Defs/Small.fnt"},
        {&ResObjDef, "Hero", "Objects/Defs/Hero.def", ""},
        {&ResObj, "Hero", "Objects/Hero.x", ""},
        {&ResTex, "Sky", "Textures/Sky.dds", "Languages/ENU/Textures/Sky.dds"},
        {&ResTex, "Sky.dds", "Textures/Sky.dds", "Languages/ENU/Textures/Sky.dds"},
        {&ResTexTer, "Grass", "Textures/Terrain/Grass.dds", ""},
        {&ResSnd, "Music.wav", "Sounds/Music.wav", ""},
        {&ResSnd, "Pop", "Sounds/Pop.ogg", ""},
        {&ResMap, "Town", "Maps/Town.map", ""},
        // A dot anywhere means the name has its extension; '\' is a separator.
        {&ResTex, "Icons\\v1.2\\Star", "Textures/Icons/v1.2/Star", "Languages/ENU/Textures/Icons/v1.2/Star"},
    };
    for (const Case& c : cases)
    {
        ResourceFile* file = system.OpenResource(*c.kind, c.name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::string(file->GetPath().c_str()), std::string(kRoot.c_str()) + c.path) << c.name;
        // For a kind without a language path the expected text is empty, not the bare root.
        std::string expectedOverride = *c.override ? std::string(kRoot.c_str()) + c.override : "";
        EXPECT_EQ(std::string(file->GetOverridePath().c_str()), expectedOverride) << c.name;
        EXPECT_EQ(file->IsTextMode(), c.kind->textMode) << c.name;
    }
}

TEST(ResourceSystemTest, LanguageCopyWinsOnlyForItsKinds)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    EXPECT_EQ(ReadAll(system.OpenResource(ResDef, "Game")), "Game = \"english\"");
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Sky")), "sky english");
    // Object definitions never look in "Languages", even when a copy is there.
    EXPECT_EQ(ReadAll(system.OpenResource(ResObjDef, "Hero")), "Hero = \"plain\"");
    // No copy in the language folder: the plain file.
    EXPECT_EQ(ReadAll(system.OpenResource(ResDef, "World")), "World = \"plain\"");

    // With another language on the same root, the English copy must not be picked up.
    ResourceSystem other(String("DEU"), false, kRoot);
    EXPECT_EQ(ReadAll(other.OpenResource(ResDef, "Game")), "Game = \"plain\"");
}

TEST(ResourceSystemTest, SameKindAndNameGiveTheSameFile)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    ResourceFile* first = system.OpenResource(ResTex, "Sky");
    EXPECT_EQ(system.OpenResource(ResTex, "Sky"), first);
    // Another kind, or the name with its extension, is another entry.
    EXPECT_NE(system.OpenResource(ResTexTer, "Sky"), first);
    // Names are compared as given here, unlike in a pack, where "Sky" and "Sky.DDS" lead to the
    // same object.
    EXPECT_NE(system.OpenResource(ResTex, "Sky.dds"), first);
    // The cached file opens again after a close.
    EXPECT_EQ(ReadAll(first), "sky english");
    EXPECT_EQ(ReadAll(first), "sky english");
}

TEST(ResourceSystemTest, CaseIsIgnoredWhenTheExactNameIsMissing)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "mixedcase")), "Mixed");
    // The file is "World.def". On a file system that tells case apart the exact name is not there,
    // so it must be found by a comparison that ignores case.
    EXPECT_EQ(ReadAll(system.OpenResource(ResDef, "WORLD")), "World = \"plain\"");
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Missing")), "<closed>");
}

TEST(ResourceSystemTest, NamesLeavingTheirFolderAreRefused)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    // The names cover both separators, an absolute path, a drive letter, and a path that goes one
    // folder down and two up, ending above its start.
    const char* refused[] = {"..\\Defs\\Game", "../Defs/Game.def", "/etc/passwd", "C:\\Windows\\x",
                             "a/../../b"};
    for (const char* name : refused)
    {
        ResourceFile* file = system.OpenResource(ResTex, name);
        // A refused name still yields an object, not null; the object reports the refusal and does
        // not open.
        ASSERT_NE(file, nullptr) << name;
        EXPECT_TRUE(file->IsRefused()) << name;
        EXPECT_EQ(ReadAll(file), "<closed>") << name;
    }
    // This name stays below "Textures" and reaches the same file as ResTexTer "Grass".
    EXPECT_FALSE(system.OpenResource(ResTex, "Terrain\\Grass")->IsRefused());
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Terrain\\Grass")), "grass");
}

TEST(ResourceSystemTest, UnsafeLanguageGivesNoOverride)
{
    // The language becomes a folder name below "Languages". One that would climb out of it gives
    // no language path at all, and the plain file is read.
    ResourceSystem system(String("../ENU"), false, kRoot);
    EXPECT_TRUE(system.OpenResource(ResDef, "Game")->GetOverridePath().IsEmpty());
    EXPECT_EQ(ReadAll(system.OpenResource(ResDef, "Game")), "Game = \"plain\"");
}

TEST(ResourceSystemTest, LanguageComesFromTheIniFileWhenNotGiven)
{
    // The test program has no INI file beside it: the default.
    ResourceSystem system(String(), false, kRoot);
    EXPECT_EQ(std::string(system.GetLanguage().c_str()), "ENU");
}

TEST(ResourceSystemTest, LookupsByPathFindCachedFilesOfTheirKind)
{
    ResourceSystem system(String("ENU"), false, kRoot);
    // The searches go through cached files, so the three are opened first.
    ResourceFile* sky = system.OpenResource(ResTex, "Sky");
    ResourceFile* pop = system.OpenResource(ResSnd, "Pop");
    ResourceFile* mesh = system.OpenResource(ResObj, "Hero");
    String skyPath = sky->GetPath();
    // The upper-case copy shows that paths are compared without regard to case.
    skyPath.ToUpper();
    EXPECT_EQ(system.FindTextureByPath(skyPath), sky);
    EXPECT_EQ(system.FindSoundByPath(pop->GetPath()), pop);
    EXPECT_EQ(system.FindMeshByPath(mesh->GetPath()), mesh);
    // The texture is cached, but the sound search passes over files of other kinds.
    EXPECT_EQ(system.FindSoundByPath(sky->GetPath()), nullptr);
    EXPECT_EQ(system.FindTextureByPath(String("/nowhere/Sky.dds")), nullptr);
}

TEST(ResourceSystemTest, PackFolderLiesInsideTheProgramFolder)
{
    struct Case
    {
        const char* root;
        const char* packs;
    } cases[] = {
        {"/opt/korvanta/", "/opt/korvanta/Resources/"},
        {"/opt/korvanta", "/opt/korvanta/Resources/"},
        // A program folder named like the Windows layout's "Bin" keeps its
        // packs too: never "/usr/Resources/" for a program in "/usr/bin".
        {"/opt/korvanta/Bin/", "/opt/korvanta/Bin/Resources/"},
        {"/usr/bin/", "/usr/bin/Resources/"},
    };
    for (const Case& c : cases)
    {
        // A root without its final slash gets one before "Resources/" is added, so the first two
        // cases end in the same folder.
        ResourceSystem system(String("ENU"), false, String(c.root));
        EXPECT_EQ(std::string(system.GetPackFolder().c_str()), c.packs) << c.root;
    }
}

} // namespace
