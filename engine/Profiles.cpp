/*
 * Decides which names may become profiles, derives a default from a login name and keeps the
 * profile list sorted. Validation and the default share the same character tests, and the default
 * is validated once more before it is returned. Insertion and lookup share one comparison, so
 * names that differ only in ASCII case are the same profile.
 */
#include "engine/Profiles.h"

namespace
{

bool IsReservedChar(char16_t c)
{
    switch (c)
    {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

char16_t FoldCase(char16_t c)
{
    // Only A to Z are folded; accented letters that differ in case remain different names.
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool IsEdgeChar(char16_t c)
{
    return c == u'.' || c == u' ';
}

bool IsBlank(char16_t c)
{
    // Besides space and tab, this covers the no-break space and the ideographic space.
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000;
}

bool HasSaveSuffix(const WString& name)
{
    return name.EndsWith(u"_L") || name.EndsWith(u"_T");
}

} // namespace

bool IsValidPlayerName(const WString& name)
{
    const int length = name.GetLength();
    if (length == 0 || length > kPlayerNameLimit)
        return false;
    // Both flags survive only if every character agrees. A mixture such as ". ." clears both and
    // is refused by the edge test instead.
    bool blank = true;
    bool dotsOnly = true;
    for (int i = 0; i < length; ++i)
    {
        const char16_t c = name.GetAt(i);
        if (IsReservedChar(c))
            return false;
        blank = blank && IsBlank(c);
        dotsOnly = dotsOnly && c == u'.';
    }
    if (blank || dotsOnly)
        return false;
    if (IsEdgeChar(name.GetAt(0)) || IsEdgeChar(name.GetAt(length - 1)))
        return false;
    return !HasSaveSuffix(name);
}

WString MakeDefaultPlayerName(const WString& login, const std::function<bool(char16_t)>& canShow)
{
    WString kept;
    for (int i = 0; i < login.GetLength() && kept.GetLength() < kPlayerNameLimit; ++i)
    {
        const char16_t c = login.GetAt(i);
        if (IsReservedChar(c) || (canShow && !canShow(c)))
            continue;
        // Skipped before anything is kept, so leading dots and blanks don't use up the length
        // limit.
        if (kept.IsEmpty() && (IsEdgeChar(c) || IsBlank(c)))
            continue;
        kept.AppendChar(c);
    }
    // Trailing dots, spaces and save suffixes go, in whatever order they stand.
    for (;;)
    {
        // One cut can expose another: "Ann_L. " becomes "Ann_L.", then "Ann_L", then "Ann". Each
        // round shortens the name, so the loop ends.
        const int length = kept.GetLength();
        if (length > 0 && (IsEdgeChar(kept.GetAt(length - 1)) || IsBlank(kept.GetAt(length - 1))))
            kept = WString(kept.c_str(), length - 1);
        else if (HasSaveSuffix(kept))
            kept = WString(kept.c_str(), length - 2);
        else
            break;
    }
    return IsValidPlayerName(kept) ? kept : WString();
}

WString StripSaveSuffix(const WString& name)
{
    return HasSaveSuffix(name) ? WString(name.c_str(), name.GetLength() - 2) : name;
}

int ComparePlayerNames(const WString& a, const WString& b)
{
    const char16_t* x = a.c_str();
    const char16_t* y = b.c_str();
    for (;; ++x, ++y)
    {
        const char16_t p = FoldCase(*x);
        const char16_t q = FoldCase(*y);
        // A name that is the beginning of the other sorts first: "Ann" against "Anna" compares 0
        // with 'a' and gives a negative result.
        if (p != q || p == 0)
            return int(p) - int(q);
    }
}

// The list must already be sorted, since the search stops at the first greater entry. "Carl" goes
// to index 1 between "Bob" and "dan". For an equal name the spelling in the list stays.
int InsertProfileName(std::vector<WString>& list, const WString& name)
{
    const WString profile = StripSaveSuffix(name);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const int order = ComparePlayerNames(list[i], profile);
        if (order == 0)
            return int(i);
        if (order > 0)
        {
            list.insert(list.begin() + std::ptrdiff_t(i), profile);
            return int(i);
        }
    }
    list.push_back(profile);
    return int(list.size()) - 1;
}

// The suffix is not stripped here, so "Ann_L" does not find "Ann".
int FindProfileName(const std::vector<WString>& list, const WString& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (ComparePlayerNames(list[i], name) == 0)
            return int(i);
    return -1;
}

// The selection is moved into the visible rows, not the rows to the selection: with 10 profiles,
// selection 0 and first row 3, the selection becomes 3.
void ClampPlayerList(int count, int& selection, int& firstRow)
{
    if (selection > count - 1)
        selection = count - 1;
    if (selection < 0)
        selection = count > 0 ? 0 : -1;
    // Below four profiles this goes negative, which the next test turns into 0.
    if (firstRow > count - kPlayerListRows)
        firstRow = count - kPlayerListRows;
    if (firstRow < 0)
        firstRow = 0;
    // Without this return an empty list's selection of -1 would be raised to row 0.
    if (count == 0)
        return;
    if (selection < firstRow)
        selection = firstRow;
    else if (selection > firstRow + kPlayerListRows - 1)
        selection = firstRow + kPlayerListRows - 1;
}
