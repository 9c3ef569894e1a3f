/*
 * Drives the pack loading of ResourceSystem from files on disk and from downloads served out of
 * memory. Typically a test builds pack bytes with MakePack, puts them into the Resources folder
 * through WritePack or, wrapped by MakeDownload, into `served`, and then calls LoadPack with the
 * version it wants. A local pack of that version is used directly, while a missing one or one of
 * another version is fetched. Entries are read back through OpenResource and ReadAll. The
 * fixture's counter of opened transports tells whether loading went to the network.
 */
#include "common/ResourceSystem.h"
#include "platform/net/MemoryTransport.h"
#include "tests/PackFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

using Entry = test_support::PackEntry;
using test_support::MakePack;

void Put32(std::string& out, size_t at, int32_t v)
{
    test_support::PutLittle32(out, at, v);
}

// The signed cast keeps the bit pattern, so 0xFFFFFFFF comes out as four FF bytes, which
// MakeDownload uses as its closing mark.
std::string Le32(uint32_t v)
{
    std::string out(4, '\0');
    Put32(out, 0, int32_t(v));
    return out;
}

// Position of entry `index` of the first table (its offset field is at +64).
size_t EntryAt(int index)
{
    // The first table starts at byte 14, behind a seven-character tag and the seven-character
    // version, and has 11 bytes before its entries. An entry takes 72 bytes: a 64-byte name, the
    // offset at +64 and the size at +68. Entry 2 thus starts at 14 + 11 + 144 = 169 and its size
    // field is at 237.
    return 14 + 11 + 72 * size_t(index);
}

// A BCF download of `data` under the file name `name`, in CRC mode.
std::string MakeDownload(const std::string& name, const std::string& data)
{
    std::string out = "BCF_101";
    // The name length takes two bytes, low byte first: "Main.brf" gives 8, 0.
    out += char(name.size() & 0xFF);
    out += char(name.size() >> 8);
    out += name;
    // packedSize goes in as the capacity and comes back from compress as the length really used,
    // so the string must be cut to it before its size and checksum are taken.
    uLongf packedSize = compressBound(uLong(data.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    packed.resize(packedSize);
    // The checksum covers the compressed bytes, not the original data.
    uint32_t crc = uint32_t(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(packed.data()), uInt(packed.size())));
    out += Le32(uint32_t(data.size())) + Le32(uint32_t(packed.size())) + Le32(crc) + packed;
    return out + Le32(0xFFFFFFFFu);
}

class PackTest : public ::testing::Test
{
  protected:
    // The folder carries the test's name, so tests of this fixture do not share files. It is
    // emptied first because a killed run never reached TearDown.
    void SetUp() override
    {
        base = std::filesystem::path(::testing::TempDir()) /
               ("pack_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    String Root() const { return String(base.string().c_str()); }
    std::filesystem::path PackPath(const std::string& name) const { return base / "Resources" / name; }

    void WritePack(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(base / "Resources");
        // The temporary stream ends with this statement, which flushes and closes the file before
        // a system opens it.
        std::ofstream(PackPath(name), std::ios::binary) << bytes;
    }

    // The system's downloads go to an in-memory server holding `served`.
    void ServeDownloads(ResourceSystem& system)
    {
        // The factory reads `served` each time it makes a transport, so the bodies must be in
        // place before LoadPack, not necessarily before this call.
        system.SetHttpTransportFactory(
            [this](const char*) -> std::unique_ptr<platform::HttpTransport>
            {
                ++requests;
                auto transport = std::make_unique<platform::MemoryTransport>();
                for (auto& [url, body] : served)
                {
                    platform::MemoryResponse response;
                    response.body = body;
                    response.contentLength = int64_t(body.size());
                    transport->Add(url, response);
                }
                return transport;
            });
    }

    static std::string ReadAll(ResourceFile* file)
    {
        // A text no entry uses, so that a file that does not open differs from an empty entry,
        // which reads as "".
        if (!file || !file->OpenRead())
            return "<closed>";
        std::string text;
        // The small buffer forces several reads per entry: the 10 bytes of "sky pixels" arrive as
        // 7 and 3, so a slice's limit is also tested in the middle of a buffer.
        char buffer[7];
        int n;
        while ((n = file->ReadBytes(buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        EXPECT_TRUE(file->AtEnd());
        // Closing lets the same file object be opened again and read from its start.
        file->Close();
        return text;
    }

    std::filesystem::path base;
    std::map<std::string, std::string> served;
    std::atomic<int> requests{0};
};

const std::string kUrlBase = ResourceSystem::kDefaultDownloadServer;

TEST_F(PackTest, EntriesBecomeSlicesLookedUpWithOrWithoutExtension)
{
    // The first three letters of an entry name stand for the kind and the rest is the resource
    // name, so "TexSky" is found as ResTex "Sky" but not as ResTexTer "Sky". The explicit length 8
    // keeps the zero bytes in the data of "DefGame".
    std::vector<Entry> entries = {
        {"TexSky", "sky pixels"}, {"DefGame", std::string("\x2A\0\0\0rest", 8)}, {"SndPop", "pop"}};
    WritePack("Main.brf", MakePack("1.8.1.0", entries));
    ResourceSystem system(String("ENU"), false, Root());
    ServeDownloads(system);
    ASSERT_TRUE(system.LoadPack(String("Main.brf"), String("1.8.1.0")));
    EXPECT_TRUE(system.IsPacked());
    // The version in the file equals the one asked for, so no transport is opened.
    EXPECT_EQ(requests, 0);

    ResourceFile* sky = system.OpenResource(ResTex, "Sky");
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->IsSlice());
    EXPECT_EQ(system.OpenResource(ResTex, "Sky.DDS"), sky);
    EXPECT_EQ(ReadAll(sky), "sky pixels"); // exactly the slice, not the data after it
    EXPECT_EQ(ReadAll(sky), "sky pixels");
    EXPECT_EQ(ReadAll(system.OpenResource(ResSnd, "Pop.ogg")), "pop");
    EXPECT_EQ(system.OpenResource(ResTex, "Missing"), nullptr);
    EXPECT_EQ(system.OpenResource(ResTexTer, "Sky"), nullptr);

    // Definition slices are text kinds read in binary mode.
    ResourceFile* game = system.OpenResource(ResDef, "Game");
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->IsTextKind());
    EXPECT_TRUE(game->IsBinary());
    EXPECT_FALSE(sky->IsTextKind());
    // The first four bytes, 2A 00 00 00, are read as the little-endian number 42. Skipping the
    // four letters of "rest" then reaches the end exactly, and one more byte is refused.
    ASSERT_TRUE(game->OpenRead());
    EXPECT_EQ(game->GetSize(), 8);
    int value = 0;
    EXPECT_TRUE(game->ReadIntValue(value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(game->Skip(4));
    EXPECT_TRUE(game->AtEnd());
    EXPECT_FALSE(game->Skip(1));
    EXPECT_FALSE(game->OpenWrite());
    game->Close();
}

TEST_F(PackTest, TablesOfTenAndMore)
{
    // A table holds ten entries: 10 fills one exactly, 13 spills three into a second, and 25 needs
    // three tables. A pack without entries still loads. Entry i is i bytes long, so entry 0 also
    // covers the empty slice.
    for (int count : {0, 3, 10, 13, 25})
    {
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({"Tex" + std::to_string(i), std::string(size_t(i), char('a' + i % 26))});
        std::string name = "Pack" + std::to_string(count) + ".brf";
        WritePack(name, MakePack("VERSION", entries));
        ResourceSystem system(String("ENU"), false, Root());
        ServeDownloads(system);
        ASSERT_TRUE(system.LoadPack(String(name.c_str()), String("VERSION"))) << count;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(ReadAll(system.OpenResource(ResTex, std::to_string(i).c_str())),
                      entries[size_t(i)].data)
                << count << " " << i;
    }
}

TEST_F(PackTest, EntryNamesAreBoundedToTheirField)
{
    // The name has 3 + 70 = 73 characters but the field holds 64. Finding it by 61 letters after
    // "Tex" shows that all 64 bytes count, without a terminator, and that reading stops before the
    // offset field.
    std::string longName = "Tex" + std::string(70, 'n');
    WritePack("Main.brf", MakePack("VERSION", {{longName, "x"}, {"TexShort", "y"}}));
    ResourceSystem system(String("ENU"), false, Root());
    ASSERT_TRUE(system.LoadPack(String("Main.brf"), String("VERSION")));
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, std::string(61, 'n').c_str())), "x");
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Short")), "y");
}

TEST_F(PackTest, MalformedPacksAreRefused)
{
    const std::string good = MakePack("VERSION", {{"TexA", "aaaa"}, {"TexB", "bb"}, {"TexC", "c"}});
    // Two cases need arithmetic to see. The size 0x7FFFFFF0 is positive, but any offset of 16 or
    // more added to it passes 2147483647, the 32-bit limit. With offset 0 and size 1 the last
    // entry ends at byte 1, before its own table at 14, although the next tag is looked for after
    // that entry's data.
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"negative size", [](std::string& p) { Put32(p, EntryAt(1) + 68, -5); }},
        {"negative offset", [](std::string& p) { Put32(p, EntryAt(0) + 64, -1); }},
        {"offset past the end", [](std::string& p) { Put32(p, EntryAt(2) + 64, int32_t(p.size()) + 100); }},
        {"size past the end", [](std::string& p) { Put32(p, EntryAt(2) + 68, 0x7FFFFFF0); }},
        {"next table behind this one", [](std::string& p) { Put32(p, EntryAt(2) + 64, 0); }},
        {"missing end tag", [](std::string& p) { p.resize(p.size() - 7); }},
        {"bad end tag", [](std::string& p) { p[p.size() - 1] = 'X'; }},
        {"cut in the table", [](std::string& p) { p.resize(EntryAt(1) + 10); }},
        {"bad table tag", [](std::string& p) { p[14] = 'X'; }},
    };
    for (const Case& c : cases)
    {
        // Each case damages a fresh copy, so the faults do not add up.
        std::string pack = good;
        c.damage(pack);
        WritePack("Main.brf", pack);
        ResourceSystem system(String("ENU"), false, Root());
        ServeDownloads(system);
        EXPECT_FALSE(system.LoadPack(String("Main.brf"), String("VERSION"))) << c.what;
        EXPECT_EQ(system.OpenResource(ResTex, "A"), nullptr) << c.what; // nothing kept
        // Unlike another version, damage in a pack of the right version does not lead to a
        // download.
        EXPECT_EQ(requests, 0) << c.what;
    }
}

TEST_F(PackTest, FullTablesPointingBackwardsDoNotLoop)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"Tex" + std::to_string(i), "d"});
    std::string pack = MakePack("VERSION", entries);
    // The tenth entry ends where the first table begins: a reader that follows
    // it would read the same table for ever.
    Put32(pack, EntryAt(9) + 64, 7);
    // Offset 7 plus size 7 is 14, the start of the first table. Both values lie inside the file,
    // so a range check alone would accept them; the reader has to insist on moving forward.
    Put32(pack, EntryAt(9) + 68, 7);
    WritePack("Main.brf", pack);
    ResourceSystem system(String("ENU"), false, Root());
    EXPECT_FALSE(system.LoadPack(String("Main.brf"), String("VERSION")));
}

TEST_F(PackTest, OtherVersionIsDownloadedAgain)
{
    WritePack("Main.brf", MakePack("OLD_VER", {{"TexSky", "old"}}));
    // The pack is asked for under its file name plus ".bc", below the default server's address.
    served[kUrlBase + "Main.brf.bc"] = MakeDownload("Main.brf", MakePack("NEW_VER", {{"TexSky", "new"}}));
    ResourceSystem system(String("ENU"), false, Root());
    ServeDownloads(system);
    ASSERT_TRUE(system.LoadPack(String("Main.brf"), String("NEW_VER")));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Sky")), "new");
}

TEST_F(PackTest, MissingPackIsDownloaded)
{
    served[kUrlBase + "Extra.brf.bc"] = MakeDownload("Extra.brf", MakePack("VERSION", {{"MapTown", "town"}}));
    ResourceSystem system(String("ENU"), false, Root());
    ServeDownloads(system);
    ASSERT_FALSE(std::filesystem::exists(base / "Resources")); // made when missing
    ASSERT_TRUE(system.LoadPack(String("Extra.brf"), String("VERSION")));
    EXPECT_TRUE(std::filesystem::is_regular_file(PackPath("Extra.brf")));
    // Nothing lands outside the program folder.
    EXPECT_FALSE(std::filesystem::exists(base.parent_path() / "Resources" / "Extra.brf"));
    ResourceFile* town = system.OpenResource(ResMap, "Town");
    ASSERT_NE(town, nullptr);
    EXPECT_TRUE(town->IsTextKind());
    EXPECT_EQ(ReadAll(town), "town");
}

TEST_F(PackTest, DownloadRemovesTheTemporaryOfAKilledRun)
{
    served[kUrlBase + "Main.brf.bc"] = MakeDownload("Main.brf", MakePack("VERSION", {{"TexSky", "sky"}}));
    std::filesystem::create_directories(base / "Resources");
    // The listing after the load must hold the pack alone, so no temporary of any name may remain.
    std::ofstream(PackPath("Main.brf.part0"), std::ios::binary) << "BRF_101VERSION half a pack";
    ResourceSystem system(String("ENU"), false, Root());
    ServeDownloads(system);
    ASSERT_TRUE(system.LoadPack(String("Main.brf"), String("VERSION")));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(base / "Resources"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Main.brf"});
    EXPECT_EQ(ReadAll(system.OpenResource(ResTex, "Sky")), "sky");
}

TEST_F(PackTest, FailedOrWrongDownloadsFail)
{
    // The second case carries the wanted version, so only the name in the download's header gives
    // it away; in the third the name is right and only the version is wrong.
    struct Case
    {
        const char* what;
        std::string body; // empty: the server does not have it
    } cases[] = {
        {"no server", ""},
        {"download of another file", MakeDownload("Other.brf", MakePack("VERSION", {}))},
        {"download still of the old version", MakeDownload("Main.brf", MakePack("OLD_VER", {}))},
    };
    for (const Case& c : cases)
    {
        WritePack("Main.brf", MakePack("OLD_VER", {{"TexSky", "old"}}));
        served.clear();
        if (!c.body.empty())
            served[kUrlBase + "Main.brf.bc"] = c.body;
        ResourceSystem system(String("ENU"), false, Root());
        ServeDownloads(system);
        EXPECT_FALSE(system.LoadPack(String("Main.brf"), String("VERSION"))) << c.what;
        // The old pack still on disk does not serve as a fallback.
        EXPECT_EQ(system.OpenResource(ResTex, "Sky"), nullptr) << c.what;
    }

    // A client that cannot even open a session.
    std::filesystem::remove(PackPath("Main.brf"));
    ResourceSystem system(String("ENU"), false, Root());
    system.SetHttpTransportFactory([](const char*) { return std::unique_ptr<platform::HttpTransport>(); });
    EXPECT_FALSE(system.LoadPack(String("Main.brf"), String("VERSION")));
    EXPECT_FALSE(std::filesystem::exists(PackPath("Main.brf")));
}

TEST_F(PackTest, UnsafePackNamesAndVersionsAreRefused)
{
    // Two names contain folder separators, and the last version has five characters where the
    // header field takes seven. The zero count shows that they are turned down before a transport
    // is opened.
    ResourceSystem system(String("ENU"), false, Root());
    ServeDownloads(system);
    FileStream stream;
    EXPECT_FALSE(system.OpenPack(stream, String("../Main.brf"), String("VERSION")));
    EXPECT_FALSE(system.OpenPack(stream, String("a/b.brf"), String("VERSION")));
    EXPECT_FALSE(system.OpenPack(stream, String("Main.brf"), String("SHORT")));
    EXPECT_EQ(requests, 0);
}

} // namespace
