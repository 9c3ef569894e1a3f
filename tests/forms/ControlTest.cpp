// The control base: reading, scaling and layout, the frame quads, alpha,
// message offering with hover and tooltips, the children and the tree walks.

#include "forms/Control.h"

#include "FormTestUtil.h"
#include "common/directx/TexturedQuad.h"
#include "forms/Form.h"
#include "forms/Group.h"
#include "forms/Static.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d = platform::d3d;
using form_test::FormFixture;
using form_test::ReadControl;

namespace
{

constexpr uint32_t kMove = platform::kMsgMouseMove;
constexpr uint32_t kDown = platform::kMsgLButtonDown;

// A root whose children the test may append.
class Root : public Static
{
  public:
    // Appends to the list directly, so the child has no parent or owner until the tree is attached
    // by Show. The tests pass controls made with new and do not delete them: they belong to the
    // tree from here on.
    void Add(Control* child) { children.Add(child); }
};

// Takes a left button press inside itself, and counts what it was offered.
class Catcher : public Static
{
  public:
    // The base class is called for its hover handling and its answer is dropped, so a press inside
    // is the one message this control reports as handled.
    bool OnMessage(uint32_t message, uint32_t flags, int wheel, int x, int y) override
    {
        // Counted before any decision, so the number includes messages that are outside the
        // control or left unhandled.
        ++offered;
        Static::OnMessage(message, flags, wheel, x, y);
        if (message == kDown && GetAbsoluteRect().Contains(Point(x, y)))
        {
            ++pressed;
            return true;
        }
        return false;
    }
    int offered = 0;
    int pressed = 0;
};

// The caller owns the result until it is added to a root. A failed read is reported but still
// returns the control.
Catcher* MakeCatcher(const std::string& keys)
{
    auto* catcher = new Catcher();
    MemoryStream stream("{ " + keys + " }");
    EXPECT_TRUE(catcher->Read(stream));
    return catcher;
}

class ControlTest : public FormFixture
{
};

} // namespace

// ---------------------------------------------------------------- layout

TEST_F(ControlTest, LayoutByMarginsPositionAndClientSize)
{
    struct Case
    {
        const char* what;
        int clientWidth, clientHeight;
        const char* parentKeys;
        const char* childKeys;
        // The position is relative to the parent, while the bounds below are absolute. With the
        // parent at (20, 30), a child at (5, 6) has bounds starting at (25, 36).
        Vec2 position, size;
        float boundsLeft, boundsTop;
        float rightMargin; // after scaling
    };
    // Marks a margin that was not given. It has to come through scaling unchanged, otherwise an
    // absent margin would turn into a real one on a larger client area.
    const float unset = Control::kUnset;
    // Without margins a child is centred: (400 - 100) / 2 = 150. One margin anchors it: right 5
    // gives 400 - 100 - 5 = 295. Two opposite margins replace its size: top 10 and bottom 20 give
    // a height of 300 - 30 = 270, not 50. A given position beats them, though the right margin is
    // still kept. At 1024 x 768 the factor is 1024 / 800 = 1.28, so a child at 10 in a parent at
    // 100 starts at 110 * 1.28 = 140.8.
    const Case cases[] = {
        {"centred", 800, 600, "Position = (0, 0) Size = 400x300", "Size = 100x50", {150, 125}, {100, 50}, 150, 125,
         unset},
        {"stretched vertically", 800, 600, "Position = (0, 0) Size = 400x300",
         "Size = 100x50 TopMargin = 10 BottomMargin = 20", {150, 10}, {100, 270}, 150, 10, unset},
        {"stretched both ways", 800, 600, "Position = (0, 0) Size = 400x300",
         "TopMargin = 1 BottomMargin = 2 LeftMargin = 3 RightMargin = 4", {3, 1}, {393, 297}, 3, 1, 4},
        {"right-anchored", 800, 600, "Position = (0, 0) Size = 400x300", "Size = 100x50 RightMargin = 5",
         {295, 125}, {100, 50}, 295, 125, 5},
        {"bottom-anchored", 800, 600, "Position = (0, 0) Size = 400x300", "Size = 100x50 BottomMargin = 5",
         {150, 245}, {100, 50}, 150, 245, unset},
        {"top-left margins", 800, 600, "Position = (0, 0) Size = 400x300",
         "Size = 100x50 TopMargin = 7 LeftMargin = 9", {9, 7}, {100, 50}, 9, 7, unset},
        {"position overrides margins", 800, 600, "Position = (0, 0) Size = 400x300",
         "Position = (7, 9) Size = 100x50 TopMargin = 100 LeftMargin = 100 RightMargin = 3", {7, 9}, {100, 50}, 7,
         9, 3},
        {"offset by the parent's position", 800, 600, "Position = (20, 30) Size = 400x300",
         "Size = 100x50 TopMargin = 6 LeftMargin = 5", {5, 6}, {100, 50}, 25, 36, unset},
        {"parent placed by its margins in the viewport", 800, 600, "Size = 400x300 BottomMargin = 0 RightMargin = 0",
         "Size = 100x50 TopMargin = 0 LeftMargin = 0", {0, 0}, {100, 50}, 400, 300, unset},
        {"scaled to 1024 x 768", 1024, 768, "Position = (0, 0) Size = 800x600",
         "Size = 400x100 TopMargin = 60 LeftMargin = 10", {12.8f, 76.8f}, {512, 128}, 12.8f, 76.8f, unset},
        {"scaled position", 1024, 768, "Position = (100, 50) Size = 400x300", "Position = (10, 10) Size = 10x10",
         {12.8f, 12.8f}, {12.8f, 12.8f}, 140.8f, 76.8f, unset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before Show, since attaching is what scales the read values to the client area.
        host.SetClientSize(c.clientWidth, c.clientHeight);
        bool ok = false;
        auto root = ReadControl<Static>(std::string("{ ") + c.parentKeys + " Controls { Static Child { " +
                                            c.childKeys + " } } }",
                                        &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(root->GetChildCount(), 1);
        Show(*root);
        const Control& child = *root->GetChild(0);
        EXPECT_FLOAT_EQ(child.GetPosition().x, c.position.x);
        EXPECT_FLOAT_EQ(child.GetPosition().y, c.position.y);
        EXPECT_FLOAT_EQ(child.GetSize().x, c.size.x);
        EXPECT_FLOAT_EQ(child.GetSize().y, c.size.y);
        EXPECT_FLOAT_EQ(child.GetAbsoluteRect().left, c.boundsLeft);
        EXPECT_FLOAT_EQ(child.GetAbsoluteRect().top, c.boundsTop);
        // The far edges are the near ones plus the size, with no pixel taken off; the rings of a
        // border are what stop one pixel short.
        EXPECT_FLOAT_EQ(child.GetAbsoluteRect().right, c.boundsLeft + c.size.x);
        EXPECT_FLOAT_EQ(child.GetAbsoluteRect().bottom, c.boundsTop + c.size.y);
        EXPECT_FLOAT_EQ(child.GetRightMargin(), c.rightMargin);
    }
}

// Reading first sets loading defaults, so even an empty block turns an unset size into zero. Code
// that builds controls by hand starts from unset values instead and has to give them itself.
TEST_F(ControlTest, ConstructedValuesDifferFromLoadedOnes)
{
    Static made;
    EXPECT_EQ(made.GetSize().x, Control::kUnset);
    EXPECT_EQ(made.GetPosition().y, Control::kUnset);
    auto read = ReadControl<Static>("{ }");
    EXPECT_EQ(read->GetSize().x, 0.0f);
    EXPECT_TRUE(read->IsPositionFromMargins());
    EXPECT_EQ(read->GetBorderWidth(), 1);
    EXPECT_TRUE(read->IsVisible());
}

TEST_F(ControlTest, SettersLayOutOnlyWhenTheValueChanges)
{
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 400x300 Controls { Static C { Size = 100x50 } } }");
    Show(*root);
    // Drawing a frame rebuilds the quads and clears the dirty flag, which the checks below need as
    // their starting point.
    Render(*root);
    Control& child = *root->GetChild(0);
    ASSERT_FALSE(child.IsDirty());

    // Four setters are given the values the control already has. None of them may mark it dirty,
    // so calling them once per frame costs no rebuild.
    child.SetLeftMargin(Control::kUnset);
    child.SetVisible(true);
    child.SetSize(Vec2(100.0f, 50.0f));
    child.SetAlpha(1.0f);
    EXPECT_FALSE(child.IsDirty());

    child.SetLeftMargin(4.0f);
    EXPECT_TRUE(child.IsDirty());
    // The rectangle is recomputed inside the setter, while the quads wait for the next frame; that
    // is what the dirty flag stands for.
    EXPECT_FLOAT_EQ(child.GetAbsoluteRect().left, 4.0f);
    child.SetSize(Vec2(60.0f, 20.0f));
    // No vertical margin is given, so the new height centres the child again: (300 - 20) / 2 =
    // 140.
    EXPECT_FLOAT_EQ(child.GetAbsoluteRect().top, 140.0f);
}

// ---------------------------------------------------------------- quads

TEST_F(ControlTest, FrameQuadsAreInsetRingsAndAnInsetBackground)
{
    // The control covers 10..110 x 20..70. Ring i runs from (10 + i, 20 + i) to (109 - i, 69 - i),
    // one pixel short of the far edge. The background is inset by the three rings and shifted by
    // half a pixel: 10 + 3 - 0.5 = 12.5 and 110 - 3 - 0.5 = 106.5.
    auto control = ReadControl<Static>("{ Position = (10, 20) Size = 100x50 BackgroundColor = (10, 20, 30) "
                                       "BorderColor = (200, 100, 50, 128) BorderWidth = 3 }");
    Show(*control);
    const auto& draws = Render(*control);
    // Stops the test on another count, since the loop below uses the draw's index in the table of
    // four.
    ASSERT_EQ(draws.size(), 4u);

    struct Expected
    {
        bool outline;
        Vec2 topLeft, bottomRight;
        uint32_t colour;
    };
    // In draw order, the background before its rings. Colours are written as alpha, red, green,
    // blue: (200, 100, 50, 128) is 0x80C86432, and a colour without an alpha is opaque, 0xFF.
    const Expected expected[] = {
        {false, {12.5f, 22.5f}, {106.5f, 66.5f}, 0xFF0A141Eu},
        {true, {10, 20}, {109, 69}, 0x80C86432u},
        {true, {11, 21}, {108, 68}, 0x80C86432u},
        {true, {12, 22}, {107, 67}, 0x80C86432u},
    };
    const float rhw = host.camera.ComputeRhw(10.0f);
    for (size_t i = 0; i < draws.size(); ++i)
    {
        SCOPED_TRACE(i);
        const d3d::NullDraw& draw = draws[i];
        const Expected& e = expected[i];
        EXPECT_EQ(draw.fvf, 0xC4u);
        EXPECT_EQ(draw.type, e.outline ? d3d::PrimitiveType::LineStrip : d3d::PrimitiveType::TriangleStrip);
        // Draw order: a strip ends on the bottom-right corner, the closed
        // outline passes it third.
        const uint32_t last = e.outline ? 2 : 3;
        EXPECT_FLOAT_EQ(draw.Position(0).x, e.topLeft.x);
        EXPECT_FLOAT_EQ(draw.Position(0).y, e.topLeft.y);
        EXPECT_FLOAT_EQ(draw.Position(last).x, e.bottomRight.x);
        EXPECT_FLOAT_EQ(draw.Position(last).y, e.bottomRight.y);
        EXPECT_FLOAT_EQ(draw.Position(0).z, 10.0f);
        EXPECT_FLOAT_EQ(draw.Rhw(0), rhw);
        EXPECT_EQ(draw.Diffuse(0), e.colour);
        EXPECT_EQ(draw.Specular(0), 0xFF000000u);
    }
    // The draws were queued in the control's own draw list, one entry per quad.
    EXPECT_EQ(null.G().GetDrawListAt(Control::kDrawList).used, 4);
}

// Visibility of a colour decides, not the width: a border of width 2 with alpha zero has no rings
// and reports a width of 0 after Show. The width is also clamped to 0..256, so -2 gives none and
// 100000 gives 256.
TEST_F(ControlTest, TransparentColoursMakeNoQuads)
{
    struct Case
    {
        const char* keys;
        size_t draws;
        bool background;
        int borderWidth;
    };
    const Case cases[] = {
        {"BackgroundColor = (1, 2, 3, 0) BorderColor = (1, 2, 3, 0) BorderWidth = 2", 0, false, 0},
        {"BackgroundColor = (1, 2, 3)", 1, true, 0},
        {"BorderColor = (1, 2, 3) BorderWidth = 2", 2, false, 2},
        {"BackgroundColor = (1, 2, 3) BorderColor = (1, 2, 3) BorderWidth = -2", 1, true, 0},
        {"BorderColor = (1, 2, 3) BorderWidth = 100000", 256, false, 256},
        {"", 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        auto control = ReadControl<Static>(std::string("{ Position = (0, 0) Size = 10x10 ") + c.keys + " }");
        Show(*control);
        EXPECT_EQ(Render(*control).size(), c.draws);
        EXPECT_EQ(control->GetBackgroundQuad() != nullptr, c.background);
        EXPECT_EQ(control->GetBorderWidth(), c.borderWidth);
    }
}

TEST_F(ControlTest, BackgroundInsetOnlyByAVisibleBorder)
{
    auto control = ReadControl<Static>("{ Position = (10, 20) Size = 100x50 BackgroundColor = (1, 1, 1) "
                                       "BorderWidth = 3 }");
    Show(*control);
    const auto& draws = Render(*control);
    ASSERT_EQ(draws.size(), 1u);
    // The width of 3 does not count without a border colour, so just the half pixel is left: 10 -
    // 0.5 = 9.5, and 70 - 0.5 = 69.5 at the bottom.
    EXPECT_FLOAT_EQ(draws[0].Position(0).x, 9.5f);
    EXPECT_FLOAT_EQ(draws[0].Position(3).y, 69.5f);
}

TEST_F(ControlTest, CornersGoThroughTheZoom)
{
    // The half pixel comes off before the zoom is applied: (10 - 0.5) * 2 = 19 and (20 - 0.5) * 2
    // + 1 = 40. Taking it off afterwards would give 19.5 and 40.5.
    host.zoom = [](Vec2& p) { p = Vec2(p.x * 2.0f, p.y * 2.0f + 1.0f); };
    auto control = ReadControl<Static>("{ Position = (10, 20) Size = 100x50 BackgroundColor = (1, 1, 1) }");
    Show(*control);
    const auto& draws = Render(*control);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].Position(0).x, 19.0f);
    EXPECT_FLOAT_EQ(draws[0].Position(0).y, 40.0f);
    EXPECT_FLOAT_EQ(draws[0].Position(3).x, 219.0f);
    EXPECT_FLOAT_EQ(draws[0].Position(3).y, 140.0f);
}

TEST_F(ControlTest, ApplyAlphaScalesRoundsAndCaps)
{
    struct Case
    {
        int alpha;
        float factor;
        int expected;
    };
    // Halves round up, so 255 * 0.5 = 127.5 gives 128 and 3 * 0.5 gives 2, while 1 * 0.4 gives 0.
    // A factor of 2 would reach 510 and is capped at 255, which keeps the alpha from running over
    // its byte.
    const Case cases[] = {{255, 0.5f, 128}, {255, 2.0f, 255}, {200, 1.0f, 200}, {100, 0.5f, 50},
                          {255, 0.0f, 0},   {0, 1.0f, 0},     {1, 0.4f, 0},     {3, 0.5f, 2}};
    Static control;
    for (const Case& c : cases)
    {
        control.SetAlphaTree(c.factor);
        const Color applied = control.ApplyAlpha(Color(10, 20, 30, c.alpha));
        EXPECT_EQ(applied.GetAlpha(), c.expected) << c.alpha << " x " << c.factor;
        // The mask drops the alpha byte, leaving red, green and blue to be compared: fading must
        // not touch them.
        EXPECT_EQ(applied.argb & 0x00FFFFFFu, Color(10, 20, 30).argb & 0x00FFFFFFu);
    }
}

TEST_F(ControlTest, AlphaReachesTheWholeTreeAndItsQuads)
{
    // The group in the middle has nothing to draw itself, so the test shows that the alpha is
    // handed on through it to the static below.
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 100x100 Controls { Group G { Controls { "
                                    "Static S { Size = 10x10 BackgroundColor = (9, 9, 9) } } } } }");
    Show(*root);
    root->SetAlpha(0.5f);
    Control& leaf = *root->GetChild(0)->GetChild(0);
    EXPECT_FLOAT_EQ(leaf.GetAlpha(), 0.5f);
    const auto& draws = Render(*root);
    ASSERT_EQ(draws.size(), 1u);
    // The top byte is the alpha: the opaque colour's 255 halved and rounded to 128.
    EXPECT_EQ(draws[0].Diffuse(0) >> 24, 128u);
}

// ---------------------------------------------------------------- rendering and messages

TEST_F(ControlTest, AnInvisibleSubtreeIsNeitherDrawnNorOffered)
{
    auto root = std::make_unique<Root>();
    MemoryStream rootText("{ Position = (0, 0) Size = 200x200 }");
    ASSERT_TRUE(root->Read(rootText));
    // Invisible itself but with a visible child inside, so that skipping the control alone would
    // not be enough: the walk must stop at it.
    auto* hidden = new Root();
    MemoryStream hiddenText("{ Position = (0, 0) Size = 100x100 Visible = false BackgroundColor = (1, 1, 1) }");
    ASSERT_TRUE(hidden->Read(hiddenText));
    Catcher* inner = MakeCatcher("Position = (0, 0) Size = 50x50 BackgroundColor = (2, 2, 2)");
    hidden->Add(inner);
    root->Add(hidden);
    Show(*root);

    EXPECT_TRUE(Render(*root).empty());
    EXPECT_FALSE(root->OnMessage(kMove, 0, 0, 10, 10));
    EXPECT_FALSE(root->OnMessage(kDown, 1, 0, 10, 10));
    // Zero offers proves that the child was not even asked; the two false answers above would also
    // come from a child that declined.
    EXPECT_EQ(inner->offered, 0);
    EXPECT_FALSE(hidden->IsHovered());
    ASSERT_EQ(host.tooltipAsked.size(), 1u); // the root's own hover
    EXPECT_EQ(host.tooltipAsked[0], root.get());
}

TEST_F(ControlTest, AnInvisibleParentHidesItsChildren)
{
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 200x200 Visible = false BackgroundColor = (1, 1, 1) "
                                    "Controls { Static S { Position = (0, 0) Size = 50x50 "
                                    "BackgroundColor = (2, 2, 2) Tooltip = \"TIP\" } } }");
    // Without this text the empty host.shown below would prove nothing, as a control with no
    // tooltip text shows none anyway.
    world.strings["TIP"] = "Tip";
    Show(*root);
    EXPECT_TRUE(Render(*root).empty());
    EXPECT_FALSE(root->OnMessage(kMove, 0, 0, 10, 10));
    EXPECT_FALSE(root->GetChild(0)->IsHovered());
    EXPECT_TRUE(host.shown.empty());

    // Takes effect without attaching again: the next frame has the backgrounds of the root and its
    // child.
    root->SetVisible(true);
    EXPECT_EQ(Render(*root).size(), 2u);
}

TEST_F(ControlTest, OverlappingControlsAndBringToFront)
{
    auto root = std::make_unique<Root>();
    MemoryStream stream("{ Position = (0, 0) Size = 200x200 }");
    ASSERT_TRUE(root->Read(stream));
    Catcher* first = MakeCatcher("Position = (10, 10) Size = 50x50");
    Catcher* second = MakeCatcher("Position = (30, 30) Size = 50x50");
    // Children are offered messages in list order, so first is asked before second. They overlap
    // in 30..60 both ways, and the point (40, 40) lies in both.
    root->Add(first);
    root->Add(second);
    Show(*root);

    // Moves are never handled: both see every move.
    EXPECT_FALSE(root->OnMessage(kMove, 0, 0, 40, 40));
    EXPECT_EQ(first->offered, 1);
    EXPECT_EQ(second->offered, 1);
    EXPECT_TRUE(first->IsHovered());
    EXPECT_TRUE(second->IsHovered());

    EXPECT_TRUE(root->OnMessage(kDown, 1, 0, 40, 40));
    EXPECT_EQ(first->pressed, 1);
    EXPECT_EQ(second->pressed, 0);
    // Still the one offer of the move: a handled press ends the round, and second never heard of
    // it.
    EXPECT_EQ(second->offered, 1);

    // In front means last in the list. That child is drawn after its siblings but is also asked
    // after them, which is why the next press goes to second.
    EXPECT_TRUE(root->BringChildToFront(first));
    EXPECT_EQ(root->GetChild(1), first);
    EXPECT_TRUE(root->OnMessage(kDown, 1, 0, 40, 40));
    EXPECT_EQ(second->pressed, 1);
    EXPECT_EQ(first->pressed, 1);

    Static stranger;
    // A control that is not a child is refused, and the list stays as it is.
    EXPECT_FALSE(root->BringChildToFront(&stranger));
    EXPECT_FALSE(root->OnMessage(kDown, 1, 0, 5, 5));
}

TEST_F(ControlTest, TooltipShownOnceMovedWithTheMouseAndHidden)
{
    world.strings["TIP_KEY"] = "Hello";
    auto control = ReadControl<Static>("{ Position = (10, 10) Size = 50x50 Tooltip = \"TIP_KEY\" }");
    Show(*control);

    // Entering the control asks the host for a tooltip, shows the text with its delay and places
    // it at the mouse, all within one message.
    control->OnMessage(kMove, 0, 0, 20, 20);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Hello");
    EXPECT_FLOAT_EQ(host.shown[0].delay, 0.75f);
    ASSERT_EQ(host.tooltipAsked.size(), 1u);
    EXPECT_EQ(host.tooltipAsked[0], control.get());
    EXPECT_FALSE(host.tooltipDisabled);

    control->OnMessage(kMove, 0, 0, 25, 30);
    control->OnMessage(kDown, 1, 0, 26, 30); // a press inside neither asks nor places
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.tooltipAsked.size(), 1u);
    // The two moves inside, at (20, 20) and (25, 30), each placed the tooltip; the press did not.
    ASSERT_EQ(host.placed.size(), 2u);
    EXPECT_EQ(host.placed[1].x, 25);
    EXPECT_EQ(host.placed[1].y, 30);

    // Any message outside ends the hover, not only a move.
    control->OnMessage(kDown, 1, 0, 100, 100);
    EXPECT_FALSE(control->IsHovered());
    // Hiding is recorded as another show, with an empty text and no delay, so the count goes up by
    // one here.
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[1].text, "");
    EXPECT_FLOAT_EQ(host.shown[1].delay, 0.0f);
    // The text is dropped with the hover, so a later entry has to ask for it again.
    EXPECT_TRUE(control->GetTooltipText().IsEmpty());

    // Entering again asks again; the mouse leaving the window hides it.
    control->OnMessage(kMove, 0, 0, 20, 20);
    EXPECT_EQ(host.shown.size(), 3u);
    // Ends the hover without any coordinates, for the case where no further message will tell that
    // the mouse has gone.
    control->MouseLeaveTree();
    EXPECT_FALSE(control->IsHovered());
    ASSERT_EQ(host.shown.size(), 4u);
    EXPECT_EQ(host.shown[3].text, "");
}

// The host is asked once per hover even if it has no text, not again on the next move. As nothing
// was shown, leaving does not send the empty text that would hide it.
TEST_F(ControlTest, NoTooltipTextShowsNothing)
{
    auto control = ReadControl<Static>("{ Position = (10, 10) Size = 50x50 }");
    Show(*control);
    control->OnMessage(kMove, 0, 0, 20, 20);
    control->OnMessage(kMove, 0, 0, 21, 20);
    EXPECT_TRUE(control->IsHovered());
    EXPECT_EQ(host.tooltipAsked.size(), 1u);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_TRUE(host.placed.empty());
    control->OnMessage(kMove, 0, 0, 200, 20);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(ControlTest, BoundsAreHalfOpen)
{
    auto control = ReadControl<Static>("{ Position = (10, 10) Size = 5x5 }");
    Show(*control);
    // The control covers 10..15, and the far edge is not part of it: 14 is inside, 15 is outside.
    // Neighbours that share an edge therefore do not both react.
    control->OnMessage(kMove, 0, 0, 14, 14);
    EXPECT_TRUE(control->IsHovered());
    control->OnMessage(kMove, 0, 0, 15, 14);
    EXPECT_FALSE(control->IsHovered());
}

// ---------------------------------------------------------------- reading

TEST_F(ControlTest, ReadingControlLists)
{
    struct Case
    {
        const char* text;
        bool ok;
        int children;
    };
    // Kinds must match exactly: "static" and "StaticText" are refused. Entries take no comma
    // between them. A Position after a Size is refused, so the order of keys matters. A failed
    // read keeps what it had so far: the comma case has one child, the unclosed list has two.
    const Case cases[] = {
        {"{ Controls { Static A { } Group B { } Slider C { } } }", true, 3},
        {"{ Controls { Static \"Quoted name\" { Size = 1x1 } } }", true, 1},
        {"{ Controls { Static { } } }", true, 1},
        {"{ Controls { Static A { Controls { Group G { Controls { Static S { } } } } } } }", true, 1},
        {"{ Controls { } }", true, 0},
        {"{ Controls { Static A { } , Static B { } } }", false, 1},
        {"{ Controls { Label A { } } }", false, 0},
        {"{ Controls { static A { } } }", false, 0},
        {"{ Controls { StaticText A { } } }", false, 0},
        {"{ Controls { Static A { Size = 1x1 } Static B { Size = 1x1 }", false, 2},
        {"{ Size = 10x10 Position = (1, 1) }", false, 0},
        {"{ Size = 10x10", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected result, so a reader that did not set it would be
        // noticed.
        bool ok = !c.ok;
        auto control = ReadControl<Static>(c.text, &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(control->GetChildCount(), c.children);
    }
}

TEST_F(ControlTest, ChildKindsAndNames)
{
    auto root = ReadControl<Static>("{ Controls { Static A { } Group B { } Slider C { } } }");
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->GetChild(0)->GetName(), "A");
    EXPECT_TRUE(root->GetChild(0)->IsStatic());
    EXPECT_FALSE(root->GetChild(0)->IsGroup());
    EXPECT_TRUE(root->GetChild(1)->IsGroup());
    EXPECT_FALSE(root->GetChild(1)->IsSlider());
    // A slider counts as a group as well, so code that sorts children by kind has to ask for the
    // slider first.
    EXPECT_TRUE(root->GetChild(2)->IsGroup());
    EXPECT_TRUE(root->GetChild(2)->IsSlider());
    EXPECT_FALSE(root->GetChild(2)->IsButton());
    EXPECT_FALSE(root->GetChild(2)->IsProgressBar());
}

// The word after the name is not a brace, so the entry ends there and the next word begins a new
// one. Its size stays unset, not zero as an empty block would make it.
TEST_F(ControlTest, EntryWithoutABlockKeepsItsConstructedValues)
{
    bool ok = false;
    auto root = ReadControl<Static>("{ Controls { Static Lonely Static Next { Size = 3x4 } } }", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChild(0)->GetName(), "Lonely");
    EXPECT_EQ(root->GetChild(0)->GetSize().x, Control::kUnset);
    EXPECT_EQ(root->GetChild(1)->GetSize().y, 4.0f);
}

TEST_F(ControlTest, ReadingAgainReplacesTheTree)
{
    auto root = ReadControl<Static>("{ Controls { Static A { } Static B { } } }");
    ASSERT_EQ(root->GetChildCount(), 2);
    // The old children go before the new ones are read; otherwise C would come third.
    MemoryStream again("{ Size = 5x5 Controls { Static C { } } }");
    ASSERT_TRUE(root->Read(again));
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetName(), "C");
}

// ---------------------------------------------------------------- children and walks

TEST_F(ControlTest, CloneChildCopiesTheBaseValuesIntoAStatic)
{
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 400x300 }");
    auto source = ReadControl<Static>("Template { Position = (5, 6) Size = 20x30 TopMargin = 1 RightMargin = 2 "
                                      "Visible = false BackgroundColor = (1, 2, 3) BorderColor = (4, 5, 6) "
                                      "BorderWidth = 2 Tooltip = \"T\" Text = \"X\" }");
    // Attached before cloning, as the clone takes its owner from the parent at once; the source
    // itself is not attached.
    Show(*root);
    Control* clone = root->CloneChild(String("Copy"), source.get());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0), clone);
    EXPECT_TRUE(clone->IsStatic());
    EXPECT_EQ(clone->GetName(), "Copy");
    EXPECT_EQ(clone->GetParent(), root.get());
    EXPECT_EQ(clone->GetOwner(), &host);
    EXPECT_FALSE(clone->IsPositionFromMargins());
    EXPECT_EQ(clone->GetPosition().x, 5.0f);
    EXPECT_EQ(clone->GetSize().y, 30.0f);
    EXPECT_EQ(clone->GetTopMargin(), 1.0f);
    EXPECT_EQ(clone->GetRightMargin(), 2.0f);
    EXPECT_FALSE(clone->IsVisible());
    EXPECT_EQ(clone->GetBackgroundColor().argb, Color(1, 2, 3).argb);
    EXPECT_EQ(clone->GetBorderColor().argb, Color(4, 5, 6).argb);
    EXPECT_EQ(clone->GetBorderWidth(), 2);
    EXPECT_TRUE(clone->IsDirty());
    // The source's text is not carried over: the clone is a plain static with the base values, and
    // its text colour is zero.
    EXPECT_EQ(static_cast<Static*>(clone)->GetTextColor().argb, 0u);

    // A bare Control cannot be cloned, nor can a null source. Both give null and add no child, so
    // callers have to check the result.
    Control plain;
    EXPECT_EQ(root->CloneChild(String("None"), &plain), nullptr);
    EXPECT_EQ(root->CloneChild(String("None"), nullptr), nullptr);
    EXPECT_EQ(root->GetChildCount(), 1);
}

TEST_F(ControlTest, AddStaticChildAndDeleteChildren)
{
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 400x300 }");
    Static* added = root->AddStaticChild();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(root->GetChildCount(), 1);
    // Unlike a clone, a child added this way is incomplete until the next attach gives it its
    // parent.
    EXPECT_EQ(added->GetParent(), nullptr); // set when the tree is attached
    EXPECT_EQ(added->GetTextColor().argb, 0u);
    Show(*root);
    EXPECT_EQ(added->GetParent(), root.get());

    Array<Control*> list;
    list.Add(new Static());
    list.Add(new Group());
    Control::DeleteChildren(list);
    EXPECT_EQ(list.GetCount(), 0);
    // The controls are deleted and the array gives up its memory too, so no dangling pointers
    // remain in the list.
    EXPECT_EQ(list.GetCapacity(), 0);
}

TEST_F(ControlTest, DeviceLossRebuildsAndReleaseDeletesTheQuads)
{
    auto root = ReadControl<Static>("{ Position = (0, 0) Size = 100x100 BorderColor = (1, 1, 1) Controls { "
                                    "Static S { Size = 10x10 BackgroundColor = (1, 1, 1) } } }");
    Show(*root);
    EXPECT_EQ(Render(*root).size(), 2u);
    EXPECT_FALSE(root->GetChild(0)->IsDirty());

    root->DeviceLostTree();
    EXPECT_TRUE(root->IsDirty());
    EXPECT_TRUE(root->GetChild(0)->IsDirty());
    // Losing the device empties the quads but keeps the objects; the dirty flags make the next
    // frame fill them again. ReleaseTree goes further and deletes them.
    EXPECT_TRUE(root->GetChild(0)->GetBackgroundQuad()->IsEmpty());
    root->DeviceResetTree();
    EXPECT_EQ(Render(*root).size(), 2u);

    root->ReleaseTree();
    EXPECT_EQ(root->GetChild(0)->GetBackgroundQuad(), nullptr);
    EXPECT_EQ(root->GetBorderQuads().GetCount(), 0);
    // A frame alone does not bring deleted quads back; that takes a new layout.
    EXPECT_TRUE(Render(*root).empty());
    // Laid out again (the form shown again), the quads come back.
    root->LayoutTree(true);
    EXPECT_EQ(Render(*root).size(), 2u);
}

TEST_F(ControlTest, AttachScalesOnceWithTheFormsAttachedFlag)
{
    // Twice the form's size both ways, so the scale is 2. Scaling again at the second Attach would
    // make the width 400 and not 200.
    host.SetClientSize(1600, 1200);
    Form form;
    MemoryStream stream("{ Size = 800x600 Controls { Static S { Size = 100x50 } } }");
    ASSERT_TRUE(form.Read(stream));
    form.Attach(&host);
    form.Attach(&host);
    Control* child = form.FindControl(String("S"));
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(child->GetSize().x, 200.0f);
    EXPECT_FLOAT_EQ(child->GetSize().y, 100.0f);
    EXPECT_EQ(child->GetForm(), &form);
    EXPECT_EQ(child->GetParent(), &form);
}

TEST_F(ControlTest, SoundsPlayOnlyThroughAFormThatAllowsThem)
{
    // Not part of any form, so there is nothing to allow the sound and the request is dropped
    // without reaching the world.
    auto loose = ReadControl<Static>("{ }");
    Show(*loose);
    loose->PlaySound(String("SoundButtonOver"));
    EXPECT_TRUE(world.sounds.empty());

    Form form;
    MemoryStream stream("{ Size = 800x600 Controls { Static S { } } }");
    ASSERT_TRUE(form.Read(stream));
    form.Attach(&host);
    // Makes sure the form permits sounds, so that a missing entry below would point to PlaySound
    // itself.
    ASSERT_TRUE(form.AreSoundsEnabled());
    form.FindControl(String("S"))->PlaySound(String("SoundButtonClick"));
    ASSERT_EQ(world.sounds.size(), 1u);
    EXPECT_EQ(world.sounds[0], "SoundButtonClick");
}
