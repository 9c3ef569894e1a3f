// Static: its keys, the text from the string table, the picture cut from a
// texture or from its own render target, text extents, and what it draws.

#include "forms/Static.h"

#include "FormTestUtil.h"
#include "common/ResourceSystem.h"
#include "common/directx/FontFlags.h"
#include "common/directx/Texture.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;
using form_test::ReadControl;

namespace
{

// The form fixture over a folder holding the test font and a 64 x 32
// picture "Pic".
class StaticTest : public form_test::FormFixture
{
  protected:
    // The order follows what each step is given: the files are put in the folder, the resource
    // system is opened on it, the texture manager takes that system by reference, and the world
    // gets both pointers before the font is resolved against it. The font is not entered in
    // world.fonts here, so a test that wants text drawn has to register it itself.
    void SetUp() override
    {
        FormFixture::SetUp();
        folder = std::make_unique<def_test::TempFolder>("static");
        const fs::path fonts = fs::path(KORVANTA_FIXTURES) / "fonts";
        fs::create_directories(folder->path / "Defs");
        fs::create_directories(folder->path / "Textures");
        fs::copy_file(fonts / "Defs" / "TestSans12.fnt", folder->path / "Defs" / "TestSans12.fnt");
        fs::copy_file(fonts / "Textures" / "TestSans12.dds", folder->path / "Textures" / "TestSans12.dds");
        // Four bytes a texel, 64 * 32 * 4 = 8192 in all, each 0xFF: the picture is opaque white.
        def_test::WriteArgbDds(folder->path, "Pic", 64, 32, std::vector<uint8_t>(64 * 32 * 4, 0xFF));
        resources = std::make_unique<ResourceSystem>(String("ENU"), false,
                                                     String((folder->path.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(null.G(), *resources, false);
        world.resources = resources.get();
        world.textures = textures.get();
        font.name = "Body";
        ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"TestSans12\" }"));
        ASSERT_TRUE(font.Resolve(world));
    }
    // Members go in the reverse of the order they were made, because the texture manager holds a
    // reference to the resource system and that one was opened on the folder. The controls are
    // locals of the test bodies, so they are already destroyed when this runs.
    void TearDown() override
    {
        textures.reset();
        resources.reset();
        folder.reset();
    }
    // Reads a control from the bare keys, adding the braces, and shows it on the fixture's host;
    // the caller owns the result. Whatever the control looks up while being shown, such as strings
    // or fonts, has to be in the world before this call. A failed read is only an EXPECT, since
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<Static> Shown(const std::string& keys)
    {
        bool ok = false;
        auto control = ReadControl<Static>("{ " + keys + " }", &ok);
        EXPECT_TRUE(ok) << keys;
        Show(*control);
        return control;
    }

    std::unique_ptr<def_test::TempFolder> folder;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    FontDef font;
};

} // namespace

// The controls here are read but not shown, so the values checked come from parsing alone. 37 is
// the format expected when there is no Format key. TextureSize wins over TextureBottomRight and
// counts from the top left corner: 10x20 plus 5x6 gives (15, 26), not (50, 60). Without a top left
// it counts from (0, 0).
TEST_F(StaticTest, KeysWithTheirDefaults)
{
    struct Case
    {
        const char* keys;
        int32_t format;
        Vec2 topLeft, bottomRight;
    };
    const Case cases[] = {
        {"", 37, {0, 0}, {0, 0}},
        {"Format = \"Center|Bottom\"", TextFormat::Center | TextFormat::Bottom, {0, 0}, {0, 0}},
        {"Format = \"Center Bottom\"", TextFormat::Center | TextFormat::Bottom, {0, 0}, {0, 0}},
        {"Format = Center|Bottom", TextFormat::Center | TextFormat::Bottom, {0, 0}, {0, 0}},
        {"Format = Center", TextFormat::Center, {0, 0}, {0, 0}},
        {"TextureTopLeft = 10x20 TextureBottomRight = 50x60", 37, {10, 20}, {50, 60}},
        {"TextureTopLeft = 10x20 TextureBottomRight = 50x60 TextureSize = 5x6", 37, {10, 20}, {15, 26}},
        {"TextureSize = 5x6", 37, {0, 0}, {5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        bool ok = false;
        auto control = ReadControl<Static>(std::string("{ ") + c.keys + " }", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(control->GetFormat(), c.format);
        EXPECT_EQ(control->GetTextureTopLeft().x, c.topLeft.x);
        EXPECT_EQ(control->GetTextureTopLeft().y, c.topLeft.y);
        EXPECT_EQ(control->GetTextureBottomRight().x, c.bottomRight.x);
        EXPECT_EQ(control->GetTextureBottomRight().y, c.bottomRight.y);
        EXPECT_EQ(control->GetTextColor().argb, 0xFFFFFFFFu);
    }
    // A control that was only constructed has text colour 0; the opaque white seen above is set by
    // reading, even when the keys are empty.
    EXPECT_EQ(Static().GetTextColor().argb, 0u);

    auto all = ReadControl<Static>("{ Size = 10x10 Tooltip = \"T\" Text = \"K\" TextColor = (1, 2, 3, 4) "
                                   "Format = Right Font = \"Body\" Texture = \"Pic\" TextureTopLeft = 1x2 "
                                   "TextureSize = 3x4 }");
    EXPECT_EQ(all->GetTextKey(), "K");
    EXPECT_EQ(all->GetTextColor().argb, Color(1, 2, 3, 4).argb);
    EXPECT_EQ(all->GetFormat(), TextFormat::Right);
    EXPECT_EQ(all->GetFontName(), "Body");
    EXPECT_EQ(all->GetTextureName(), "Pic");
    EXPECT_EQ(all->GetTooltipKey(), "T");
}

// A key found in the table gives its string, an unknown key is shown as its own name, and no key
// gives an empty text. Nothing is rendered here: the text is in place once the control is shown.
TEST_F(StaticTest, TextComesFromTheStringTableAtAttach)
{
    world.strings["GREETING"] = "Hello";
    struct Case
    {
        const char* keys;
        const char* shown;
    };
    const Case cases[] = {
        {"Text = \"GREETING\"", "Hello"},
        {"Text = \"NO_SUCH_KEY\"", "NO_SUCH_KEY"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        auto control = Shown(c.keys);
        EXPECT_EQ(String(control->GetText()), c.shown);
    }
}

TEST_F(StaticTest, SetTextKeepsOrForgetsTheKey)
{
    auto control = Shown("Text = \"KEY\"");
    // Rendering clears the dirty flag, so the flag checked below can only come from SetText.
    Render(*control);
    control->SetText(WString("kept"), true);
    EXPECT_EQ(String(control->GetText()), "kept");
    EXPECT_EQ(control->GetTextKey(), "KEY");
    EXPECT_TRUE(control->IsDirty());

    control->SetText(WString("forgotten"), false);
    EXPECT_EQ(String(control->GetText()), "forgotten");
    EXPECT_TRUE(control->GetTextKey().IsEmpty());

    // The number becomes plain decimal text with its sign; the second argument again says whether
    // the key is kept.
    control->SetTextNumber(-42, false);
    EXPECT_EQ(String(control->GetText()), "-42");
}

TEST_F(StaticTest, SetTextureRectLaysOutOnlyOnChange)
{
    auto control = Shown("Size = 10x10 TextureTopLeft = 4x4 TextureSize = 8x8");
    Render(*control);
    ASSERT_FALSE(control->IsDirty());
    // The second argument is a size, not a corner: (4, 4) with 8x8 is the rectangle the keys
    // already gave, so the control stays clean.
    control->SetTextureRect(Vec2(4.0f, 4.0f), Vec2(8.0f, 8.0f));
    EXPECT_FALSE(control->IsDirty());
    control->SetTextureSize(Vec2(8.0f, 8.0f));
    EXPECT_FALSE(control->IsDirty());

    control->SetTextureRect(Vec2(4.0f, 4.0f), Vec2(8.0f, 9.0f));
    EXPECT_TRUE(control->IsDirty());
    // Top 4 plus the new height 9 gives 13.
    EXPECT_EQ(control->GetTextureBottomRight().y, 13.0f);
    Render(*control);
    // Moving the top left corner keeps the size of 8x9, so the bottom right corner moves along,
    // from (12, 13) to (8, 9).
    control->SetTextureTopLeft(Vec2(0.0f, 0.0f));
    EXPECT_TRUE(control->IsDirty());
    EXPECT_EQ(control->GetTextureBottomRight().x, 8.0f);
    EXPECT_EQ(control->GetTextureBottomRight().y, 9.0f);
}

TEST_F(StaticTest, PictureIsTheRectangleOverTheTextureSize)
{
    auto control = Shown("Position = (10, 20) Size = 100x50 Texture = \"Pic\" TextureTopLeft = 16x8 "
                         "TextureSize = 32x16");
    control->SetAlpha(0.5f);
    const auto& draws = Render(*control);
    ASSERT_EQ(draws.size(), 1u);
    const d3d::NullDraw& picture = draws[0];
    EXPECT_EQ(picture.fvf, 0x1C4u);
    EXPECT_NE(picture.state.textures[0], nullptr);
    // Vertex 0 is the top left corner and vertex 3 the bottom right. Both are shifted by half a
    // pixel: 10 - 0.5 = 9.5 on the left and 10 + 100 - 0.5 = 109.5 on the right.
    EXPECT_FLOAT_EQ(picture.Position(0).x, 9.5f);
    EXPECT_FLOAT_EQ(picture.Position(0).y, 19.5f);
    EXPECT_FLOAT_EQ(picture.Position(3).x, 109.5f);
    EXPECT_FLOAT_EQ(picture.Position(3).y, 69.5f);
    // Texels divided by the 64 x 32 texture: the rectangle from (16, 8) to (48, 24) gives 16/64 =
    // 8/32 = 0.25 and 48/64 = 24/32 = 0.75.
    EXPECT_FLOAT_EQ(picture.TexCoord(0).x, 0.25f);
    EXPECT_FLOAT_EQ(picture.TexCoord(0).y, 0.25f);
    EXPECT_FLOAT_EQ(picture.TexCoord(3).x, 0.75f);
    EXPECT_FLOAT_EQ(picture.TexCoord(3).y, 0.75f);
    // Alpha 0.5 is 127.5 of 255, rounded up to 0x80; the picture's colour is otherwise plain
    // white.
    EXPECT_EQ(picture.Diffuse(0), 0x80FFFFFFu);
    // The stage is left empty for the next draw.
    EXPECT_EQ(null.Log().Count("SetTexture"), 2u);
    EXPECT_EQ(null.Log().Last("SetTexture")->args.back(), 0u);
}

TEST_F(StaticTest, PictureInsetByAVisibleBorder)
{
    auto control = Shown("Position = (10, 20) Size = 100x50 BorderColor = (1, 1, 1) BorderWidth = 2 "
                         "Texture = \"Pic\" TextureSize = 64x32");
    const auto& draws = Render(*control);
    // The border of width 2 accounts for two draws, which come before the picture.
    ASSERT_EQ(draws.size(), 3u);
    // The border width is taken off each side: 10 - 0.5 + 2 = 11.5 on the left, 20 + 50 - 0.5 - 2
    // = 67.5 at the bottom. The texture rectangle is not cut, so the whole picture is squeezed
    // into the smaller quad.
    EXPECT_FLOAT_EQ(draws[2].Position(0).x, 11.5f);
    EXPECT_FLOAT_EQ(draws[2].Position(3).y, 67.5f);
    EXPECT_FLOAT_EQ(draws[2].TexCoord(3).x, 1.0f);
}

TEST_F(StaticTest, SetTextureLooksTheNameUp)
{
    auto control = Shown("Size = 10x10 TextureSize = 64x32");
    EXPECT_EQ(control->GetTexture(), nullptr);
    control->SetTexture(String("Pic"));
    ASSERT_NE(control->GetTexture(), nullptr);
    EXPECT_EQ(control->GetTexture()->GetWidth(), 64);
    EXPECT_EQ(Render(*control).size(), 1u);
    // An empty name drops the texture, and a control with nothing else to show then draws nothing.
    control->SetTexture(String());
    EXPECT_EQ(control->GetTexture(), nullptr);
    EXPECT_TRUE(Render(*control).empty());

    // The render target's name is no file: it is made at the next build.
    control->SetTexture(String(Static::kRenderTextureName));
    EXPECT_EQ(Render(*control).size(), 1u);
    ASSERT_NE(control->GetRenderTexture(), nullptr);
    EXPECT_EQ(control->GetRenderTexture()->GetWidth(), 64);
}

// Each side of the target is rounded up to a power of two by itself, 300 to 512 and 200 to 256.
// The texture coordinates therefore stop at 300/512 and 200/256, so that only the used part is
// shown. With the name among the keys the target exists once the control is shown, before any
// render.
TEST_F(StaticTest, RenderTextureGetsAPowerOfTwoTarget)
{
    auto control = Shown("Position = (0, 0) Size = 300x200 Texture = \"<RenderTexture>\" TextureSize = 300x200");
    RenderTexture* target = control->GetRenderTexture();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(target->GetWidth(), 512);
    EXPECT_EQ(target->GetHeight(), 256);
    EXPECT_EQ(control->GetTexture(), target);

    const auto& draws = Render(*control);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].TexCoord(3).x, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(draws[0].TexCoord(3).y, 200.0f / 256.0f);

    // Released on a lost device, made again on reset; deleted with the quads.
    control->DeviceLostTree();
    // The same pointer is checked before and after the reset: losing the device empties the target
    // object but does not replace it. After ReleaseTree the pointer must not be used any more.
    EXPECT_FALSE(target->IsValid());
    control->DeviceResetTree();
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(target->GetWidth(), 512);
    control->ReleaseTree();
    EXPECT_EQ(Static().GetRenderTexture(), nullptr);
}

TEST_F(StaticTest, TextExtentIsZeroWithoutTheFont)
{
    world.strings["LONG"] = "Way too tot";
    auto control = Shown("Text = \"LONG\" Font = \"Missing\"");
    // Starting from -1 shows that the zeros are really written, not left over.
    int w = -1, h = -1;
    control->GetTextExtentInt(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    float fw = -1.0f, fh = -1.0f;
    control->GetTextExtent(fw, fh);
    EXPECT_EQ(fw, 0.0f);
    EXPECT_EQ(fh, 0.0f);
    EXPECT_EQ(control->GetFont(), nullptr);
    EXPECT_TRUE(Render(*control).empty());

    // Registered before the second control is shown, so that its font name is found this time.
    world.fonts["Body"] = &font;
    auto withFont = Shown("Text = \"LONG\" Font = \"Body\"");
    withFont->GetTextExtentInt(w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

TEST_F(StaticTest, DrawOrderIsBackgroundBorderPictureText)
{
    world.fonts["Body"] = &font;
    world.strings["HI"] = "Ax";
    auto control = Shown("Position = (10, 10) Size = 100x40 BackgroundColor = (0, 0, 80) BorderColor = (255, 255, 0) "
                         "Text = \"HI\" Font = \"Body\" Texture = \"Pic\" TextureSize = 64x32");
    const auto& draws = Render(*control);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].fvf, 0xC4u);
    EXPECT_EQ(draws[0].type, d3d::PrimitiveType::TriangleStrip);
    EXPECT_EQ(draws[1].fvf, 0xC4u);
    EXPECT_EQ(draws[1].type, d3d::PrimitiveType::LineStrip);
    EXPECT_EQ(draws[2].fvf, 0x1C4u);
    EXPECT_EQ(draws[3].type, d3d::PrimitiveType::TriangleList);
    // Two triangles for each glyph, so "Ax" makes 4.
    EXPECT_EQ(draws[3].primitiveCount, 4u); // two glyphs
    // Each of the four layers takes one item of the draw list.
    EXPECT_EQ(null.G().GetDrawListAt(Control::kDrawList).used, 4);
}

TEST_F(StaticTest, AnEmptyTextRecordsNoTextItem)
{
    world.fonts["Body"] = &font;
    auto control = Shown("Size = 10x10 BackgroundColor = (1, 1, 1) Font = \"Body\"");
    // Even with its font found, a control without text has no text object; SetText below makes one
    // at once, without waiting for a render.
    EXPECT_EQ(control->GetTextObject(), nullptr);
    EXPECT_EQ(Render(*control).size(), 1u);
    EXPECT_EQ(null.G().GetDrawListAt(Control::kDrawList).used, 1);

    control->SetText(WString("Ax"), false);
    EXPECT_NE(control->GetTextObject(), nullptr);
    EXPECT_EQ(Render(*control).size(), 2u);
}

// The copy is never shown, so its text is the string the source had already looked up. The font
// and texture names come along too, and the bottom right corner is 9 + 11 = 20 as in the source.
TEST_F(StaticTest, CopyFromTakesEverythingButTheKey)
{
    world.strings["KEY"] = "Shown";
    auto source = Shown("Position = (1, 2) Size = 3x4 Text = \"KEY\" TextColor = (5, 6, 7) Format = Right "
                        "Font = \"Body\" Texture = \"Pic\" TextureTopLeft = 8x9 TextureSize = 10x11");
    Static copy;
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.GetPosition().x, 1.0f);
    EXPECT_EQ(copy.GetSize().y, 4.0f);
    EXPECT_EQ(String(copy.GetText()), "Shown");
    EXPECT_TRUE(copy.GetTextKey().IsEmpty());
    EXPECT_EQ(copy.GetTextColor().argb, Color(5, 6, 7).argb);
    EXPECT_EQ(copy.GetFormat(), TextFormat::Right);
    EXPECT_EQ(copy.GetFontName(), "Body");
    EXPECT_EQ(copy.GetTextureName(), "Pic");
    EXPECT_EQ(copy.GetTextureTopLeft().x, 8.0f);
    EXPECT_EQ(copy.GetTextureBottomRight().y, 20.0f);
}
