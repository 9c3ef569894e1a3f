// Build step: writes the header with the integrity check value of the shipped
// definitions, the CRC-32 of Game.def continued over World.def, computed as
// the game computes it (a missing Game.def counts as no bytes, a missing
// World.def makes the value 0). The header is rewritten only when it changes.
//
// defcheck <header> <Game.def> <World.def>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

bool ReadFile(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uLong Continue(uLong crc, const std::string& bytes)
{
    return crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: defcheck <header> <Game.def> <World.def>\n");
        return 2;
    }
    std::string bytes;
    uLong crc = crc32(0L, Z_NULL, 0);
    if (ReadFile(argv[2], bytes))
        crc = Continue(crc, bytes);
    crc = ReadFile(argv[3], bytes) ? Continue(crc, bytes) : 0;

    char value[16];
    std::snprintf(value, sizeof value, "0x%08lXu", static_cast<unsigned long>(crc & 0xFFFFFFFFu));
    std::ostringstream header;
    header << "#pragma once\n"
           << "// Made by the build from content/Defs/Game.def and World.def: do not edit.\n\n"
           << "#include <cstdint>\n\n"
           << "constexpr uint32_t kShippedDefinitionCheck = " << value << ";\n";
    std::string old;
    if (ReadFile(argv[1], old) && old == header.str())
        return 0;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << header.str();
    return out.good() ? 0 : 1;
}
