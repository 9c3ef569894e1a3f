// Buttons: the message scripts of hovering, pressing and releasing with the
// form's capture, check boxes, labels, disabling and thumbs; reading, the
// looks shown and the state pictures.

#include "forms/Button.h"

#include "FormTestUtil.h"
#include "common/ResourceSystem.h"
#include "forms/Form.h"
#include "forms/Slider.h"
#include "platform/window/Messages.h"
#include "tests/world/DefTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using form_test::FormFixture;
using form_test::FormTestHost;
using form_test::FormTestWorld;

namespace
{

// Records the sounds asked for and the commands posted in one sequence.
class EventWorld : public FormTestWorld
{
  public:
    // A sound is observed through the lookup of its particle definition. The name is logged as,
    // for instance, "sound:SoundButtonOver", and the call then goes on to FormTestWorld, so the
    // caller still gets the answer that class gives.
    ParticleItemDef* FindParticleDefinition(const String& name) const override
    {
        events.push_back(std::string("sound:") + name.c_str());
        return FormTestWorld::FindParticleDefinition(name);
    }
    // Mutable because the const lookup above appends to it. EventHost puts its "post:" entries
    // into the same list, which is what makes the order of a sound and a command checkable.
    mutable std::vector<std::string> events;
};

// Keeps the EventWorld by reference, so that world has to be constructed before the host and
// outlive it.
class EventHost : public FormTestHost
{
  public:
    EventHost(Graphics* device, EventWorld& sink) : FormTestHost(device), events(sink) {}
    void PostFormCommand(Form* form, const String& command) override
    {
        events.events.push_back(std::string("post:") + command.c_str());
        FormTestHost::PostFormCommand(form, command);
    }
    EventWorld& events;
};

// Ok (100..180 x 100..120) with its label OkLabel (200..300 x 100..120) and a
// mouse-over look; Check (100..120 x 200..220) a check box; Other
// (300..350 x 300..350); a slider 200 wide at (100, 400) whose thumb Thumb,
// 20 wide at left margin 20, spans 120..140 x 400..420.
const char* const kForm = R"(Buttons
{
   Size = 800x600
   Controls
   {
      Static OkLabel { Position = (200, 100) Size = 100x20 }
      Button Ok { Position = (100, 100) Size = 80x20 BackgroundColor = (10, 10, 10) BorderColor = (20, 20, 20)
                  MouseOverBackgroundColor = (200, 200, 200) MouseOverBorderColor = (250, 250, 250)
                  MouseOverBorderWidth = 2 Action = "Ok" Label = "OkLabel" }
      Button Check { Position = (100, 200) Size = 20x20 Text = "EMPTY" CheckedBackgroundColor = (0, 255, 0)
                     CheckedText = "CHECKMARK" Action = "Mute" }
      Button Other { Position = (300, 300) Size = 50x50 MouseOverBackgroundColor = (1, 2, 3) Action = "Other" }
      Slider Volume { Position = (100, 400) Size = 200x20
                      Controls { Button Thumb { Size = 20x20 LeftMargin = 20 Action = "Volume" } } }
   }
})";

// The order matters: Run indexes its message table with the first five values and tells mouse
// steps from the others by comparing with Leave. A new mouse step has to go before Leave, with a
// table row at the same position.
enum class Step
{
    Move,     // mouse move, left button up
    Drag,     // mouse move, left button held
    Down,     // left button down
    Up,       // left button up
    Leave,    // mouse leave
    Attach,   // the form shown again
    Disable,  // the target's SetDisabled(true, true)
    Disable2, // the target's SetDisabled(true, false)
    Enable,   // the target's SetDisabled(false, true)
};

// Trailing members may be left out of an initializer and then take the defaults below. Leaving out
// events still asserts something, namely that the step neither sounded nor posted, while an
// omitted state or handled skips that check. So {Step::Down, 110, 210, click} checks the click
// sound alone.
struct Action
{
    Step step;
    int x, y;
    const char* events = "";     // what this step played and posted, blank-separated
    const char* state = nullptr; // the target's state after the step (see State), null: not checked
    // Useful for mouse steps only: for Attach and the disabling steps Run keeps its own -1, so a 0
    // or 1 given here would fail.
    int handled = -1;            // what the form answered, -1: not checked
};

class ButtonTest : public FormFixture
{
  protected:
    // Two worlds are in play: the fixture's own, and events, which eventHost uses. Both get the
    // same strings, and before the form is read and attached, because Check names its texts by the
    // keys EMPTY and CHECKMARK.
    void SetUp() override
    {
        FormFixture::SetUp();
        world.strings = {{"EMPTY", " "}, {"CHECKMARK", "X"}};
        // Makes the recording world the one this host works with, so that sounds asked for by the
        // attached form end up in the log next to its commands.
        eventHost.world = &events;
        events.strings = world.strings;
        MemoryStream stream(kForm);
        ASSERT_TRUE(form.Read(stream));
        form.Attach(&eventHost);
    }
    // The cast is unchecked and the result is dereferenced, so the name has to be that of a Button
    // in kForm; OkLabel or Volume would not do.
    Button& Get(const char* name) { return *static_cast<Button*>(form.FindControl(String(name))); }

    // over, pressed, checked, disabled, shown (the disabled look asked
    // for), look (a look other than the control's own frame is shown), at=N
    // (a thumb's left margin).
    static std::string State(Button& b)
    {
        std::string s;
        // Words are joined by single blanks in the order of the calls below, so an expected string
        // must list them in that order, as in "over pressed checked look". A button at rest gives
        // the empty string.
        auto add = [&s](bool on, const std::string& word)
        {
            if (on)
                s += (s.empty() ? "" : " ") + word;
        };
        add(b.IsHovered(), "over");
        add(b.IsPressed(), "pressed");
        add(b.IsChecked(), "checked");
        add(b.IsDisabled(), "disabled");
        add(b.IsShowingDisabledLook(), "shown");
        // The qualified call bypasses the button's choice of look and gives the quad of the
        // control's own frame. Different pointers mean that another look's background is shown.
        // Check has no mouse-over colours, so hovering it leaves both results the same and adds no
        // word.
        add(b.GetBackgroundQuad() != b.Control::GetBackgroundQuad(), "look");
        // Rounding keeps the expected strings short but hides fractions: a margin of 90.5, as
        // SetSliderValue leaves it, would read at=91.
        if (b.IsSliderThumb())
            add(true, "at=" + std::to_string(int(std::lround(b.GetLeftMargin()))));
        return s;
    }

    // Runs the steps against the target button, checking each.
    void Run(const char* target, const std::vector<Action>& steps)
    {
        // Looked up once per script. An Attach step shows the same form again without reading it,
        // so the controls, and this reference, stay the same.
        Button& b = Get(target);
        int index = 0;
        for (const Action& a : steps)
        {
            SCOPED_TRACE("step " + std::to_string(index++));
            // Cleared per step, so a.events covers what this step caused and nothing from the step
            // before or from the preparation in the calling test.
            events.events.clear();
            int handled = -1;
            // The mouse steps as messages and key flags, in the order of Step.
            const struct
            {
                uint32_t message, flags;
            } sent[] = {{platform::kMsgMouseMove, 0},
                        {platform::kMsgMouseMove, 1},
                        {platform::kMsgLButtonDown, 1},
                        {platform::kMsgLButtonUp, 0},
                        {platform::kMsgMouseLeave, 0}};
            // The enum value doubles as the index into sent, which holds five rows, Move to Leave.
            // Move and Drag send the same message and differ in the flag for the held left button.
            // The other steps call the form or the button directly and leave handled at -1.
            if (a.step <= Step::Leave)
                handled = form.OnMessage(sent[int(a.step)].message, sent[int(a.step)].flags, 0, a.x, a.y);
            else if (a.step == Step::Attach)
                form.Attach(&eventHost);
            else
                b.SetDisabled(a.step != Step::Enable, a.step != Step::Disable2);
            std::string got;
            for (const std::string& e : events.events)
                got += (got.empty() ? "" : " ") + e;
            // One string holds the whole sequence, so order and repetition count too: a sound
            // played twice or a command posted before its sound would fail.
            EXPECT_EQ(got, a.events);
            if (a.state != nullptr)
            {
                EXPECT_EQ(State(b), a.state);
            }
            if (a.handled >= 0)
            {
                EXPECT_EQ(handled, a.handled);
            }
        }
    }

    // The declaration order carries the lifetimes. eventHost is built with a reference to events,
    // and the form, which stays attached to eventHost, is the last member and so the first to be
    // destroyed.
    EventWorld events;
    EventHost eventHost{&null.G(), events};
    Form form;
};

} // namespace

// The capture decides most outcomes here. After a press, dragging off the button drops its pressed
// state and dragging back restores it, and a plain button posts its action when the release comes
// over the button that was pressed. While Other holds the press, Ok still plays its over sound and
// counts as hovered, but its look waits until the release has ended the capture.
TEST_F(ButtonTest, MessageScripts)
{
    const char* const over = "sound:SoundButtonOver";
    const char* const click = "sound:SoundButtonClick";
    struct Script
    {
        const char* what;
        const char* target;
        // In the label script x = 250 lies in OkLabel (200..300) and not in Ok (100..180), yet it
        // hovers, presses and posts for Ok; x = 350 lies beyond both.
        std::vector<Action> steps;
    };
    // The thumb script in numbers: the press is at x = 125 with the margin at 20. Dragging to 200
    // adds 75 and gives 95; dragging to 400 would give 295 and stops at 160; 500 changes nothing,
    // so nothing is posted; 0 would give -105 and stops at 20. The hover lags by one message: the
    // thumb was not yet under x = 200 when that move arrived, so its over sound comes with the
    // next one. The release posts once more, although the margin has not changed since.
    const Script scripts[] = {
        {"the over sound plays once per entry",
         "Ok",
         {{Step::Move, 110, 110, over, "over look", 0},
          {Step::Move, 120, 112, "", "over look", 0},
          {Step::Move, 50, 50, "", "", 0},
          {Step::Move, 110, 110, over, "over look", 0}}},
        {"the click sound at the press, the action once at the release",
         "Ok",
         {{Step::Move, 110, 110, over, "over look"},
          {Step::Down, 110, 110, click, "over pressed look", 1},
          {Step::Drag, 112, 110, "", "over pressed look", 0},
          {Step::Up, 112, 110, "post:Ok", "over look", 1},
          {Step::Up, 112, 110, "", "over look", 1}}},
        {"pressed inside and released outside: nothing posted, the look back to normal",
         "Ok",
         {{Step::Move, 110, 110, over, "over look"},
          {Step::Down, 110, 110, click, "over pressed look"},
          {Step::Drag, 50, 50, "", ""},
          {Step::Drag, 111, 111, over, "over pressed look"},
          {Step::Drag, 50, 50, "", ""},
          {Step::Up, 50, 50, "", "", 0},
          {Step::Move, 50, 51, "", ""}}},
        {"a check box toggles together with its action",
         "Check",
         {{Step::Move, 110, 210, over, "over"},
          {Step::Down, 110, 210, click, "over pressed"},
          {Step::Up, 110, 210, "post:Mute", "over checked look"},
          {Step::Down, 110, 210, click, "over pressed checked look"},
          {Step::Up, 110, 210, "post:Mute", "over"}}},
        {"a check box released outside neither toggles nor posts",
         "Check",
         {{Step::Down, 110, 210, click, "pressed"},
          {Step::Drag, 50, 50, "", ""},
          {Step::Up, 50, 50, "", "", 0}}},
        {"another button's capture hides the mouse-over look",
         "Ok",
         {{Step::Down, 310, 310, click, ""},
          {Step::Drag, 110, 110, over, "over"},
          {Step::Up, 110, 110, "", "over look", 1}}},
        {"a release over a button that was not pressed posts nothing",
         "Ok",
         {{Step::Move, 110, 110, over, "over look"}, {Step::Up, 110, 110, "", "over look", 1}}},
        {"a disabled button ignores the mouse",
         "Ok",
         {{Step::Disable, 0, 0, "", "disabled shown"},
          {Step::Move, 110, 110, "", "disabled shown", 0},
          {Step::Down, 110, 110, "", "disabled shown", 0},
          {Step::Up, 110, 110, "", "disabled shown", 0},
          {Step::Enable, 0, 0, "", "shown"},
          {Step::Move, 111, 110, over, "over shown look"}}},
        {"disabling clears the hover; disabling again changes nothing",
         "Ok",
         {{Step::Move, 110, 110, over, "over look"},
          {Step::Disable, 0, 0, "", "disabled shown"},
          {Step::Disable2, 0, 0, "", "disabled shown"}}},
        {"the label's area counts as the button's",
         "Ok",
         {{Step::Move, 250, 110, over, "over look"},
          {Step::Down, 250, 110, click, "over pressed look", 1},
          {Step::Up, 250, 110, "post:Ok", "over look", 1},
          {Step::Move, 350, 110, "", ""}}},
        {"a mouse leave ends the press and the hover",
         "Ok",
         {{Step::Down, 110, 110, click, "pressed"},
          {Step::Leave, 110, 110, "", "", 0},
          {Step::Up, 110, 110, "", "", 1}}},
        {"showing the form again resets the states",
         "Check",
         {{Step::Down, 110, 210, click},
          {Step::Up, 110, 210, "post:Mute", "checked look"},
          {Step::Disable, 0, 0, "", "checked disabled shown look"},
          {Step::Attach, 0, 0, "", ""},
          {Step::Down, 110, 210, click, "pressed"}}},
        {"a thumb is dragged within its range, each change posted",
         "Thumb",
         {{Step::Down, 125, 410, click, "pressed at=20", 1},
          {Step::Drag, 200, 410, "post:Volume", "at=95"},
          {Step::Drag, 200, 415, over, "over pressed at=95"},
          {Step::Drag, 400, 410, "post:Volume", "at=160"},
          {Step::Drag, 500, 410, "", "at=160"},
          {Step::Drag, 0, 410, "post:Volume", "at=20"},
          {Step::Drag, 125, 410, over, "over pressed at=20"},
          {Step::Up, 125, 410, "post:Volume", "over at=20"},
          {Step::Move, 200, 410, "", "at=20"}}},
    };
    for (const Script& s : scripts)
    {
        SCOPED_TRACE(s.what);
        // One form serves the whole table, so states have to be reset between scripts. For
        // example, one script ends with Ok disabled and the next one needs it to react to the
        // mouse.
        form.Attach(&eventHost);
        // Ends a hover left over from the script before. The first script finishes with the mouse
        // on Ok and the second starts by moving to the same point, where it expects the over sound
        // of a fresh entry.
        form.OnMessage(platform::kMsgMouseLeave, 0, 0, 0, 0);
        Run(s.target, s.steps);
    }
}

// The range comes from the layout: the minimum is the margin the thumb was read with, 20, and the
// maximum is the slider's width less the thumb and that same margin, 200 - 20 - 20 = 160. The
// value is the margin's place in that range, (margin - 20) / 140.
TEST_F(ButtonTest, ThumbRangeAndValue)
{
    Button& thumb = Get("Thumb");
    ASSERT_TRUE(thumb.IsSliderThumb());
    EXPECT_TRUE(thumb.IsHorizontalThumb());
    EXPECT_FLOAT_EQ(thumb.GetThumbMin(), 20.0f);
    EXPECT_FLOAT_EQ(thumb.GetThumbMax(), 160.0f);
    EXPECT_FLOAT_EQ(thumb.GetSliderValue(), 0.0f);

    // Setting a value adds half a pixel to the margin: 20 + 0.5 * 140 + 0.5 = 90.5.
    thumb.SetSliderValue(0.5f);
    EXPECT_FLOAT_EQ(thumb.GetLeftMargin(), 90.5f);
    // The slider starts at x = 100, so the rectangle starts at 190.5. It is up to date right after
    // the setter, without a frame being drawn.
    EXPECT_FLOAT_EQ(thumb.GetAbsoluteRect().left, 190.5f);
    thumb.SetSliderValue(1.0f);
    // The half pixel is not taken off when reading back. The margin is now 160.5, so the value
    // comes out slightly above one, about 1.0036, and callers cannot count on an exact round trip.
    EXPECT_NEAR(thumb.GetSliderValue(), 140.5f / 140.0f, 1e-6);

    // Not a thumb: no value, and setting one moves nothing.
    Button& ok = Get("Ok");
    EXPECT_FALSE(ok.IsSliderThumb());
    ok.SetSliderValue(0.5f);
    // Ok is placed by its Position; the ignored setter must not give it a margin either.
    EXPECT_FALSE(ok.HasLeftMargin());
    EXPECT_FLOAT_EQ(ok.GetSliderValue(), 0.0f);
}

// With the slider 100 tall, the maximum is 100 less the thumb's height less 20. A height of 60
// gives 20, an empty range whose plain quotient would be 0 / 0; 90 gives -10, a range turned
// round; 20 gives 60, an ordinary thumb resting at its minimum.
TEST_F(ButtonTest, ThumbsThatCannotMoveHaveTheValueZero)
{
    // Vertical thumbs (placed by the top margin) as tall as their slider
    // allows, and taller.
    const struct
    {
        const char* thumb;
        float min, max;
    } cases[] = {
        {"Size = 20x60 TopMargin = 20", 20.0f, 20.0f},
        {"Size = 20x90 TopMargin = 20", 20.0f, -10.0f},
        {"Size = 20x20 TopMargin = 20", 20.0f, 60.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.thumb);
        Form f;
        MemoryStream stream(
            std::string("F { Size = 800x600 Controls { Slider S { Position = (0, 0) Size = 20x100 "
                        "Controls { Button T { ") +
            c.thumb + " } } } } }");
        ASSERT_TRUE(f.Read(stream));
        f.Attach(&host);
        Button& t = *static_cast<Button*>(f.FindControl(String("T")));
        ASSERT_TRUE(t.IsSliderThumb());
        // The direction follows from the margin the thumb is given: TopMargin makes it vertical,
        // where Thumb in kForm has a LeftMargin and is horizontal.
        EXPECT_FALSE(t.IsHorizontalThumb());
        EXPECT_FLOAT_EQ(t.GetThumbMin(), c.min);
        EXPECT_FLOAT_EQ(t.GetThumbMax(), c.max);
        const float value = t.GetSliderValue();
        // Checked apart from the value, so that a division by an empty range is named as such in
        // the failure.
        EXPECT_FALSE(std::isnan(value));
        EXPECT_FLOAT_EQ(value, 0.0f);
        t.SetSliderValue(0.0f);
        // The minimum plus the half pixel, whatever the range: zero times an empty or negative
        // range adds nothing.
        EXPECT_FLOAT_EQ(t.GetTopMargin(), 20.5f);
    }
}

TEST_F(ButtonTest, ReadsBothLooksThePicturesTheActionAndTheLabel)
{
    // Replaces the strings of SetUp. This test attaches its form to host, so the fixture's world
    // is the one that counts and not events.
    world.strings = {{"HOVER", "Hover"}, {"TICK", "Tick"}};
    Form f;
    MemoryStream stream(R"(F { Size = 800x600 Controls {
        Static Caption { Position = (0, 0) Size = 10x10 }
        Button B { Position = (10, 20) Size = 100x40 Text = "PLAIN" Font = "Body"
           MouseOverBackgroundColor = (1, 2, 3, 4) MouseOverBorderColor = (5, 6, 7) MouseOverBorderWidth = 3
           MouseOverText = "HOVER" MouseOverTextColor = (9, 9, 9) MouseOverFormat = "Left|Top" MouseOverFont = "Big"
           CheckedBackgroundColor = (11, 12, 13) CheckedBorderColor = (14, 15, 16) CheckedBorderWidth = 2
           CheckedText = "TICK" CheckedTextColor = (17, 18, 19) CheckedFormat = "Right" CheckedFont = "Small"
           MouseOverTexture = "Over" MouseOverTextureTopLeft = 1x2 MouseOverTextureBottomRight = 3x4
           MouseDownTexture = "Down" MouseDownTextureTopLeft = 5x6 MouseDownTextureSize = 10x10
           DisabledTexture = "Off" DisabledTextureTopLeft = 0x0 DisabledTextureBottomRight = 9x9
           DisabledTextureSize = 4x4
           Action = "Go" Label = "Caption" }
        Button Lost { Size = 1x1 Label = "Nowhere" }
        Button Plain { Size = 1x1 }
    } })");
    ASSERT_TRUE(f.Read(stream));
    f.Attach(&host);
    Button& b = *static_cast<Button*>(f.FindControl(String("B")));
    EXPECT_EQ(b.GetAction(), String("Go"));
    // The Label key holds a name, and after attaching it has become a pointer to the control of
    // that name in the same form.
    EXPECT_EQ(b.GetLabel(), f.FindControl(String("Caption")));
    EXPECT_EQ(b.GetMouseOverText(), WString("Hover"));
    EXPECT_EQ(b.GetCheckedText(), WString("Tick"));
    EXPECT_TRUE(b.HasCheckedLook());

    // A missing label leaves only the button's own area; no checked look.
    Button& lost = *static_cast<Button*>(f.FindControl(String("Lost")));
    // The name that was read is kept even though no control answers to it, so a failed lookup
    // shows as a name with a null label.
    EXPECT_EQ(lost.GetLabelName(), String("Nowhere"));
    EXPECT_EQ(lost.GetLabel(), nullptr);
    EXPECT_FALSE(lost.HasCheckedLook());
    EXPECT_TRUE(lost.GetMouseOverText().IsEmpty());

    // The mouse-over look's three rings and background, the checked look's two.
    b.LayoutTree(false);
    // (50, 30) lies inside B, which spans 10..110 x 20..60. No border colour or width is given for
    // the control's own frame, so three rings can come from MouseOverBorderWidth alone.
    f.OnMessage(platform::kMsgMouseMove, 0, 0, 50, 30);
    EXPECT_EQ(b.GetBorderQuads().GetCount(), 3);
    EXPECT_NE(b.GetBackgroundQuad(), nullptr);
    f.OnMessage(platform::kMsgMouseMove, 0, 0, 500, 300);
    EXPECT_EQ(b.GetBackgroundQuad(), nullptr); // the control's own background is transparent
    b.SetChecked(true);
    EXPECT_EQ(b.GetBorderQuads().GetCount(), 2);
    EXPECT_NE(b.GetBackgroundQuad(), nullptr);
    ASSERT_NE(b.GetTextObject(), nullptr);
    // The qualified call gives the button's own text object; a different pointer shows that the
    // checked look has one of its own.
    EXPECT_NE(b.GetTextObject(), b.Static::GetTextObject());
}

// CheckedText is what makes a button a check box. Ok has none, so a full press and release inside
// it, which would toggle Check, leaves it unchecked.
TEST_F(ButtonTest, ABoxWithoutCheckedTextNeverToggles)
{
    Button& ok = Get("Ok");
    form.OnMessage(platform::kMsgLButtonDown, 1, 0, 110, 110);
    form.OnMessage(platform::kMsgLButtonUp, 0, 0, 110, 110);
    EXPECT_FALSE(ok.IsChecked());
    // SetChecked still checks it; its checked text object then shows nothing.
    ok.SetChecked(true);
    EXPECT_TRUE(ok.IsChecked());
    ASSERT_NE(ok.GetTextObject(), nullptr);
    EXPECT_TRUE(ok.GetTextObject()->GetText().IsEmpty());
}

// Reset clears the states and frees the looks, while Attach clears the states and builds the
// looks. The test sets the check mark in between to tell the two apart.
TEST_F(ButtonTest, ClosingTheFormClearsTheStatesAndTheLooks)
{
    Button& check = Get("Check");
    check.SetChecked(true);
    check.SetDisabled(true, true);
    form.OnMessage(platform::kMsgMouseMove, 0, 0, 110, 210);
    form.Reset();
    EXPECT_EQ(State(check), "");
    // The state can still be set on a closed form, but there is nothing to show for it until the
    // form is attached again.
    check.SetChecked(true);
    EXPECT_EQ(check.GetBackgroundQuad(), nullptr); // the checked look's quads are gone
    form.Attach(&eventHost);
    // Attaching resets the mark set while the form was closed, so it has to be set once more
    // before the look can be seen.
    EXPECT_FALSE(check.IsChecked());
    check.SetChecked(true);
    EXPECT_EQ(State(check), "checked look");
}

TEST_F(ButtonTest, DrawsTheLookShown)
{
    // The frame of Ok: background and one ring; over it, the mouse-over
    // background and two rings.
    Button& ok = Get("Ok");
    // Clearing the log first and rendering Ok alone keeps earlier frames and the other controls
    // out of the count. Ok has no text in any look, so just its background and rings are counted.
    auto drawsOf = [this, &ok]()
    {
        null.Log().Clear();
        ok.RenderTree(0.0f);
        return null.Log().draws.size();
    };
    EXPECT_EQ(drawsOf(), 2u);
    form.OnMessage(platform::kMsgMouseMove, 0, 0, 110, 110);
    EXPECT_EQ(drawsOf(), 3u);
    form.OnMessage(platform::kMsgMouseMove, 0, 0, 10, 10);
    EXPECT_EQ(drawsOf(), 2u);
}

// ---------------------------------------------------------------- state pictures

// The form fixture with a World whose files are those of a fixture folder.
class ButtonFilesTest : public FormFixture
{
  protected:
    // The texture manager is built on the resource system, so the order is fixed. The world
    // receives plain pointers; the fixture stays the owner of both.
    void UseFixtureFolder(const char* folder)
    {
        resources = std::make_unique<ResourceSystem>(
            String("ENU"), false, String((std::string(KORVANTA_FIXTURES "/") + folder).c_str()));
        textures = std::make_unique<TextureManager>(null.G(), *resources, false);
        world.resources = resources.get();
        world.textures = textures.get();
    }
    // Released in the reverse order of construction, as the manager was given a reference to the
    // resource system.
    void TearDown() override
    {
        textures.reset();
        resources.reset();
    }

    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
};

class ButtonPictureTest : public ButtonFilesTest
{
  protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        UseFixtureFolder("media/");
    }
    // The form goes first, so its controls are destroyed while the texture manager they got their
    // pictures from still exists.
    void TearDown() override
    {
        form.reset();
        ButtonFilesTest::TearDown();
    }
    // The returned reference belongs to the form made here and dies with it, at the next call or
    // in TearDown. A failed read is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    Button& Read(const std::string& keys)
    {
        form = std::make_unique<Form>();
        MemoryStream stream("F { Size = 800x600 Controls { Button B { Position = (0, 0) Size = 64x64 " +
                            keys + " } } }");
        EXPECT_TRUE(form->Read(stream));
        form->Attach(&host);
        return *static_cast<Button*>(form->FindControl(String("B")));
    }
    // A bare pointer for comparing identities; it keeps no reference to the texture.
    Texture* Named(const char* name) { return textures->GetTextureByName(String(name)).get(); }

    std::unique_ptr<Form> form;
};

TEST_F(ButtonPictureTest, ThePressedThenTheOverThenTheDisabledPicture)
{
    Button& b = Read("Texture = \"Colour32\" TextureSize = 4x4 MouseOverTexture = \"Colour565\" "
                     "MouseDownTexture = \"QuadColour\" DisabledTexture = \"Sky\"");
    Texture* normal = Named("Colour32");
    // These checks come before the comparisons because a missing fixture picture would otherwise
    // make null equal null, and the test would pass without showing anything.
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(Named("Colour565"), nullptr);
    ASSERT_NE(Named("QuadColour"), nullptr);
    ASSERT_NE(Named("Sky"), nullptr);

    EXPECT_EQ(b.GetTexture(), normal);
    // With no state active, the button hands out its own quad; a state picture has a separate one,
    // as the check after the move shows.
    EXPECT_EQ(b.GetTextureQuad(), b.Static::GetTextureQuad());
    form->OnMessage(platform::kMsgMouseMove, 0, 0, 10, 10);
    EXPECT_EQ(b.GetTexture(), Named("Colour565"));
    EXPECT_NE(b.GetTextureQuad(), b.Static::GetTextureQuad());
    // The button is now hovered and pressed at once, and the pressed picture wins over the
    // mouse-over picture.
    form->OnMessage(platform::kMsgLButtonDown, 1, 0, 10, 10);
    EXPECT_EQ(b.GetTexture(), Named("QuadColour"));
    form->OnMessage(platform::kMsgLButtonUp, 0, 0, 10, 10);
    // (100, 100) is outside the 64 x 64 button; after the release alone it would still be hovered
    // and show the mouse-over picture.
    form->OnMessage(platform::kMsgMouseMove, 0, 0, 100, 100);
    EXPECT_EQ(b.GetTexture(), normal);

    // The disabled picture only with its look asked for.
    b.SetDisabled(true, false);
    EXPECT_EQ(b.GetTexture(), normal);
    // Enabling in between is needed: a second SetDisabled(true, ...) on a disabled button is
    // ignored, including its request for the disabled look.
    b.SetDisabled(false, false);
    b.SetDisabled(true, true);
    EXPECT_EQ(b.GetTexture(), Named("Sky"));
    b.SetDisabled(true, false); // no change while already disabled
    EXPECT_EQ(b.GetTexture(), Named("Sky"));
    b.SetDisabled(false, true);
    EXPECT_EQ(b.GetTexture(), normal);
}

TEST_F(ButtonPictureTest, AStateWithoutAPictureShowsTheNormalOne)
{
    Button& b = Read("Texture = \"Colour32\"");
    form->OnMessage(platform::kMsgMouseMove, 0, 0, 10, 10);
    // The mouse stays over the button for the rest of the test, so the changes of name below have
    // to take effect without another message.
    EXPECT_EQ(b.GetTexture(), Named("Colour32"));
    // Set by the screen code: the over picture follows its new name.
    b.SetMouseOverTexture(String("Sky"));
    EXPECT_EQ(b.GetTexture(), Named("Sky"));
    b.SetMouseOverTexture(String());
    EXPECT_EQ(b.GetTexture(), Named("Colour32"));
}

// Widths are clamped to 0..256 as they are read: 100000 becomes 256 and -5 becomes 0. The bound
// limits the work, since each unit of width is a ring with a quad of its own. The same text is
// used for both looks, so either one escaping the clamp would show.
TEST_F(ButtonTest, ALookHasAtMost256RingsAndNeverFewerThanNone)
{
    const struct
    {
        const char* width;
        int rings;
    } cases[] = {{"2", 2}, {"256", 256}, {"100000", 256}, {"-5", 0}, {"0", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        Form f;
        MemoryStream stream(
            std::string("F { Size = 800x600 Controls { Button B { Position = (0, 0) Size = 40x40 "
                        "BorderColor = (1, 1, 1) BorderWidth = ") +
            c.width + " MouseOverBorderColor = (2, 2, 2) MouseOverBorderWidth = " + c.width + " } } }");
        ASSERT_TRUE(f.Read(stream));
        f.Attach(&host);
        Button& b = *static_cast<Button*>(f.FindControl(String("B")));
        EXPECT_EQ(b.GetBorderWidth(), c.rings);
        // The first count is that of the button's own frame; the move to (10, 10) switches to the
        // mouse-over look for the second. Both border colours are opaque, as a transparent one
        // would give no rings.
        EXPECT_EQ(b.GetBorderQuads().GetCount(), c.rings);
        f.OnMessage(platform::kMsgMouseMove, 0, 0, 10, 10);
        EXPECT_EQ(b.GetBorderQuads().GetCount(), c.rings);
    }
}

// ---------------------------------------------------------------- look texts

class ButtonTextTest : public ButtonFilesTest
{
  protected:
    // The order is a chain: the folder must be in place before the font is resolved against the
    // world, and the font must be registered as "Body" before a form that names it is read and
    // attached.
    void SetUp() override
    {
        FormFixture::SetUp();
        UseFixtureFolder("fonts/");
        font.name = "Body";
        ASSERT_TRUE(def_test::ReadDef(font, "{ BMFont = \"TestSans12\" }"));
        ASSERT_TRUE(font.Resolve(world));
        world.fonts["Body"] = &font;
        // Texts of different lengths, 2, 3 and 1 characters, so that the triangle count alone
        // tells which of them was drawn.
        world.strings = {{"PLAIN", "Ax"}, {"HOVER", "AxA"}, {"TICK", "x"}};
        MemoryStream stream(R"(F { Size = 800x600 Controls {
            Button B { Position = (0, 0) Size = 100x30 Text = "PLAIN" TextColor = (10, 10, 10) Font = "Body"
                       MouseOverText = "HOVER" MouseOverTextColor = (200, 0, 0, 128) MouseOverFont = "Body"
                       CheckedText = "TICK" CheckedTextColor = (0, 200, 0) CheckedFont = "Body" } } })");
        ASSERT_TRUE(form.Read(stream));
        form.Attach(&host);
    }
    Button& B() { return *static_cast<Button*>(form.FindControl(String("B"))); }
    // The text shown after a frame, with its colour, and the triangles drawn for it.
    std::string Shown()
    {
        null.Log().Clear();
        // Renders the whole form, not just the button, since the result is to describe a real
        // frame. The log was emptied before, so its last draw is from this frame.
        form.Render(0.0f);
        FontText* text = B().GetTextObject();
        if (text == nullptr)
            return "none";
        const Color c = text->GetColour();
        const auto& draws = null.Log().draws;
        // The format is text, red, green, alpha and triangles; blue is left out because the
        // colours under test differ without it. The triangles are those of the last draw, which is
        // the text's here: two per character.
        return String(text->GetText()).c_str() + std::string(" ") + std::to_string(c.GetRed()) + "," +
               std::to_string(c.GetGreen()) + "," + std::to_string(c.GetAlpha()) + " " +
               std::to_string(draws.empty() ? 0 : draws.back().primitiveCount);
    }

    // Declared before the form because world.fonts holds a pointer to it; the form is then
    // destroyed first.
    FontDef font;
    Form form;
};

TEST_F(ButtonTextTest, TheMouseOverThenTheCheckedThenTheOwnText)
{
    // Half the alpha everywhere: every look's colour is faded alike.
    B().SetAlpha(0.5f);
    // 255 * 0.5 = 127.5 is rounded up to 128, and two characters make four triangles.
    EXPECT_EQ(Shown(), "Ax 10,10,128 4");
    form.OnMessage(platform::kMsgMouseMove, 0, 0, 10, 10);
    // The mouse-over colour starts from its own alpha of 128, so half of it is 64.
    EXPECT_EQ(Shown(), "AxA 200,0,64 6");
    B().SetChecked(true);
    EXPECT_EQ(Shown(), "AxA 200,0,64 6"); // the mouse-over text wins
    // Moving away uncovers the checked text, which was set during the hover and had been hidden
    // behind the mouse-over text.
    form.OnMessage(platform::kMsgMouseMove, 0, 0, 500, 500);
    EXPECT_EQ(Shown(), "x 0,200,128 2");
    B().SetChecked(false);
    EXPECT_EQ(Shown(), "Ax 10,10,128 4");
}
