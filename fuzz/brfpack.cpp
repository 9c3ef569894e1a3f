// Fuzzes the pack reader: the input is a pack file; every entry it yields is
// then read through its slice.

#include "common/ResourceSystem.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{

// A program folder with its "Resources" folder, made for each input and
// removed after it (the fuzzer may end the process without running destructors).
struct PackFolder
{
    PackFolder()
    {
        static const std::string name = "fuzz_brfpack_" + std::to_string(std::random_device()());
        path = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(path / "Resources");
    }
    ~PackFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const ResourceKind* const kKinds[] = {&ResFongDef, &ResObjDef, &ResTexTer, &ResDef,
                                      &ResObj,     &ResTex,    &ResSnd,    &ResMap};

void ReadSlice(ResourceFile* file)
{
    if (!file || !file->OpenRead())
        return;
    char buffer[4096];
    int size = file->GetSize();
    int total = 0;
    int n;
    while ((n = file->ReadBytes(buffer, sizeof buffer)) > 0)
        total += n;
    if (total > size)
        __builtin_trap(); // a slice never yields more than its size
    file->Close();
    if (file->OpenRead())
    {
        int value;
        file->ReadIntValue(value);
        file->Skip(3);
        file->PeekBytes(buffer, 100);
        file->Close();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string version = size >= 14 ? bytes.substr(7, 7) : std::string("VERSION");
    if (version.find('\0') != std::string::npos)
        return 0; // the expected version is a text

    PackFolder folder;
    std::ofstream(folder.path / "Resources" / "Fuzz.brf", std::ios::binary | std::ios::trunc) << bytes;
    ResourceSystem system(String("ENU"), false, String(folder.path.string().c_str()));
    // Never reach a network: every download fails at once.
    system.SetHttpTransportFactory([](const char*) { return std::unique_ptr<platform::HttpTransport>(); });
    if (!system.LoadPack(String("Fuzz.brf"), String(version.c_str())))
        return 0;

    // Entry names sit after each table tag, 72 bytes apart.
    for (size_t at = bytes.find("BRF_RES_TBL"); at != std::string::npos;
         at = bytes.find("BRF_RES_TBL", at + 1))
    {
        for (size_t entry = at + 11; entry + 72 <= bytes.size() && entry < at + 11 + 720; entry += 72)
        {
            std::string name(bytes.c_str() + entry, strnlen(bytes.c_str() + entry, 64));
            for (const ResourceKind* kind : kKinds)
            {
                size_t prefix = std::strlen(kind->prefix);
                if (name.compare(0, prefix, kind->prefix) == 0)
                    ReadSlice(system.OpenResource(*kind, name.substr(prefix).c_str()));
            }
        }
    }
    return 0;
}
