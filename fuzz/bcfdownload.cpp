// Fuzzes the BCF download unpacker through the in-memory transport. The first
// byte picks the mode: bit 0 skip mode, bit 1 the rest goes straight to the
// chunk unpacker (no header to get past), bits 2-4 the size of the pieces the
// body arrives in. A download must never leave a temporary or failed file behind.

#include "common/HttpClient.h"
#include "platform/net/MemoryTransport.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace
{

// The target's folder, made for each input and removed after it, so that no
// run leaves folders behind in the temporary directory.
struct TargetFolder
{
    TargetFolder()
    {
        static const std::string name = "korvanta-fuzz-bcf-" + std::to_string(std::random_device()());
        path = fs::temp_directory_path() / name;
        fs::create_directories(path);
    }
    ~TargetFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    fs::path path;
};

std::FILE* NullFile()
{
    static std::FILE* file = std::fopen("/dev/null", "wb");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    bool skipMode = mode & 1;
    static const size_t kPieces[] = {1, 2, 3, 7, 64, 4096, 65536, 1 << 20};
    platform::MemoryResponse response;
    response.pieceSize = kPieces[(mode >> 2) & 7];
    response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (mode & 2)
    {
        // Straight to the chunks, written nowhere.
        auto body = platform::MakeMemoryResponse(response);
        HttpClient client(HttpClient::TransportFactory(nullptr));
        if (std::FILE* out = NullFile())
            client.UnpackBodyToFile(*body, out, skipMode);
        return 0;
    }

    HttpClient client(
        [&](const char*)
        {
            auto made = std::make_unique<platform::MemoryTransport>();
            made->Add("http://packs.test/Game.bc", response);
            return made;
        });
    TargetFolder folder;
    fs::path target = folder.path / "Game.brf";
    bool ok =
        client.DownloadToFile(String(target.string().c_str()), "http://packs.test/Game.bc", true, skipMode);
    bool clean = true;
    for (const auto& entry : fs::directory_iterator(folder.path))
        clean = clean && ok && entry.path() == target;
    if (!clean)
        __builtin_trap(); // a failed download left a file, or a temporary stayed behind
    return 0;
}
