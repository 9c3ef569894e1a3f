#pragma once
// Named statistics kept as decimal text: counters that are summed, samples
// that keep their minimum, maximum, total and count, and events counted again
// for the first 10, 30 and 60 minutes of play.

#include "common/HashMap.h"
#include "common/String.h"

class Statistics
{
  public:
    Statistics() : values(17) {}

    // The value, or the empty text.
    String Get(const String& key) const;
    // The value as a number; 0 when missing.
    int GetInt(const String& key) const;
    void Set(const String& key, const String& value);
    void SetInt(const String& key, int value);
    void Add(const String& key, int amount);
    // One sample of K: K + "Min", "Max", "Total" and "Count".
    void Record(const String& key, int sample);
    // Total / Count rounded; 0 without samples.
    int GetAverage(const String& key) const;
    // Adds to K, and to K + "First10", "First30", "First60" while "PlayTime"
    // (milliseconds) is under 10, 30 and 60 minutes.
    void RecordEvent(const String& key, int amount);

    // Every entry as "key=value; " in the map's order.
    String Format() const;
    // The formatted text replaces the file; false when it could not be written.
    bool WriteFile(const String& path) const;

    void Clear() { values.Clear(); }
    int GetCount() const { return values.GetCount(); }
    const HashMap<String, String>& GetValues() const { return values; }

  private:
    HashMap<String, String> values;
};

// The processor's clock in MHz snapped to the usual marketing steps.
unsigned SnapCpuMhz(unsigned measured);
// The "cpu MHz" of a /proc/cpuinfo text (the first processor's), or 0.
unsigned ParseCpuMhz(const char* text);
// The processor's clock as the system reports it (no busy-waiting), snapped; 0
// when the system does not tell.
unsigned MeasureCpuMhz();

class GameEngine;
// "OS:...; CPU:...; MEM:...; " and the graphics adapter's report (of the
// game's graphics, or of a temporary one while it has none).
String BuildHardwareSpecs(GameEngine& game);
