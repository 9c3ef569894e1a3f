#pragma once
// Narrow (UTF-8) and wide (UTF-16) text with value semantics over a shared,
// reference-counted representation that is copied on write. A representation
// is one block from MemAlloc: int16 length, int16 count, the characters and a
// zero. The static empty representation has count -1 and is never counted.
// Lengths are at most 32,767 units; longer texts are cut to that length.

#include <cstdint>
#include <cstring>

class WString;

// h = h * 33 + c over the bytes taken as signed chars, wrapping at 32 bits.
uint32_t HashText(const char* text);
// The same over unsigned 16-bit code units.
uint32_t HashWideText(const char16_t* text);

// The counted representation behind String and WString (C is the code unit).
template <typename C> class CountedText
{
  protected:
    CountedText() : chars(EmptyChars()) {}
    CountedText(const CountedText& other) : chars(other.chars) { AddRef(); }
    CountedText(CountedText&& other) noexcept : chars(other.chars) { other.chars = EmptyChars(); }
    ~CountedText() { Release(); }
    CountedText& operator=(const CountedText&) = delete;

    struct EmptyRep
    {
        int16_t length;
        int16_t count;
        C chars[4 / sizeof(C)];
    };
    static inline EmptyRep emptyRep = {0, -1, {}};
    static C* EmptyChars() { return emptyRep.chars; }
    static int16_t& Length(C* text) { return reinterpret_cast<int16_t*>(text)[-2]; }
    static int16_t& Count(C* text) { return reinterpret_cast<int16_t*>(text)[-1]; }
    static int Length(const C* text) { return reinterpret_cast<const int16_t*>(text)[-2]; }
    static C* NewRep(int length);
    static void FreeRep(C* text);
    void AddRef()
    {
        int16_t& count = Count(chars);
        if (count >= 0)
        {
            if (count == INT16_MAX)
                Unshare(); // counter is full: take a private copy
            else
                ++count;
        }
    }
    void Release()
    {
        int16_t& count = Count(chars);
        if (count >= 0 && --count == 0)
            FreeRep(chars);
        chars = EmptyChars();
    }
    void Unshare();
    void Assign(const C* text, int length);
    void Append(const C* text, int length);
    void CopyFrom(const CountedText& other);
    void MoveFrom(CountedText& other) noexcept;
    void MakeUniqueRep(int length);

    C* chars;
};

class String : protected CountedText<char>
{
  public:
    static constexpr int kMaxLength = 32767;

    String() = default;
    String(const char* text);
    // Exactly `length` characters: copying stops at a zero byte of the source
    // and the rest is zero-filled (the length stays the given one).
    String(const char* text, int length);
    String(const char16_t* text); // UTF-16 to UTF-8
    String(const char16_t* text, int length);
    String(const WString& text);
    String(const String& other) = default;
    String(String&& other) noexcept = default;
    virtual ~String() = default;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    void Clear();

    String& operator+=(const char* text);
    String& operator+=(const String& other);
    void AppendInt(int value);     // "%d"
    void AppendFloat(float value); // "%f", never locale-dependent
    void AppendChar(char c);
    String operator+(const char* text) const;
    String operator+(const String& other) const;

    // Every non-overlapping occurrence of `search`, left to right, replaced.
    // An empty search text replaces nothing.
    String Replace(const char* search, const char* replacement) const;

    int GetLength() const { return Length(chars); }
    bool IsEmpty() const { return Length(chars) == 0; }
    const char* c_str() const { return chars; }
    char GetAt(int index) const { return chars[index]; }

    // strcmp semantics; a null text compares as the empty text.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool EqualsString(const String& other) const;
    bool DiffersFromString(const String& other) const { return !EqualsString(other); }
    bool operator==(const String& other) const { return EqualsString(other); }
    bool operator!=(const String& other) const { return !EqualsString(other); }

    bool StartsWith(const char* prefix) const;
    bool StartsWith(const String& prefix) const;
    bool EndsWith(const char* suffix) const;
    bool EndsWithNoCase(const char* suffix) const;
    bool EndsWithNoCase(const String& suffix) const;
    int CompareNoCase(const String& other) const; // negative, zero or positive
    int CompareNoCase(const char* text) const;
    void ToUpper(); // ASCII letters
    void ToLower();

    // With a length: a fresh, unshared representation of that many
    // characters whose contents are zero (the caller fills them). With -1:
    // a shared representation is replaced by a private copy.
    void MakeUnique(int length = -1);
    // The characters for writing; valid after MakeUnique until the next change.
    char* GetBuffer() { return chars; }
};

class WString : protected CountedText<char16_t>
{
  public:
    static constexpr int kMaxLength = 32767;

    WString() = default;
    WString(const char16_t* text);
    WString(const char16_t* text, int length); // wcsncpy manner, as String(const char*, int)
    WString(const char* utf8);                 // UTF-8 to UTF-16
    WString(const char* utf8, int length);
    WString(const WString& other) = default;
    WString(WString&& other) noexcept = default;
    virtual ~WString() = default;

    WString& operator=(const WString& other);
    WString& operator=(WString&& other) noexcept;
    WString& operator=(const char16_t* text);
    void Clear();

    WString& operator+=(const char16_t* text);
    WString& operator+=(const WString& other);
    void AppendChar(char16_t c);
    WString Concat(const WString& other) const;

    WString Replace(const char16_t* search, const char16_t* replacement) const;

    int GetLength() const { return Length(chars); }
    bool IsEmpty() const { return Length(chars) == 0; }
    const char16_t* c_str() const { return chars; }
    char16_t GetAt(int index) const { return chars[index]; }
    // At or past the end, the string first becomes a fresh one of length
    // index + 1 filled with zeros (the earlier characters are not kept).
    void SetAt(int index, char16_t c);

    bool operator==(const WString& other) const; // wcscmp semantics
    bool operator!=(const WString& other) const { return !(*this == other); }
    bool EndsWith(const WString& suffix) const;
    bool EndsWith(const char16_t* suffix) const;
    void ToUpper(); // ASCII letters
    void ToLower();

    void MakeUnique(int length = -1);
    char16_t* GetBuffer() { return chars; }
};

// HashText of the characters (up to the first zero), eight at a time.
inline uint32_t HashStringKey(const String& key)
{
    // Eight steps of h = h * 33 + c at once: h * 33^8 plus the eight bytes
    // combined by the same rule (pairs, then quads), in the same wrapping
    // arithmetic as HashText.
    const char* text = key.c_str();
    const int length = key.GetLength();
    auto c = [](char byte) { return uint32_t(int32_t(static_cast<signed char>(byte))); };
    uint32_t h = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0)
            break; // a zero byte among the eight
        const char* p = text + i;
        const uint32_t q0 = (c(p[0]) * 33 + c(p[1])) * 1089u + c(p[2]) * 33 + c(p[3]);
        const uint32_t q1 = (c(p[4]) * 33 + c(p[5])) * 1089u + c(p[6]) * 33 + c(p[7]);
        h = h * 1954312449u + q0 * 1185921u + q1; // 33^8 and 33^4, modulo 2^32
    }
    for (; text[i] != 0; ++i) // the terminator at `length` ends this at the latest
        h = h * 33 + c(text[i]);
    return h;
}

inline uint32_t HashWStringKey(const WString& key)
{
    return HashWideText(key.c_str());
}
