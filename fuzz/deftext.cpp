// The definition-format tokenizer with every reader (animated values and
// property sets included), over arbitrary text; and the writers, whose output
// must read back to exactly what was written.

#include "common/AnimatedValue.h"
#include "common/PropertySet.h"
#include "common/Random.h"
#include "common/Stream.h"
#include "common/ValueTypes.h"
#include "tests/common/MemoryStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// One of these goes to each reader as the key to match. Parent() defines all but "A", so a getter
// asked for "A" has no inherited value to fall back on.
const char* const kKeys[] = {"Width", "A", "Size", "x"};

// An op byte modulo 30 picks the reader, and the byte divided by 30, modulo 4, picks the key: 88
// gives op 28 (the animated value) with key 2, "Size".
constexpr int kOps = 30;

// Hexadecimal notation is exact, so traces differ as soon as one bit of a number does, and a NaN
// becomes text that can be compared.
void AppendFloat(std::string& trace, float f)
{
    char text[32];
    std::snprintf(text, sizeof(text), " %a", double(f));
    trace += text;
}

// An animated value read here must play inside its keys, whatever the rate
// and the step. A key missing gives the default (NaN here) and reads nothing.
bool RunAnimatedValue(Stream& s, const char* key, bool degrees, std::string& trace)
{
    SeedRandom(7); // random values trace the same in every pass
    AnimatedValue value;
    const float missing = std::nanf("");
    bool ok = ParseAnimatedValue(s, value, key, missing, degrees);
    // Success with the NaN default means that the key was missing and nothing was read. Returning
    // false makes ReadAll step over a token instead of trying again at the same place.
    if (ok && std::isnan(value.GetValue()))
        return false;
    trace += "av " + std::to_string(ok) + " " + std::to_string(value.GetMode());
    AppendFloat(trace, value.GetValue());
    if (!ok)
        return false;
    const Array<float>& keys = value.GetKeys();
    // Only a sequence with at least one key is held to its range; the count is tested first
    // because keys[0] is read next.
    bool tame = value.GetMode() == AnimatedValue::Sequence && keys.GetCount() > 0;
    float low = tame ? keys[0] : 0, high = low;
    for (float k : keys)
    {
        // A NaN key fails this test too. Within the limit two keys differ by at most 2e37, well
        // inside the float range of about 3.4e38.
        tame = tame && std::fabs(k) <= 1e37f;
        low = std::min(low, k);
        high = std::max(high, k);
    }
    // The steps add up on the same value, from a single frame to nearly the largest float.
    for (float step : {0.016f, 0.5f, 4.0f, 1e6f, 3e38f})
    {
        value.Update(step);
        AppendFloat(trace, value.GetValue());
        // Written as a negation so that a NaN, for which both comparisons are false, aborts as
        // well.
        if (tame && !(value.GetValue() >= low && value.GetValue() <= high))
            std::abort();
    }
    trace += '\n';
    return true;
}

// The parent of the sets read: it supplies keys they lack.
const PropertySet& Parent()
{
    // Must be declared before `read`, whose initialiser fills it. Both are static, so the text is
    // parsed once. Its x, 1e39, is beyond the float range.
    static PropertySet parent;
    static const bool read = []
    {
        MemoryStream text("{ Width = 7 Size = \"(1,2,3)\" x = 1e39 }");
        return parent.Read(text, nullptr);
    }();
    if (!read)
        std::abort();
    return parent;
}

// A property set block (a stream not at "{" reads nothing here) and every
// getter over the keys read.
bool RunPropertySet(Stream& s, std::string& trace)
{
    // Only a peek, so the brace is still there for PropertySet::Read.
    char next = 0;
    if (s.PeekBytes(&next, 1) != 1 || next != '{')
        return false;
    PropertySet set;
    bool ok = set.Read(s, &Parent());
    trace += "ps " + std::to_string(ok) + " " + std::to_string(set.GetCount());
    for (const char* key : kKeys)
    {
        // Declared inside the loop so that no value carries over from the key before.
        float x = 0, y = 0, z = 0;
        trace += " ";
        trace += set.Get(key).c_str();
        trace += " " + std::to_string(set.GetInt(key));
        AppendFloat(trace, set.GetFloat(key));
        AppendFloat(trace, set.GetAngle(key));
        set.GetVec2(key, x, y);
        AppendFloat(trace, x);
        AppendFloat(trace, y);
        set.GetVec3(key, x, y, z);
        AppendFloat(trace, z);
    }
    trace += '\n';
    return ok;
}

// Runs one reader and appends what it did (result and values) to `trace`.
bool RunReader(Stream& s, int op, const char* key, std::string& trace)
{
    if (op == 28)
        return RunAnimatedValue(s, key, key[0] == 'A', trace);
    if (op == 29)
        return RunPropertySet(s, trace);
    // Everything starts at a fixed value: whatever a failed reader leaves untouched then traces
    // the same in every pass.
    int i = 0, j = 0;
    uint16_t u = 0, v = 0;
    float f = 0, g = 0, h = 0;
    bool b = false, ok = false;
    String str;
    WString wide;
    Array<int> ints;
    Array<float> floats;
    char token[64] = {};
    Color c(0u);
    ColorF cf(0, 0, 0, 0);
    Vec2 v2(0, 0);
    Vec3 v3(0, 0, 0);
    Vec4 v4(0, 0, 0, 0);
    Point pt(0, 0);
    Point2F p2(0, 0);
    switch (op)
    {
    case 0:
        ok = s.ReadInt(key, i);
        break;
    case 1:
        ok = s.ReadUInt16(key, u);
        break;
    case 2:
        ok = s.ReadWord(key, i);
        break;
    case 3:
        ok = s.ReadLong(key, i);
        break;
    case 4:
        ok = s.ReadFloat(key, f);
        break;
    case 5:
        ok = s.ReadBool(key, b);
        break;
    case 6:
        ok = s.ReadString(key, str);
        break;
    case 7:
        ok = s.ReadWString(key, wide);
        break;
    case 8:
        ok = s.ReadIntPair(key, i, j);
        break;
    case 9:
        ok = s.ReadLongPair(key, i, j);
        break;
    case 10:
        ok = s.ReadUInt16Pair(key, u, v);
        break;
    case 11:
        ok = s.ReadFloatPair(key, f, g);
        break;
    case 12:
        ok = s.ReadFloatTriple(key, f, g, h);
        break;
    case 13:
        ok = s.ReadIntList(key, ints);
        break;
    case 14:
        ok = s.ReadFloatList(key, floats);
        break;
    case 15:
        ok = s.ReadBlockBegin() || s.ReadBlockEnd();
        break;
    case 16:
        ok = s.ReadNumberToken(token, sizeof(token));
        break;
    case 17:
        ok = s.ReadStringValue(str);
        break;
    case 18:
        ok = s.MatchLiteral("BRF_", 4);
        break;
    case 19:
        ok = c.Read(s, key);
        break;
    case 20:
        ok = cf.Read(s, key);
        break;
    case 21:
        ok = v2.Read(s, key);
        break;
    case 22:
        ok = v3.Read(s, key);
        break;
    case 23:
        ok = v4.Read(s, key);
        break;
    case 24:
        ok = pt.Read(s, key);
        break;
    case 25:
        ok = p2.Read(s, key);
        break;
    case 26:
        ok = s.MatchKey(key);
        break;
    // Only op 27 gets here, since 28 and 29 returned above.
    default:
        ok = s.ReadFloatListValue(floats);
        break;
    }
    char line[512];
    std::snprintf(line, sizeof(line), "%d:%d %d %d %u %u %a %a %a %d %s %d %d %08x %a %a %a %a %d %a|", op,
                  ok, i, j, unsigned(u), unsigned(v), double(f), double(g), double(h), b, token,
                  ints.GetCount(), floats.GetCount(), unsigned(c.argb), double(cf.g), double(v2.y),
                  double(v3.z), double(v4.w), pt.y, double(p2.x));
    trace += line;
    // Appended outside the fixed buffer, because a string can be longer than the 512 characters
    // the line is cut to.
    trace += str.c_str();
    trace += '|';
    trace += std::to_string(wide.GetLength());
    trace += '\n';
    return ok;
}

// Runs the op program over the text and returns the trace of every step.
std::string ReadAll(const uint8_t* ops, size_t nops, const std::string& text, bool textMode, bool buffered)
{
    MemoryStream s(text, textMode, buffered, false);
    std::string trace;
    // The cap ends the run even if readers keep succeeding without moving on. It counts steps, not
    // bytes, so every pass stops at the same one.
    for (int step = 0; step < 4000; ++step)
    {
        s.SkipWhitespace(); // every reader does so first; this makes the end visible
        if (s.PeekBytes(nullptr, 1) == 0)
            break;
        // Without op bytes the step number serves, which avoids a modulo by zero: steps 0 to 29
        // try every reader with "Width", 30 to 59 with "A".
        uint8_t op = nops ? ops[size_t(step) % nops] : uint8_t(step);
        if (RunReader(s, op % kOps, kKeys[(op / kOps) % 4], trace))
            continue;
        char token[64] = {};
        // After a failed reader a token is dropped, or a single byte where no token can be read,
        // so the loop still advances.
        if (!s.ReadToken(token, sizeof(token)))
            s.Skip(1);
        trace += token;
        trace += '\n';
    }
    return trace;
}

void CheckRoundTrip(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2000));
    // c_str() ends at the first zero byte; erasing them keeps the text behind one in the test.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    int number = 0;
    if (size >= 4)
        std::memcpy(&number, data, 4);

    MemoryStream w({}, true, true, false);
    w.OpenWrite();
    w.WriteString("S", String(text.c_str()));
    w.WriteInt("I", number);
    // Halving before negating keeps the second number in range: -2147483648 gives 1073741824,
    // while its direct negation would overflow.
    w.WriteIntPair("P", number, -(number / 2));
    if (!w.Close())
        std::abort();

    // The values are read back in the order they were written.
    MemoryStream r(w.Data());
    String back;
    int i = 0, p = 0, q = 0;
    if (!r.ReadString("S", back) || back != text.c_str())
        std::abort();
    if (!r.ReadInt("I", i) || i != number)
        std::abort();
    if (!r.ReadIntPair("P", p, q) || p != number || q != -(number / 2))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 clear selects text mode, bit 1 adds the padded pass, bits 3 to 6 count the op bytes
    // and bit 7 shifts the padding. 0x2A means text mode, padded, five ops.
    uint8_t flags = data[0];
    // Capped at the bytes left, so the text length below cannot wrap around.
    size_t nops = std::min<size_t>((flags >> 3) & 15, size - 1);
    const uint8_t* ops = data + 1;
    std::string text(reinterpret_cast<const char*>(data + 1 + nops), size - 1 - nops);
    bool textMode = (flags & 1) == 0;
    std::string buffered = ReadAll(ops, nops, text, textMode, true);
    if (textMode)
    {
        // Unbuffered reading, and buffered reading with the text straddling a
        // block boundary, take other paths and must read the same.
        if (ReadAll(ops, nops, text, true, false) != buffered)
            std::abort();
        if ((flags & 2) != 0)
        {
            // The text starts 64 or 57 bytes before the end of the first block. ReadAll skips the
            // spaces before its first step, so they leave no mark in the trace.
            std::string padded(size_t(Stream::kBlockSize - 64 + (flags >> 7) * 7), ' ');
            if (ReadAll(ops, nops, padded + text, true, true) != buffered)
                std::abort();
        }
    }
    CheckRoundTrip(data, size);
    return 0;
}
