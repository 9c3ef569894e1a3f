/*
 * Keeps statistics as text in a hash map and works out the processor's clock for the hardware
 * report. Numbers are parsed from the text and formatted back on each change, and samples and
 * timed events are spread over several keys made from the base name plus a suffix. The clock is
 * read from system files and then snapped to a usual step.
 */
#include "engine/Statistics.h"

#include "common/FileStream.h"
#include "common/NumberText.h"
#include "engine/Saves.h"

#include <cstring>
#include <string>

String Statistics::Get(const String& key) const
{
    String* value = values.Find(key);
    return value ? *value : String();
}

int Statistics::GetInt(const String& key) const
{
    String* value = values.Find(key);
    return value ? ParseIntPrefix(value->c_str()) : 0;
}

void Statistics::Set(const String& key, const String& value)
{
    values.Set(key, value);
}

void Statistics::SetInt(const String& key, int value)
{
    // The longest value, -2147483648, takes 12 characters with its terminator.
    char text[16];
    FormatInt(text, value);
    values.Set(key, String(text));
}

void Statistics::Add(const String& key, int amount)
{
    // Wraps as the stored 32-bit text always has.
    SetInt(key, int(uint32_t(GetInt(key)) + uint32_t(amount)));
}

void Statistics::Record(const String& key, int sample)
{
    const String minKey = key + "Min";
    const String maxKey = key + "Max";
    const String totalKey = key + "Total";
    const String countKey = key + "Count";
    // All four keys must exist; if one is missing, the series starts over with this sample.
    // Samples 5 and then 3 leave Min 3, Max 5, Total 8 and Count 2.
    const bool known =
        values.Contains(minKey) && values.Contains(maxKey) && values.Contains(totalKey) && values.Contains(countKey);
    const int count = GetInt(countKey) + 1;
    if (known && count >= 2)
    {
        const int low = GetInt(minKey);
        const int high = GetInt(maxKey);
        SetInt(minKey, sample < low ? sample : low);
        SetInt(maxKey, sample > high ? sample : high);
        Add(totalKey, sample);
        SetInt(countKey, count);
        return;
    }
    SetInt(minKey, sample);
    SetInt(maxKey, sample);
    SetInt(totalKey, sample);
    SetInt(countKey, 1);
}

int Statistics::GetAverage(const String& key) const
{
    const int count = GetInt(key + "Count");
    if (count == 0)
        return 0;
    // Adding half the count rounds a positive total to the nearest whole: 8 over 3 samples gives
    // (8 + 1) / 3 = 3. The sum is 64-bit so that it cannot overflow.
    return int((int64_t(GetInt(key + "Total")) + count / 2) / count);
}

void Statistics::RecordEvent(const String& key, int amount)
{
    // Rounded to the nearest second: 599499 ms is 599 and still counts for the first 10 minutes,
    // 599500 ms is 600 and does not. An early event is added to all three windows and to the plain
    // key.
    const int seconds = int((int64_t(GetInt("PlayTime")) + 500) / 1000);
    if (seconds < 600)
        Add(key + "First10", amount);
    if (seconds < 1800)
        Add(key + "First30", amount);
    if (seconds < 3600)
        Add(key + "First60", amount);
    Add(key, amount);
}

String Statistics::Format() const
{
    String text;
    for (auto position = values.GetFirst(); position; values.GetNext(position))
    {
        text += values.GetKey(position);
        text += "=";
        text += *values.GetValue(position);
        text += "; ";
    }
    return text;
}

bool Statistics::WriteFile(const String& path) const
{
    const String text = Format();
    return WriteFileWith(path, false, [&](Stream& stream) { return stream.WriteBytes(text.c_str(), text.GetLength()); });
}

unsigned SnapCpuMhz(unsigned mhz)
{
    // Above 1000 the clock is rounded to the nearest hundred, 2394 to 2400, so the remainder below
    // is 0.
    if (mhz > 1000)
        mhz = (mhz + 50) / 100 * 100;
    const unsigned m = mhz % 100;
    const unsigned b = mhz - m;
    // From 200 up, the remainder snaps to 0, 33, 50, 66 or the next hundred: 451 gives 450 and 734
    // gives 733.
    if (mhz >= 200)
    {
        if (m > 84)
            return b + 100;
        if (m > 58)
            return b + 66;
        if (m > 42)
            return b + 50;
        if (m > 16)
            return b + 33;
        return m < 16 ? b : mhz;
    }
    // Below 200 only values close to a step move: 98 becomes 100 and 131 becomes 133, but 120
    // stays. The ranges don't overlap and m is not updated, so at most one applies.
    if (m > 95)
        mhz += 100 - m;
    // For m above 66 the unsigned difference wraps and the addition wraps it back: 168 becomes
    // 166.
    if (m > 61 && m < 71)
        mhz += 66 - m;
    if (m > 45 && m < 55)
        mhz += 50 - m;
    if (m > 28 && m < 38)
        mhz += 33 - m;
    return mhz;
}

unsigned ParseCpuMhz(const char* text)
{
    for (const char* line = text; line && *line;)
    {
        const char* next = std::strchr(line, '\n');
        if (std::strncmp(line, "cpu MHz", 7) == 0)
        {
            const char* colon = std::strchr(line, ':');
            // The search for the colon runs on past the line's end, so one found in a later line
            // is refused.
            if (colon && (!next || colon < next))
            {
                const int mhz = ParseIntPrefix(colon + 1);
                return mhz > 0 ? unsigned(mhz) : 0;
            }
        }
        line = next ? next + 1 : nullptr;
    }
    return 0;
}

namespace
{

std::string ReadSystemText(const char* path)
{
    FileStream stream(path, false, false, false);
    std::string text;
    if (!stream.OpenRead())
        return text;
    // The bound is tested before each read, so the text can pass 1 MiB by less than one piece.
    char piece[4096];
    // The system's files tell no size: read until they end (a bound keeps it short).
    for (int n; text.size() < (1u << 20) && (n = stream.ReadBytes(piece, sizeof(piece))) > 0;)
        text.append(piece, size_t(n));
    return text;
}

} // namespace

unsigned MeasureCpuMhz()
{
    unsigned mhz = ParseCpuMhz(ReadSystemText("/proc/cpuinfo").c_str());
    if (mhz == 0)
    {
        // Processors whose cpuinfo has no clock (many ARM ones) tell it here, in kHz.
        const std::string khz = ReadSystemText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        const int value = ParseIntPrefix(khz.c_str());
        // For example, 1800000 kHz becomes 1800 MHz.
        mhz = value > 0 ? unsigned(value / 1000) : 0;
    }
    return mhz ? SnapCpuMhz(mhz) : 0;
}
