/*
 * Pins down the behaviour of String, which holds bytes, and WString, which holds UTF-16 units:
 * shared storage, editing, comparison, hashing and conversion between the two. Copies share one
 * block until one of them is written, which the tests observe by comparing c_str() addresses.
 * Lengths stop at 32767, and longer input is cut. Comparison and hashing end at the first zero
 * unit even when the recorded length goes on, so tests that care about embedded zeros compare
 * lengths or whole unit sequences instead.
 */
#include "common/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Takes the recorded length rather than stopping at a zero, so embedded zeros take part in the
// comparisons.
std::u16string Units(const WString& text)
{
    return std::u16string(text.c_str(), size_t(text.GetLength()));
}

TEST(String, EmptyStringsShareOneStaticRepresentation)
{
    const String empty;
    // Comparing two const char* values with EXPECT_EQ compares addresses, so the checks against
    // this pointer prove shared storage and not merely equal text.
    const char* shared = empty.c_str();
    {
        std::vector<String> copies(100, empty);
        String assigned("abc");
        assigned = empty;
        String cleared("xyz");
        cleared.Clear();
        EXPECT_EQ(assigned.c_str(), shared);
        EXPECT_EQ(cleared.c_str(), shared);
    }
    // Creating and dropping copies never counted it down to a release.
    for (const String& s : {String(static_cast<const char*>(nullptr)), String(""), String("abc", 0),
                            String("abc", -4), String(u""), String(static_cast<const char16_t*>(nullptr))})
    {
        EXPECT_EQ(s.c_str(), shared);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_STREQ(s.c_str(), "");
    }
    // WString has a shared empty block too, reached alike from the default, wide and narrow
    // constructors.
    EXPECT_EQ(WString().c_str(), WString(u"").c_str());
    EXPECT_EQ(WString("").c_str(), WString().c_str());
}

// A null pointer, an empty text and an empty String must leave the block alone; the unchanged
// address shows that nothing was reallocated.
TEST(String, AppendingNothingKeepsTheRepresentation)
{
    String s("abc");
    const char* before = s.c_str();
    s += static_cast<const char*>(nullptr);
    s += "";
    s += String();
    EXPECT_EQ(s.c_str(), before);
    EXPECT_EQ(s, "abc");
}

// As with strncpy, copying stops at the first zero and the rest of the requested length is filled
// with zeros, so 'c' and 'd' never arrive although the length is 5. The memcmp covers six bytes to
// include the terminator.
TEST(String, LengthConstructorCopiesLikeStrncpy)
{
    const char source[] = {'a', 'b', 0, 'c', 'd'};
    const String s(source, 5);
    ASSERT_EQ(s.GetLength(), 5);
    EXPECT_EQ(std::memcmp(s.c_str(), "ab\0\0\0", 6), 0);

    const char16_t wide[] = {u'a', u'b', 0, u'c', u'd'};
    const WString w(wide, 5);
    ASSERT_EQ(w.GetLength(), 5);
    EXPECT_EQ(Units(w), std::u16string(u"ab\0\0\0", 5));
    EXPECT_EQ(String("abcdef", 3), "abc");
}

TEST(String, CopiesShareUntilOneIsWritten)
{
    String a("shared");
    String b(a);
    String c;
    c = a;
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(c.c_str(), a.c_str());

    // Each write must first give the writer a block of its own; otherwise the change would appear
    // in a as well.
    b += " more";
    c.ToUpper();
    EXPECT_EQ(a, "shared");
    EXPECT_EQ(b, "shared more");
    EXPECT_EQ(c, "SHARED");

    const String joined = a + "!";
    EXPECT_EQ(a, "shared");
    EXPECT_EQ(joined, "shared!");
    EXPECT_EQ(a + String("?"), "shared?");

    WString w(u"wide");
    WString v(w);
    v.SetAt(0, u'W');
    EXPECT_EQ(w, WString(u"wide"));
    EXPECT_EQ(v, WString(u"Wide"));
}

// The source of each operation lies in the block being changed, so it must stay readable until it
// has been copied. Offset 6 in "abababab" leaves "ab", a tail that must survive the replacement of
// its own block.
TEST(String, SelfReferencesSurviveWrites)
{
    String s("ab");
    s = s;
    s += s;
    EXPECT_EQ(s, "abab");
    s += s.c_str();
    EXPECT_EQ(s, "abababab");
    s = s.c_str() + 6;
    EXPECT_EQ(s, "ab");

    WString w(u"xy");
    w += w;
    w += w.c_str();
    EXPECT_EQ(w, WString(u"xyxyxyxy"));
}

// If the share count wrapped, dropping copies could release the block while others still point to
// it. All 40000 copies must read correctly, and the original must remain usable after they are
// gone.
TEST(String, MoreSharersThanTheCounterHoldsStayValid)
{
    const String original("counted");
    {
        std::vector<String> copies;
        // Reserving up front keeps the vector from moving its elements, so the number of sharers
        // rises by one with each step.
        copies.reserve(40000);
        for (int i = 0; i < 40000; ++i)
            copies.push_back(original);
        for (const String& copy : copies)
            ASSERT_EQ(copy, "counted");
    }
    EXPECT_EQ(original, "counted");
    String again(original);
    EXPECT_EQ(again, "counted");
}

// Matches are taken from left to right without overlap: in "aaa" the first two letters become "b"
// and the single "a" left over stays. Replaced text is not searched again.
TEST(String, ReplaceTable)
{
    const struct
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a,b,c", ",", "; ", "a; b; c"},
        {"abc", "x", "y", "abc"},
        {"xx", "x", "", ""}, // an empty result stays empty
        {"aaa", "aa", "b", "ba"},
        {"{V}-{V}", "{V}", "1.8", "1.8-1.8"},
        {"abc", "abc", "", ""},
        {"abc", "", "y", "abc"}, // an empty search text replaces nothing
        {"", "a", "b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).Replace(c.search, c.replacement), c.expected)
            << c.text << " / " << c.search << " / " << c.replacement;

    // Replace returns a new string and leaves its source as it was.
    const String original("a,b");
    EXPECT_EQ(original.Replace(",", "+"), "a+b");
    EXPECT_EQ(original, "a,b");
}

// Each occurrence of the placeholder is replaced, including adjacent ones: "%1%1" gives "77".
TEST(WString, ReplacePlaceholderTable)
{
    const struct
    {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {{u"Level %1", u"Level 7"},
                 {u"%1 gold", u"7 gold"},
                 {u"%1%1", u"77"},
                 {u"none", u"none"},
                 {u"%1", u"7"}};
    for (const auto& c : cases)
        EXPECT_EQ(WString(c.text).Replace(u"%1", u"7"), WString(c.expected));
    EXPECT_TRUE(WString(u"%1%1").Replace(u"%1", u"").IsEmpty());
}

TEST(String, PrefixSuffixAndCaseTable)
{
    const String s("music.ogg");
    EXPECT_TRUE(s.StartsWith("music"));
    EXPECT_TRUE(s.StartsWith(""));
    // A prefix or suffix longer than the text must yield false without reading outside the text.
    EXPECT_FALSE(s.StartsWith("music.ogg2"));
    EXPECT_FALSE(String("Ch").StartsWith("Chapter"));
    EXPECT_TRUE(String("Chapter3").StartsWith(String("Chapter")));
    EXPECT_FALSE(String("Chapter3").StartsWith(String("chapter")));
    EXPECT_TRUE(s.EndsWith(".ogg"));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_TRUE(String().EndsWith(""));
    EXPECT_FALSE(s.EndsWith(".OGG"));
    EXPECT_FALSE(String("g").EndsWith(".ogg"));
    EXPECT_TRUE(s.EndsWithNoCase(".OGG"));
    EXPECT_TRUE(s.EndsWithNoCase(String(".Ogg")));
    EXPECT_FALSE(s.EndsWithNoCase(".wav"));
    EXPECT_FALSE(String("ogg").EndsWithNoCase("x.ogg"));

    EXPECT_EQ(String("ABC").CompareNoCase("abc"), 0);
    // By byte value 'B' (66) sorts before 'a' (97); the negative result shows that case is folded
    // before the order is decided.
    EXPECT_LT(String("apple").CompareNoCase(String("Banana")), 0);
    EXPECT_GT(String("abc").CompareNoCase("AB"), 0);
    EXPECT_LT(String("").CompareNoCase("a"), 0);

    EXPECT_TRUE(String("a") == "a");
    EXPECT_TRUE(String("a") != "A");
    EXPECT_TRUE(String("") == static_cast<const char*>(nullptr));
    EXPECT_TRUE(String("ab").EqualsString(String("ab")));
    EXPECT_TRUE(String("ab").DiffersFromString(String("aB")));
    // Comparison runs up to the first zero, whatever the recorded lengths.
    EXPECT_TRUE(String("ab\0x", 4).EqualsString(String("ab")));
    // The zero has to be added with AppendChar, because the length constructor stops copying at a
    // zero and the "x" would be lost.
    String inner("ab");
    inner.AppendChar('\0');
    inner += "x";
    String other("ab");
    other.AppendChar('\0');
    other += "y";
    EXPECT_TRUE(inner.EqualsString(other));
    EXPECT_TRUE(inner == "ab");

    String upper("MiXed 1");
    upper.ToLower();
    EXPECT_EQ(upper, "mixed 1");
    upper.ToUpper();
    EXPECT_EQ(upper, "MIXED 1");

    const WString w(u"Victory.txt");
    EXPECT_TRUE(w.EndsWith(u".txt"));
    EXPECT_TRUE(w.EndsWith(WString(u"")));
    EXPECT_FALSE(w.EndsWith(u".TXT"));
    EXPECT_FALSE(WString(u"t").EndsWith(WString(u".txt")));
    EXPECT_TRUE(WString(u"a") != WString(u"b"));
}

// The hash starts at 0 and computes h * 33 + c for each byte, so "ab" gives 97 * 33 + 98 = 3299.
// Bytes count as signed: 0xE9 adds -23, not 233, and the sum wraps in 32 bits.
TEST(String, HashTextUsesSignedBytes)
{
    EXPECT_EQ(HashText(""), 0u);
    EXPECT_EQ(HashText(nullptr), 0u);
    EXPECT_EQ(HashText("a"), 97u);
    EXPECT_EQ(HashText("ab"), 97u * 33 + 98);
    EXPECT_EQ(HashText("\xE9"), uint32_t(-23));
    EXPECT_EQ(HashText("a\xE9"), uint32_t(97 * 33 - 23));
    EXPECT_EQ(HashStringKey(String("ab")), 3299u);
    // The key hash takes four bytes at a time and must agree with HashText.
    for (const char* text : {"", "a", "abc", "abcd", "abcde", "Texture_1234Idle", "\xE9\xE9\xE9\xE9\xFF",
                             "Objects/Defs/Monsters/ForestTroll.def", "\x80\x7F\x01\xC3\xA9xyz"})
        EXPECT_EQ(HashStringKey(String(text)), HashText(text)) << text;
    // Strings that compare equal must hash alike to work as keys. Zeros that were hashed would
    // still multiply the sum by 33 and separate this string from "abcd".
    String zeros("abcd\0\0\0\0efgh", 12); // stops at the first zero, as equality does
    EXPECT_EQ(HashStringKey(zeros), HashText("abcd"));
    // The zero sits at index 6, in the middle of the second group of four, so the hash must be
    // able to stop inside a group.
    String inner("abcdef");
    inner.AppendChar('\0');
    inner += "ghij";
    EXPECT_EQ(HashStringKey(inner), HashText("abcdef"));
    // Wide text takes its units unsigned.
    EXPECT_EQ(HashWideText(u"ab"), 3299u);
    EXPECT_EQ(HashWideText(u"\u00E9"), 233u);
    EXPECT_EQ(HashWStringKey(WString(u"\uFFFF")), 0xFFFFu);
}

// Writing beyond the end discards the old text: index 4 on "ab" gives four zeros and 'z', with
// neither 'a' nor 'b' kept.
TEST(WString, SetAtPastTheEndStartsAFreshString)
{
    WString w(u"ab");
    w.SetAt(4, u'z');
    ASSERT_EQ(w.GetLength(), 5);
    EXPECT_EQ(Units(w), std::u16string(u"\0\0\0\0z", 5));

    // Filling from the last index down, as its callers do.
    WString digits;
    const char16_t text[] = u"1234";
    // The order matters. Index 3 comes first and sizes the string to four units, and the lower
    // indices then fall inside it. Counting upwards would write past the end again and lose the
    // units already set.
    for (int i = 3; i >= 0; --i)
        digits.SetAt(i, text[i]);
    EXPECT_EQ(digits, WString(u"1234"));
    digits.SetAt(1, u'x');
    EXPECT_EQ(digits, WString(u"1x34"));
    EXPECT_EQ(digits.GetAt(1), u'x');
}

TEST(String, Utf8AndUtf16RoundTrip)
{
    // The literal is split because an "e" directly after \x9F would be read as another hexadecimal
    // digit.
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F"
                       "e \xF0\x9F\x8E\xB2 \xE2\x82\xAC";
    const WString wide(utf8);
    EXPECT_EQ(Units(wide), std::u16string(u"Gr\u00FC\u00DFe \U0001F3B2 \u20AC"));
    // U+1F3B2 less 0x10000 is 0xF3B2; its upper ten bits, 0x3C, give 0xD83C and its lower ten,
    // 0x3B2, give 0xDFB2. The pair takes indices 6 and 7.
    EXPECT_EQ(wide.GetAt(6), char16_t(0xD83C));
    EXPECT_EQ(wide.GetAt(7), char16_t(0xDFB2));
    const String back(wide);
    EXPECT_STREQ(back.c_str(), utf8);
    EXPECT_EQ(String(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(Units(WString("abc", 2)), u"ab");
    EXPECT_EQ(String(u"abc", 2), "ab");
}

// A sequence that starts well but breaks off yields one replacement for the bytes accepted so far,
// and decoding resumes at the offending byte. Where the second byte is already not allowed, as in
// ED A0 80, each byte gets its own replacement.
TEST(String, InvalidUtf8BecomesReplacementCharacters)
{
    const struct
    {
        const char* bytes;
        const char16_t* expected;
    } cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                             // cut short at the end
        {"\xE2\x82", u"\uFFFD"},                           // one replacement for the whole start
        {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"},                // bad continuation: resume at it
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\x80x", u"\uFFFDx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Units(WString(c.bytes)), std::u16string(c.expected)) << c.bytes;
}

TEST(String, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const struct
    {
        std::u16string units;
        const char* expected;
    } cases[] = {
        {u"\xD800x", "\xEF\xBF\xBDx"},
        {u"x\xDC00", "x\xEF\xBF\xBD"},
        {u"\xD83C", "\xEF\xBF\xBD"},
        {u"\xDFB2\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // reversed pair
    };
    for (const auto& c : cases)
        EXPECT_STREQ(String(c.units.c_str()).c_str(), c.expected);
}

TEST(String, TextsBeyondTheLimitAreCutNotWrapped)
{
    const std::string long40k(40000, 'x');
    EXPECT_EQ(String(long40k.c_str()).GetLength(), 32767);
    // In 16 bits 70000 would wrap to 4464, so the requested length must be limited before it is
    // stored.
    EXPECT_EQ(String(long40k.c_str(), 70000).GetLength(), 32767);
    String assigned;
    assigned = long40k.c_str();
    EXPECT_EQ(assigned.GetLength(), 32767);

    String appended(std::string(32000, 'a').c_str());
    // Only 767 of the 1000 letters fit after the 32000, so the last index, 32766, holds a 'b'.
    // Later appends to the full string change nothing.
    appended += std::string(1000, 'b').c_str();
    EXPECT_EQ(appended.GetLength(), 32767);
    EXPECT_EQ(appended.GetAt(32766), 'b');
    appended.AppendChar('c');
    appended.AppendInt(5);
    EXPECT_EQ(appended.GetLength(), 32767);
    EXPECT_EQ(appended.GetAt(32766), 'b');

    EXPECT_EQ(WString(long40k.c_str()).GetLength(), 32767);
    const std::u16string wide(40000, u'y');
    EXPECT_EQ(WString(wide.c_str()).GetLength(), 32767);
    EXPECT_EQ(String(wide.c_str()).GetLength(), 32767);
    EXPECT_EQ(String(long40k.c_str()).Replace("x", "xx").GetLength(), 32767);
}

// A conversion cut at the length limit keeps whole characters: the result is
// the conversion of a prefix of the source, with nothing replaced.
TEST(String, ConversionsCutAtTheLimitEndOnACharacter)
{
    // The counts take the UTF-8 form just over 32767 bytes. For two-byte characters, 16384 of them
    // need 32768 bytes, so 16383 are kept and the length is 32766.
    const struct
    {
        std::u16string character; // one character, one or two units
        size_t count;
    } wideCases[] = {
        {u"\u00E9", 16384},      // 2 bytes each: 32,768 in all
        {u"\u20AC", 10923},      // 3 bytes each: 32,769
        {u"\U0001F3B2", 8192},   // 4 bytes each: 32,768
        {u"a\u20AC", 8192},      // 4 bytes a pair, but in two characters
        {u"ab\U0001F3B2", 5462}, // 6 bytes a round
    };
    for (const auto& c : wideCases)
    {
        std::u16string wide;
        for (size_t i = 0; i < c.count; ++i)
            wide += c.character;
        const String narrow(wide.c_str());
        EXPECT_LE(narrow.GetLength(), String::kMaxLength);
        // A character takes at most four bytes, so stopping before one that does not fit wastes at
        // most three.
        EXPECT_GT(narrow.GetLength(), String::kMaxLength - 4);
        // A character cut in half would come back as U+FFFD and no longer match the start of the
        // source.
        const std::u16string back = Units(WString(narrow.c_str()));
        EXPECT_TRUE(back == wide.substr(0, back.size()))
            << narrow.GetLength() << " bytes read back as " << back.size() << " units, the last "
            << unsigned(back.empty() ? 0 : back.back());
    }

    // UTF-8 to UTF-16: a pair of units never loses its second half.
    for (size_t pairs : {16384, 16400})
    {
        std::string utf8;
        for (size_t i = 0; i < pairs; ++i)
            utf8 += "\xF0\x9F\x8E\xB2";
        const WString wide(utf8.c_str());
        // The limit of 32767 is odd, so a whole number of pairs can fill only 32766 units.
        EXPECT_EQ(wide.GetLength(), String::kMaxLength - 1); // 16,383 pairs
        const String back(wide);
        EXPECT_TRUE(std::string(back.c_str()) == utf8.substr(0, size_t(back.GetLength())))
            << back.GetLength() << " bytes";
    }
}

// Floats have six decimals and never an exponent. The value near the top of the float range needs
// 39 digits before the point, 46 characters in all, so the formatting buffer must be large enough
// for that.
TEST(String, NumbersAppendInTheFixedFormat)
{
    const struct
    {
        float value;
        const char* expected;
    } floats[] = {{0.5f, "0.500000"}, {-1.25f, "-1.250000"},
                  {0.0f, "0.000000"}, {1e10f, "10000000000.000000"},
                  {0.1f, "0.100000"}, {3.4e38f, "339999995214436424907732413799364296704.000000"}};
    for (const auto& f : floats)
    {
        String s;
        s.AppendFloat(f.value);
        EXPECT_EQ(s, f.expected);
    }
    String ints("n=");
    // INT_MIN has no positive counterpart in int, so its digits cannot be had by simply negating
    // it.
    ints.AppendInt(INT_MIN);
    ints.AppendChar(',');
    ints.AppendInt(42);
    EXPECT_EQ(ints, "n=-2147483648,42");
}

TEST(WString, AppendingAndConcat)
{
    WString w(u"ab");
    w += u"cd";
    w += WString(u"e");
    w.AppendChar(u'f');
    w += static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(w, WString(u"abcdef"));
    // Concat builds a new string; the next check shows that w itself has not grown.
    EXPECT_EQ(w.Concat(WString(u"!")), WString(u"abcdef!"));
    EXPECT_EQ(w, WString(u"abcdef"));
    WString assigned;
    assigned = u"x";
    EXPECT_EQ(assigned, WString(u"x"));
    assigned.ToUpper();
    EXPECT_EQ(assigned, WString(u"X"));
    assigned.ToLower();
    EXPECT_EQ(assigned, WString(u"x"));
}

} // namespace
