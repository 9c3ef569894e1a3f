// Enciphers or deciphers a file with the program's stream key, exactly as the
// game writes and reads its saves and high-score table: whole 8-byte units
// from offset 0 enciphered, a tail of 1 to 7 bytes left in the clear. The key
// is the "StreamKey" setting of the INI file beside this tool, else the
// default.
//
//   kvcipher encipher <plain file> <enciphered file>
//   kvcipher decipher <enciphered file> <plain file>

#include "common/FileStream.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: kvcipher encipher|decipher <input> <output>\n");
    return 2;
}

// Copies everything from one stream to the other; false on any failure.
bool Copy(Stream& in, Stream& out)
{
    std::vector<char> piece(65536);
    for (;;)
    {
        int n = in.ReadBytes(piece.data(), int(piece.size()));
        if (n <= 0)
            return true;
        if (!out.WriteBytes(piece.data(), n))
            return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    bool encipher = std::strcmp(argv[1], "encipher") == 0;
    if (!encipher && std::strcmp(argv[1], "decipher") != 0)
        return Usage();

    FileStream in(argv[2], false, true, !encipher);
    if (!in.OpenRead())
    {
        std::fprintf(stderr, "kvcipher: cannot open %s\n", argv[2]);
        return 1;
    }
    std::string temporary = std::string(argv[3]) + ".tmp";
    FileStream out(temporary.c_str(), false, true, encipher);
    if (!out.OpenWrite())
    {
        std::fprintf(stderr, "kvcipher: cannot create %s\n", temporary.c_str());
        return 1;
    }
    bool ok = Copy(in, out);
    ok = out.Close() && ok;
    in.Close();
    if (!ok || std::rename(temporary.c_str(), argv[3]) != 0)
    {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "kvcipher: writing %s failed\n", argv[3]);
        return 1;
    }
    return 0;
}
