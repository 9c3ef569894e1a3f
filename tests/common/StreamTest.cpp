/*
 * Checks how streams buffer, encipher, peek, skip, seek and report errors, using FileStream on
 * real files and MemoryStream, which records its writes and can be told to fail. After the path or
 * the data, both constructors take three flags in the order text, buffered, enciphered. Enciphered
 * cases get their expected bytes by running XteaEncipherWithProgramKey once over the whole plain
 * text, so the stream's block handling is judged against a single pass. Files go into one folder
 * with a random name, made on first use and shared by the tests. Writers are closed before their
 * final bytes are compared, because buffered data can be held until then.
 */
#include "common/FileStream.h"
#include "common/Xtea.h"
#include "tests/common/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{

namespace fs = std::filesystem;

const fs::path& TempFolder()
{
    // The initialiser runs once, on the first call, so each caller gets the same folder. The
    // random number in the name makes it unlikely that two runs at the same time share one.
    static const fs::path dir = []
    {
        fs::path d =
            fs::temp_directory_path() / ("korvanta-stream-" + std::to_string(std::random_device{}()));
        fs::create_directories(d);
        std::atexit(
            []
            {
                std::error_code ignored;
                fs::remove_all(TempFolder(), ignored);
            });
        return d;
    }();
    return dir;
}

// Removes the folder of the files these tests write once they have run.
class TempFolderCleanup : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        // This overload reports failure through its argument instead of throwing, so a file that
        // cannot be removed does not fail the run.
        std::error_code ignored;
        fs::remove_all(TempFolder(), ignored);
    }
};

// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object and deletes it, so nothing here may.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new TempFolderCleanup);

std::string TempPath(const std::string& name)
{
    return (TempFolder() / name).string();
}

void WriteFile(const std::string& path, const std::string& data)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a stream under test opens it. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Without the i / 7 term the bytes would repeat every 256 positions, and data taken from the wrong
// 262144-byte block would still match. With it, position 7 gives (917 + 1) & 0xFF = 150, and a
// shift by one such block changes the bytes.
std::string Pattern(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + i / 7) & 0xFF);
    return s;
}

} // namespace

TEST(Stream, BufferedReadReachesEndUnbufferedNeedsAReadPastIt)
{
    std::string path = TempPath("ten.bin");
    WriteFile(path, "0123456789");

    // A buffered stream has already met the end while filling its block, so AtEnd() turns true as
    // soon as the tenth byte is consumed.
    FileStream buffered(path.c_str(), false, true, false);
    ASSERT_TRUE(buffered.OpenRead());
    char out[16] = {};
    EXPECT_FALSE(buffered.AtEnd());
    EXPECT_EQ(buffered.ReadBytes(out, 10), 10);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_TRUE(buffered.AtEnd());
    EXPECT_EQ(buffered.ReadBytes(out, 1), 0);

    // Without a buffer the end is known only after a read comes back short: ten bytes out of ten
    // reveal nothing, the next read returns 0 and sets the end.
    FileStream plain(path.c_str(), false, false, false);
    ASSERT_TRUE(plain.OpenRead());
    EXPECT_EQ(plain.ReadBytes(out, 10), 10);
    EXPECT_FALSE(plain.AtEnd());
    EXPECT_EQ(plain.ReadBytes(out, 1), 0);
    EXPECT_TRUE(plain.AtEnd());
}

// Enciphering overrides two of the settings: the file opens in binary even for text, since newline
// translation would alter enciphered bytes, and the stream is buffered although false is passed.
// The streams are never opened, so "x" need not exist.
TEST(Stream, OpenModesFollowTextAndCipher)
{
    struct Case
    {
        bool text, enciphered;
        const char *read, *write;
    } cases[] = {{true, false, "rt", "wt"},
                 {true, true, "rb", "wb"},
                 {false, false, "rb", "wb"},
                 {false, true, "rb", "wb"}};
    for (const Case& c : cases)
    {
        FileStream s("x", c.text, false, c.enciphered);
        EXPECT_STREQ(s.GetOpenMode(true), c.read);
        EXPECT_STREQ(s.GetOpenMode(false), c.write);
        EXPECT_EQ(s.IsBuffered(), c.enciphered);
    }
}

TEST(Stream, TextModeChangesOnlyWhileClosed)
{
    std::string path = TempPath("mode.txt");
    WriteFile(path, "x");
    FileStream s(path.c_str(), true, true, false);
    ASSERT_TRUE(s.OpenRead());
    // The result is the mode in force after the call, not a success flag: true here because the
    // open stream stays in text mode, false below once the closed stream has changed.
    EXPECT_TRUE(s.SetTextMode(false));
    EXPECT_TRUE(s.IsTextMode());
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.SetTextMode(false));
    EXPECT_TRUE(s.IsBinary());
}

// 300000 bytes split into one full block of 262144, written during WriteBytes, and 37856 held back
// until Close. The entries of writes are the sizes of the single device writes.
TEST(Stream, LargeWriteGoesOutAsOneBlockThenTheRestAtClose)
{
    MemoryStream s({}, false, true, false);
    ASSERT_TRUE(s.OpenWrite());
    std::string data = Pattern(300000);
    ASSERT_TRUE(s.WriteBytes(data.data(), int(data.size())));
    ASSERT_EQ(s.writes.size(), 1u);
    EXPECT_EQ(s.writes[0], 262144);
    EXPECT_TRUE(s.Close());
    ASSERT_EQ(s.writes.size(), 2u);
    EXPECT_EQ(s.writes[1], 37856);
    EXPECT_EQ(s.Data(), data);
}

// Close is the last chance to learn that buffered data was lost, so a failure at any layer must
// show in its result. The cases with /dev/full need Linux, where that device opens normally but
// refuses written data for lack of space.
TEST(Stream, CloseReportsFailedWritesAndSucceedsWithNothingPending)
{
    // Nothing written: the close succeeds.
    std::string path = TempPath("empty.txt");
    FileStream empty(path.c_str(), true, true, false);
    ASSERT_TRUE(empty.OpenWrite());
    EXPECT_TRUE(empty.Close());

    // The runtime accepts the bytes into its own buffer; the device refuses them
    // at close.
    FileStream full("/dev/full", true, true, true);
    ASSERT_TRUE(full.OpenWrite());
    ASSERT_TRUE(full.WriteText("Name = \"x\""));
    EXPECT_FALSE(full.Close());

    FileStream unbuffered("/dev/full", false, false, false);
    ASSERT_TRUE(unbuffered.OpenWrite());
    // The result is left unchecked because the C runtime may take the three bytes into its own
    // buffer; only the close has to report the loss.
    unbuffered.WriteBytes("abc", 3);
    EXPECT_FALSE(unbuffered.Close());

    MemoryStream failing({}, true, true, false);
    failing.OpenWrite();
    failing.WriteText("abc");
    // Set after WriteText, so the text is already in the stream's buffer and the failure arises in
    // the flush that Close makes.
    failing.failWrites = true;
    EXPECT_FALSE(failing.Close());

    MemoryStream closeFails({}, true, false, false);
    closeFails.OpenWrite();
    // Nothing was written, so the failing close itself is the only possible source of the false
    // result.
    closeFails.failClose = true;
    EXPECT_FALSE(closeFails.Close());
}

// Enciphering the buffer in place and then failing would make the retry encipher it a second time.
// Reading the result back through a deciphering stream shows that the text was enciphered exactly
// once, and the successful Close shows that the earlier failure does not stick.
TEST(Stream, FailedEncipheredFlushKeepsThePlainTextForARetry)
{
    MemoryStream s({}, true, true, true);
    s.OpenWrite();
    s.WriteText("0123456789abc");
    s.failWrites = true;
    EXPECT_FALSE(s.Flush());
    s.failWrites = false;
    EXPECT_TRUE(s.Close());

    MemoryStream back(s.Data(), true, true, true);
    EXPECT_EQ(back.Rest(), "0123456789abc");
}

// XTEA works on units of 8 bytes, so 13 bytes make one unit, "Gold = 1", and a tail of five bytes,
// "2345\n", that is stored unchanged.
TEST(Stream, EncipheredThirteenBytesKeepTheTailInTheClear)
{
    std::string path = TempPath("thirteen.save");
    std::string plain = "Gold = 12345\n";
    ASSERT_EQ(plain.size(), 13u);
    {
        FileStream out(path.c_str(), true, false, true);
        ASSERT_TRUE(out.OpenWrite());
        ASSERT_TRUE(out.WriteText(plain.c_str()));
        ASSERT_TRUE(out.Close());
    }
    std::string onDisk = ReadFile(path);
    ASSERT_EQ(onDisk.size(), 13u);
    EXPECT_NE(onDisk.substr(0, 8), plain.substr(0, 8));
    EXPECT_EQ(onDisk.substr(8), plain.substr(8));

    std::string expected = plain;
    XteaEncipherWithProgramKey(expected.data(), 13);
    EXPECT_EQ(onDisk, expected);

    FileStream in(path.c_str(), true, false, true);
    ASSERT_TRUE(in.OpenRead());
    int gold = 0;
    EXPECT_TRUE(in.ReadInt("Gold", gold));
    EXPECT_EQ(gold, 12345);
}

// Keys straddle every block boundary: top-ups start at offsets that are not
// multiples of 8, and deciphering must stay aligned to the file.
TEST(Stream, EncipheredFilesLargerThanOneBlockReadBackThroughTheTokenizer)
{
    std::string path = TempPath("large.save");
    const int kCount = 40000; // about 700 KB
    {
        FileStream out(path.c_str(), true, false, true);
        ASSERT_TRUE(out.OpenWrite());
        for (int i = 0; i < kCount; ++i)
        {
            std::string key = "Key" + std::to_string(i);
            ASSERT_TRUE(out.WriteInt(key.c_str(), i * 7 - 3));
            // Strings of varying length, from empty at i = 0 up to 299 characters, shift the
            // following lines so that block boundaries fall at irregular places in the text.
            if (i % 97 == 0)
            {
                ASSERT_TRUE(out.WriteString("Name", String(std::string(i % 300, 'n').c_str())));
            }
        }
        ASSERT_TRUE(out.Close());
    }
    std::string onDisk = ReadFile(path);
    ASSERT_GT(onDisk.size(), 2u * Stream::kBlockSize);

    FileStream in(path.c_str(), true, false, true);
    ASSERT_TRUE(in.OpenRead());
    for (int i = 0; i < kCount; ++i)
    {
        std::string key = "Key" + std::to_string(i);
        int value = 0;
        ASSERT_TRUE(in.ReadInt(key.c_str(), value)) << key;
        ASSERT_EQ(value, i * 7 - 3);
        if (i % 97 == 0)
        {
            String name;
            ASSERT_TRUE(in.ReadString("Name", name));
            ASSERT_EQ(name.GetLength(), i % 300);
        }
    }
    // Reading a value can leave the whitespace after it unread, so it is skipped before the end is
    // tested.
    in.SkipWhitespace();
    EXPECT_TRUE(in.AtEnd());

    // The whole file is the plain text enciphered in units from offset 0.
    FileStream plain(path.c_str(), false, false, true);
    ASSERT_TRUE(plain.OpenRead());
    std::string text(onDisk.size(), 0);
    ASSERT_EQ(plain.ReadBytes(text.data(), int(text.size())), int(text.size()));
    std::string again = text;
    XteaEncipherWithProgramKey(again.data(), int(again.size()));
    EXPECT_EQ(again, onDisk);
}

// The steps run 1, 8, 5, 10, 6, 4, 3, 9, 12, 7, 11, 13 and repeat. One round moves 89 bytes, an
// odd number, so the read position passes through every offset within an 8-byte unit. Each peek of
// 300 bytes must join two blocks near a boundary and shrink to what is left near the end.
TEST(Stream, EncipheredPeeksAndOddReadsAcrossBlocksMatchThePlainBytes)
{
    std::string data = Pattern(3 * Stream::kBlockSize + 13);
    std::string enciphered = data;
    XteaEncipherWithProgramKey(enciphered.data(), int(enciphered.size()));
    MemoryStream s(enciphered, false, true, true);
    size_t at = 0;
    char piece[5000];
    for (int step = 1; at < data.size(); step = step * 7 % 13 + 1)
    {
        int peeked = s.PeekBytes(piece, 300);
        ASSERT_EQ(peeked, int(std::min<size_t>(300, data.size() - at)));
        ASSERT_EQ(std::string(piece, size_t(peeked)), data.substr(at, size_t(peeked))) << at;
        int n = s.ReadBytes(piece, step);
        ASSERT_EQ(std::string(piece, size_t(n)), data.substr(at, size_t(n))) << at;
        at += size_t(n);
    }
    EXPECT_TRUE(s.AtEnd());
}

TEST(Stream, PeekDoesNotConsumeSkipDoes)
{
    MemoryStream s("abcdef", false, true, false);
    char out[8] = {};
    EXPECT_EQ(s.PeekBytes(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    // A null target asks only how many bytes are available, here all six, and still consumes
    // nothing.
    EXPECT_EQ(s.PeekBytes(nullptr, 100), 6);
    EXPECT_TRUE(s.Skip(2));
    EXPECT_EQ(s.PeekBytes(out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "cd");
    // Four bytes remain, so a skip of ten falls short and says so.
    EXPECT_FALSE(s.Skip(10));

    // With no block to look into, a peek must still leave the position alone: after skipping one
    // byte, the rest starts at "b".
    MemoryStream unbuffered("abcdef", false, false, false);
    EXPECT_EQ(unbuffered.PeekBytes(out, 3), 3);
    EXPECT_TRUE(unbuffered.Skip(1));
    EXPECT_EQ(unbuffered.Rest(), "bcdef");
}

// Skips of a block or more from an unaligned position: an enciphered top-up
// takes whole units only, which must not end a skip early.
TEST(Stream, LongSkipsFromOddPositionsReachTheRightByte)
{
    const int block = Stream::kBlockSize;
    std::string data = Pattern(3 * size_t(block) + 13);
    std::string enciphered = data;
    XteaEncipherWithProgramKey(enciphered.data(), int(enciphered.size()));
    struct Case
    {
        int first; // bytes read before the skip
        int skip;
        bool ok;
    } cases[] = {
        {3, block, true},          {3, block - 1, true},       {5, 2 * block + 1, true},
        {1, 3 * block + 12, true}, {1, 3 * block + 13, false}, {0, block, true},
    };
    for (bool cipher : {false, true})
    {
        for (const Case& c : cases)
        {
            MemoryStream s(cipher ? enciphered : data, false, true, cipher);
            char out[8];
            ASSERT_EQ(s.ReadBytes(out, c.first), c.first);
            EXPECT_EQ(s.Skip(c.skip), c.ok) << cipher << " " << c.first << "+" << c.skip;
            size_t at = size_t(c.first) + size_t(c.skip);
            if (c.ok && at < data.size())
            {
                ASSERT_EQ(s.ReadBytes(out, 1), 1);
                EXPECT_EQ(out[0], data[at]) << cipher << " " << c.first << "+" << c.skip;
            }
            else
            {
                EXPECT_TRUE(s.AtEnd()) << cipher << " " << c.first << "+" << c.skip;
            }
        }
    }
}

// Offset 501 is 62 * 8 + 5, inside a cipher unit, so the enciphered stream has to decipher the
// unit from 496 to give the right bytes. The plain stream reads five bytes first, so that a stale
// buffer would show up as wrong data after the seek.
TEST(Stream, SeekStartsAFreshBlockAlsoWhenEnciphered)
{
    std::string data = Pattern(1000);
    MemoryStream plain(data, false, true, false);
    char out[8];
    plain.ReadBytes(out, 5);
    ASSERT_TRUE(plain.Seek(501));
    ASSERT_EQ(plain.ReadBytes(out, 8), 8);
    EXPECT_EQ(std::string(out, 8), data.substr(501, 8));

    std::string enciphered = data;
    XteaEncipherWithProgramKey(enciphered.data(), int(enciphered.size()));
    MemoryStream s(enciphered, false, true, true);
    ASSERT_TRUE(s.Seek(501));
    ASSERT_EQ(s.ReadBytes(out, 8), 8);
    EXPECT_EQ(std::string(out, 8), data.substr(501, 8));
}

// The data is longer than one block, so its size cannot come from the first fill alone. Rest()
// must still return everything, which shows that measuring does not move the read position.
TEST(Stream, GetSizeSetsTheEndOfABufferedStream)
{
    MemoryStream s(Pattern(Stream::kBlockSize + 10), false, true, false);
    EXPECT_EQ(s.GetSize(), Stream::kBlockSize + 10);
    std::string rest = s.Rest();
    EXPECT_EQ(rest.size(), size_t(Stream::kBlockSize + 10));
    EXPECT_TRUE(s.AtEnd());
}

TEST(Stream, Crc32OfFilesAndItsContinuation)
{
    std::string a = TempPath("a.def"), b = TempPath("b.def");
    WriteFile(a, "123456789");
    WriteFile(b, "abc");
    FileStream first(a.c_str(), false, true, false);
    uint32_t crc = first.ComputeCrc32();
    // The standard check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(crc, 0xCBF43926u);
    FileStream second(b.c_str(), false, true, false);
    // Passing the earlier sum in continues it, so two files in turn give the checksum of their
    // joined contents. Both calls open the file themselves.
    uint32_t both = second.UpdateCrc32(crc);

    std::string joined = TempPath("ab.def");
    WriteFile(joined, "123456789abc");
    FileStream whole(joined.c_str(), false, true, false);
    EXPECT_EQ(both, whole.ComputeCrc32());

    FileStream missing(TempPath("missing.def").c_str(), false, true, false);
    // A file that cannot be opened adds nothing: the sum passed in comes back unchanged.
    EXPECT_EQ(missing.UpdateCrc32(crc), crc);
}

TEST(Stream, FileStreamResolvesBackslashPaths)
{
    std::string path = TempPath("Sky.def");
    WriteFile(path, "Width = 3");
    // On POSIX systems a backslash is an ordinary file name character, so this path opens only if
    // the stream converts the separators.
    std::string windowsStyle = path;
    for (char& c : windowsStyle)
        if (c == '/')
            c = '\\';
    FileStream s(windowsStyle.c_str(), true, true, false);
    ASSERT_TRUE(s.OpenRead());
    int width = 0;
    EXPECT_TRUE(s.ReadInt("Width", width));
    EXPECT_EQ(width, 3);
}
