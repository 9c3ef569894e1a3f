// The definition-format tokenizer with every reader, over arbitrary text; and
// the writers, whose output must read back to exactly what was written.

#include "common/Stream.h"
#include "common/ValueTypes.h"
#include "tests/common/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kKeys[] = {"Width", "A", "Size", "x"};

bool RunReader(Stream &s, int op, const char *key) {
  int i = 0, j = 0;
  uint16_t u = 0, v = 0;
  float f = 0, g = 0, h = 0;
  bool b = false;
  String str;
  WString wide;
  Array<int> ints;
  Array<float> floats;
  char token[64];
  switch (op) {
  case 0:
    return s.ReadInt(key, i);
  case 1:
    return s.ReadUInt16(key, u);
  case 2:
    return s.ReadWord(key, i);
  case 3:
    return s.ReadLong(key, i);
  case 4:
    return s.ReadFloat(key, f);
  case 5:
    return s.ReadBool(key, b);
  case 6:
    return s.ReadString(key, str);
  case 7:
    return s.ReadWString(key, wide);
  case 8:
    return s.ReadIntPair(key, i, j);
  case 9:
    return s.ReadLongPair(key, i, j);
  case 10:
    return s.ReadUInt16Pair(key, u, v);
  case 11:
    return s.ReadFloatPair(key, f, g);
  case 12:
    return s.ReadFloatTriple(key, f, g, h);
  case 13:
    return s.ReadIntList(key, ints);
  case 14:
    return s.ReadFloatList(key, floats);
  case 15:
    return s.ReadBlockBegin() || s.ReadBlockEnd();
  case 16:
    return s.ReadNumberToken(token, sizeof(token));
  case 17:
    return s.ReadStringValue(str);
  case 18:
    return s.MatchLiteral("BRF_", 4);
  case 19: {
    Color c;
    return c.Read(s, key);
  }
  case 20: {
    ColorF c;
    return c.Read(s, key);
  }
  case 21: {
    Vec2 p;
    return p.Read(s, key);
  }
  case 22: {
    Vec3 p;
    return p.Read(s, key);
  }
  case 23: {
    Vec4 p;
    return p.Read(s, key);
  }
  case 24: {
    Point p;
    return p.Read(s, key);
  }
  case 25: {
    Point2F p;
    return p.Read(s, key);
  }
  default:
    return s.ReadFloatListValue(floats);
  }
}

void ReadAll(const uint8_t *ops, size_t nops, const std::string &text,
             bool textMode, bool buffered) {
  MemoryStream s(text, textMode, buffered, false);
  for (int step = 0; step < 20000; ++step) {
    if (s.PeekBytes(nullptr, 1) == 0)
      break;
    uint8_t op = nops ? ops[size_t(step) % nops] : uint8_t(step);
    if (RunReader(s, op % 27, kKeys[(op / 27) % 4]))
      continue;
    char token[64];
    if (!s.ReadToken(token, sizeof(token)))
      s.Skip(1);
  }
}

void CheckRoundTrip(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data),
                   std::min<size_t>(size, 2000));
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  int number = 0;
  if (size >= 4)
    std::memcpy(&number, data, 4);

  MemoryStream w({}, true, true, false);
  w.OpenWrite();
  w.WriteString("S", String(text.c_str()));
  w.WriteInt("I", number);
  w.WriteIntPair("P", number, -number / 2);
  if (!w.Close())
    std::abort();

  MemoryStream r(w.Data());
  String back;
  int i = 0, p = 0, q = 0;
  if (!r.ReadString("S", back) || back != text.c_str())
    std::abort();
  if (!r.ReadInt("I", i) || i != number)
    std::abort();
  if (!r.ReadIntPair("P", p, q) || p != number || q != -number / 2)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  uint8_t flags = data[0];
  size_t nops = std::min<size_t>((flags >> 3) & 15, size - 1);
  const uint8_t *ops = data + 1;
  std::string text(reinterpret_cast<const char *>(data + 1 + nops),
                   size - 1 - nops);
  ReadAll(ops, nops, text, (flags & 1) == 0, (flags & 2) == 0);
  CheckRoundTrip(data, size);
  return 0;
}
