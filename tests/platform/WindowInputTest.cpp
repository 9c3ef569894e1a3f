// Translation of SDL events into window messages, fed with synthetic events
// (no display needed).
#include "platform/window/InputTranslator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace
{

// The helpers below stamp this id into the events they build and SetUp gives it to the translator,
// so they count as the window's own. A test that wants a foreign event overwrites the id with
// kWindowId + 1.
constexpr uint32_t kWindowId = 7;

// For SDL_WINDOWEVENT_SIZE_CHANGED data1 and data2 are the new width and height; the other window
// events fed here leave them at 0.
SDL_Event WindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = kWindowId;
    e.window.event = Uint8(id);
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// `mod` is the whole modifier state that goes with the event, not just the key's own bit, so a
// test has to repeat modifiers that are still held. With the default scancode the translation has
// the keycode alone to go by.
SDL_Event Key(bool down, SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool repeat = false,
              SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = kWindowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kWindowId;
    // Copies one byte less than the field holds and so keeps room for the terminator. Longer text
    // would be cut without notice, possibly inside a multi-byte sequence.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

// `state` is a mask of held buttons such as SDL_BUTTON_LMASK, not a button number such as
// SDL_BUTTON_LEFT. A test that has pressed a button must pass its mask here too, as SDL would.
SDL_Event Motion(int x, int y, uint32_t state = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = kWindowId;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
}

// `button` is an SDL button number, unlike the mask that Motion takes.
SDL_Event Button(bool down, uint8_t button, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = kWindowId;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 2; // a fast second click is still a plain button-down
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Carries no position and no held buttons: the messages made from it depend on what earlier events
// told the translator.
SDL_Event Wheel(int y, bool flipped = false)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kWindowId;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// googletest builds a new fixture for each test, so the translator's held buttons, modifiers,
// focus and last mouse position carry over from one Feed to the next within a test but not between
// tests. Many expectations below therefore depend on the order of the Feed calls before them.
class TranslatorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        translator.SetWindowId(kWindowId);
        // Starting focused keeps activation messages out of the plain mouse tests and lets a
        // single FOCUS_LOST count as a change. ActivatingClickIsPrecededByItsActivation undoes
        // this first.
        translator.SetFocused(true);
    }

    // Everything queued, cursor messages left out unless asked for.
    std::vector<Message> Feed(const SDL_Event& e, bool withCursor = false)
    {
        // One event can give no message, one or several. The loop below empties the queue, so the
        // next Feed returns just what its own event caused.
        translator.Translate(e, queue);
        std::vector<Message> out;
        Message m;
        // The `true` takes each message off the queue; if it stayed there, the loop would be
        // handed the same one again and not end.
        while (queue.Peek(m, true))
        {
            // Paints are dropped whatever withCursor says. Tests about painting call Translate
            // themselves and ask the queue, because Feed would use the paint up.
            if (m.id == kMsgPaint)
            {
                continue;
            }
            if (withCursor || m.id != kMsgSetCursor)
            {
                out.push_back(m);
            }
        }
        return out;
    }

    // Feeds the event just as Feed does, so it changes the translator's state even when the caller
    // looks at nothing but the ids. The order of the messages is kept.
    std::vector<uint32_t> FeedIds(const SDL_Event& e, bool withCursor = false)
    {
        std::vector<uint32_t> ids;
        for (const Message& m : Feed(e, withCursor))
        {
            ids.push_back(m.id);
        }
        return ids;
    }

    InputTranslator translator;
    MessageQueue queue;
};

} // namespace

// Calls VirtualKeyOf directly, without a translator, since the result depends on the keycode,
// scancode and modifiers alone. The rows pair up to show which input decides: SDLK_SLASH gives 191
// with or without its scancode, while SDLK_MINUS on the slash key gives 189.
TEST(VirtualKeys, TranslationTable)
{
    struct Case
    {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        // Num Lock is the modifier that changes a result in this table: keypad 5 is 101 with
        // KMOD_NUM and 12 without it.
        uint16_t mod;
        // 0 means that the key has no virtual key; the key test below shows that such a press
        // gives no message at all.
        uint32_t vk;
    };
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 'A'},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_SHIFT, 'Z'}, // uppercase whatever Shift says
        {SDLK_p, SDL_SCANCODE_P, KMOD_NONE, 80},
        {SDLK_s, SDL_SCANCODE_S, KMOD_NONE, 83},
        {SDLK_0, SDL_SCANCODE_0, KMOD_NONE, 48},
        {SDLK_9, SDL_SCANCODE_9, KMOD_NONE, 57},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 32},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 16},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 16},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 17},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 38},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 39},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 40},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 112},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 123},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, 101},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, 12},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, 35},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, 96},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, 191},
        {SDLK_SLASH, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 191},
        {SDLK_MINUS, SDL_SCANCODE_SLASH, KMOD_NONE, 189}, // the layout's character wins
        {SDL_Keycode(0xF6), SDL_SCANCODE_SEMICOLON, KMOD_NONE, 186},
        // A layout whose digit key gives a non-ASCII character keeps the digit.
        {SDL_Keycode(0xE9), SDL_SCANCODE_2, KMOD_NONE, '2'},
        // A layout with A and Q swapped: the letter, not the position, counts.
        {SDLK_q, SDL_SCANCODE_A, KMOD_NONE, 'Q'},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0},
    };
    for (const Case& c : cases)
    {
        // The keycode and scancode are printed because all rows share this one check. Rows that
        // differ in the modifier alone, such as keypad 5, print the same pair, and the two values
        // compared tell them apart.
        EXPECT_EQ(VirtualKeyOf(c.sym, c.scancode, c.mod), c.vk)
            << "key " << c.sym << " scancode " << c.scancode;
    }
}

// Follows one key through press, auto-repeat and release. The previous-state flag says whether the
// key was down before the event: false for the first press, true for the repeat and for the
// release.
TEST_F(TranslatorTest, KeyMessagesCarryRepeatAndPreviousState)
{
    auto down = Feed(Key(true, SDLK_p));
    ASSERT_EQ(down.size(), 1u); // a letter makes no character on its own
    EXPECT_EQ(down[0].id, kMsgKeyDown);
    EXPECT_EQ(down[0].wParam, 80u);
    EXPECT_EQ(KeyRepeatCount(down[0].lParam), 1);
    EXPECT_FALSE(KeyPreviousState(down[0].lParam));

    auto repeat = Feed(Key(true, SDLK_p, KMOD_NONE, true));
    ASSERT_EQ(repeat.size(), 1u);
    // An auto-repeat is a message of its own with a count of 1; repeats are not added up, and the
    // previous-state flag is what sets them apart from a first press.
    EXPECT_EQ(KeyRepeatCount(repeat[0].lParam), 1);
    EXPECT_TRUE(KeyPreviousState(repeat[0].lParam));

    auto up = Feed(Key(false, SDLK_p));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].id, kMsgKeyUp);
    EXPECT_EQ(up[0].wParam, 80u);
    EXPECT_TRUE(KeyPreviousState(up[0].lParam));
    // Masking leaves just the transition bit, so comparing with zero works wherever the bit sits
    // and whatever sign the result has.
    EXPECT_NE(up[0].lParam & kKeyTransitionBit, 0);

    EXPECT_TRUE(FeedIds(Key(true, SDLK_UNKNOWN, KMOD_NONE, false, SDL_SCANCODE_UNKNOWN)).empty());
}

// SDL text input does not deliver these control characters, so the translator has to make them
// from the key press. For these keys the virtual key and the character are the same number, which
// is why one `code` column serves both messages; keypad Enter gives 13 like the main one.
TEST_F(TranslatorTest, ControlCharactersAreSynthesisedAfterTheKeyDown)
{
    const struct
    {
        SDL_Keycode sym;
        uint32_t code;
    } cases[] = {
        {SDLK_BACKSPACE, 8}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_TAB, 9}};
    for (const auto& c : cases)
    {
        // A held key must go on giving characters: the pass with repeat true expects the same pair
        // of messages, now with the previous-state flag set on the character.
        for (bool repeat : {false, true})
        {
            auto out = Feed(Key(true, c.sym, KMOD_NONE, repeat));
            // Has to be an ASSERT, because the lines below index out[0] and out[1].
            ASSERT_EQ(out.size(), 2u) << c.sym;
            EXPECT_EQ(out[0].id, kMsgKeyDown);
            EXPECT_EQ(out[0].wParam, c.code);
            EXPECT_EQ(out[1].id, kMsgChar);
            EXPECT_EQ(out[1].wParam, c.code);
            EXPECT_EQ(KeyPreviousState(out[1].lParam), repeat);
        }
        // No character on release.
        EXPECT_EQ(FeedIds(Key(false, c.sym)), std::vector<uint32_t>{kMsgKeyUp});
    }
}

TEST_F(TranslatorTest, TextBecomesUtf16Characters)
{
    auto ascii = Feed(Text("a"));
    ASSERT_EQ(ascii.size(), 1u);
    EXPECT_EQ(ascii[0].id, kMsgChar);
    EXPECT_EQ(ascii[0].wParam, uintptr_t('a'));

    // The letter after a \x escape must not be a hex digit, as the escape takes in the hex digits
    // that follow it. With z the string is the three bytes C3 A9 7A.
    auto accented = Feed(Text("\xC3\xA9z")); // e acute, then z
    ASSERT_EQ(accented.size(), 2u);
    // The two bytes join as (0x03 << 6) | 0x29 = 0xE9.
    EXPECT_EQ(accented[0].wParam, 0xE9u);
    EXPECT_EQ(accented[1].wParam, uintptr_t('z'));

    auto astral = Feed(Text("\xF0\x9F\x98\x80")); // U+1F600: a surrogate pair
    ASSERT_EQ(astral.size(), 2u);
    // Take 0x10000 from 0x1F600 and 0xF600 is left. Its upper ten bits, 0x3D, give 0xD800 + 0x3D =
    // 0xD83D, and its lower ten, 0x200, give 0xDC00 + 0x200 = 0xDE00. The high half has to come
    // first.
    EXPECT_EQ(astral[0].wParam, 0xD83Du);
    EXPECT_EQ(astral[1].wParam, 0xDE00u);

    // Broken sequences are skipped, the rest survives.
    auto broken = Feed(Text("\xC3x\xFFy\xE0\x80\x80"));
    // C3 wants a continuation byte but meets x, so C3 alone is dropped and x is kept. FF cannot
    // start a sequence. E0 80 80 is an overlong spelling of U+0000 and must not come out as a zero
    // character.
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].wParam, uintptr_t('x'));
    EXPECT_EQ(broken[1].wParam, uintptr_t('y'));
}

// The steps depend on each other: the Alt press is remembered, swallows what follows and holds
// until the release is fed.
TEST_F(TranslatorTest, SystemKeysNeverReachTheGame)
{
    EXPECT_TRUE(FeedIds(Key(true, SDLK_LALT, KMOD_LALT)).empty());
    EXPECT_TRUE(FeedIds(Key(true, SDLK_RETURN, KMOD_LALT)).empty()); // no key, no synthesised char
    // A text event carries no modifiers, so the translator can drop this one only because it
    // remembers Alt from the key events before it.
    EXPECT_TRUE(FeedIds(Text("x")).empty());                         // Alt still held
    EXPECT_TRUE(FeedIds(Key(false, SDLK_LALT, KMOD_NONE)).empty());
    // F10 is held back without Alt, on press and on release alike.
    EXPECT_TRUE(FeedIds(Key(true, SDLK_F10)).empty());
    EXPECT_TRUE(FeedIds(Key(false, SDLK_F10)).empty());
    EXPECT_EQ(FeedIds(Text("x")), std::vector<uint32_t>{kMsgChar}); // Alt released
    // AltGr layouts type through the mode key, which is not Alt.
    EXPECT_EQ(FeedIds(Key(true, SDLK_q, KMOD_MODE)), std::vector<uint32_t>{kMsgKeyDown});
}

TEST_F(TranslatorTest, AltF4ClosesOnceWithoutReachingTheGame)
{
    EXPECT_TRUE(FeedIds(Key(true, SDLK_F4)).size() == 1u); // without Alt: a key for the game
    // Alt turns the key press into a close message: no key-down comes with it, and the release
    // below gives nothing either.
    EXPECT_EQ(FeedIds(Key(true, SDLK_F4, KMOD_LALT)), std::vector<uint32_t>{kMsgClose});
    EXPECT_TRUE(FeedIds(Key(false, SDLK_F4, KMOD_LALT)).empty());
    // The translator remembers that it has asked for a close, so a second Alt+F4 gives nothing,
    // even with the other Alt key.
    EXPECT_TRUE(FeedIds(Key(true, SDLK_F4, KMOD_RALT)).empty()); // one close is enough
}

TEST_F(TranslatorTest, AltSlashOrQuestionGivesTheAboutCommand)
{
    // Until SetAboutCommand is called, Alt+Slash is swallowed like the other Alt combinations.
    EXPECT_TRUE(FeedIds(Key(true, SDLK_SLASH, KMOD_LALT)).empty()); // no accelerator set
    // The number is handed back unchanged in the low word of the command message, which the loop
    // below checks.
    translator.SetAboutCommand(104);
    for (SDL_Keycode sym : {SDLK_SLASH, SDLK_QUESTION})
    {
        // Either Alt key has to work, and Shift must not get in the way, since many layouts need
        // it to type a question mark.
        for (uint16_t mod : {uint16_t(KMOD_LALT), uint16_t(KMOD_RALT | KMOD_LSHIFT)})
        {
            auto out = Feed(Key(true, sym, mod));
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].id, kMsgCommand);
            EXPECT_EQ(LowWord(out[0].wParam), 104);
        }
    }
    // A held key must not ask for the command again and again. The presses in the loop above count
    // separately, though no release comes between them, because their repeat flag is clear.
    EXPECT_TRUE(FeedIds(Key(true, SDLK_SLASH, KMOD_LALT, true)).empty()); // auto-repeat
    EXPECT_TRUE(FeedIds(Key(false, SDLK_SLASH, KMOD_LALT)).empty());
    EXPECT_EQ(FeedIds(Key(true, SDLK_SLASH)), std::vector<uint32_t>{kMsgKeyDown}); // without Alt: a key
}

// One long sequence in which each expected flag set follows from the presses and releases before
// it, so moving or removing a step changes the results after it.
TEST_F(TranslatorTest, MouseFlagsAreTheStateAfterTheEvent)
{
    auto down = Feed(Button(true, SDL_BUTTON_LEFT, 10, 20));
    ASSERT_EQ(down.size(), 1u);
    // Button sets clicks to 2, so this also shows that the click count does not choose the
    // message.
    EXPECT_EQ(down[0].id, kMsgLButtonDown); // never a double-click
    EXPECT_EQ(LowWord(down[0].wParam), kMouseFlagLeft);
    EXPECT_EQ(MouseX(down[0].lParam), 10);
    EXPECT_EQ(MouseY(down[0].lParam), 20);

    auto drag = Feed(Motion(11, 21, SDL_BUTTON_LMASK));
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].id, kMsgMouseMove);
    EXPECT_EQ(LowWord(drag[0].wParam), kMouseFlagLeft);

    auto right = Feed(Button(true, SDL_BUTTON_RIGHT, 11, 21));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].id, kMsgRButtonDown);
    // The left button has been down since the first step, so a right press reports both bits: the
    // one already held and its own.
    EXPECT_EQ(LowWord(right[0].wParam), kMouseFlagLeft | kMouseFlagRight);

    auto up = Feed(Button(false, SDL_BUTTON_LEFT, 12, 22));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].id, kMsgLButtonUp);
    EXPECT_EQ(LowWord(up[0].wParam), kMouseFlagRight); // the left bit is clear on its own release

    EXPECT_EQ(FeedIds(Button(false, SDL_BUTTON_RIGHT, 12, 22)), std::vector<uint32_t>{kMsgRButtonUp});
    auto middle = Feed(Button(true, SDL_BUTTON_MIDDLE, 5, 5));
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(middle[0].id, kMsgMButtonDown);
    EXPECT_EQ(LowWord(middle[0].wParam), kMouseFlagMiddle);
    EXPECT_EQ(FeedIds(Button(false, SDL_BUTTON_MIDDLE, 5, 5)), std::vector<uint32_t>{kMsgMButtonUp});
    // The extra side buttons have no message here.
    EXPECT_TRUE(FeedIds(Button(true, SDL_BUTTON_X1, 5, 5)).empty());

    // Shift and Control come from the keyboard's modifiers.
    Feed(Key(true, SDLK_LSHIFT, KMOD_LSHIFT));
    // Motion events have no modifier field, so the Shift flag has to come from the key event fed
    // just before.
    auto shifted = Feed(Motion(30, 40));
    ASSERT_EQ(shifted.size(), 1u);
    EXPECT_EQ(LowWord(shifted[0].wParam), kMouseFlagShift);
    // The modifiers name Shift as well as Control because Shift is still down; with KMOD_RCTRL
    // alone the event would say that Shift had been released.
    Feed(Key(true, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL));
    auto both = Feed(Button(true, SDL_BUTTON_LEFT, 30, 40));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(LowWord(both[0].wParam), kMouseFlagLeft | kMouseFlagShift | kMouseFlagControl);
    Feed(Key(false, SDLK_LSHIFT, KMOD_RCTRL));
    // The left button pressed two steps earlier is still down, so the mask has to say so. Shift
    // has gone from the flags after its release, and Control stays.
    auto ctrl = Feed(Motion(31, 40, SDL_BUTTON_LMASK));
    ASSERT_EQ(ctrl.size(), 1u);
    EXPECT_EQ(LowWord(ctrl[0].wParam), kMouseFlagLeft | kMouseFlagControl);
}

TEST_F(TranslatorTest, CursorMessageComesBeforeMovesAndPresses)
{
    // Passing true keeps the cursor messages that Feed otherwise leaves out, so the order of the
    // two can be checked.
    EXPECT_EQ(FeedIds(Motion(1, 1), true), (std::vector<uint32_t>{kMsgSetCursor, kMsgMouseMove}));
    auto press = Feed(Button(true, SDL_BUTTON_LEFT, 1, 1), true);
    ASSERT_EQ(press.size(), 2u);
    EXPECT_EQ(press[0].id, kMsgSetCursor);
    // The cursor message packs two things into lParam: the hit code in the low word and, in the
    // high word, the id of the mouse message it announces.
    EXPECT_EQ(LowWord(uintptr_t(press[0].lParam)), kHitClient);
    EXPECT_EQ(HighWord(uintptr_t(press[0].lParam)), kMsgLButtonDown);
    // A release gives no cursor message, even when asked for.
    EXPECT_EQ(FeedIds(Button(false, SDL_BUTTON_LEFT, 1, 1), true), std::vector<uint32_t>{kMsgLButtonUp});
}

TEST_F(TranslatorTest, NoMouseMessagesFromOutsideTheClientArea)
{
    // The client area is 800 by 600 counted from 0, so 800 and 600 are the first coordinates
    // outside and -1 is the last one before it. The points cross one edge at a time, then two at
    // once.
    const int outside[][2] = {{-1, 10}, {10, -1}, {800, 10}, {10, 600}, {-500, -500}};
    for (const auto& p : outside)
    {
        // Asks for cursor messages too, so an empty list means that no cursor message slipped
        // through for a point outside.
        EXPECT_TRUE(FeedIds(Motion(p[0], p[1]), true).empty()) << p[0] << "," << p[1];
        EXPECT_TRUE(FeedIds(Button(true, SDL_BUTTON_LEFT, p[0], p[1]), true).empty());
        EXPECT_TRUE(FeedIds(Button(false, SDL_BUTTON_LEFT, p[0], p[1]), true).empty());
    }
    // The last pixel inside and, on the next line, the first; together with the 800 and 600 rows
    // they fix the edges exactly.
    EXPECT_EQ(FeedIds(Motion(799, 599)), std::vector<uint32_t>{kMsgMouseMove});
    EXPECT_EQ(FeedIds(Motion(0, 0)), std::vector<uint32_t>{kMsgMouseMove});

    // Pressed inside, released outside: the release is not seen, but the
    // button state is, so the next move back inside has no left bit.
    Feed(Button(true, SDL_BUTTON_LEFT, 400, 300));
    EXPECT_TRUE(FeedIds(Motion(900, 300, SDL_BUTTON_LMASK)).empty());
    EXPECT_TRUE(FeedIds(Button(false, SDL_BUTTON_LEFT, 900, 300)).empty());
    // The release gave no message but still had to clear the held button; otherwise the left
    // button would seem stuck after a drag that ends outside.
    EXPECT_EQ(translator.ButtonState(), 0u);
    auto back = Feed(Motion(400, 300, 0));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(LowWord(back[0].wParam), 0u);

    // The wheel follows the last position.
    Feed(Motion(900, 300));
    // The wheel event names no position. The last one known is 900,300, which is outside, so the
    // turn is dropped.
    EXPECT_TRUE(FeedIds(Wheel(1)).empty());
    Feed(Motion(100, 200));
    // 100,200 was inside, but leaving the window makes that position count no longer; without this
    // the next wheel turn would still be reported there.
    Feed(WindowEvent(SDL_WINDOWEVENT_LEAVE));
    EXPECT_TRUE(FeedIds(Wheel(1)).empty());
}

TEST_F(TranslatorTest, WheelDeltaIs120PerNotch)
{
    // Gives the translator the position and the held left button that the wheel messages below are
    // expected to report.
    Feed(Motion(100, 200, SDL_BUTTON_LMASK));
    auto up = Feed(Wheel(1));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].id, kMsgMouseWheel);
    EXPECT_EQ(WheelDelta(up[0].wParam), 120);
    EXPECT_EQ(LowWord(up[0].wParam), kMouseFlagLeft);
    EXPECT_EQ(MouseX(up[0].lParam), 100);
    EXPECT_EQ(MouseY(up[0].lParam), 200);

    auto down = Feed(Wheel(-2));
    ASSERT_EQ(down.size(), 1u);
    // Several notches in one event become one message: -2 * 120 = -240.
    EXPECT_EQ(WheelDelta(down[0].wParam), -240);
    auto flipped = Feed(Wheel(1, true));
    ASSERT_EQ(flipped.size(), 1u);
    // A flipped direction means that the system has already reversed the sign, so it is turned
    // back: 1 gives -120.
    EXPECT_EQ(WheelDelta(flipped[0].wParam), -120);
    // A huge spin stays inside the 16-bit delta with its sign.
    auto huge = Feed(Wheel(100000));
    ASSERT_EQ(huge.size(), 1u);
    // 100000 * 120 is 12,000,000, far past 32767, the largest signed 16-bit value. The test asks
    // for the sign and not for a particular limit.
    EXPECT_GT(WheelDelta(huge[0].wParam), 0);
    // With no vertical part there is no message, rather than one with a delta of 0.
    EXPECT_TRUE(FeedIds(Wheel(0)).empty()); // horizontal only
}

TEST_F(TranslatorTest, FullScreenMouseMapsBackInto800x600)
{
    Feed(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080));
    // The image keeps its 4:3 shape: 1080 * 4 / 3 = 1440 wide, and the 480 columns left over are
    // split into two bars of 240.
    EXPECT_EQ(translator.GetImageRect().x, 240);
    EXPECT_EQ(translator.GetImageRect().width, 1440);

    auto centre = Feed(Motion(960, 540));
    ASSERT_EQ(centre.size(), 1u);
    // The image is scaled by 1440 / 800 = 1.8, so (960 - 240) / 1.8 = 400 and 540 / 1.8 = 300.
    EXPECT_EQ(MouseX(centre[0].lParam), 400);
    EXPECT_EQ(MouseY(centre[0].lParam), 300);

    auto corner = Feed(Button(true, SDL_BUTTON_LEFT, 1679, 1079));
    ASSERT_EQ(corner.size(), 1u);
    // The last image pixel must stay inside: (1679 - 240) / 1.8 is about 799.4 and gives 799, and
    // 1079 / 1.8 gives 599 in the same way.
    EXPECT_EQ(MouseX(corner[0].lParam), 799);
    EXPECT_EQ(MouseY(corner[0].lParam), 599);

    // The bars beside the image are outside the client area.
    EXPECT_TRUE(FeedIds(Motion(239, 540)).empty());
    // 240 + 1440 = 1680 is the first column right of the image, as 239 is the last one left of it.
    EXPECT_TRUE(FeedIds(Motion(1680, 540)).empty());

    // Going back to 800 by 600 must replace the old rectangle. With the full-screen one still in
    // use, x = 799 would map to about 310.
    Feed(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    auto windowed = Feed(Motion(799, 0));
    ASSERT_EQ(windowed.size(), 1u);
    EXPECT_EQ(MouseX(windowed[0].lParam), 799);
}

TEST(ClientMapping, FitAndMapBack)
{
    struct Case
    {
        int w, h;
        ImageRect rect;
    };
    // The tighter side decides the size. For 1280x1024 it is the width: 1280 * 3 / 4 = 960, with
    // (1024 - 960) / 2 = 32 above. For 1366x768 it is the height: 768 * 4 / 3 = 1024, with 171 at
    // the left. A zero or negative size falls back to the plain 800 by 600 rectangle, so mapping
    // has no empty image to divide by.
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},     {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}}, {1600, 1200, {0, 0, 1600, 1200}},
        {1366, 768, {171, 0, 1024, 768}}, {640, 480, {0, 0, 640, 480}},
        {0, 0, {0, 0, 800, 600}},         {-5, 100, {0, 0, 800, 600}},
    };
    for (const Case& c : cases)
    {
        const ImageRect r = FitClientImage(c.w, c.h);
        EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.rect.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.rect.height) << c.w << "x" << c.h;
    }

    // Every window pixel of the image maps into the client; the pixel just
    // outside maps outside, and client pixels survive a round trip.
    const ImageRect r = FitClientImage(1366, 768);
    int cx = 0, cy = 0;
    WindowToClient(r, r.x, r.y, cx, cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    WindowToClient(r, r.x + r.width - 1, r.y + r.height - 1, cx, cy);
    EXPECT_EQ(cx, 799);
    EXPECT_EQ(cy, 599);
    // One pixel left of the image is -1 * 800 / 1024, about -0.78. Cutting that towards zero would
    // give 0, which is inside, so negative values have to go down to -1.
    WindowToClient(r, r.x - 1, r.y, cx, cy);
    EXPECT_FALSE(IsInsideClient(cx, cy));
    WindowToClient(r, r.x + r.width, r.y, cx, cy);
    EXPECT_FALSE(IsInsideClient(cx, cy));
    // Here one client pixel is 1.28 window pixels, so the two directions must round to match. 399
    // * 1.28 = 510.72: window pixel 510 would map back to 398.4 and give 398, whereas 511 gives
    // 399.
    for (int x : {0, 1, 399, 400, 798, 799})
    {
        int wx = 0, wy = 0;
        ClientToWindow(r, x, 300, wx, wy);
        WindowToClient(r, wx, wy, cx, cy);
        EXPECT_EQ(cx, x);
        EXPECT_EQ(cy, 300);
    }
}

TEST_F(TranslatorTest, FocusAndActivationComeInPairs)
{
    // Activation comes first and the focus message second, both for losing and for gaining focus.
    // The fixture starts focused, so this event is a real change.
    auto lost = Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].id, kMsgActivate);
    EXPECT_EQ(LowWord(lost[0].wParam), kActivateInactive);
    EXPECT_EQ(lost[1].id, kMsgKillFocus);
    EXPECT_FALSE(translator.HasFocus());
    // The translator compares the event with the focus it remembers, so a repeated report adds no
    // second pair.
    EXPECT_TRUE(FeedIds(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)).empty());

    auto gained = Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(gained.size(), 2u);
    EXPECT_EQ(gained[0].id, kMsgActivate);
    EXPECT_EQ(LowWord(gained[0].wParam), kActivateActive);
    EXPECT_EQ(gained[1].id, kMsgSetFocus);
    EXPECT_TRUE(translator.HasFocus());
    EXPECT_TRUE(FeedIds(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)).empty());
}

TEST_F(TranslatorTest, ActivatingClickIsPrecededByItsActivation)
{
    translator.SetFocused(false);
    // The probe captures this by reference, so changing it later changes the probe's answer. The
    // reference ends with the test body, and no event may be fed after that.
    bool systemFocus = false;
    translator.SetFocusProbe([&] { return systemFocus; });
    // No Shift key event is ever fed here, so the Shift flag expected further down can come from
    // this probe alone.
    translator.SetModifierProbe([] { return uint16_t(KMOD_LSHIFT); });

    // Another window keeps the focus: the click arrives without activation.
    EXPECT_EQ(FeedIds(Button(true, SDL_BUTTON_LEFT, 5, 5)), std::vector<uint32_t>{kMsgLButtonDown});
    EXPECT_FALSE(translator.HasFocus());
    // Lets the button go so that the next press starts with none held.
    Feed(Button(false, SDL_BUTTON_LEFT, 5, 5));

    // The click gave us the focus before SDL reported it.
    systemFocus = true;
    auto click = Feed(Button(true, SDL_BUTTON_LEFT, 5, 5));
    ASSERT_EQ(click.size(), 3u);
    EXPECT_EQ(click[0].id, kMsgActivate);
    // Activation by a click has its own code, unlike the kActivateActive of a plain focus gain.
    EXPECT_EQ(LowWord(click[0].wParam), kActivateClick);
    EXPECT_EQ(click[1].id, kMsgSetFocus);
    EXPECT_EQ(click[2].id, kMsgLButtonDown);
    EXPECT_EQ(LowWord(click[2].wParam), kMouseFlagLeft | kMouseFlagShift); // modifiers re-read
    EXPECT_TRUE(translator.HasFocus());
    EXPECT_TRUE(FeedIds(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)).empty()); // not twice
}

TEST_F(TranslatorTest, MouseLeaveOnlyWhenTracked)
{
    // Nobody has asked for the leave message yet, so leaving is silent. Arming asks for exactly
    // one, and sending it disarms the request.
    EXPECT_TRUE(FeedIds(WindowEvent(SDL_WINDOWEVENT_LEAVE)).empty());
    translator.ArmMouseLeave();
    EXPECT_EQ(FeedIds(WindowEvent(SDL_WINDOWEVENT_LEAVE)), std::vector<uint32_t>{kMsgMouseLeave});
    EXPECT_FALSE(translator.IsMouseLeaveArmed());
    EXPECT_TRUE(FeedIds(WindowEvent(SDL_WINDOWEVENT_LEAVE)).empty()); // one-shot
}

TEST_F(TranslatorTest, CloseAndQuitGiveOneCloseMessage)
{
    EXPECT_EQ(FeedIds(WindowEvent(SDL_WINDOWEVENT_CLOSE)), std::vector<uint32_t>{kMsgClose});
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL can report both a window close and a quit for the same act; the second must not ask to
    // close again.
    EXPECT_TRUE(FeedIds(quit).empty());

    // The fixture's translator has already sent its close, so a new one is needed. It gets no
    // window id, which a quit event does not carry anyway.
    InputTranslator fresh;
    MessageQueue q;
    fresh.Translate(quit, q); // an interrupt without a window close
    Message m;
    ASSERT_TRUE(q.Peek(m, true));
    EXPECT_EQ(m.id, kMsgClose);
}

TEST_F(TranslatorTest, PaintFollowsExposureAndVisibility)
{
    // Takes the queue because visibility decides whether the queue may hand out paints.
    translator.SetVisible(false, queue);
    EXPECT_FALSE(queue.IsPaintAllowed());
    translator.Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED), queue);
    // Pending and queued differ: the exposure is remembered as pending while hidden, but the paint
    // counts as queued only once painting is allowed. Showing the window releases it without a new
    // exposure.
    EXPECT_TRUE(queue.IsPaintPending());
    EXPECT_FALSE(queue.IsQueued(kMsgPaint)); // hidden: no paint

    translator.Translate(WindowEvent(SDL_WINDOWEVENT_SHOWN), queue);
    EXPECT_TRUE(queue.IsQueued(kMsgPaint));
    EXPECT_TRUE(translator.IsVisible());

    auto minimised = Feed(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_EQ(minimised.size(), 1u);
    EXPECT_EQ(minimised[0].id, kMsgSize);
    EXPECT_EQ(minimised[0].wParam, kSizeMinimized);
    EXPECT_TRUE(translator.IsVisible()); // minimised still counts as visible
    // Minimised counts as visible, yet an invalidation still leaves the queue empty, so paint
    // permission cannot be worked out from IsVisible alone.
    queue.Invalidate();
    EXPECT_TRUE(queue.IsEmpty());

    auto restored = Feed(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].wParam, kSizeRestored);
    // The size message packs width and height into the two halves of lParam as the mouse messages
    // do with x and y, so the same readers serve.
    EXPECT_EQ(MouseX(restored[0].lParam), 800);
    EXPECT_EQ(MouseY(restored[0].lParam), 600);
    EXPECT_FALSE(queue.IsPaintPending()); // Feed took the paint
}

TEST_F(TranslatorTest, EventsOfOtherWindowsAreIgnored)
{
    SDL_Event e = Motion(10, 10);
    e.motion.windowID = kWindowId + 1;
    // Asks for cursor messages too, so nothing at all may come from another window's mouse. The
    // key and the close below check that the id is compared for those kinds of event as well.
    EXPECT_TRUE(FeedIds(e, true).empty());
    SDL_Event k = Key(true, SDLK_a);
    k.key.windowID = kWindowId + 1;
    EXPECT_TRUE(FeedIds(k).empty());
    SDL_Event w = WindowEvent(SDL_WINDOWEVENT_CLOSE);
    w.window.windowID = kWindowId + 1;
    EXPECT_TRUE(FeedIds(w).empty());
}
