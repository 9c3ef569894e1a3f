#pragma once
// The particle tests' content: a folder of their own with World.def (the
// test's text), Strings.def, a 128 by 32 "Spark" texture, short sounds and a
// fixture mesh, read by a World over an engine with a mesh cache, a sound
// manager on the null sound device and a text engine.

#include "DefTestUtil.h"
#include "TestWorldEngine.h"
#include "common/directx/MeshCache.h"
#include "common/directx/SoundDecoders.h"
#include "common/directx/SoundManager.h"
#include "platform/sound/SoundDevice.h"
#include "tests/media/FontTextTestEngine.h"
#include "world/ParticleItem.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace particle_test
{

class ParticleTestEngine : public world_test::TestWorldEngine
{
  public:
    TextEngine* GetTextEngine() override { return text; }
    float GetCameraYaw() const override { return cameraYaw; }
    void ZoomPoint(Vec2& point) override
    {
        if (zoom)
            zoom(point);
    }
    TextEngine* text = nullptr;
    std::function<void(Vec2&)> zoom;
    float cameraYaw = 0.0f;
};

// Frames of a 16-bit mono sound at 44,100 Hz.
inline void WriteSound(const std::filesystem::path& path, uint32_t frames)
{
    platform::WaveFormat format = platform::MakePcmFormat(1, 44100, 16);
    std::vector<int16_t> pcm(frames, 1000);
    WaveFile wav;
    ASSERT_TRUE(wav.Open(path.string().c_str(), &format, false));
    uint32_t written = 0;
    ASSERT_TRUE(wav.Write(uint32_t(pcm.size() * 2), pcm.data(), &written));
    ASSERT_TRUE(wav.Close());
}

class ParticleFixture : public def_test::ContentFixture
{
  protected:
    // "Spark" cells: 32 by 32, four in a row.
    static constexpr int kSparkWidth = 128;
    static constexpr int kSparkHeight = 32;

    void SetUp() override
    {
        ContentFixture::SetUp();
        folder = std::make_unique<def_test::TempFolder>("particles");
        const std::filesystem::path& root = folder->path;
        def_test::WriteArgbDds(root, "Spark", kSparkWidth, kSparkHeight,
                               std::vector<uint8_t>(size_t(kSparkWidth) * kSparkHeight * 4, 0xFF));
        std::filesystem::create_directories(root / "Sounds");
        WriteSound(root / "Sounds" / "Pop.wav", 22050); // half a second
        WriteSound(root / "Sounds" / "Hum.wav", 4410);
        std::filesystem::create_directories(root / "Objects");
        std::filesystem::copy_file(std::filesystem::path(KORVANTA_FIXTURES) / "mesh" / "Skinned.x",
                                   root / "Objects" / "Skinned.x");
        def_test::WriteText(root / "Languages" / "Strings.def", "Hello { ENU = \"Hi\" }\n");
        Open(root);
        meshes = std::make_unique<MeshCache>(&null.G(), resources.get(), manager.get());
        auto device = std::make_unique<platform::NullSoundDevice>();
        soundDevice = device.get();
        sounds = std::make_unique<SoundManager>(nullptr, resources.get(), std::move(device));
        text = std::make_unique<TestTextEngine>(null.G(), *manager);
        engine.resources = resources.get();
        engine.textures = manager.get();
        engine.meshes = meshes.get();
        engine.sounds = sounds.get();
        engine.graphics = &null.G();
        engine.text = text.get();
    }
    void TearDown() override
    {
        world.reset();
        text.reset();
        sounds.reset();
        meshes.reset();
        ContentFixture::TearDown();
        folder.reset();
    }

    // A World over World.def with these sections.
    bool Load(const std::string& worldText)
    {
        def_test::WriteText(folder->path / "Defs" / "World.def", worldText);
        world = std::make_unique<World>();
        return world->Init(&engine);
    }
    // Load with a "Particles" section only.
    bool LoadParticles(const std::string& particles) { return Load("Particles { " + particles + " }"); }

    // A World of the one particle "P" with this body, and an item of it;
    // null when either fails.
    ParticleItem* LoadOne(const std::string& body)
    {
        if (!LoadParticles("P { " + body + " }"))
            return nullptr;
        return Create("P");
    }
    ParticleItem* Create(const char* name)
    {
        ParticleItem* item = dynamic_cast<ParticleItem*>(world->CreateItem(WorldDefType::Particle, String(name)));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // Updates of `seconds` until one reports the item finished; the number
    // of that update, or 0 when none did within `limit`.
    static int UpdatesToFinish(ParticleItem& item, float seconds, int limit)
    {
        for (int i = 1; i <= limit; ++i)
        {
            if (item.Update(seconds))
                return i;
        }
        return 0;
    }
    int CountItemsOf(const char* name) const
    {
        int n = 0;
        for (WorldItem* item = world->GetFirstItem(0); item != nullptr; item = item->GetNext(0))
            n += item->GetDefinitionName() == name;
        return n;
    }

    std::unique_ptr<def_test::TempFolder> folder;
    std::unique_ptr<MeshCache> meshes;
    platform::NullSoundDevice* soundDevice = nullptr;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<TestTextEngine> text;
    ParticleTestEngine engine;
    std::unique_ptr<World> world;
};

} // namespace particle_test
