/*
 * Builds, edits, compares and converts narrow and wide texts. The templated helpers in the unnamed
 * namespace scan raw units or build a new block whose count is already 1, and CountedText puts
 * such blocks into its pointer and gives up the old ones. Assigning, appending and replacing build
 * the new block first and leave the old one unmodified, so other holders of a shared text see no
 * change. Case changes and SetAt instead call MakeUnique and then write in place. Lengths are
 * limited before a block is made, because its header holds them in 16 bits.
 */
#include "common/String.h"

#include "common/Memory.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{

// Counts units, not characters, and takes null as an empty text, so callers can pass an optional
// argument without testing it first.
template <typename C> size_t TextLength(const C* text)
{
    size_t n = 0;
    if (text != nullptr)
    {
        while (text[n] != 0)
            ++n;
    }
    return n;
}

int ClampLength(size_t n)
{
    // The comparison is made in size_t, before narrowing, so a huge length cannot turn into a
    // negative int. For example, 40,000 becomes 32,767 and 12 stays 12.
    return n > size_t(String::kMaxLength) ? String::kMaxLength : int(n);
}

template <typename C> int CompareTexts(const C* a, const C* b)
{
    using U = std::make_unsigned_t<C>;
    // No length is needed: the loop ends at the first difference or at a zero found in both. A
    // shorter text meets its zero against a nonzero unit and so sorts first.
    for (;; ++a, ++b)
    {
        // Comparing as unsigned keeps units with the top bit set above the ASCII ones, whatever
        // the signedness of C.
        const U x = U(*a);
        const U y = U(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

template <typename C> unsigned FoldCase(C c)
{
    // The step through the unsigned type stops a negative char from being sign-extended, so byte
    // 0xE9 gives 233 and not a huge value. Results therefore stay ordered and can be subtracted as
    // ints.
    const unsigned u = unsigned(std::make_unsigned_t<C>(c));
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

template <typename C> bool EqualNoCase(const C* a, const C* b, size_t n)
{
    // Reads exactly n units from both sides and does not stop at a zero, so the caller must have
    // checked that both hold that many.
    for (size_t i = 0; i < n; ++i)
    {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// First occurrence of `needle` (length n > 0) in the zero-terminated `text`.
template <typename C> const C* FindText(const C* text, const C* needle, size_t n)
{
    for (; *text != 0; ++text)
    {
        // The first unit is compared on its own as a cheap filter before the full comparison.
        if (*text == needle[0] && std::memcmp(text, needle, n * sizeof(C)) == 0)
            return text;
    }
    return nullptr;
}

// Builds the result of Replace: first counts, then fills (cut at the length
// limit) through `emit`, which receives pieces.
template <typename C, typename Emit>
void ReplacePieces(const C* text, const C* search, size_t searchLength, const C* replacement,
                   size_t replacementLength, Emit&& emit)
{
    // For text "a-b-c" and search "-", the pieces are "a", the replacement, "b", the replacement
    // and "c". The search resumes after each hit in the source, so replaced text is never searched
    // again.
    const C* position = text;
    while (const C* hit = FindText(position, search, searchLength))
    {
        emit(position, size_t(hit - position));
        emit(replacement, replacementLength);
        position = hit + searchLength;
    }
    // The tail is emitted even when nothing matched, in which case it is the whole text up to its
    // first zero.
    emit(position, TextLength(position));
}

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8; an ill-formed sequence yields U+FFFD for its
// longest valid start, and decoding resumes at the offending byte.
char32_t DecodeUtf8(const unsigned char* text, size_t n, size_t& i)
{
    // The index moves past the lead before any check, so each call consumes at least one byte and
    // the caller's loop must end.
    const unsigned lead = text[i++];
    if (lead < 0x80)
        return lead;
    int need;
    char32_t cp;
    // These bounds apply to the next continuation byte. Some leads narrow them for the first one:
    // E0 and F0 to reject overlong forms, F4 to stay at or below U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        need = 1;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    }
    else
        return kReplacement;
    for (int k = 0; k < need; ++k)
    {
        // The offending byte is not consumed, so it is decoded afresh as a possible lead by the
        // next call. Running out of input counts as ill-formed too.
        if (i >= n || text[i] < lo || text[i] > hi)
            return kReplacement;
        // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (text[i] & 0x3F);
        ++i;
        // Only the first continuation byte has a special range, so the ordinary one is restored
        // for the rest.
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

// UTF-8 to UTF-16 into `out` (or only counted when it is null): the units of
// the whole characters that fit in `capacity`; returns their number.
size_t Utf8ToUtf16(const char* text, size_t n, char16_t* out, size_t capacity)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    size_t i = 0;
    while (i < n)
    {
        const char32_t cp = DecodeUtf8(bytes, n, i);
        char16_t pair[2];
        int count = 1;
        if (cp >= 0x10000)
        {
            // Code points above 0xFFFF are split into two surrogates of ten bits each. U+1F600
            // leaves 0xF600, giving 0xD83D and 0xDE00.
            pair[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            pair[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            count = 2;
        }
        else
            pair[0] = char16_t(cp);
        // The subtraction cannot wrap, since units never exceeds capacity. The check also applies
        // when only counting, so a measuring pass and a filling pass stop at the same character.
        if (capacity - units < size_t(count))
            return units; // the character does not fit whole
        for (int k = 0; k < count; ++k)
        {
            if (out != nullptr)
                out[units] = pair[k];
            ++units;
        }
    }
    return units;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Same contract: a
// text cut at `capacity` ends on a whole character.
size_t Utf16ToUtf8(const char16_t* text, size_t n, char* out, size_t capacity)
{
    size_t bytes = 0;
    size_t i = 0;
    while (i < n)
    {
        char32_t cp = text[i++];
        // The second unit is consumed only when it completes a pair. After a lone high surrogate
        // the following unit is left for the next round, so it is not lost. 0xD83D 0xDE00 joins to
        // U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i < n && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = kReplacement;
        unsigned char encoded[4];
        int count;
        if (cp < 0x80)
        {
            encoded[0] = static_cast<unsigned char>(cp);
            count = 1;
        }
        else if (cp < 0x800)
        {
            encoded[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            encoded[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            count = 2;
        }
        else if (cp < 0x10000)
        {
            encoded[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            encoded[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            encoded[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            count = 3;
        }
        else
        {
            // U+1F600 comes out here as F0 9F 98 80.
            encoded[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            encoded[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            encoded[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            encoded[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            count = 4;
        }
        if (capacity - bytes < size_t(count))
            return bytes; // the character does not fit whole
        for (int k = 0; k < count; ++k)
        {
            if (out != nullptr)
                out[bytes] = static_cast<char>(encoded[k]);
            ++bytes;
        }
    }
    return bytes;
}

// Units before the first zero among the first `length`.
template <typename C> size_t BoundedLength(const C* text, int length)
{
    // The bound is tested before the unit is read, so the source needs no terminator within the
    // given length. A negative length would turn into a huge bound, so callers rule it out first.
    size_t n = 0;
    while (n < size_t(length) && text[n] != 0)
        ++n;
    return n;
}

// The representation both text classes share: one MemAlloc block of int16
// length, int16 count (1 here), the units and a zero.
template <typename C> C* NewText(int length)
{
    // The extra unit is for the terminator and the 4 bytes are for the two header fields. Five
    // 16-bit units take 2 * 6 + 4 = 16 bytes. The length must lie in 0 to 32,767 to fit its field.
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(sizeof(C) * (size_t(length) + 1) + 4));
    int16_t* header = reinterpret_cast<int16_t*>(block);
    header[0] = int16_t(length);
    header[1] = 1;
    C* chars = reinterpret_cast<C*>(block + 4);
    // Only the header and the terminator are written here; the caller must fill the units between
    // them.
    chars[length] = 0;
    return chars;
}

template <typename C> void FreeText(C* chars)
{
    // Callers hold a pointer to the first unit, so it is moved back over the header to the address
    // MemAlloc returned.
    MemFree(reinterpret_cast<uint8_t*>(chars) - 4);
}

template <typename C> C* CopyText(const C* text, int length)
{
    C* chars = NewText<C>(length);
    // Copies by length and not up to a zero, so zeros inside a text survive.
    std::memcpy(chars, text, sizeof(C) * size_t(length));
    return chars;
}

// `length` units: the text up to its first zero, then zeros.
template <typename C> C* ZeroFilledText(const C* text, int length)
{
    C* chars = NewText<C>(length);
    // A null text copies nothing and gives a block of zeros, which MakeUniqueRep relies on. "ab"
    // with length 5 gives 'a', 'b' and three zeros, with a stored length of 5.
    const size_t copied = text ? BoundedLength(text, length) : 0;
    if (copied > 0)
        std::memcpy(chars, text, sizeof(C) * copied);
    std::memset(chars + copied, 0, sizeof(C) * (size_t(length) - copied));
    return chars;
}

// `a` followed by `b`, cut at the length limit; null when nothing would be
// added.
template <typename C> C* JoinedText(const C* a, int aLength, const C* b, int bLength)
{
    // With 32,760 units in `a` and 20 in `b`, the total is cut to 32,767 and only the first 7
    // units of `b` are copied. A negative `bLength` counts as zero.
    const int total = ClampLength(size_t(aLength) + size_t(bLength > 0 ? bLength : 0));
    if (total <= aLength)
        return nullptr;
    C* chars = NewText<C>(total);
    std::memcpy(chars, a, sizeof(C) * size_t(aLength));
    std::memcpy(chars + aLength, b, sizeof(C) * size_t(total - aLength));
    return chars;
}

// The text with every occurrence of the non-empty `search` replaced, cut at
// the length limit; null when the result is empty.
template <typename C> C* ReplacedText(const C* text, const C* search, const C* replacement)
{
    const size_t searchLength = TextLength(search);
    const size_t replacementLength = TextLength(replacement);
    size_t total = 0;
    // The first pass only adds up piece lengths, so the block can be allocated once at its final
    // size. Replacing "-" by "--" in "a-b-c" gives 1 + 2 + 1 + 2 + 1 = 7.
    ReplacePieces(text, search, searchLength, replacement, replacementLength,
                  [&](const C*, size_t n) { total += n; });
    const int length = ClampLength(total);
    if (length == 0)
        return nullptr;
    C* chars = NewText<C>(length);
    size_t at = 0;
    ReplacePieces(text, search, searchLength, replacement, replacementLength,
                  [&](const C* piece, size_t n)
                  {
                      // Copies no more than the room left. Once the length limit is reached, the
                      // remaining pieces copy nothing.
                      const size_t take = n < size_t(length) - at ? n : size_t(length) - at;
                      std::memcpy(chars + at, piece, sizeof(C) * take);
                      at += take;
                  });
    return chars;
}

// ASCII letters only.
template <typename C> void ChangeCase(C* chars, int length, bool upper)
{
    // Writes in place, so the caller must hold the only reference to the block. For an empty text
    // the loop does not run, which keeps the static empty representation untouched.
    const C from = upper ? C('a') : C('A');
    for (int i = 0; i < length; ++i)
    {
        if (chars[i] >= from && chars[i] <= C(from + 25))
            chars[i] = C(upper ? chars[i] - ('a' - 'A') : chars[i] + ('a' - 'A'));
    }
}

} // namespace

uint32_t HashText(const char* text)
{
    uint32_t h = 0;
    if (text != nullptr)
    {
        // "ab" gives 97 * 33 + 98 = 3299; null and the empty text both give 0. HashStringKey
        // computes the same function in larger steps, so a change here must be made there as well.
        for (; *text != 0; ++text)
            h = h * 33 + uint32_t(int32_t(static_cast<signed char>(*text)));
    }
    return h;
}

uint32_t HashWideText(const char16_t* text)
{
    uint32_t h = 0;
    if (text != nullptr)
    {
        for (; *text != 0; ++text)
            h = h * 33 + uint32_t(*text);
    }
    return h;
}

// ---------------------------------------------------------------- CountedText

template <typename C> C* CountedText<C>::NewRep(int length)
{
    // The new block already has a count of 1, which belongs to the caller: store it in `chars`
    // without calling AddRef.
    return NewText<C>(length);
}

template <typename C> void CountedText<C>::FreeRep(C* text)
{
    FreeText(text);
}

template <typename C> void CountedText<C>::Unshare()
{
    // Leaves the count of the old block alone. AddRef calls this before it has counted itself, so
    // there is nothing to give back; MakeUniqueRep does hold a share and gives it up itself.
    chars = CopyText(chars, Length(chars));
}

template <typename C> void CountedText<C>::Assign(const C* text, int length)
{
    if (length <= 0)
    {
        Release();
        return;
    }
    // The new text is made before the old is released: `text` may lie in it.
    C* copy = CopyText(text, length);
    Release();
    chars = copy;
}

template <typename C> void CountedText<C>::Append(const C* text, int length)
{
    // A null result means nothing was added, because the addition was empty or the text is already
    // at its limit, and the current block stays. The join is finished before the release, so
    // `text` may point into this very string.
    if (C* joined = JoinedText(chars, Length(chars), text, length))
    {
        Release();
        chars = joined;
    }
}

template <typename C> void CountedText<C>::CopyFrom(const CountedText& other)
{
    // Besides saving work, this covers self-assignment, where Release could free the block that is
    // about to be taken.
    if (chars != other.chars)
    {
        Release();
        chars = other.chars;
        AddRef();
    }
}

template <typename C> void CountedText<C>::MoveFrom(CountedText& other) noexcept
{
    // Compares the objects, not the pointers: two strings sharing one block must still give up one
    // reference. Release drops ours, the reference of `other` passes to us, and no AddRef is
    // needed.
    if (this != &other)
    {
        Release();
        chars = other.chars;
        other.chars = EmptyChars();
    }
}

template <typename C> void CountedText<C>::MakeUniqueRep(int length)
{
    // Any length other than -1 discards the old contents, even if the block was not shared. Zero
    // and other negative values give the empty text.
    if (length != -1)
    {
        if (length <= 0)
        {
            Release();
            return;
        }
        C* fresh = ZeroFilledText<C>(nullptr, ClampLength(size_t(length)));
        Release();
        chars = fresh;
        return;
    }
    // A block with a count of 1 is already private and is kept. The static empty representation
    // has a count of -1, so the length test is what keeps it from being copied.
    if (Count(chars) != 1 && Length(chars) > 0)
    {
        C* shared = chars;
        Unshare();
        // Give up our share of the old one.
        if (--Count(shared) == 0)
            FreeRep(shared);
    }
}

// The member templates are defined in this source file, so these two instantiations are what other
// files link against. Another unit type would need its own line here.
template class CountedText<char>;
template class CountedText<char16_t>;

// ---------------------------------------------------------------- String

String::String(const char* text)
{
    if (text != nullptr)
        Assign(text, ClampLength(std::strlen(text)));
}

String::String(const char* text, int length)
{
    // The stored length is the requested one, even if the source ends earlier, so GetLength can
    // exceed strlen of the result.
    if (text != nullptr && length > 0)
        chars = ZeroFilledText(text, ClampLength(size_t(length)));
}

namespace
{
// Limits only to the int range and not to kMaxLength, because this is a source length and the
// result may be shorter. 40,000 bytes of two-byte UTF-8 characters make just 20,000 UTF-16 units,
// which fit.
int CappedLength(size_t n)
{
    return n > size_t(INT32_MAX) ? INT32_MAX : int(n);
}
} // namespace

String::String(const char16_t* text) : String(text, CappedLength(TextLength(text))) {}

String::String(const char16_t* text, int length)
{
    if (text == nullptr || length <= 0)
        return;
    const size_t units = BoundedLength(text, length);
    // The first run only counts, with the length limit as capacity; the second fills a block of
    // exactly that size. Both stop before the same character, so the block is filled completely.
    const int bytes = int(Utf16ToUtf8(text, units, nullptr, size_t(kMaxLength)));
    if (bytes == 0)
        return;
    char* converted = NewRep(bytes);
    Utf16ToUtf8(text, units, converted, size_t(bytes));
    chars = converted;
}

// Goes through the plain pointer, so the conversion ends at the first zero of the wide text, even
// if its stored length is greater.
String::String(const WString& text) : String(text.c_str()) {}

String& String::operator=(const String& other)
{
    CopyFrom(other);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    MoveFrom(other);
    return *this;
}

String& String::operator=(const char* text)
{
    // Null makes the string empty. Assigning a pointer into this string's own characters works,
    // because Assign copies before it releases.
    Assign(text, text ? ClampLength(std::strlen(text)) : 0);
    return *this;
}

void String::Clear()
{
    Release();
}

String& String::operator+=(const char* text)
{
    if (text != nullptr && *text != 0)
        Append(text, ClampLength(std::strlen(text)));
    return *this;
}

String& String::operator+=(const String& other)
{
    // Uses the stored length, so zeros inside `other` are appended too, unlike the overload for
    // plain pointers, which stops at the first one.
    Append(other.chars, other.GetLength());
    return *this;
}

void String::AppendInt(int value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // std::to_chars writes no terminator, so the length comes from the end pointer it returns.
    Append(buffer, int(result.ptr - buffer));
}

void String::AppendFloat(float value)
{
    char buffer[64];
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that is 47 characters, which fits the buffer. 0.1f gives "0.100000".
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::fixed, 6);
    if (result.ec == std::errc())
        Append(buffer, int(result.ptr - buffer));
}

void String::AppendChar(char c)
{
    Append(&c, 1);
}

String String::operator+(const char* text) const
{
    // The copy shares this string's block until the append gives it a new one, so this string
    // stays as it was.
    String result(*this);
    result += text;
    return result;
}

String String::operator+(const String& other) const
{
    String result(*this);
    result += other;
    return result;
}

String String::Replace(const char* search, const char* replacement) const
{
    // With nothing to search for, the returned string shares this one's block instead of copying
    // it.
    if (search == nullptr || *search == 0)
        return *this;
    String result;
    // A null replacement deletes the matches. If nothing is left, the helper returns null and
    // `result` stays the empty text it was constructed as.
    if (char* replaced = ReplacedText(chars, search, replacement ? replacement : ""))
        result.chars = replaced;
    return result;
}

bool String::operator==(const char* text) const
{
    return std::strcmp(chars, text ? text : "") == 0;
}

bool String::EqualsString(const String& other) const
{
    if (chars == other.chars)
        return true;
    // Equal lengths and bytes settle it; otherwise strcmp decides (a text may
    // hold a zero before its end).
    const int length = GetLength();
    if (length == other.GetLength() && std::memcmp(chars, other.chars, size_t(length)) == 0)
        return true;
    // A five-unit text made from "ab" and zero filling equals a plain "ab" here, although their
    // lengths differ.
    return std::strcmp(chars, other.chars) == 0;
}

bool String::StartsWith(const char* prefix) const
{
    const size_t n = TextLength(prefix);
    // The length test comes first, so the comparison never runs past the stored text. An empty
    // prefix matches every text.
    return size_t(GetLength()) >= n && std::memcmp(chars, prefix, n) == 0;
}

bool String::StartsWith(const String& prefix) const
{
    const int n = prefix.GetLength();
    return GetLength() >= n && std::memcmp(chars, prefix.chars, size_t(n)) == 0;
}

bool String::EndsWith(const char* suffix) const
{
    const size_t n = TextLength(suffix);
    const size_t length = size_t(GetLength());
    // The end is taken from the stored length, not from the first zero. "file.txt" with ".txt"
    // compares from 8 - 4 = 4, while zeros added by filling count as part of the ending.
    return length >= n && std::memcmp(chars + length - n, suffix, n) == 0;
}

bool String::EndsWithNoCase(const char* suffix) const
{
    const size_t n = TextLength(suffix);
    const size_t length = size_t(GetLength());
    return length >= n && EqualNoCase(chars + length - n, suffix, n);
}

bool String::EndsWithNoCase(const String& suffix) const
{
    const size_t n = size_t(suffix.GetLength());
    const size_t length = size_t(GetLength());
    return length >= n && EqualNoCase(chars + length - n, suffix.chars, n);
}

int String::CompareNoCase(const char* text) const
{
    const char* a = chars;
    const char* b = text ? text : "";
    for (;; ++a, ++b)
    {
        const unsigned x = FoldCase(*a);
        const unsigned y = FoldCase(*b);
        // Testing x alone for zero is enough, because at that point x equals y. "B" against "a"
        // gives 98 - 97 = 1.
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

int String::CompareNoCase(const String& other) const
{
    return CompareNoCase(other.chars);
}

void String::ToUpper()
{
    // The block may be shared with other strings, so a private copy has to be in place before its
    // characters are changed.
    MakeUnique(-1);
    ChangeCase(chars, GetLength(), true);
}

void String::ToLower()
{
    MakeUnique(-1);
    ChangeCase(chars, GetLength(), false);
}

void String::MakeUnique(int length)
{
    MakeUniqueRep(length);
}

// ---------------------------------------------------------------- WString

WString::WString(const char16_t* text)
{
    Assign(text, ClampLength(TextLength(text)));
}

WString::WString(const char16_t* text, int length)
{
    if (text != nullptr && length > 0)
        chars = ZeroFilledText(text, ClampLength(size_t(length)));
}

WString::WString(const char* utf8) : WString(utf8, CappedLength(TextLength(utf8))) {}

WString::WString(const char* utf8, int length)
{
    if (utf8 == nullptr || length <= 0)
        return;
    // Cuts at the first zero or at the given length, whichever comes first. A UTF-8 character
    // split by that length decodes to U+FFFD.
    const size_t bytes = BoundedLength(utf8, length);
    const int units = int(Utf8ToUtf16(utf8, bytes, nullptr, size_t(kMaxLength)));
    if (units == 0)
        return;
    char16_t* converted = NewRep(units);
    Utf8ToUtf16(utf8, bytes, converted, size_t(units));
    chars = converted;
}

WString& WString::operator=(const WString& other)
{
    CopyFrom(other);
    return *this;
}

WString& WString::operator=(WString&& other) noexcept
{
    MoveFrom(other);
    return *this;
}

WString& WString::operator=(const char16_t* text)
{
    Assign(text, ClampLength(TextLength(text)));
    return *this;
}

void WString::Clear()
{
    Release();
}

WString& WString::operator+=(const char16_t* text)
{
    if (text != nullptr && *text != 0)
        Append(text, ClampLength(TextLength(text)));
    return *this;
}

WString& WString::operator+=(const WString& other)
{
    Append(other.chars, other.GetLength());
    return *this;
}

void WString::AppendChar(char16_t c)
{
    Append(&c, 1);
}

WString WString::Concat(const WString& other) const
{
    WString result(*this);
    result += other;
    return result;
}

WString WString::Replace(const char16_t* search, const char16_t* replacement) const
{
    if (search == nullptr || *search == 0)
        return *this;
    WString result;
    if (char16_t* replaced = ReplacedText(chars, search, replacement ? replacement : u""))
        result.chars = replaced;
    return result;
}

void WString::SetAt(int index, char16_t c)
{
    // Indexes outside the range are ignored. The highest one accepted, 32,766, needs a length of
    // 32,767, which is exactly the limit.
    if (index < 0 || index >= kMaxLength)
        return;
    // Both branches leave a block that only this string holds, so the write below cannot show up
    // in another string. With length 3 and index 5, the result has length 6 and zeros before the
    // new unit.
    if (index >= GetLength())
        MakeUnique(index + 1);
    else
        MakeUnique(-1);
    chars[index] = c;
}

bool WString::operator==(const WString& other) const
{
    // Strings sharing a block are equal without looking at the units. Otherwise the comparison
    // ends at the first zero, whatever the stored lengths are.
    return chars == other.chars || CompareTexts(chars, other.chars) == 0;
}

bool WString::EndsWith(const char16_t* suffix) const
{
    const size_t n = TextLength(suffix);
    const size_t length = size_t(GetLength());
    // Lengths are in units while memcmp takes bytes, hence the factor of 2 for 16-bit units.
    return length >= n && std::memcmp(chars + length - n, suffix, 2 * n) == 0;
}

bool WString::EndsWith(const WString& suffix) const
{
    const size_t n = size_t(suffix.GetLength());
    const size_t length = size_t(GetLength());
    return length >= n && std::memcmp(chars + length - n, suffix.chars, 2 * n) == 0;
}

void WString::ToUpper()
{
    MakeUnique(-1);
    ChangeCase(chars, GetLength(), true);
}

void WString::ToLower()
{
    MakeUnique(-1);
    ChangeCase(chars, GetLength(), false);
}

void WString::MakeUnique(int length)
{
    MakeUniqueRep(length);
}
