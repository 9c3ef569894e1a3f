/*
 * Checks a texture animation from its text to the rectangles it shows. Reading fills the
 * definition from a block, Resolve then takes the texture's size and turns the interval into a
 * rate, and the frame calls use these to give texture coordinates for a frame number or a time.
 * The tests of resolved animations share a fixture that writes two textures of known size, so
 * expected rectangles can be worked out by hand. Frame numbers go in by reference and come back
 * reduced into the animation's range, which is why both the rectangle and the number are compared.
 */
#include "world/TexAnimationDef.h"

#include "DefTestUtil.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A frame's corners in texture coordinates, where 1 is the full width or height. Equality is
// exact: pixel positions divided by 256, 128 or 64 are exact in binary, so the expected values
// need no tolerance.
struct UvRect
{
    float left, top, right, bottom;
    bool operator==(const UvRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Lets GoogleTest print both rectangles when a comparison fails. It has to stay in the namespace
// of UvRect, since it is found there through its argument.
std::ostream& operator<<(std::ostream& out, const UvRect& r)
{
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

// Writes the reduced number back into the caller's frame. The corners start at -1, a value no
// expected rectangle holds, so a corner left unwritten fails the comparison.
UvRect RectOf(const TexAnimationDef& def, int& frame)
{
    Point2F topLeft(-1.0f, -1.0f), bottomRight(-1.0f, -1.0f);
    def.FrameRect(frame, topLeft, bottomRight);
    return UvRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// A resolved animation over a texture of the given size (a texture manager
// over a folder of the test's own).
class TexAnimationResolveTest : public def_test::ContentFixture
{
  protected:
    // Both textures are on disk before the folder is opened. The pixel lists are empty because the
    // expectations depend only on the sizes.
    void SetUp() override
    {
        def_test::ContentFixture::SetUp();
        def_test::WriteArgbDds(folder.path, "Strip", 256, 128, {});
        def_test::WriteArgbDds(folder.path, "Tiles", 128, 64, {});
        Open(folder.path);
    }
    // Reads and resolves; the resolve must succeed.
    void Make(TexAnimationDef& def, const std::string& text)
    {
        // The name is set by hand, as the block's text doesn't carry it.
        def.name = "Anim";
        // A failed ASSERT_TRUE leaves Make only, and the calling test goes on. The macro also
        // needs this method to return void.
        ASSERT_TRUE(def_test::ReadDef(def, text)) << text;
        ASSERT_TRUE(def.Resolve(world)) << text << ": " << GetLastErrorText().c_str();
    }

    def_test::TempFolder folder{"texanim"};
};

} // namespace

TEST(TexAnimationDefRead, KeysInTheirOrderAndTheirDefaults)
{
    struct Case
    {
        const char* text;
        // When false, only the texture, interval and listed frames are compared, as they stand
        // where reading stopped.
        bool ok;
        const char* texture;
        float interval;
        bool fragments;
        int count;
        // The number of listed rectangles, separate from count: "Count = 6" with one rectangle
        // gives 6 and 1, while two fragments read as count 1 until Resolve.
        int frames;
    };
    const Case cases[] = {
        {"{ Texture = \"Fire\" }", true, "Fire", 0.0f, false, 1, 0},
        {"{ Texture = \"Fire\" TimeInterval = 0.25 Type = \"fragMENTS\" Frames { (0, 0) x (8, 8) , (8, 0) x (8, 8) } }",
         true, "Fire", 0.25f, true, 1, 2},
        {"{ Texture = \"Fire\" Frames { Count = 6 (0,0)x(64,64) } }", true, "Fire", 0.0f, false, 6, 1},
        {"{ Texture = \"Fire\" Type = \"Grid\" Frames { } }", true, "Fire", 0.0f, false, 1, 0},
        // a grid of no cells, or fewer, still has its one frame
        {"{ Texture = \"Fire\" Frames { Count = 0 (0,0) x (8,8) } }", true, "Fire", 0.0f, false, 1, 1},
        {"{ Texture = \"Fire\" Frames { Count = -3 (0,0) x (8,8) } }", true, "Fire", 0.0f, false, 1, 1},
        // the texture is required, and keys out of order fail the block
        {"{ TimeInterval = 0.5 }", false, "", 0.0f, false, 1, 0},
        {"{ Texture = \"Fire\" Type = \"Fragments\" TimeInterval = 0.5 }", false, "Fire", 0.0f, false, 1, 0},
        {"{ Texture = \"Fire\" Frames { (0,0) (8,8) } }", false, "Fire", 0.0f, false, 1, 0},
        {"Texture = \"Fire\" }", false, "", 0.0f, false, 1, 0},
        {"{ Texture = \"Fire\"", false, "Fire", 0.0f, false, 1, 0},
    };
    for (const Case& c : cases)
    {
        TexAnimationDef def;
        // Old values go in first, so each case also proves that reading clears them: a block
        // without TimeInterval must end at 0, not 9, and the rectangle added here must be gone.
        def.frames.Add(FrameRect{1, 2, 3, 4});
        def.timeInterval = 9.0f;
        def.frameCount = 9;
        EXPECT_EQ(def_test::ReadDef(def, c.text), c.ok) << c.text;
        EXPECT_EQ(def.texture, c.texture) << c.text;
        EXPECT_EQ(def.timeInterval, c.interval) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(def.fragments, c.fragments) << c.text;
            EXPECT_EQ(def.frameCount, c.count) << c.text;
        }
        EXPECT_EQ(def.frames.GetCount(), c.frames) << c.text;
    }
}

namespace
{

struct FrameCase
{
    int frame;
    int reduced;
    UvRect rect;
};

template <size_t N> void ExpectFrames(const TexAnimationDef& def, const FrameCase (&cases)[N])
{
    for (const FrameCase& c : cases)
    {
        // A copy, because the lookup overwrites it and the case's own number is still needed for
        // the message.
        int frame = c.frame;
        EXPECT_EQ(RectOf(def, frame), c.rect) << c.frame;
        EXPECT_EQ(frame, c.reduced) << c.frame;
    }
}

} // namespace

TEST_F(TexAnimationResolveTest, GridCellsStepRightThenDown)
{
    // 64-pixel cells on a 256-pixel strip: four to a row.
    TexAnimationDef def;
    // Frame 4 is past the four cells of the first row, so it starts the second at (0, 64), which
    // is (0, 0.5). Numbers outside 0 to 5 wrap both ways: 13 becomes 1 and -1 becomes 5.
    Make(def, "{ Texture = \"Strip\" TimeInterval = 0.5 Frames { Count = 6 ( 0 , 0 ) x ( 64 , 64 ) } }");
    EXPECT_EQ(def.textureWidth, 256);
    EXPECT_EQ(def.textureHeight, 128);
    EXPECT_EQ(def.rate, 2.0f);
    const FrameCase cases[] = {
        {0, 0, {0.0f, 0.0f, 0.25f, 0.5f}},     {1, 1, {0.25f, 0.0f, 0.5f, 0.5f}},
        {3, 3, {0.75f, 0.0f, 1.0f, 0.5f}},     {4, 4, {0.0f, 0.5f, 0.25f, 1.0f}},
        {5, 5, {0.25f, 0.5f, 0.5f, 1.0f}},     {6, 0, {0.0f, 0.0f, 0.25f, 0.5f}},
        {13, 1, {0.25f, 0.0f, 0.5f, 0.5f}},    {-1, 5, {0.25f, 0.5f, 0.5f, 1.0f}},
    };
    ExpectFrames(def, cases);
}

// A grid of millions of cells places its last cell in the right row and
// column, and cells that start past the middle wrap at every step.
TEST_F(TexAnimationResolveTest, HugeGridsAndWideCellsPlaceTheirCells)
{
    TexAnimationDef huge;
    Make(huge, "{ Texture = \"Strip\" Frames { Count = 2000000000 ( 0 , 0 ) x ( 64 , 64 ) } }");
    // 1999999999 is 4 x 499999999 + 3, so the cell is in column 3 (left 0.75) and row 499999999,
    // each row being 0.5 high.
    int frame = 1999999999;
    const UvRect last = RectOf(huge, frame);
    EXPECT_EQ(1999999999, frame);
    EXPECT_FLOAT_EQ(0.75f, last.left);
    EXPECT_FLOAT_EQ(499999999 * 0.5f, last.top);

    TexAnimationDef wide;
    // A second cell would span 224 to 288, beyond the 256 pixels, so each row holds one. The wrap
    // returns to the starting 160 (0.625), not to 0, and frame 2 lies two rows down at top 1.0,
    // below the texture's edge.
    Make(wide, "{ Texture = \"Strip\" Frames { Count = 3 ( 160 , 0 ) x ( 64 , 64 ) } }");
    const FrameCase cases[] = {
        {0, 0, {0.625f, 0.0f, 0.875f, 0.5f}},
        {2, 2, {0.625f, 1.0f, 0.875f, 1.5f}},
    };
    ExpectFrames(wide, cases);
}

TEST_F(TexAnimationResolveTest, FragmentsAreTheirListedFrames)
{
    TexAnimationDef def;
    // The comma between rectangles is optional, and Count = 9 gives way to the three listed.
    Make(def, "{ Texture = \"Tiles\" TimeInterval = 0.1 Type = \"Fragments\" Frames { Count = 9 "
              "( 0 , 0 ) x ( 32 , 16 ) , ( 64 , 32 ) x ( 64 , 32 ) ( 96 , 0 ) x ( 32 , 64 ) } }");
    EXPECT_EQ(def.frameCount, 3); // the count is the listed frames
    const FrameCase cases[] = {
        {0, 0, {0.0f, 0.0f, 0.25f, 0.25f}}, {1, 1, {0.5f, 0.5f, 1.0f, 1.0f}},
        {2, 2, {0.75f, 0.0f, 1.0f, 1.0f}},  {3, 0, {0.0f, 0.0f, 0.25f, 0.25f}},
        {7, 1, {0.5f, 0.5f, 1.0f, 1.0f}},   {-2, 1, {0.5f, 0.5f, 1.0f, 1.0f}},
    };
    ExpectFrames(def, cases);
}

TEST_F(TexAnimationResolveTest, AdvanceMovesWithTime)
{
    TexAnimationDef def;
    Make(def, "{ Texture = \"Strip\" TimeInterval = 0.5 Frames { Count = 6 ( 0 , 0 ) x ( 64 , 64 ) } }");
    struct Step
    {
        float time;
        bool changed;
        int frame;
    };
    // rate 2: frame = the integer part of 2 x time, reduced into the six cells
    const Step steps[] = {{0.0f, false, 0}, {0.4f, false, 0}, {0.5f, true, 1}, {0.9f, false, 1},
                          {2.5f, true, 5},  {3.0f, true, 0},  {3.2f, true, 0}};
    // Carried from step to step, since a change is judged against the frame left by the step
    // before.
    int frame = 0;
    for (const Step& s : steps)
    {
        Point2F topLeft(-1, -1), bottomRight(-1, -1);
        EXPECT_EQ(def.Advance(s.time, frame, topLeft, bottomRight), s.changed) << s.time;
        EXPECT_EQ(frame, s.frame) << s.time;
    }

    TexAnimationDef still;
    Make(still, "{ Texture = \"Strip\" Frames { ( 0 , 0 ) x ( 64 , 64 ) } }");
    int at = 0;
    Point2F topLeft(-1, -1), bottomRight(-1, -1);
    EXPECT_FALSE(still.Advance(10.0f, at, topLeft, bottomRight)); // rate 0 at frame 0
    // -1 stands for no frame shown yet, so even an animation that never moves fills in its
    // rectangle once.
    at = -1;
    EXPECT_TRUE(still.Advance(10.0f, at, topLeft, bottomRight)); // the first frame is taken
    EXPECT_EQ(at, 0);
    EXPECT_EQ(bottomRight.x, 0.25f);
}

TEST_F(TexAnimationResolveTest, TheLastFrameIsTheLastCellOfAGrid)
{
    TexAnimationDef grid;
    Make(grid, "{ Texture = \"Strip\" TimeInterval = 0.5 Frames { Count = 6 ( 0 , 0 ) x ( 64 , 64 ) } }");
    TexAnimationDef fragments;
    Make(fragments, "{ Texture = \"Tiles\" TimeInterval = 0.5 Type = \"Fragments\" Frames { "
                    "( 0 , 0 ) x ( 8 , 8 ) ( 8 , 0 ) x ( 8 , 8 ) ( 16 , 0 ) x ( 8 , 8 ) } }");
    struct Case
    {
        const TexAnimationDef* def;
        float time;
        int frame;
        bool last;
    };
    // Two conditions must hold: the reduced frame is the last one, and time x rate has gone beyond
    // it. For the grid, 2.5 x 2 = 5 is still on cell 5, while 3.0 x 2 = 6 is past it; frame 11
    // counts because it reduces to 5.
    const Case cases[] = {
        // a grid lists one cell, yet its frames 0 to 4 are not its last
        {&grid, 0.5f, 0, false},
        {&grid, 3.0f, 4, false},
        {&grid, 2.5f, 5, false}, // still showing
        {&grid, 3.0f, 5, true},  // time has moved past it
        {&grid, 3.0f, 11, true},
        {&fragments, 2.0f, 1, false},
        {&fragments, 1.0f, 2, false},
        {&fragments, 1.5f, 2, true},
        {&fragments, 1.5f, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.def->IsLastFrame(c.time, c.frame), c.last)
            << (c.def == &grid ? "grid " : "fragments ") << c.time << " " << c.frame;
}

TEST_F(TexAnimationResolveTest, ResolveFailuresSetTheirOwnText)
{
    // frames are refused without a list of them
    TexAnimationDef noFrames;
    noFrames.name = "Smoke";
    ASSERT_TRUE(def_test::ReadDef(noFrames, "{ Texture = \"Strip\" TimeInterval = 0.5 Frames { } }"));
    // The old text must be replaced, so a failure that set no message of its own would show here.
    SetLastErrorText(String("stale"));
    EXPECT_FALSE(noFrames.Resolve(world));
    EXPECT_EQ(GetLastErrorText(), "Unable to load TexAnimation - Smoke : invalid frames");

    // a texture the manager cannot give (no manager at all here)
    TexAnimationDef noTexture;
    noTexture.name = "Glow";
    ASSERT_TRUE(def_test::ReadDef(noTexture, "{ Texture = \"Strip\" Frames { (0,0) x (8,8) } }"));
    def_test::FakeWorld bare;
    SetLastErrorText(String("stale"));
    EXPECT_FALSE(noTexture.Resolve(bare));
    EXPECT_EQ(GetLastErrorText(), "Unable to load TexAnimation - Glow : invalid texture - Strip");
}

TEST_F(TexAnimationResolveTest, AMissingTextureFileRaisesTheTextureLoadError)
{
    TexAnimationDef def;
    def.name = "Glow";
    ASSERT_TRUE(def_test::ReadDef(def, "{ Texture = \"Nowhere\" Frames { (0,0) x (8,8) } }"));
    // Unlike the missing manager above, a missing file is reported through the load error that
    // LoadErrorOf returns as text, so the result of Resolve isn't looked at.
    EXPECT_EQ(def_test::LoadErrorOf([&] { def.Resolve(world); }), "Error: Can't load Texture from file: Nowhere");
}

TEST(TexAnimationDef, AnAnimationWithoutFramesHasNothingToShow)
{
    // Items may ask before (or without) a successful resolve: no frame, no hang.
    for (const char* kind : {"", "Fragments"})
    {
        TexAnimationDef def;
        ASSERT_TRUE(def_test::ReadDef(def, std::string("{ Texture = \"T\" Type = \"") + kind + "\" }"));
        // Set by hand because Resolve isn't called. With 4 x 3.0 = 12 the time alone would ask for
        // a later frame, so the false from Advance comes from having no frames.
        def.rate = 4.0f;
        int frame = 7;
        Point2F topLeft(-1, -1), bottomRight(-1, -1);
        def.FrameRect(frame, topLeft, bottomRight);
        EXPECT_EQ(frame, 0);
        // Was -1 before the call, so 0 shows that the corner is written as an empty rectangle, not
        // left alone.
        EXPECT_EQ(bottomRight.x, 0.0f);
        EXPECT_FALSE(def.Advance(3.0f, frame, topLeft, bottomRight));
        EXPECT_FALSE(def.IsLastFrame(3.0f, 0));
    }
}
