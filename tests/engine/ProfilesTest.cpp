/*
 * Tests what may serve as a player name and how the list of profiles is kept. IsValidPlayerName
 * judges a name as it stands, while MakeDefaultPlayerName reshapes a login until that check
 * accepts it or nothing is left. InsertProfileName and FindProfileName work on one sorted vector,
 * and ClampPlayerList keeps a selection and a first row in range for such a list.
 */
#include "engine/Profiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct NameCase
{
    const char* name;
    bool accepted;
};

// The endings _L and _T are refused because InsertProfileName cuts them off as marks of a save: a
// player called Anna_L would be listed as Anna.
TEST(PlayerNameTest, AcceptsAndRefusesNames)
{
    const NameCase cases[] = {
        {"Anna", true},
        {"Bob the 2nd", true},
        {"a.b", true},
        {"x_Lz", true},
        {"name_l", true}, // the suffixes are exact in case
        {"123456789012", true},
        {"\xc3\x89lodie", true},
        {"", false},
        {" ", false},
        {"   ", false},
        {"1234567890123", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"a\tb", false},
        {"a\nb", false},
        {".", false},
        {"..", false},
        {"...", false},
        {".hidden", false},
        {"dot.", false},
        {" lead", false},
        {"trail ", false},
        {"Anna_L", false},
        {"Anna_T", false},
        {"_T", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(IsValidPlayerName(WString(c.name)), c.accepted) << '"' << c.name << '"';
}

// Trimming repeats until nothing more comes off: "player_T." loses its dot, which bares the _T,
// and that goes too.
TEST(PlayerNameTest, LoginNameIsCutToTwelveCharactersThatPass)
{
    const struct
    {
        const char* login;
        const char* expected;
    } cases[] = {
        {"anna", "anna"},
        {"averyveryverylongname", "averyveryver"},
        {"john/doe", "johndoe"},
        {".dotted", "dotted"},
        {"trailing.   ", "trailing"},
        {"builder_T", "builder"},
        {"...", ""},
        {"", ""},
        {"eleven_char_L", "eleven_char_"}, // cut first, then nothing to trim
        {"player_T.", "player"},
    };
    for (const auto& c : cases)
    {
        const WString name = MakeDefaultPlayerName(WString(c.login));
        EXPECT_STREQ(String(name).c_str(), c.expected) << c.login;
        // An empty result is exempt, since IsValidPlayerName refuses it; a login of dots alone
        // leaves nothing to use.
        EXPECT_TRUE(name.IsEmpty() || IsValidPlayerName(name)) << c.login;
    }
    // Characters the font cannot show are left out.
    EXPECT_EQ(String(MakeDefaultPlayerName(WString("a#b#c"), [](char16_t c) { return c != u'#'; })), String("abc"));
}

std::vector<String> Texts(const std::vector<WString>& list)
{
    std::vector<String> out;
    for (const WString& name : list)
        out.emplace_back(name);
    return out;
}

TEST(ProfileListTest, SortedCaseInsensitivelyWithoutDuplicatesOrSuffixes)
{
    std::vector<WString> list;
    // The return value is the index where the name now stands. Here anna pushes Bob to 1, so bob
    // finds its equal there and the first spelling stays; Carl later takes 2 from zed.
    EXPECT_EQ(InsertProfileName(list, WString("Bob")), 0);
    EXPECT_EQ(InsertProfileName(list, WString("anna")), 0);
    EXPECT_EQ(InsertProfileName(list, WString("bob")), 1);   // equal to Bob
    EXPECT_EQ(InsertProfileName(list, WString("Bob_L")), 1); // Bob's other save
    EXPECT_EQ(InsertProfileName(list, WString("zed_T")), 2);
    EXPECT_EQ(InsertProfileName(list, WString("Carl")), 2);
    EXPECT_EQ(Texts(list), (std::vector<String>{"anna", "Bob", "Carl", "zed"}));
    EXPECT_EQ(FindProfileName(list, WString("BOB")), 1);
    EXPECT_EQ(FindProfileName(list, WString("Dave")), -1);
}

// Four rows are shown, so the first row is at most count - 4. It is clamped before the selection:
// with 6 players and first row 3 it becomes 2, and selection 0 is then raised to 2.
TEST(ProfileListTest, ScrollValuesAreClamped)
{
    const struct
    {
        int count, selection, firstRow;
        int wantSelection, wantFirstRow;
    } cases[] = {
        {0, 0, 0, -1, 0},
        {0, 3, 5, -1, 0},
        {3, 5, 1, 2, 0},  // three rows: nothing to scroll
        {6, 0, 1, 1, 1},  // selection follows the first row down
        {6, 0, 2, 2, 2},  // two steps down: the third to the sixth shown
        {6, 0, 3, 2, 2},  // a third step stays there
        {6, 5, 0, 3, 0},  // selection below the rows comes up to the last row
        {6, -4, -2, 0, 0},
        {10, 9, 9, 9, 6},
    };
    for (const auto& c : cases)
    {
        int selection = c.selection;
        int firstRow = c.firstRow;
        ClampPlayerList(c.count, selection, firstRow);
        EXPECT_EQ(selection, c.wantSelection) << c.count << " " << c.selection << " " << c.firstRow;
        EXPECT_EQ(firstRow, c.wantFirstRow) << c.count << " " << c.selection << " " << c.firstRow;
    }
}

} // namespace
