// Progress bars: their two layouts read and scaled once, the children made
// from the layout at 0, and SetProgress moving each child between its
// namesakes.

#include "forms/ProgressBar.h"

#include "FormTestUtil.h"
#include "common/Errors.h"
#include "forms/Form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using form_test::FormFixture;

namespace
{

// Fill moves from 100 x 10 at left margin 10 to 300 x 30 at left margin 50;
// only its layout at 0 sets a top margin. Knob has no namesake at 100 and
// Caption belongs to the bar's own controls.
const char* const kBarForm = R"(Loading
{
   Size = 800x600
   Controls
   {
      ProgressBar Bar
      {
         Position = (0, 0) Size = 400x50
         Progress0
         {
            Static Fill { Size = 100x10 TopMargin = 4 LeftMargin = 10 TextureTopLeft = 0x0 TextureBottomRight = 10x8 }
            Static Knob { Size = 5x5 LeftMargin = 0 }
         }
         Progress100
         {
            Static Fill { Size = 300x30 LeftMargin = 50 TextureTopLeft = 4x4 TextureBottomRight = 30x16 }
         }
         Controls { Static Caption { Size = 50x10 } }
      }
   }
})";

std::string ErrorLog()
{
    std::ifstream file(GetErrorLogPath().c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class ProgressBarTest : public FormFixture
{
  protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        MemoryStream stream(kBarForm);
        ASSERT_TRUE(form.Read(stream));
    }
    ProgressBar& Bar() { return *static_cast<ProgressBar*>(form.FindControl(String("Bar"))); }
    // The bar's child of that name (not in the form's name map).
    Static& Child(const char* name)
    {
        ProgressBar& bar = Bar();
        for (int i = 0; i < bar.GetChildCount(); ++i)
        {
            if (bar.GetChild(i)->GetName() == String(name))
                return *static_cast<Static*>(bar.GetChild(i));
        }
        ADD_FAILURE() << "no child " << name;
        return *static_cast<Static*>(bar.GetChild(0));
    }

    Form form;
};

} // namespace

TEST_F(ProgressBarTest, ReadsBothLayoutsAndMakesTheChildrenAtTheFirstShow)
{
    form.Attach(&host);
    ProgressBar& bar = Bar();
    EXPECT_TRUE(bar.IsProgressBar());
    EXPECT_TRUE(bar.IsGroup());
    EXPECT_EQ(bar.GetLayoutCount(false), 2);
    EXPECT_EQ(bar.GetLayoutCount(true), 1);
    // Its own control first, then one child per control of the layout at 0.
    ASSERT_EQ(bar.GetChildCount(), 3);
    EXPECT_EQ(bar.GetChild(0)->GetName(), String("Caption"));
    EXPECT_EQ(bar.GetChild(1)->GetName(), String("Fill"));
    EXPECT_EQ(bar.GetChild(2)->GetName(), String("Knob"));
    EXPECT_EQ(bar.GetChild(1)->GetParent(), &bar);
    EXPECT_EQ(bar.GetChild(1)->GetForm(), &form);
    EXPECT_FLOAT_EQ(Child("Fill").GetSize().x, 100.0f);
    EXPECT_FLOAT_EQ(Child("Fill").GetTextureBottomRight().x, 10.0f);
    EXPECT_FLOAT_EQ(bar.GetProgress(), 0.0f);
    // Made after the names were registered: the form does not know them.
    EXPECT_EQ(form.FindControl(String("Fill")), nullptr);
    EXPECT_NE(form.FindControl(String("Caption")), nullptr);

    // A second show makes no more children.
    form.Attach(&host);
    EXPECT_EQ(bar.GetChildCount(), 3);
}

TEST_F(ProgressBarTest, SetProgressMovesEachChildBetweenItsLayouts)
{
    form.Attach(&host);
    ProgressBar& bar = Bar();
    Static& fill = Child("Fill");
    const struct
    {
        float percent;
        Vec2 size;
        float leftMargin;
        Vec2 textureTopLeft, textureBottomRight;
    } steps[] = {
        {50, {200, 20}, 30, {2, 2}, {20, 12}},  {25, {150, 15}, 20, {1, 1}, {15, 10}},
        {150, {400, 40}, 70, {6, 6}, {40, 20}}, // beyond 100 it extrapolates
        {-50, {0, 0}, -10, {-2, -2}, {0, 4}},   {0, {100, 10}, 10, {0, 0}, {10, 8}},
        {100, {300, 30}, 50, {4, 4}, {30, 16}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.percent);
        bar.SetProgress(s.percent);
        EXPECT_FLOAT_EQ(bar.GetProgress(), s.percent);
        EXPECT_FLOAT_EQ(fill.GetSize().x, s.size.x);
        EXPECT_FLOAT_EQ(fill.GetSize().y, s.size.y);
        EXPECT_FLOAT_EQ(fill.GetLeftMargin(), s.leftMargin);
        // Only the layout at 0 sets a top margin: it stays.
        EXPECT_FLOAT_EQ(fill.GetTopMargin(), 4.0f);
        EXPECT_FLOAT_EQ(fill.GetTextureTopLeft().x, s.textureTopLeft.x);
        EXPECT_FLOAT_EQ(fill.GetTextureTopLeft().y, s.textureTopLeft.y);
        EXPECT_FLOAT_EQ(fill.GetTextureBottomRight().x, s.textureBottomRight.x);
        EXPECT_FLOAT_EQ(fill.GetTextureBottomRight().y, s.textureBottomRight.y);
        // Laid out again at once.
        EXPECT_FLOAT_EQ(fill.GetAbsoluteRect().left, s.leftMargin);
    }

    // The same percentage again does nothing.
    fill.SetSize(Vec2(7.0f, 7.0f));
    bar.SetProgress(100.0f);
    EXPECT_FLOAT_EQ(fill.GetSize().x, 7.0f);
}

TEST_F(ProgressBarTest, AChildWithoutBothNamesakesStaysAndIsReported)
{
    // Reported when the bar is read.
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("Knob"), std::string::npos) << log;
    EXPECT_EQ(log.find("Fill"), std::string::npos) << log;
    EXPECT_EQ(log.find("Caption"), std::string::npos) << log;

    form.Attach(&host);
    ProgressBar& bar = Bar();
    bar.SetProgress(60.0f);
    EXPECT_FLOAT_EQ(Child("Knob").GetSize().x, 5.0f);
    EXPECT_FLOAT_EQ(Child("Caption").GetSize().x, 50.0f);
    EXPECT_FLOAT_EQ(Child("Fill").GetSize().x, 220.0f);
}

TEST_F(ProgressBarTest, TheLayoutsAreScaledOnceWithTheChildren)
{
    host.SetClientSize(1600, 1200);
    form.Attach(&host);
    form.Attach(&host);
    ProgressBar& bar = Bar();
    Static& fill = Child("Fill");
    EXPECT_FLOAT_EQ(fill.GetSize().x, 200.0f);
    EXPECT_FLOAT_EQ(fill.GetLeftMargin(), 20.0f);
    bar.SetProgress(50.0f);
    EXPECT_FLOAT_EQ(fill.GetSize().x, 400.0f);
    EXPECT_FLOAT_EQ(fill.GetSize().y, 40.0f);
    EXPECT_FLOAT_EQ(fill.GetLeftMargin(), 60.0f);
    // Texture rectangles are texels: not scaled.
    EXPECT_FLOAT_EQ(fill.GetTextureBottomRight().x, 20.0f);
}

TEST_F(ProgressBarTest, ReadingAgainReplacesTheLayouts)
{
    MemoryStream again(R"(Loading { Size = 800x600 Controls { ProgressBar Bar { Size = 10x10
        Progress0 { Static A { Size = 1x1 } } Progress100 { Static A { Size = 3x3 } } } } })");
    ASSERT_TRUE(form.Read(again));
    form.Attach(&host);
    ProgressBar& bar = Bar();
    EXPECT_EQ(bar.GetLayoutCount(false), 1);
    EXPECT_EQ(bar.GetLayoutCount(true), 1);
    ASSERT_EQ(bar.GetChildCount(), 1);
    bar.SetProgress(50.0f);
    EXPECT_FLOAT_EQ(bar.GetChild(0)->GetSize().x, 2.0f);
    bar.ClearStates();
    EXPECT_EQ(bar.GetLayoutCount(false), 0);
    bar.SetProgress(10.0f); // no namesakes left: nothing moves
    EXPECT_FLOAT_EQ(bar.GetChild(0)->GetSize().x, 2.0f);
}

TEST_F(ProgressBarTest, ABrokenLayoutListFailsAtTheBarsClosingBrace)
{
    // The list's own failure is not the bar's, but what it left unread is
    // where the bar expects its closing brace.
    Form broken;
    MemoryStream stream("F { Controls { ProgressBar P { Size = 10x10 Progress0 { Label X { } } } } }");
    EXPECT_FALSE(broken.Read(stream));
    broken.Attach(&host);
    EXPECT_NE(broken.FindControl(String("P")), nullptr);
}
