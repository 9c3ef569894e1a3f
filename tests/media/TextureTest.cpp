/*
 * Loads pictures through a texture manager over a null graphics device and checks the cache keys,
 * the resulting formats and pixels, and the errors raised. Most tests share a fixture that creates
 * the device, then a resource system on the committed pictures, then the manager, and takes the
 * last two down in reverse. One test writes damaged images to a temporary folder and builds its
 * own manager there. Others drive the device through loss, reset and release to see which textures
 * stay usable. The last runs the texgen tool and compares its output with the committed pictures.
 */
#include "common/directx/Texture.h"
#include "MediaTestUtil.h"
#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "tests/SkipOrFail.h"
#include "tests/platform/ImageLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace d3d = platform::d3d;

namespace
{
class TextureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(null.Create());
        resources =
            std::make_unique<ResourceSystem>(String("ENU"), false, String(KORVANTA_FIXTURES "/media/"));
        // The manager is built on the device and the resource system, so both have to outlive it;
        // TearDown therefore resets it first.
        manager = std::make_unique<TextureManager>(null.G(), *resources, false);
    }
    void TearDown() override
    {
        manager.reset();
        resources.reset();
    }
    // Level 0 as B, G, R, A bytes (or A bytes) with its pitch.
    std::vector<uint8_t> Pixels(const TextureRef& t, int& pitch)
    {
        d3d::LockedRect r;
        std::shared_ptr<d3d::Texture> dt = t->GetDeviceTexture();
        d3d::SurfaceDesc desc;
        // The locked rectangle gives a pitch but no height, so the number of rows comes from the
        // level description.
        dt->GetLevelDesc(0, desc);
        EXPECT_EQ(dt->LockRect(0, r, nullptr, d3d::LockFlag::ReadOnly), d3d::Result::Ok);
        pitch = r.pitch;
        // Copied before the unlock, because the pointer is valid only while the level is locked.
        // Whole rows are taken with any padding, so a four-byte pixel (x, y) starts at y * pitch +
        // x * 4. This needs an uncompressed format, with one stored row per line of pixels.
        std::vector<uint8_t> out(static_cast<uint8_t*>(r.bits),
                                 static_cast<uint8_t*>(r.bits) + r.pitch * desc.height);
        dt->UnlockRect(0);
        return out;
    }
    // Returns the text of a RaisedError, or an empty string if nothing was raised, so a missing
    // error fails the text comparison. Other exceptions pass through to the test.
    static std::string Raised(const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const RaisedError& e)
        {
            return e.GetText();
        }
        return std::string();
    }

    // Declared first and so destroyed last, after the objects built on it.
    NullGraphics null;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> manager;
};
} // namespace

TEST_F(TextureTest, CacheKeysDropAFinalDds)
{
    TextureRef sky = manager->GetTextureByName(String("Sky"));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetName(), "Sky");
    // The same object comes back, so no second texture was made; the extension is dropped in
    // either case.
    EXPECT_EQ(manager->GetTextureByName(String("Sky.dds")), sky);
    EXPECT_EQ(manager->GetTextureByName(String("Sky.DDS")), sky);
    // the alpha name is not part of the key
    EXPECT_EQ(manager->GetTexture(String("Sky"), String("AlphaA8")), sky);
    EXPECT_EQ(manager->GetCount(), 1);
    TextureRef jpeg = manager->GetTextureByName(String("Jpeg8.jpg"));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_NE(jpeg, sky);
    // Extensions other than ".dds" stay in the key, which keeps pictures of different types apart.
    EXPECT_EQ(jpeg->GetName(), "Jpeg8.jpg");
    // Release shortens the name in the same way, so this removes the entry "Sky" and leaves the
    // JPEG as the one remaining.
    manager->Release(String("Sky.dds"));
    EXPECT_EQ(manager->GetCount(), 1);
    manager->Release(String("Nothing")); // nothing happens
}

TEST_F(TextureTest, PowerOfTwoKeepsItsFormatOthersGrow)
{
    TextureRef sky = manager->GetTextureByName(String("Sky"));
    d3d::SurfaceDesc desc;
    ASSERT_TRUE(sky->GetLevelDesc(desc));
    EXPECT_EQ(desc.format, d3d::Format::X8R8G8B8);
    EXPECT_EQ(sky->GetDeviceTexture()->GetLevelCount(), 1u);
    EXPECT_EQ(sky->GetWidth(), 4);

    TextureRef wide = manager->GetTextureByName(String("Wide.jpg"));
    ASSERT_NE(wide, nullptr);
    // The 300 x 200 picture grows to the next power of two on each side. It is copied unscaled
    // into the top left corner, and the rest stays zero.
    EXPECT_EQ(wide->GetWidth(), 512);
    EXPECT_EQ(wide->GetHeight(), 256);
    // The size is the mean of the two sides: (512 + 256) / 2 = 384.
    EXPECT_EQ(wide->GetSize(), 384);
    int pitch = 0;
    const std::vector<uint8_t> p = Pixels(wide, pitch);
    auto px = [&](int x, int y) { return &p[size_t(y) * size_t(pitch) + size_t(x) * 4]; };
    // Bytes run B, G, R, A, so index 2 is red. The tolerance of 3 allows for JPEG loss; the filler
    // outside the picture is compared exactly.
    EXPECT_NEAR(px(0, 0)[2], 220, 3); // red of the picture in the corner
    EXPECT_NEAR(px(299, 199)[1], 180, 3);
    EXPECT_EQ(px(300, 0)[2], 0); // outside: zero
    EXPECT_EQ(px(0, 200)[2], 0);
    EXPECT_EQ(px(511, 255)[0], 0);

    EXPECT_EQ(Texture::NextPowerOfTwo(300), 512);
    // An exact power of two is kept and not doubled, and 1 counts as one.
    EXPECT_EQ(Texture::NextPowerOfTwo(256), 256);
    EXPECT_EQ(Texture::NextPowerOfTwo(1), 1);
}

TEST_F(TextureTest, AlphaImagesMerge)
{
    struct Case
    {
        const char* colour;
        const char* alpha;
        // Indexed by row, then column. The A8 image has no third column, so the alpha there is
        // expected to be 0.
        uint8_t expectedAlpha[2][3]; // pixels of the 3 x 2 picture (the A8 image is 2 x 2)
    };
    const Case cases[] = {
        {"Colour32", "AlphaA8", {{10, 20, 0}, {30, 40, 0}}},
        {"Colour32", "AlphaArgb", {{50, 80, 110}, {150, 180, 210}}},
    };
    for (const Case& c : cases)
    {
        // The alpha name is not part of the cache key, so without this the second case would get
        // the texture merged in the first. In the first round there is nothing to release.
        manager->Release(String(c.colour));
        TextureRef t = manager->GetTexture(String(c.colour), String(c.alpha));
        ASSERT_NE(t, nullptr) << c.alpha;
        d3d::SurfaceDesc desc;
        t->GetLevelDesc(desc);
        EXPECT_EQ(desc.format, d3d::Format::A8R8G8B8);
        EXPECT_EQ(t->GetWidth(), 4);
        int pitch = 0;
        const std::vector<uint8_t> p = Pixels(t, pitch);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const uint8_t* px = &p[size_t(y) * size_t(pitch) + size_t(x) * 4];
                EXPECT_EQ(px[3], c.expectedAlpha[y][x]) << c.alpha << " " << x << "," << y;
                // The colours follow a formula, so a shifted or swapped pixel shows up: at (2, 1)
                // red is 90, green 120 and blue 140. Merging must change nothing but the alpha.
                EXPECT_EQ(px[2], 10 + x * 40) << "red";
                EXPECT_EQ(px[1], 20 + y * 100) << "green";
                EXPECT_EQ(px[0], 200 - x * 30) << "blue";
            }
    }
}

TEST_F(TextureTest, SixteenBitColourBesideA8IsConverted)
{
    TextureRef t = manager->GetTexture(String("Colour565"), String("AlphaA8"));
    ASSERT_NE(t, nullptr);
    int pitch = 0;
    const std::vector<uint8_t> p = Pixels(t, pitch);
    // Four bytes a pixel are expected although the source has two, because the 16-bit format has
    // no room for the 8-bit alpha.
    EXPECT_EQ(p[3], 10);
    // Five bits leave steps of about 8 between red levels, hence the wide tolerance.
    EXPECT_NEAR(p[4 + 2], 50, 8); // red of pixel (1, 0) after 5 bits
    // One row down, one pixel across, byte 3: the alpha of pixel (1, 1).
    EXPECT_EQ(p[size_t(pitch) + 4 + 3], 40);
}

TEST_F(TextureTest, LoadErrors)
{
    // An X8R8G8B8 alpha image cannot be merged: the load error names the colour file.
    const std::string unmergeable =
        Raised([&] { manager->GetTexture(String("Colour32"), String("AlphaX8")); });
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(unmergeable.rfind("Error: Can't load Texture from file: ", 0), 0u) << unmergeable;
    EXPECT_NE(unmergeable.find("Colour32"), std::string::npos);
    EXPECT_EQ(Raised([&] { manager->GetTextureByName(String("Missing")); }),
              "Error: Can't load Texture from file: Missing");
    // Neither file exists. The colour image is reported, so its failure comes before any complaint
    // about the alpha.
    EXPECT_EQ(Raised([&] { manager->GetTexture(String("Sky2"), String("NoAlpha")); }),
              "Error: Can't load Texture from file: Sky2");
    // With the colour image present, the missing alpha gets its own message and is named itself.
    EXPECT_EQ(Raised([&] { manager->GetTexture(String("Colour32"), String("NoAlpha")); }),
              "Error: Can't load Alpha Texture from file: NoAlpha");
    // The lock is not left held: the cache still answers.
    EXPECT_NE(manager->GetTextureByName(String("Sky")), nullptr);
    // Only "Sky" is cached; the failed loads left no entries behind.
    EXPECT_EQ(manager->GetCount(), 1);
}

// Files whose headers read but whose pixels do not decode are load errors
// naming the file, as a missing file is, whichever way the texture is made.
TEST_F(TextureTest, UndecodablePixelsAreLoadErrors)
{
    // The random suffix keeps runs at the same time from sharing a folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("korvanta_texture_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(root / "Textures");
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(root / "Textures" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    using namespace imagetest;
    // Four bytes a pixel make 3 * 2 * 4 = 24, the full amount, so this file is the control for the
    // damaged ones.
    write("Good.dds", MakeDds(3, 2, kXrgb8, std::vector<uint8_t>(3 * 2 * 4, 0x40)));
    write("Cut.dds", MakeDds(3, 2, kXrgb8, std::vector<uint8_t>(4, 0x40))); // 4 of 24 bytes
    // A valid header with no pixel bytes at all. Both sides are powers of two, so this one needs
    // no larger texture.
    write("CutSquare.dds", MakeDds(4, 4, kXrgb8, {}));
    // A8 takes one byte a pixel, so 2 of the 6 bytes are present.
    write("CutAlpha.dds", MakeDds(3, 2, kA8, {1, 2}));
    write("Cut.png", PngHeaderOnly(3, 2));

    ResourceSystem files(String("ENU"), false, String((root.string() + "/").c_str()));
    // A second manager beside the fixture's one, on the same device but with the temporary folder
    // as its source.
    TextureManager textures(null.G(), files, false);
    // The folder is found: a whole file loads.
    ASSERT_NE(textures.GetTextureByName(String("Good")), nullptr);

    const struct
    {
        const char* colour;
        const char* alpha;
        const char* named; // the file the error names
    } cases[] = {
        {"Cut", "", "Cut.dds"},             // copied into a larger texture
        {"CutSquare", "", "CutSquare.dds"}, // loaded as it is
        {"Cut.png", "", "Cut.png"},
        {"Good", "CutAlpha", "Good.dds"}, // merged with an alpha image
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colour);
        // "Good" is still cached from the check above. Without the release, its case would be
        // answered from the cache and the damaged alpha never read.
        textures.Release(String(c.colour));
        const std::string raised = Raised([&] { textures.GetTexture(String(c.colour), String(c.alpha)); });
        EXPECT_EQ(raised.rfind("Error: Can't load Texture from file: ", 0), 0u) << raised;
        // For the merge case the error names the colour file, although the damaged one is the
        // alpha.
        EXPECT_NE(raised.find(std::string("Textures/") + c.named), std::string::npos) << raised;
    }
    std::filesystem::remove_all(root);
}

TEST_F(TextureTest, RenderTexturesAndDeviceGenerations)
{
    RenderTexture target;
    EXPECT_FALSE(target.Create(null.G(), 0, 64)); // refused, nothing raised
    ASSERT_TRUE(target.Create(null.G(), 128, 64));
    // Again the mean of the sides: (128 + 64) / 2 = 96.
    EXPECT_EQ(target.GetSize(), 96);
    EXPECT_TRUE(target.IsValid());
    target.BeginScene();
    null.G().Clear(Color(0xFF112233u));
    target.EndScene();

    TextureRef sky = manager->GetTextureByName(String("Sky"));
    ASSERT_TRUE(null.G().Reset(NullGraphics::Settings()));
    // A render texture is dropped by a reset, a managed one survives it.
    EXPECT_FALSE(target.IsValid());
    EXPECT_TRUE(sky->IsValid());
    target.BeginScene(); // does nothing on a stale target
    target.EndScene();
    // The same object can be created again after the reset, here with another size, and is valid
    // once more.
    ASSERT_TRUE(target.Create(null.G(), 32, 32));
    EXPECT_TRUE(target.IsValid());

    Texture empty(null.G(), nullptr, nullptr);
    d3d::SurfaceDesc desc;
    // A texture without a device texture still answers true here, so the result does not show that
    // the texture is usable; IsValid does.
    EXPECT_TRUE(empty.GetLevelDesc(desc));
    EXPECT_FALSE(empty.IsValid());
}

TEST_F(TextureTest, SetTextureBindsTheDeviceTexture)
{
    TextureRef sky = manager->GetTextureByName(String("Sky"));
    null.G().SetTexture(0, sky);
    EXPECT_EQ(null.Device().State().textures[0], sky->GetDeviceTexture());
    // A null texture clears the slot, so the device state no longer refers to the old one.
    null.G().SetTexture(0, nullptr);
    EXPECT_EQ(null.Device().State().textures[0], nullptr);
}

// The cache's Release drops only its own reference: a texture someone still
// holds keeps its device texture through a loss and a reset; a released
// device leaves every texture, cached or not, a valid empty object.
TEST_F(TextureTest, AHeldTextureOutlivesItsCacheEntryAndTheDeviceLife)
{
    auto held = manager->GetTextureByName(String("Sky"));
    ASSERT_NE(held, nullptr);
    // Holding this reference keeps the old device texture alive, so the comparison after the reset
    // cannot be fooled by a new object at the same address.
    const std::shared_ptr<d3d::Texture> deviceTexture = held->GetDeviceTexture();
    const int width = held->GetWidth();
    manager->Release(String("Sky"));
    EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_TRUE(held->IsValid());
    EXPECT_EQ(held->GetWidth(), width);
    EXPECT_EQ(held->GetName(), String("Sky"));

    // The name loads afresh; a stale handle released by pointer leaves the new entry alone.
    auto fresh = manager->GetTextureByName(String("Sky"));
    // Compares the objects themselves. The old one is still held, so the two cannot share an
    // address.
    EXPECT_NE(&*fresh, &*held);
    // Both textures are called "Sky", so the entry has to be matched by object and not by name;
    // otherwise the fresh one would be dropped.
    manager->ReleaseTexture(&*held);
    EXPECT_EQ(manager->GetCount(), 1);

    bool canReset = false;
    // Two scripted answers for the two queries below: first the device is lost, then it is ready
    // for a reset. Only the second is checked for setting canReset.
    null.driver->Script().cooperativeAnswers = {d3d::Result::DeviceLost, d3d::Result::DeviceNotReset};
    EXPECT_TRUE(null.G().IsDeviceLost(canReset));
    EXPECT_TRUE(null.G().IsDeviceLost(canReset));
    EXPECT_TRUE(canReset);
    // The manager is told of the loss before the reset and of the recovery after it, the order a
    // real device loss would follow.
    manager->OnDeviceLost();
    ASSERT_TRUE(null.G().Reset(NullGraphics::Settings()));
    manager->OnDeviceReset();
    EXPECT_TRUE(held->IsValid());
    EXPECT_EQ(held->GetDeviceTexture(), deviceTexture);
    null.G().SetTexture(0, held);
    EXPECT_EQ(null.Device().State().textures[0], deviceTexture);
    // Unbinds the texture, so the slot holds no reference when the device is released.
    null.G().SetTexture(0, nullptr);

    null.G().Release();
    EXPECT_FALSE(held->IsValid());
    EXPECT_FALSE(fresh->IsValid());
    // The width is still answered after the device texture has gone.
    EXPECT_EQ(held->GetWidth(), width);
}

TEST(TexgenTool, RewritesTheCommittedFixturesByteForByte)
{
    const std::filesystem::path tool = std::filesystem::path(KORVANTA_TOOLS_DIR) / "texgen";
    if (!std::filesystem::exists(tool))
        KORVANTA_SKIP_OR_FAIL("texgen not built");
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "korvanta_texgen_check";
    // Old output is removed, so a file left by an earlier run cannot stand in for one the tool
    // failed to write.
    std::filesystem::remove_all(out);
    ASSERT_EQ(std::system((tool.string() + " fixtures " + out.string()).c_str()), 0);
    const std::filesystem::path committed = std::filesystem::path(KORVANTA_FIXTURES) / "media" / "Textures";
    int files = 0;
    // Walks the committed folder, so a picture the tool did not write reads as empty and differs
    // from the committed one.
    for (const auto& entry : std::filesystem::directory_iterator(committed))
    {
        auto read = [](const std::filesystem::path& p)
        {
            std::ifstream f(p, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        };
        EXPECT_EQ(read(entry.path()), read(out / entry.path().filename())) << entry.path().filename();
        ++files;
    }
    // Guards against an empty or incomplete committed folder, where the loop would pass with
    // little or nothing compared. The number has to change when a picture is added or removed.
    EXPECT_EQ(files, 10);
    std::filesystem::remove_all(out);
}
