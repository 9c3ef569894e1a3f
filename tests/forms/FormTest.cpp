// Forms: reading, attaching once and showing again, the name map, copies of
// controls, the mouse capture and the commands posted through the host.

#include "forms/Form.h"

#include "FormTestUtil.h"
#include "common/directx/DrawList.h"
#include "forms/Button.h"
#include "forms/Group.h"
#include "forms/Static.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using form_test::FormFixture;

namespace
{

// Runs a real Form over the fixture's null device, recording World and recording host. Each test
// reads a form from text, attaches it to the host, which fills the name map and lays the tree out,
// then feeds it mouse messages or renders it. Results are read back from the form's state, from
// the commands the host noted, from the sound names the World was asked for, or from the device's
// draw log.
class FormTest : public FormFixture
{
  protected:
    // A mismatch is only an EXPECT, so the form comes back even after a failed read and the
    // failure message prints the definition text. The stream dies on return, so the form may be
    // used afterwards only through what Read stored in it.
    std::unique_ptr<Form> ReadForm(const std::string& text, bool expectRead = true)
    {
        auto form = std::make_unique<Form>();
        MemoryStream stream(text);
        EXPECT_EQ(form->Read(stream), expectRead) << text;
        return form;
    }
    // The name must belong to a Button and the form must have been attached: before the first show
    // FindControl returns null, which would be dereferenced here, and the cast does not check the
    // control's kind.
    static Button& ButtonOf(Form& form, const char* name)
    {
        return *static_cast<Button*>(form.FindControl(String(name)));
    }
};

// A button Press (100..200 x 100..140) and a picture Pane (400, 300, 200 x 100).
const char* const kPressForm = R"(Screen
{
   Size = 800x600
   Controls
   {
      Button Press { Position = (100, 100) Size = 100x40 Action = "Go" }
      Static Pane { Position = (400, 300) Size = 200x100 BackgroundColor = (1, 2, 3) }
   }
})";

} // namespace

TEST_F(FormTest, AttachesOnceAndLaysOutAtEveryShow)
{
    // The client area is 1.28 times the form's 800x600 (1024 / 800 and 768 / 600), so Pane's width
    // 200 becomes 256 and its left edge 400 becomes 512. A second scaling would show as 327.68.
    // The size has to be set before Attach, which does the scaling.
    host.SetClientSize(1024, 768);
    auto form = ReadForm(kPressForm);
    EXPECT_FALSE(form->IsAttached());
    EXPECT_EQ(form->FindControl(String("Press")), nullptr); // names come with the first show

    form->Attach(&host);
    EXPECT_TRUE(form->IsAttached());
    EXPECT_EQ(form->FindControl(String("Screen")), form.get());
    Control* pane = form->FindControl(String("Pane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetForm(), form.get());
    EXPECT_EQ(pane->GetParent(), form.get());
    EXPECT_FLOAT_EQ(pane->GetSize().x, 256.0f);
    EXPECT_FLOAT_EQ(pane->GetAbsoluteRect().left, 512.0f);

    // The second show neither scales again nor registers again; it clears the
    // capture and the states and lays the tree out.
    Button& press = ButtonOf(*form, "Press");
    // Press now begins at 100 * 1.28 = 128 both ways, so (130, 130) is just inside it. The flags
    // value 1 says the left button is held.
    form->OnMessage(platform::kMsgLButtonDown, 1, 0, 130, 130);
    EXPECT_EQ(form->GetCapturedControl(), &press);
    press.SetChecked(true);
    // Marks the pane for layout, so the second Attach has work to do on it and the unchanged size
    // below shows that no scale was applied twice.
    pane->SetDirty();
    form->Attach(&host);
    EXPECT_EQ(form->GetCapturedControl(), nullptr);
    EXPECT_TRUE(form->AreSoundsEnabled());
    EXPECT_FALSE(press.IsChecked());
    EXPECT_FALSE(press.IsPressed());
    EXPECT_FLOAT_EQ(pane->GetSize().x, 256.0f);
    EXPECT_FLOAT_EQ(pane->GetAbsoluteRect().left, 512.0f);
    // Screen, Press and Pane: the form itself has an entry, and the second show added none.
    EXPECT_EQ(form->GetNameMap().GetCount(), 3);
}

TEST_F(FormTest, ReadingAgainReplacesTheTreeAndItsNames)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    ASSERT_NE(form->FindControl(String("Press")), nullptr);

    MemoryStream again(
        "Other { Size = 800x600 Controls { Static Only { Position = (0, 0) Size = 10x10 } } }");
    // A successful Read on an attached form drops the old children and names and leaves it
    // unattached, so it needs another Attach before the new names can be found.
    ASSERT_TRUE(form->Read(again));
    EXPECT_FALSE(form->IsAttached());
    EXPECT_EQ(form->GetName(), String("Other"));
    EXPECT_EQ(form->GetChildCount(), 1);
    EXPECT_EQ(form->FindControl(String("Press")), nullptr);
    EXPECT_EQ(form->GetCapturedControl(), nullptr);
    form->Attach(&host);
    EXPECT_NE(form->FindControl(String("Only")), nullptr);

    // Reading fails exactly where the control tree's reading fails.
    ReadForm("Bad { Controls { Static A { } , Static B { } } }", false);
    // The three failures are a comma between controls, a control kind that is not accepted, and a
    // block that is never closed. An empty block, by contrast, is a valid form.
    ReadForm("Bad { Controls { Label A { } } }", false);
    ReadForm("Bad { Size = 800x600", false);
    ReadForm("Fine { }", true);
}

// Each control has its own width, so the width tells which one the name map holds. The client area
// is 800x600 like the form, so widths come out as written. Names are entered in the order of the
// text, children right after their parent: in the third case the nested X (3) is entered first and
// the later sibling (4) replaces it.
TEST_F(FormTest, ALaterControlOfTheSameNameWins)
{
    const struct
    {
        const char* what;
        const char* controls;
        float expectedWidth;
    } cases[] = {
        {"a later sibling", "Static X { Size = 1x1 } Static X { Size = 2x2 }", 2},
        {"a later control deeper down",
         "Static X { Size = 1x1 } Group G { Size = 9x9 Controls { Static X { Size = 3x3 } } }", 3},
        {"a later sibling after a deeper one",
         "Group G { Size = 9x9 Controls { Static X { Size = 3x3 } } } Static X { Size = 4x4 }", 4},
        {"a control named like the form", "Static F { Size = 5x5 }", 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto form = ReadForm(std::string("F { Size = 800x600 Controls { ") + c.controls + " } }");
        form->Attach(&host);
        // Only the last case holds a "Static F", so only there is the form's own name looked up;
        // the entry must then be the child, 5 wide, and not the form.
        const char* name = std::string(c.controls).find("Static F") != std::string::npos ? "F" : "X";
        Control* found = form->FindControl(String(name));
        ASSERT_NE(found, nullptr);
        EXPECT_FLOAT_EQ(found->GetSize().x, c.expectedWidth);
    }
}

TEST_F(FormTest, CloneControlCopiesATemplateUnderANewName)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    // Taken before any copying, this count is also the index at which the first copy must appear,
    // since copies go to the end of the child list.
    const int children = form->GetChildCount();

    // The first argument is the new name and the second the template. Either refusal must leave
    // both the child list and the name map as they were.
    EXPECT_EQ(form->CloneControl(String("Pane"), String("Press")), nullptr); // the new name is taken
    EXPECT_EQ(form->CloneControl(String("Copy"), String("Missing")), nullptr);
    EXPECT_EQ(form->GetChildCount(), children);
    EXPECT_EQ(form->FindControl(String("Copy")), nullptr);

    Control* copy = form->CloneControl(String("Copy"), String("Pane"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsStatic());
    EXPECT_EQ(form->GetChildCount(), children + 1);
    EXPECT_EQ(form->GetChild(children), copy);
    EXPECT_EQ(form->FindControl(String("Copy")), copy);
    EXPECT_EQ(copy->GetParent(), form.get());
    EXPECT_EQ(copy->GetForm(), form.get());
    EXPECT_EQ(copy->GetBackgroundColor(), Color(1, 2, 3));
    EXPECT_FLOAT_EQ(copy->GetSize().x, 200.0f);
    // The copy of a Button is a Static.
    Control* fromButton = form->CloneControl(String("Copy2"), String("Press"));
    ASSERT_NE(fromButton, nullptr);
    EXPECT_FALSE(fromButton->IsButton());
    // Taken names include the copies'.
    EXPECT_EQ(form->CloneControl(String("Copy"), String("Pane")), nullptr);
}

TEST_F(FormTest, TheCaptureIsClearedByReleasesLeavesAndMovesWithoutTheButton)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    Button& press = ButtonOf(*form, "Press");

    const struct
    {
        const char* what;
        uint32_t message;
        uint32_t flags;
        int x, y;
        bool keeps;
    } cases[] = {
        {"released outside every control", platform::kMsgLButtonUp, 0, 10, 10, false},
        {"released over another control", platform::kMsgLButtonUp, 0, 450, 350, false},
        {"moved with the button up", platform::kMsgMouseMove, 0, 130, 130, false},
        {"moved with the button held", platform::kMsgMouseMove, 1, 10, 10, true},
        {"the mouse left the window", platform::kMsgMouseLeave, 0, 130, 130, false},
        {"a right button press", platform::kMsgRButtonDown, 2, 10, 10, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        form->OnMessage(platform::kMsgLButtonDown, 1, 0, 130, 130);
        ASSERT_EQ(form->GetCapturedControl(), &press);
        // Each case starts from a fresh press on the button at (130, 130). Of the positions used,
        // (10, 10) lies on no control and (450, 350) lies inside Pane (400..600 x 300..400).
        form->OnMessage(c.message, c.flags, 0, c.x, c.y);
        EXPECT_EQ(form->GetCapturedControl() == &press, c.keeps);
        // Leaving the window drops the capture, which the two keeping cases still hold, so that
        // nothing carries over into the next case.
        form->OnMessage(platform::kMsgMouseLeave, 0, 0, 0, 0);
    }
    // A move with the button up frees the mouse before the button sees it:
    // the button is no longer pressed while it is over it.
    form->OnMessage(platform::kMsgLButtonDown, 1, 0, 130, 130);
    form->OnMessage(platform::kMsgMouseMove, 0, 0, 131, 130);
    EXPECT_FALSE(press.IsPressed());
    // Still hovered, because (131, 130) is inside the button: the move reached it after the
    // capture was dropped.
    EXPECT_TRUE(press.IsHovered());

    // Closing the form frees it too.
    form->OnMessage(platform::kMsgLButtonDown, 1, 0, 130, 130);
    form->Reset();
    EXPECT_EQ(form->GetCapturedControl(), nullptr);
}

TEST_F(FormTest, AReleaseInsidePostsTheActionWithItsForm)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    EXPECT_TRUE(form->OnMessage(platform::kMsgLButtonDown, 1, 0, 150, 120));
    // The command is posted on the release, not on the press, and only one is expected for the
    // pair.
    EXPECT_TRUE(form->OnMessage(platform::kMsgLButtonUp, 0, 0, 150, 120));
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].form, form.get());
    EXPECT_EQ(host.posted[0].command, "Go");
    EXPECT_EQ(form->GetCapturedControl(), nullptr);
    // A click on no control is not handled.
    EXPECT_FALSE(form->OnMessage(platform::kMsgLButtonDown, 1, 0, 10, 10));
    EXPECT_EQ(form->GetCapturedControl(), nullptr);
}

TEST_F(FormTest, ButtonsPlayTheirSoundsOnlyInAForm)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    form->OnMessage(platform::kMsgMouseMove, 0, 0, 150, 120);
    form->OnMessage(platform::kMsgLButtonDown, 1, 0, 150, 120);
    // The test World notes each particle definition asked for and returns null, so the list holds
    // the sounds requested. Two entries mean one for coming onto the button and one for the press,
    // with no repeat of the first.
    ASSERT_EQ(world.sounds.size(), 2u);
    EXPECT_EQ(world.sounds[0], "SoundButtonOver");
    EXPECT_EQ(world.sounds[1], "SoundButtonClick");

    // A button outside any form takes the press but plays nothing and holds
    // no capture.
    world.sounds.clear();
    bool ok = false;
    auto loose = form_test::ReadControl<Button>("{ Position = (0, 0) Size = 10x10 Action = \"Go\" }", &ok);
    ASSERT_TRUE(ok);
    // Show attaches with a null form, which is what makes this button a loose one.
    Show(*loose);
    EXPECT_FALSE(loose->OnMessage(platform::kMsgMouseMove, 0, 0, 5, 5));
    EXPECT_TRUE(loose->OnMessage(platform::kMsgLButtonDown, 1, 0, 5, 5));
    EXPECT_TRUE(loose->OnMessage(platform::kMsgLButtonUp, 0, 0, 5, 5));
    EXPECT_TRUE(world.sounds.empty());
    // The form's button above was pressed but never released, so it posted nothing either, and an
    // empty list here speaks for the loose button's full click.
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(FormTest, RendersItsTreeWithTheKey)
{
    auto form = ReadForm(kPressForm);
    form->Attach(&host);
    // The log gathers draws until it is cleared, so it is emptied before each render whose draws
    // are counted.
    null.Log().Clear();
    form->Render(0.5f);
    EXPECT_EQ(null.Log().draws.size(), 1u); // Pane's background; the button shows nothing
    // While the frame records, every item goes into draw list 5 with its key.
    ASSERT_TRUE(null.G().BeginDrawLists(6));
    form->Render(0.5f);
    null.G().StopRecording();
    const DrawList& recorded = null.G().GetDrawListAt(Control::kDrawList);
    ASSERT_EQ(recorded.used, 1);
    EXPECT_FLOAT_EQ(recorded.items[0].key, 0.5f);
    // The lists below the controls' own must stay empty, so no item was recorded in the wrong one.
    for (int list = 0; list < Control::kDrawList; ++list)
        EXPECT_EQ(null.G().GetDrawListAt(list).used, 0) << list;
    null.G().BeginDrawLists(0);
    // An invisible form draws nothing.
    form->SetVisible(false);
    null.Log().Clear();
    form->Render(0.5f);
    EXPECT_TRUE(null.Log().draws.empty());
}
