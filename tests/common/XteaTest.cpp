/*
 * Checks the XTEA cipher from the inside out: single 8-byte blocks against fixed vectors, whole
 * buffers, the text form of a key, and the kvcipher program run as a child process. Each level
 * that has passed becomes the yardstick for the next: the block functions give the expected
 * buffers, and the buffer functions with the key parser give the expected files of the tool. The
 * cipher works in place, so a test keeps a copy of the plain data to compare with.
 */
#include "common/Xtea.h"
#include "common/Errors.h"
#include "common/FileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Published vectors, written with big-endian words as they are usually given.
struct Vector
{
    uint32_t key[4];
    uint32_t plain[2];
    uint32_t cipher[2];
};

const Vector kVectors[] = {
    {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
    {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
};

// Shifts instead of copying memory, so the low byte comes first whatever the host's byte order:
// 0x41424344 is stored as 44 43 42 41.
void StoreLe(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text,
    // so a log that was never written compares equal to "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Xtea, PublishedVectorsWithLittleEndianWords)
{
    for (const Vector& v : kVectors)
    {
        // The key goes in as numbers, while the data blocks go through StoreLe; the vectors match
        // only with this pairing.
        XteaKey key{{v.key[0], v.key[1], v.key[2], v.key[3]}};
        uint8_t block[8], expected[8];
        StoreLe(block, v.plain[0]);
        StoreLe(block + 4, v.plain[1]);
        StoreLe(expected, v.cipher[0]);
        StoreLe(expected + 4, v.cipher[1]);
        XteaEncipherBlock(block, key);
        EXPECT_EQ(std::memcmp(block, expected, 8), 0);
        // Starts from the block just enciphered, so it must bring back the plain bytes in the same
        // place.
        XteaDecipherBlock(block, key);
        uint8_t plain[8];
        StoreLe(plain, v.plain[0]);
        StoreLe(plain + 4, v.plain[1]);
        EXPECT_EQ(std::memcmp(block, plain, 8), 0);
    }
}

TEST(Xtea, BuffersProcessWholeBlocksAndLeaveTheTail)
{
    XteaKey key{{1, 2, 3, 4}};
    // 19 bytes make two whole blocks and a tail of three, "xyz", which has to stay plain.
    std::string data = "0123456789ABCDEFxyz";
    std::string buffer = data;
    XteaEncipherBuffer(buffer.data(), int(buffer.size()), key);
    EXPECT_NE(buffer.substr(0, 16), data.substr(0, 16));
    EXPECT_EQ(buffer.substr(16), "xyz");
    // The same 8 bytes enciphered alone must give the buffer's first block.
    std::string first = data.substr(0, 8);
    XteaEncipherBlock(reinterpret_cast<uint8_t*>(first.data()), key);
    EXPECT_EQ(buffer.substr(0, 8), first);
    // The result counts the whole blocks deciphered: 19 bytes give 2, and the 7 bytes below give 0
    // and change nothing.
    EXPECT_EQ(XteaDecipherBuffer(buffer.data(), int(buffer.size()), key), 2);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(XteaDecipherBuffer(buffer.data(), 7, key), 0);

    // Long buffers (processed several blocks at a time) match block after block.
    std::string longer;
    // 205 bytes are 25 blocks and a tail of 5. As 37 is odd, i * 37 does not repeat within 256
    // steps, so no two bytes are equal and a swapped block would show.
    for (int i = 0; i < 205; ++i)
        longer += char(i * 37);
    std::string whole = longer, single = longer;
    XteaEncipherBuffer(whole.data(), int(whole.size()), key);
    // Stops after the block at 192 and leaves bytes 200 to 204 plain. Adding 8 to the position,
    // not taking 8 from the unsigned size, also holds for a text shorter than a block.
    for (size_t at = 0; at + 8 <= single.size(); at += 8)
        XteaEncipherBlock(reinterpret_cast<uint8_t*>(single.data() + at), key);
    EXPECT_EQ(whole, single);
    EXPECT_EQ(XteaDecipherBuffer(whole.data(), int(whole.size()), key), 25);
    EXPECT_EQ(whole, longer);
}

TEST(Xtea, KeySettingText)
{
    XteaKey key{{0, 0, 0, 0}};
    // Digits of either case are accepted. Each pair is one byte and four bytes make a word with
    // the lowest first, so "00010203" becomes 0x03020100.
    ASSERT_TRUE(ParseStreamKey("000102030405060708090a0B0C0D0E0F", key));
    EXPECT_EQ(key.k[0], 0x03020100u);
    EXPECT_EQ(key.k[3], 0x0F0E0D0Cu);
    XteaKey unchanged = key;
    // In turn: nothing, one byte, 31 digits, 34 digits, and the right length of 32 with a letter
    // that is no hex digit.
    for (const char* bad : {"", "00", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f00",
                            "g00102030405060708090a0b0c0d0e0f"})
    {
        EXPECT_FALSE(ParseStreamKey(bad, key)) << bad;
        // A refused text must leave the caller's key as it was, not half filled.
        EXPECT_EQ(std::memcmp(&key, &unchanged, sizeof(key)), 0);
    }
    // Without a setting the program key is the built-in default.
    EXPECT_EQ(std::memcmp(&GetProgramStreamKey(), &GetDefaultStreamKey(), sizeof(XteaKey)), 0);
}

// A setting that is present but unusable is noted in the error log; the
// default key keeps the saves readable.
TEST(Xtea, MalformedKeySettingIsLoggedAndTheDefaultUsed)
{
    const XteaKey& fallback = GetDefaultStreamKey();
    struct Case
    {
        const char* text;
        bool usable;
        bool logged;
    } cases[] = {
        {"", false, false}, // no setting: the default, silently
        {"000102030405060708090a0b0c0d0e0f", true, false},
        {"00010203", false, true},
        {"000102030405060708090a0b0c0d0e0fff", false, true},
        {"zz0102030405060708090a0b0c0d0e0f", false, true},
    };
    for (const Case& c : cases)
    {
        // Starts each case without a log, so that the line count below belongs to this case alone.
        DeleteErrorLog();
        XteaKey key = StreamKeyFromSetting(c.text);
        XteaKey parsed{};
        if (c.usable)
        {
            ASSERT_TRUE(ParseStreamKey(c.text, parsed));
            EXPECT_EQ(std::memcmp(&key, &parsed, sizeof(key)), 0) << c.text;
        }
        else
            EXPECT_EQ(std::memcmp(&key, &fallback, sizeof(key)), 0) << c.text;
        std::string log = ReadFile(GetErrorLogPath().c_str());
        if (c.logged)
        {
            EXPECT_NE(log.find("StreamKey"), std::string::npos) << c.text << ": " << log;
            EXPECT_NE(log.find("default"), std::string::npos) << c.text << ": " << log;
            EXPECT_EQ(log.find(c.text), std::string::npos) << "the key text stays out of the log";
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
        else
            EXPECT_EQ(log, "") << c.text;
    }
}

// The cipher tool reads the key from the INI file beside it, like the game.
TEST(Xtea, CipherToolUsesTheProgramKeyAndItsSetting)
{
    fs::path tool = fs::path(KORVANTA_TOOLS_DIR) / "kvcipher";
    ASSERT_TRUE(fs::exists(tool));
    fs::path dir = fs::temp_directory_path() / ("korvanta-cipher-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // The tool runs from a copy, so the INI file written further down lies beside it and not in
    // the build's tools folder.
    fs::copy_file(tool, dir / "kvcipher");

    std::string plain = "Gold = 12345\nName = \"Hero\"\n";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // tool opens it.
    std::ofstream(dir / "plain.txt", std::ios::binary) << plain;
    auto run = [&](const std::string& args)
    {
        std::string command = (dir / "kvcipher").string() + " " + args + " 2>/dev/null";
        return std::system(command.c_str());
    };

    // Default key: the tool's output is what the game writes.
    ASSERT_EQ(run("encipher " + (dir / "plain.txt").string() + " " + (dir / "a.save").string()), 0);
    // The 27 bytes make three blocks and a plain tail of three, so the tool's handling of the tail
    // is compared too.
    std::string expected = plain;
    XteaEncipherBuffer(expected.data(), int(expected.size()), GetDefaultStreamKey());
    EXPECT_EQ(ReadFile(dir / "a.save"), expected);
    ASSERT_EQ(run("decipher " + (dir / "a.save").string() + " " + (dir / "back.txt").string()), 0);
    EXPECT_EQ(ReadFile(dir / "back.txt"), plain);

    // A key in the setting replaces the default.
    std::ofstream(dir / "kvcipher.ini") << "[Korvanta]\nStreamKey=000102030405060708090a0b0c0d0e0f\n";
    ASSERT_EQ(run("encipher " + (dir / "plain.txt").string() + " " + (dir / "b.save").string()), 0);
    XteaKey custom;
    ASSERT_TRUE(ParseStreamKey("000102030405060708090a0b0c0d0e0f", custom));
    expected = plain;
    XteaEncipherBuffer(expected.data(), int(expected.size()), custom);
    EXPECT_EQ(ReadFile(dir / "b.save"), expected);

    // A missing input file and an unknown command must both show in the exit status, since the
    // tool's error output is thrown away.
    EXPECT_NE(run("encipher " + (dir / "missing.txt").string() + " " + (dir / "c.save").string()), 0);
    EXPECT_NE(run("unknown"), 0);
    fs::remove_all(dir);
}
