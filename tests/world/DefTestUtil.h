#pragma once
// Helpers of the definition tests: a stand-in for the World's lookups, a
// headless texture manager over a folder of its own, small DDS files written
// by the test, and a capture of the definition-file error box and exit.

#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/Texture.h"
#include "platform/system/Dialogs.h"
#include "tests/DialogCapture.h"
#include "tests/common/MemoryStream.h"
#include "tests/media/MediaTestUtil.h"
#include "world/WorldItemDef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace def_test
{

// The World's side of Resolve. Definitions are known by name: the real ones a
// test hands over, else markers, compared and never used, for the names in
// the name sets.
class FakeWorld : public WorldDefLookup
{
  public:
    MeshItemDef* FindMeshDefinition(const String& name) const override
    {
        return Find(meshDefs, meshes, name);
    }
    TexAnimationDef* FindTextureAnimation(const String& name) const override
    {
        return Find(noDefs<TexAnimationDef>, texAnimations, name);
    }
    FontDef* FindFontDefinition(const String& name) const override { return Find(noDefs<FontDef>, fonts, name); }
    ParticleItemDef* FindParticleDefinition(const String& name) const override
    {
        return Find(particleDefs, particles, name);
    }
    EmitterDef* FindEmitterDefinition(const String& name) const override
    {
        return Find(noDefs<EmitterDef>, emitters, name);
    }
    WString GetString(const String& key) const override
    {
        auto found = strings.find(key.c_str());
        return WString(found != strings.end() ? found->second.c_str() : key.c_str());
    }
    TextureManager* GetTextureManager() const override { return textures; }
    ResourceSystem* GetResourceSystem() const override { return resources; }

    // The marker a known name resolves to.
    void* Marker(const String& name) const
    {
        return const_cast<char*>(&markers[std::string(name.c_str())]);
    }

    std::map<std::string, int> meshes;
    std::map<std::string, int> particles;
    std::map<std::string, int> emitters;
    std::map<std::string, int> fonts;
    std::map<std::string, int> texAnimations;
    std::map<std::string, MeshItemDef*> meshDefs;         // not owned
    std::map<std::string, ParticleItemDef*> particleDefs; // not owned
    std::map<std::string, std::string> strings;
    TextureManager* textures = nullptr;
    ResourceSystem* resources = nullptr;

  private:
    template <typename T> static inline const std::map<std::string, T*> noDefs{};

    template <typename T>
    T* Find(const std::map<std::string, T*>& defs, const std::map<std::string, int>& names, const String& name) const
    {
        auto def = defs.find(name.c_str());
        if (def != defs.end())
            return def->second;
        return names.count(name.c_str()) ? reinterpret_cast<T*>(Marker(name)) : nullptr;
    }

    mutable std::map<std::string, char> markers;
};

// "Textures/<name>.dds" under `root`: A8R8G8B8, pixels as B, G, R, A bytes.
inline void WriteArgbDds(const std::filesystem::path& root, const std::string& name, int width, int height,
                         const std::vector<uint8_t>& bgra)
{
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    auto put = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t header[] = {124, 0x100F, uint32_t(height), uint32_t(width), uint32_t(width) * 4, 0, 0};
    for (uint32_t v : header)
        put(v);
    for (int i = 0; i < 11; ++i)
        put(0);
    const uint32_t format[] = {32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0x1000, 0, 0, 0, 0};
    for (uint32_t v : format)
        put(v);
    out.insert(out.end(), bgra.begin(), bgra.end());
    out.resize(128 + size_t(width) * size_t(height) * 4, 0);
    std::filesystem::create_directories(root / "Textures");
    std::ofstream file(root / "Textures" / (name + ".dds"), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// A folder of its own under the temporary folder, removed at the end.
struct TempFolder
{
    explicit TempFolder(const std::string& tag)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = "korvanta_" + tag + "_" + info->test_suite_name() + "_" + info->name();
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        // A random tail keeps two runs of the same test (two checkouts) apart.
        leaf += "_" + std::to_string(std::random_device{}());
        path = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// A null device with a texture manager and a resource locator rooted at a
// folder; the fake World hands both out.
class ContentFixture : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(null.Create()); }
    void TearDown() override
    {
        manager.reset();
        resources.reset();
    }
    void Open(const std::filesystem::path& root)
    {
        manager.reset();
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String((root.string() + "/").c_str()));
        manager = std::make_unique<TextureManager>(null.G(), *resources, false);
        world.textures = manager.get();
        world.resources = resources.get();
    }

    NullGraphics null;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> manager;
    FakeWorld world;
};

// Reads `text` with the definition's own reader.
template <typename Def> bool ReadDef(Def& def, const std::string& text)
{
    MemoryStream stream(text);
    return def.Read(stream);
}

// What is left unread after the definition's reader ran.
template <typename Def> std::string RestAfterRead(Def& def, const std::string& text, bool& ok)
{
    MemoryStream stream(text);
    ok = def.Read(stream);
    return stream.Rest();
}

// The text of the load error `f` raises; empty when it raises none.
template <typename F> std::string LoadErrorOf(F&& f)
{
    try
    {
        f();
    }
    catch (const RaisedError& e)
    {
        return e.IsLoadError() ? std::string(e.GetText()) : std::string("not a load error: ") + e.GetText();
    }
    return std::string();
}

using test_support::DialogCapture;
using test_support::ExitCalled;

} // namespace def_test
