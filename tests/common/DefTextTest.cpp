/*
 * Exercises the reading and writing of named values on a Stream, with a MemoryStream holding the
 * bytes. Reading tests parse a short text and use Rest() to see where the stream stopped, since
 * some failed reads consume input and others do not. Writing tests go through Writer and compare
 * the bytes literally or read them back from a new MemoryStream. Reads follow the order of the
 * text: a key is expected at the current position, not searched for.
 */
#include "common/Stream.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace
{

// A text-mode stream being written; Output() closes it and gives the bytes.
class Writer
{
  public:
    explicit Writer(bool textMode = true) : stream({}, textMode, true, false) { stream.OpenWrite(); }
    Stream& operator*() { return stream; }
    Stream* operator->() { return &stream; }
    std::string Output()
    {
        // The stream is closed from here on, so whatever a test writes has to come before
        // Output().
        EXPECT_TRUE(stream.Close());
        return stream.Data();
    }

  private:
    MemoryStream stream;
};

} // namespace

TEST(DefText, KeysMatchWithAnySpacingAndOnlyWholeWords)
{
    for (const char* text : {"Width=640", "Width = 640", "Width\n=\n640", "\r\n\tWidth \r\n= \t640 "})
    {
        MemoryStream s(text);
        int v = 0;
        EXPECT_TRUE(s.ReadInt("Width", v)) << text;
        EXPECT_EQ(v, 640) << text;
    }

    MemoryStream longer("Widths = 640");
    int v = 7;
    // Width is followed by the letter s, so it is not a whole word. The miss consumes nothing and
    // leaves v at 7, so another key can be tried at the same place.
    EXPECT_FALSE(longer.ReadInt("Width", v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(longer.Rest(), "Widths = 640");

    // A key followed by a digit or '_' still matches, and the reader then fails
    // at '='.
    MemoryStream prefix("Size2 = 1");
    EXPECT_FALSE(prefix.ReadInt("Size", v));
    // Unlike the miss above, the key was already consumed when the '=' check failed.
    EXPECT_EQ(prefix.Rest(), "2 = 1");

    MemoryStream caseSensitive("width = 1");
    EXPECT_FALSE(caseSensitive.ReadInt("Width", v));

    // Non-letter keywords match whatever follows; the end of the data counts as a
    // space.
    MemoryStream paren("(abc");
    EXPECT_TRUE(paren.MatchKeyword("("));
    MemoryStream atEnd("  Done");
    EXPECT_TRUE(atEnd.MatchKeyword("Done"));
}

// Collecting a token and converting it follow separate rules. A token starting with a or a quote
// is no number, while a lone sign, dot or e is accepted and gives 0.
TEST(DefText, NumberTokens)
{
    // One token can give different values: 1e3 is 1 as an int, since the integer conversion stops
    // at the e, but 1000 as a float. Integers out of range stop at the limit, so 99999999999
    // becomes 2147483647.
    struct Case
    {
        const char* text;
        bool ok;
        int asInt;
        double asFloat;
    } cases[] = {
        {"1.5px", true, 1, 1.5},
        {"1.5PX", true, 1, 1.5},
        {"-4", true, -4, -4.0},
        {"+7", true, 7, 7.0},
        {"1.5e3", true, 1, 1500.0},
        {"1e3", true, 1, 1000.0},
        {"1-2", true, 1, 1.0},
        {"e", true, 0, 0.0},
        {".", true, 0, 0.0},
        {"-", true, 0, 0.0},
        {".5", true, 0, 0.5},
        {"5.", true, 5, 5.0},
        {"1.9", true, 1, 1.9},
        {"0x10", true, 0, 0.0},
        {"+-3", true, 0, 0.0},
        {"2147483647", true, 2147483647, 2147483647.0},
        {"99999999999", true, std::numeric_limits<int>::max(), 99999999999.0},
        {"-99999999999", true, std::numeric_limits<int>::min(), -99999999999.0},
        {"abc", false, 0, 0.0},
        {"", false, 0, 0.0},
        {"\"5\"", false, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        std::string text = std::string("N = ") + c.text;
        MemoryStream a(text);
        // -99 is no expected result, so a read that returns true without storing a value is
        // noticed.
        int i = -99;
        EXPECT_EQ(a.ReadInt("N", i), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(i, c.asInt) << c.text;
        }
        MemoryStream b(text);
        float f = -99;
        EXPECT_EQ(b.ReadFloat("N", f), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_FLOAT_EQ(f, float(c.asFloat)) << c.text;
        }
    }

    // Values outside the float range do not fail the read. 1e39 exceeds the largest float, about
    // 3.4e38, and -1e400 even the largest double; both become infinity with their sign. 1e-50 and
    // the long decimal lie below the smallest float, about 1.4e-45, and become 0.
    MemoryStream huge("N = 1e39 M = -1e400 K = 1e-50 L = "
                      "0.0000000000000000000000000000000000000000000000000001");
    float f = 0;
    EXPECT_TRUE(huge.ReadFloat("N", f));
    EXPECT_TRUE(std::isinf(f) && f > 0);
    EXPECT_TRUE(huge.ReadFloat("M", f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    EXPECT_TRUE(huge.ReadFloat("K", f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(huge.ReadFloat("L", f));
    EXPECT_EQ(f, 0.0f);
}

// A float token converts to double and is then stored into a float: texts just
// above the largest float that round to it read as that float.
TEST(DefText, FloatTokensRoundAsADoubleStoredIntoAFloat)
{
    // The largest float is 2^128 - 2^104 and the next step would be 2^128, so the midpoint is
    // 2^128 - 2^103. Doubles just below it lie 2^75 apart, which is why the text one less than the
    // midpoint turns into the midpoint, while 3402823567797336e23 stays under it and gives the
    // largest float.
    const float inf = std::numeric_limits<float>::infinity();
    const float max = std::numeric_limits<float>::max();
    struct Case
    {
        const char* text;
        float value;
    } cases[] = {
        {"3.4028235e38", max},
        {"-3.4028235e38", -max},
        {"3.40282356e38", max},
        {"340282346638528859811704183484516925440", max},
        {"340282356779733661637539395458142568448", inf}, // the midpoint rounds to even
        // Just below the midpoint, but the double is the midpoint: rounded twice.
        {"340282356779733661637539395458142568447", inf},
        {"3402823567797336e23", max},
        {"3.4028236e38", inf},
        {"-3.4028236e38", -inf},
        {"1.17549435e-38", std::numeric_limits<float>::min()},
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
        {"1e-46", 0.0f},
    };
    for (const Case& c : cases)
    {
        MemoryStream s(std::string("F = ") + c.text);
        float f = 0.5f;
        ASSERT_TRUE(s.ReadFloat("F", f)) << c.text;
        // Compared exactly: EXPECT_FLOAT_EQ tolerates a few units in the last place and would take
        // the largest float for infinity.
        EXPECT_EQ(f, c.value) << c.text;
    }
}

TEST(DefText, NumberEndsAtTheFirstOtherByte)
{
    // A non-breaking space (C2 A0) right after a number must not swallow the next
    // key.
    MemoryStream s("Count = 5\xC2\xA0Next = 3");
    int count = 0, next = 0;
    EXPECT_TRUE(s.ReadInt("Count", count));
    // C2 and A0 are skipped as whitespace in front of Next, which works only if the number ended
    // at the 5.
    EXPECT_TRUE(s.ReadInt("Next", next));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(next, 3);

    MemoryStream unit("Speed = 1.5px Next = 2");
    float speed = 0;
    EXPECT_TRUE(unit.ReadFloat("Speed", speed));
    EXPECT_FLOAT_EQ(speed, 1.5f);
    // The px belongs to the number token and went with it; otherwise the key Next would not match
    // here.
    EXPECT_TRUE(unit.ReadInt("Next", next));

    // A value that is not a number fails and leaves the stream after the '='.
    MemoryStream word("Width = abc");
    EXPECT_FALSE(word.ReadInt("Width", count));
    EXPECT_EQ(word.Rest(), "abc");
}

TEST(DefText, PairsAndTriples)
{
    int a = 0, b = 0;
    for (const char* text : {"Size=640x480", "Size = 640 x 480", "Size = 640x 480"})
    {
        MemoryStream s(text);
        EXPECT_TRUE(s.ReadIntPair("Size", a, b)) << text;
        EXPECT_EQ(a, 640);
        EXPECT_EQ(b, 480);
    }
    MemoryStream capital("Size = 640 X 480");
    EXPECT_FALSE(capital.ReadIntPair("Size", a, b));
    EXPECT_EQ(capital.Rest(), "X 480");
    MemoryStream letter("Size = 640 xy 480");
    // An x followed by a letter is another word, as with keys, whereas a digit or a sign may
    // follow it directly.
    EXPECT_FALSE(letter.ReadIntPair("Size", a, b));

    MemoryStream triple("Scale = 1.5x2x-3");
    float x = 0, y = 0, z = 0;
    EXPECT_TRUE(triple.ReadFloatTriple("Scale", x, y, z));
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_FLOAT_EQ(z, -3.0f);

    // Values too large for 16 bits are not refused but keep their low 16 bits: 70000 - 65536 =
    // 4464 and 65537 - 65536 = 1.
    MemoryStream words("Tile = 70000 x 65537");
    uint16_t u = 0, v = 0;
    EXPECT_TRUE(words.ReadUInt16Pair("Tile", u, v));
    EXPECT_EQ(u, 70000 & 0xFFFF);
    EXPECT_EQ(v, 1);
    MemoryStream word("W = -1");
    int w = 0;
    EXPECT_TRUE(word.ReadWord("W", w));
    EXPECT_EQ(w, 0xFFFF);
}

TEST(DefText, Booleans)
{
    struct Case
    {
        const char* text;
        bool ok, value;
        const char* rest;
    } cases[] = {{"Flag = TRUE next", true, true, " next"},
                 {"Flag=false", true, false, ""},
                 {"Flag = True", true, true, ""},
                 {"Flag = yes next", false, false, " next"}, // the bad token is consumed
                 {"Flag = 1", false, false, ""}};
    for (const Case& c : cases)
    {
        MemoryStream s(c.text);
        // Starts as the opposite of the expected value, so a successful read that stores nothing
        // is noticed.
        bool v = !c.value;
        EXPECT_EQ(s.ReadBool("Flag", v), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(s.Rest(), c.rest) << c.text;
    }
}

TEST(DefText, Lists)
{
    Array<int> list;
    MemoryStream four("Items { 1, 2 3 , 4 }");
    ASSERT_TRUE(four.ReadIntList("Items", list));
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[3], 4);

    // The list still holds four numbers from the read above, so a count of 0 shows that reading
    // replaces the old contents.
    MemoryStream empty("Items { }");
    EXPECT_TRUE(empty.ReadIntList("Items", list));
    EXPECT_EQ(list.GetCount(), 0);

    MemoryStream equals("Items = { 1 }");
    EXPECT_FALSE(equals.ReadIntList("Items", list));
    EXPECT_EQ(equals.Rest(), "= { 1 }");

    // The element appended for the bad number stays.
    MemoryStream stray("Items { 1 x }");
    EXPECT_FALSE(stray.ReadIntList("Items", list));
    // One element for the 1 and one for the x, so after a failed read the count does not tell how
    // many numbers were good.
    EXPECT_EQ(list.GetCount(), 2);

    MemoryStream unclosed("Items { 1 2");
    EXPECT_FALSE(unclosed.ReadIntList("Items", list));

    Array<float> floats;
    MemoryStream f("Keys {0.5,-1.25,}");
    ASSERT_TRUE(f.ReadFloatList("Keys", floats));
    ASSERT_EQ(floats.GetCount(), 2);
    EXPECT_FLOAT_EQ(floats[1], -1.25f);

    // ReadBlockEnd does not check for a matching begin: the second brace is accepted without one,
    // and the last call fails because no brace is left.
    MemoryStream blocks("{ } }");
    EXPECT_TRUE(blocks.ReadBlockBegin());
    EXPECT_TRUE(blocks.ReadBlockEnd());
    EXPECT_TRUE(blocks.ReadBlockEnd());
    EXPECT_FALSE(blocks.ReadBlockEnd());
}

TEST(DefText, StringTokens)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* value;
        const char* rest;
    } cases[] = {
        {"Name = \"say \\\"hi\\\" now\" x", true, "say \"hi\" now", " x"},
        {"Name = \"Textures\\Sky\"", true, "Textures\\Sky", ""},
        {"Name = \"C:\\\\dir\\\\\"", true, "C:\\dir\\", ""},
        {"Name = \"\"", true, "", ""},
        {"Name = \"two\nlines\"", true, "two\nlines", ""},
        {"Name = Foo}", true, "Foo}", ""},
        {"Name = a,b", true, "a", ",b"},
        {"Name = ,b c", true, ",b", " c"},
        {"Name = =x", true, "=x", ""},
        {"Name = \"open", false, "", "\"open"},
        {"Name = \"ends in \\\"", false, "", "\"ends in \\\""},
        {"Name = ", false, "", ""},
    };
    for (const Case& c : cases)
    {
        MemoryStream s(c.text);
        String v("unchanged");
        EXPECT_EQ(s.ReadString("Name", v), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_STREQ(v.c_str(), c.value) << c.text;
        }
        EXPECT_EQ(s.Rest(), c.rest) << c.text;
    }

    // A zero byte ends the text the tokenizer looks at.
    MemoryStream zero(std::string("Name = \"ab\0cd\"", 14));
    String v;
    EXPECT_FALSE(zero.ReadString("Name", v));
    MemoryStream zeroBare(std::string("A = \0 5", 7));
    int i = 0;
    EXPECT_FALSE(zeroBare.ReadInt("A", i));
}

TEST(DefText, QuotedTokenMustCloseInsideTheWindow)
{
    std::string inside(4095, 'a');
    MemoryStream fits("S = \"" + inside + "\" Next = 1");
    String v;
    ASSERT_TRUE(fits.ReadString("S", v));
    EXPECT_EQ(v.GetLength(), 4095);
    int next = 0;
    EXPECT_TRUE(fits.ReadInt("Next", next));

    std::string text = "S = \"" + std::string(5000, 'a') + "\" Next = 1";
    MemoryStream tooLong(text);
    EXPECT_FALSE(tooLong.ReadString("S", v));
    // Dropping the 4 bytes of "S = " gives the text from the opening quote on: the failed read
    // consumed the key and the '=' but nothing of the token.
    EXPECT_EQ(tooLong.Rest(), text.substr(4));

    // Bare tokens are cut at the window instead.
    MemoryStream bare(std::string(5000, 'b'));
    EXPECT_TRUE(bare.ReadStringValue(v));
    EXPECT_EQ(v.GetLength(), 4095);
}

TEST(DefText, WhitespaceIncludesHighBytesAndTheSignature)
{
    MemoryStream bom("\xEF\xBB\xBFWidth = 640");
    int v = 0;
    EXPECT_TRUE(bom.ReadInt("Width", v));
    EXPECT_EQ(v, 640);

    // The A0 directly after Width also shows that a high byte is no letter, so the key still
    // counts as a whole word.
    MemoryStream high("\x80\xFF Width\xA0=\xE9 9");
    EXPECT_TRUE(high.ReadInt("Width", v));
    EXPECT_EQ(v, 9);

    // Whitespace runs longer than one peek window.
    MemoryStream runs(std::string(1000, ' ') + std::string(700, '\n') + "Width = 2");
    EXPECT_TRUE(runs.ReadInt("Width", v));
    EXPECT_EQ(v, 2);

    MemoryStream wide("Title = \"H\xC3\xA9ros \xF0\x9F\x97\xA1\"");
    WString w;
    ASSERT_TRUE(wide.ReadWString("Title", w));
    // Five letters and a space make 6 units, and the last character lies beyond U+FFFF and takes a
    // surrogate pair, which gives 8. Its first half, D83D, is at index 6.
    ASSERT_EQ(w.GetLength(), 8);
    EXPECT_EQ(w.GetAt(1), u'\u00E9');
    EXPECT_EQ(w.GetAt(6), char16_t(0xD83D));
}

TEST(DefText, UnbufferedStreamsReadTheSame)
{
    // The third argument turns buffering off.
    MemoryStream s("Block\n{\n   A = 1\n   Name = \"x y\"\n   Size = 3x4\n}\n", true, false, false);
    int a = 0, w = 0, h = 0;
    String name;
    EXPECT_TRUE(s.MatchKeyword("Block"));
    EXPECT_TRUE(s.ReadBlockBegin());
    EXPECT_TRUE(s.ReadInt("A", a));
    EXPECT_TRUE(s.ReadString("Name", name));
    EXPECT_TRUE(s.ReadIntPair("Size", w, h));
    EXPECT_TRUE(s.ReadBlockEnd());
    EXPECT_EQ(a, 1);
    EXPECT_STREQ(name.c_str(), "x y");
    EXPECT_EQ(w * 10 + h, 34);
}

TEST(DefText, WritersProduceExactBytes)
{
    Writer block;
    block->WriteText("Block");
    block->WriteBlockBegin();
    block->WriteInt("A", 1);
    block->WriteInt("B", 2);
    block->WriteBlockEnd();
    // Indentation is written right after a line break, not before the next text. The break after B
    // = 2 is therefore still indented, which leaves three spaces on the line before the closing
    // brace.
    EXPECT_EQ(block.Output(), "Block\n{\n   A = 1\n   B = 2\n   \n}\n");

    Writer w;
    // The spacing depends on the type: ints, floats, longs and strings get " = ", while bools and
    // pairs get a bare '='. WriteStringValue ends its line, but the int, float and bool value
    // writers do not.
    w->WriteFloat("Scale", 0.5f);
    w->WriteBool("Flag", true);
    w->WriteBool("Off", false);
    w->WriteIntPair("Size", 640, 480);
    w->WriteLong("L", -7);
    w->WriteString("Name", String("Textures\\Sky"));
    w->WriteCString("Quote", "a\"b");
    w->WriteStringValue(String("v"));
    w->WriteWString("Hero", WString(u"H\u00E9"));
    w->WriteFloat("Big", 1234567.0f);
    w->WriteFloat("Neg", -0.25f);
    w->WriteIntValue(3);
    w->WriteText(" ");
    w->WriteFloatValue(2.0f);
    w->WriteText(" ");
    w->WriteBoolValue(true);
    EXPECT_EQ(w.Output(), "Scale = 0.500000\nFlag=true\nOff=false\nSize=640x480\nL = -7\n"
                          "Name = \"Textures\\\\Sky\"\nQuote = \"a\\\"b\"\n\"v\"\nHero = "
                          "\"H\xC3\xA9\"\n"
                          "Big = 1234567.000000\nNeg = -0.250000\n3 2.000000 true");

    Writer nested;
    // Indent writes nothing itself and takes effect at the next line break. X therefore starts at
    // the margin, and Y is indented although Unindent came first, because the break after X had
    // already written the spaces.
    nested->Indent();
    nested->WriteInt("X", 1);
    nested->Unindent();
    nested->WriteInt("Y", 2);
    EXPECT_EQ(nested.Output(), "X = 1\n   Y = 2\n");
}

TEST(DefText, WrittenValuesReadBackExactly)
{
    // A text that ends in a backslash is the delicate case: written undoubled, the backslash would
    // escape the closing quote.
    const char* texts[] = {"",   "plain",    "with \"quotes\"", "ends in \\",  "\\\\", "Textures\\Sky",
                           "\"", "a, b = c", "multi\nline",     "H\xC3\xA9ros"};
    const int ints[] = {0, -1, 1, 2147483647, -2147483647 - 1, 65535};
    // Floats are written with six decimals, so these are values that survive it: 0.1f becomes
    // 0.100000 and reads back as the same float, while 1e-7f would come back as 0.
    const float floats[] = {0.0f, 0.5f, -0.25f, 1234.5f, 0.1f, -1.0f, 100000.0f, 3.141593f};

    Writer w;
    for (const char* t : texts)
        w->WriteString("S", String(t));
    for (int i : ints)
        w->WriteInt("I", i);
    for (float f : floats)
        w->WriteFloat("F", f);
    w->WriteBool("B", true);
    w->WriteBool("B", false);
    w->WriteIntPair("P", -3, 9);
    w->WriteText("Block");
    w->WriteBlockBegin();
    w->WriteString("Inner", String("x"));
    w->WriteBlockEnd();
    std::string text = w.Output();

    MemoryStream r(text);
    // The reads repeat the order of the writes, since a key that is not next in the text does not
    // match.
    for (const char* t : texts)
    {
        String s;
        ASSERT_TRUE(r.ReadString("S", s)) << t;
        EXPECT_STREQ(s.c_str(), t);
    }
    for (int i : ints)
    {
        int v = 0;
        ASSERT_TRUE(r.ReadInt("I", v));
        EXPECT_EQ(v, i);
    }
    for (float f : floats)
    {
        float v = 0;
        ASSERT_TRUE(r.ReadFloat("F", v));
        EXPECT_EQ(v, f);
    }
    bool b1 = false, b2 = true;
    EXPECT_TRUE(r.ReadBool("B", b1));
    EXPECT_TRUE(r.ReadBool("B", b2));
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    int p = 0, q = 0;
    EXPECT_TRUE(r.ReadIntPair("P", p, q));
    EXPECT_EQ(p, -3);
    EXPECT_EQ(q, 9);
    String inner;
    EXPECT_TRUE(r.MatchKeyword("Block"));
    EXPECT_TRUE(r.ReadBlockBegin());
    EXPECT_TRUE(r.ReadString("Inner", inner));
    EXPECT_TRUE(r.ReadBlockEnd());
    // The newline after the closing brace is still unread and has to be skipped before the end is
    // reached.
    r.SkipWhitespace();
    EXPECT_TRUE(r.AtEnd());
}

// What a writer accepts reads back whole: a text whose quoted form would not
// fit the reader's window is refused, and nothing of it is written.
TEST(DefText, LongTextsAreWrittenOnlyWhenTheyReadBack)
{
    const std::string quotes2047(2047, '"');
    struct Case
    {
        std::string text;
        // Decided by the escaped size, not the length of the text: 1,365 letters and 1,365 quotes
        // take 1,365 + 2 * 1,365 = 4,095 bytes, which just fits; one more letter does not.
        bool written;
    } cases[] = {
        {std::string(4095, 'a'), true},
        {std::string(4096, 'a'), false},
        {std::string(32767, 'a'), false},
        {quotes2047 + "a", true},                // 4,094 escaped bytes and one more
        {quotes2047 + "\"", false},              // 4,096 once escaped
        {std::string(2047, '\\') + "\\", false}, // the same with backslashes
        {std::string(2000, '\\') + std::string(95, 'x'), true},
        {"end \\" + std::string(4089, 'y'), true}, // 4,095 with the escape
        {std::string(1365, 'z') + std::string(1365, '"'), true},
        {std::string(1366, 'z') + std::string(1365, '"'), false},
    };
    for (const Case& c : cases)
    {
        // Form 0 writes a String under a key, form 1 a C string under a key and form 2 a String
        // without one; the same limit holds for all three.
        for (int form = 0; form < 3; ++form)
        {
            Writer w;
            bool ok = form == 0   ? w->WriteString("S", String(c.text.c_str()))
                      : form == 1 ? w->WriteCString("S", c.text.c_str())
                                  : w->WriteStringValue(String(c.text.c_str()));
            EXPECT_EQ(ok, c.written) << c.text.size() << " bytes, form " << form;
            w->WriteInt("After", 1);
            std::string out = w.Output();
            MemoryStream r(out);
            String back;
            int after = 0;
            if (c.written)
            {
                bool read = form == 2 ? r.ReadStringValue(back) : r.ReadString("S", back);
                ASSERT_TRUE(read) << c.text.size() << " bytes, form " << form;
                EXPECT_EQ(std::string(back.c_str()), c.text);
            }
            else
            {
                // Not even the key S may be left behind, or the next read would stumble over it.
                EXPECT_EQ(out, "After = 1\n") << c.text.size() << " bytes, form " << form;
            }
            EXPECT_TRUE(r.ReadInt("After", after));
        }
    }

    // Wide texts count their UTF-8 bytes: 2,047 two-byte letters fit, 2,048 do not.
    for (int letters : {2047, 2048})
    {
        std::u16string wide(size_t(letters), u'\u00E9');
        Writer w;
        EXPECT_EQ(w->WriteWString("W", WString(wide.c_str())), letters == 2047);
        EXPECT_EQ(w->WriteWStringValue(WString(wide.c_str())), letters == 2047);
        std::string out = w.Output();
        MemoryStream r(out);
        WString back;
        if (letters == 2047)
        {
            ASSERT_TRUE(r.ReadWString("W", back));
            EXPECT_TRUE(back == WString(wide.c_str()));
        }
        else
            EXPECT_EQ(out, "");
    }
}

TEST(DefText, BinaryModeTransfersRawValues)
{
    Writer w(false);
    EXPECT_TRUE(w->WriteInt("I", -2));
    EXPECT_TRUE(w->WriteFloat("F", 1.5f));
    EXPECT_TRUE(w->WriteBool("B", true));
    EXPECT_TRUE(w->WriteIntPair("P", 3, 4));
    // The text, line break, string and block writers fail in binary mode and add no bytes, which
    // the size check below confirms.
    EXPECT_FALSE(w->WriteText("x"));
    EXPECT_FALSE(w->WriteNewLine());
    EXPECT_FALSE(w->WriteString("S", String("s")));
    EXPECT_FALSE(w->WriteBlockBegin());
    EXPECT_FALSE(w->WriteBlockEnd());
    std::string bytes = w.Output();
    ASSERT_EQ(bytes.size(), 4u + 4u + 1u + 8u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));

    // A binary string is a 16-bit length, low byte first, followed by that many bytes; here 5 and
    // hello. It is added by hand because WriteString fails in this mode.
    bytes += std::string("\x05\x00hello", 7);
    bytes += std::string("\x34\x12", 2);
    MemoryStream r(bytes, false, true, false);
    int i = 0, a = 0, b = 0;
    float f = 0;
    bool flag = false;
    String s;
    uint16_t u = 0;
    // Names are neither stored nor compared in binary mode, so the calls must follow the order and
    // types of the writes.
    EXPECT_TRUE(r.ReadInt("ignored", i));
    EXPECT_TRUE(r.ReadFloat("ignored", f));
    EXPECT_TRUE(r.ReadBool("ignored", flag));
    EXPECT_TRUE(r.ReadIntPair("ignored", a, b));
    EXPECT_TRUE(r.ReadString("ignored", s));
    EXPECT_TRUE(r.ReadUInt16("ignored", u));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(flag);
    EXPECT_EQ(a * 10 + b, 34);
    EXPECT_STREQ(s.c_str(), "hello");
    EXPECT_EQ(u, 0x1234);

    Array<int> list;
    EXPECT_FALSE(r.ReadIntList("L", list));
    EXPECT_FALSE(r.ReadBlockBegin());
    char token[8];
    EXPECT_FALSE(r.ReadNumberToken(token, sizeof(token)));

    // The length bytes 00 10 mean 0x1000 = 4096, which is refused although all 4,096 bytes follow.
    MemoryStream tooLong(std::string("\x00\x10", 2) + std::string(4096, 'a'), false, true, false);
    EXPECT_FALSE(tooLong.ReadStringValue(s));
}

TEST(DefText, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string, because later setlocale calls may overwrite the text behind the
    // pointer.
    std::string saved = previous ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    bool switched = false;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name))
        {
            switched = true;
            break;
        }
    // Under a decimal comma, printf would give 1,500000 and strtod would stop at the point of 2.25
    // and yield 2. The stream has to do neither.
    Writer w;
    w->WriteFloat("F", 1.5f);
    std::string out = w.Output();
    MemoryStream r("F = 2.25");
    float f = 0;
    bool read = r.ReadFloat("F", f);
    // Restored before the checks and the possible skip, so later code does not run under the
    // changed locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(out, "F = 1.500000\n");
    EXPECT_TRUE(read);
    EXPECT_EQ(f, 2.25f);
    if (!switched)
        KORVANTA_SKIP_OR_FAIL("no locale with a decimal comma installed");
}
