// The BMP writer: its header fields, bottom-first rows, a round trip through
// our own image decoder, and files written whole or not at all.

#include "platform/d3dx/Image.h"
#include "platform/image/ImageWriter.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Pixel (x, y) of a w x h picture: every pixel its own colour, alpha a fourth value.
std::vector<uint8_t> Pattern(int w, int h)
{
    // Rows run top first with four bytes per pixel and no padding. Pixel (2, 1) is 12, 101, 203,
    // 33. The first two bytes alone tell the pixels apart, so a swapped row or column shows up;
    // the small sizes used here keep the bytes from wrapping past 255.
    std::vector<uint8_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.insert(p.end(), {uint8_t(10 + x), uint8_t(100 + y), uint8_t(200 + x + y), uint8_t(x * 16 + y)});
    return p;
}

// Reads in binary so that no byte is translated. A file that can't be opened gives an empty
// vector.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BmpFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The random number keeps runs at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("korvanta-bmp-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Directory order is unspecified, so the result compares reliably only with a list of one
    // name, as the tests do.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path root;
};

} // namespace

TEST(BmpWriter, HeaderFields)
{
    const int w = 3, h = 2;
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::EncodeBmp(bmp, Pattern(w, h).data(), w, h));
    // For 3 by 2 pixels this is 24 bytes, so the whole file is 54 + 24 = 78: a 14-byte file
    // header, a 40-byte info header and the pixels.
    const uint32_t image = w * 4 * h;
    ASSERT_EQ(bmp.size(), 54 + image);
    struct Field
    {
        size_t offset, size;
        uint32_t value;
    } fields[] = {
        {0, 2, 19778},        {2, 4, 54 + image},   {6, 2, 0},  {8, 2, 0},   {10, 4, 54}, {14, 4, 40},
        {18, 4, uint32_t(w)}, {22, 4, uint32_t(h)}, {26, 2, 1}, {28, 2, 32}, {30, 4, 0},  {34, 4, image},
        {38, 4, 0},           {42, 4, 0},           {46, 4, 0}, {50, 4, 0},
    };
    for (const Field& f : fields)
    {
        // The fields are little-endian and are put together byte by byte. The first is 'B' + 'M' *
        // 256 = 66 + 19712 = 19778.
        const uint32_t got =
            f.size == 2 ? platform::ReadLittle16(&bmp[f.offset]) : platform::ReadLittle32(&bmp[f.offset]);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
}

TEST(BmpWriter, RowsGoBottomFirstWithTheirBytesAsGiven)
{
    const int w = 3, h = 4;
    const std::vector<uint8_t> pixels = Pattern(w, h);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::EncodeBmp(bmp, pixels.data(), w, h));
    for (int row = 0; row < h; ++row)
    {
        const uint8_t* stored = bmp.data() + 54 + size_t(row) * w * 4;
        // With four rows, stored row 0 is source row 3 and stored row 3 is source row 0.
        const uint8_t* source = pixels.data() + size_t(h - 1 - row) * w * 4;
        EXPECT_TRUE(std::equal(stored, stored + w * 4, source)) << "stored row " << row;
    }
}

TEST(BmpWriter, ReadsBackThroughTheImageDecoder)
{
    // Odd sizes: rows of 32-bit pixels need no padding whatever the width.
    const int w = 7, h = 5;
    std::vector<uint8_t> pixels = Pattern(w, h);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0; // the unused fourth byte, as a capture writes it
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::EncodeBmp(bmp, pixels.data(), w, h));
    platform::d3dx::Image image;
    platform::d3dx::ImageInfo info;
    ASSERT_TRUE(platform::d3dx::DecodeImage(bmp.data(), bmp.size(), &image, &info));
    EXPECT_EQ(info.fileFormat, platform::d3dx::ImageFileFormat::Bmp);
    ASSERT_EQ(image.width, uint32_t(w));
    ASSERT_EQ(image.height, uint32_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The decoded image is stepped by its own pitch, while the source rows are packed at w
            // * 4 bytes. Row y is compared with row y, so the decoder has to undo the bottom-first
            // order.
            const uint8_t* got = image.pixels.data() + size_t(y) * image.pitch + size_t(x) * 4;
            const uint8_t* want = pixels.data() + (size_t(y) * w + x) * 4;
            EXPECT_EQ(got[0], want[0]) << x << "," << y;
            EXPECT_EQ(got[1], want[1]) << x << "," << y;
            EXPECT_EQ(got[2], want[2]) << x << "," << y;
        }
}

TEST(BmpWriter, RefusesEmptyPictures)
{
    const std::vector<uint8_t> pixels = Pattern(2, 2);
    // The last size needs 65536 * 65536 * 4 = 2^34 bytes, more than the 32-bit size fields can
    // hold. It must be refused before any pixel is read, as the buffer holds only four.
    struct Case
    {
        const uint8_t* bits;
        int w, h;
    } cases[] = {{pixels.data(), 0, 2},
                 {pixels.data(), 2, 0},
                 {pixels.data(), -2, 2},
                 {nullptr, 2, 2},
                 {pixels.data(), 65536, 65536}};
    for (const Case& c : cases)
    {
        // Starts with content, so the empty check proves that a refusal clears the output.
        std::vector<uint8_t> bmp{1, 2, 3};
        EXPECT_FALSE(platform::EncodeBmp(bmp, c.bits, c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_TRUE(bmp.empty());
    }
}

TEST_F(BmpFolder, AFileIsReplacedWholeAndNoTemporaryStays)
{
    const std::string path = (root / "Shot.bmp").string();
    {
        std::ofstream old(path, std::ios::binary);
        // The new file is 54 + 48 = 102 bytes, so old bytes left behind it would show in the
        // comparison. The inner scope closes the stream before WriteBmp replaces the file.
        old << std::string(5000, 'x'); // longer than the new file
    }
    const std::vector<uint8_t> pixels = Pattern(4, 3);
    ASSERT_TRUE(platform::WriteBmp(path, pixels.data(), 4, 3));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(platform::EncodeBmp(expected, pixels.data(), 4, 3));
    EXPECT_EQ(ReadAll(path), expected);
    // A temporary file left in this folder would appear as a second name.
    EXPECT_EQ(Names(), std::vector<std::string>{"Shot.bmp"});
}

TEST_F(BmpFolder, TheOldFileIsReplacedNotOverwritten)
{
    // A second name of the old file keeps the old bytes: the new file is another file,
    // renamed into place, never the old one rewritten where it lies.
    const fs::path path = root / "Shot.bmp";
    std::ofstream(path, std::ios::binary) << "old";
    // Both names now refer to the same data on disk, so a write in place would change Kept.bmp as
    // well.
    fs::create_hard_link(path, root / "Kept.bmp");
    const std::vector<uint8_t> pixels = Pattern(4, 3);
    ASSERT_TRUE(platform::WriteBmp(path.string(), pixels.data(), 4, 3));
    EXPECT_EQ(ReadAll(root / "Kept.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadAll(path).size(), 54u + 4 * 4 * 3);
}

TEST_F(BmpFolder, AFailedWriteKeepsTheOldFile)
{
    const std::string path = (root / "Shot.bmp").string();
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    // Nothing to write: the old file stays as it was.
    EXPECT_FALSE(platform::WriteBmp(path, nullptr, 4, 3));
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // A folder that is not there: nothing is made.
    const std::vector<uint8_t> pixels = Pattern(4, 3);
    EXPECT_FALSE(platform::WriteBmp((root / "Missing" / "Shot.bmp").string(), pixels.data(), 4, 3));
    // Neither failed call may leave a temporary file or create the folder.
    EXPECT_EQ(Names(), std::vector<std::string>{"Shot.bmp"});
}
