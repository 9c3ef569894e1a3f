/*
 * Reserves each table as zeroed 72-byte slots, then fills a slot just before appending its entry's
 * data, so the stored offsets count from the start of the returned string.
 */
#pragma once
// Builds BRF pack files for tests: tables of up to ten entries, each table
// followed by its entries' data, then the end tag.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support
{

struct PackEntry
{
    std::string name;
    std::string data;
};

inline void PutLittle32(std::string& out, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = char(uint32_t(value) >> (8 * i));
}

inline std::string MakePack(const std::string& version, const std::vector<PackEntry>& entries)
{
    std::string out = "BRF_101" + version;
    for (size_t first = 0; first < entries.size() || first == 0; first += 10)
    {
        size_t count = std::min<size_t>(10, entries.size() - first);
        // A table of fewer than ten entries ends in one all-zero slot: 12 entries give tables of
        // 10 and 3 slots, while exactly 10 give no zero slot.
        bool terminated = count < 10;
        out += "BRF_RES_TBL";
        size_t table = out.size();
        out.append(72 * (count + (terminated ? 1 : 0)), '\0');
        for (size_t i = 0; i < count; ++i)
        {
            const PackEntry& e = entries[first + i];
            // Overwrites as many bytes as it copies, so the slot keeps its size; names are cut at
            // 64 bytes.
            out.replace(table + 72 * i, std::min<size_t>(64, e.name.size()), e.name, 0, 64);
            PutLittle32(out, table + 72 * i + 64, int32_t(out.size()));
            PutLittle32(out, table + 72 * i + 68, int32_t(e.data.size()));
            out += e.data;
        }
        if (entries.empty())
            break;
    }
    return out + "BRF_END";
}

} // namespace test_support
