#pragma once
// The World of the item benchmarks: a content folder of its own in the
// temporary folder (World.def, an empty Strings.def and the X files), read
// by a World over the null device with its call log off. A frame is the
// World's update, then its render pass recorded into the draw lists as the
// game records them (ten lists, list 3 sorted by depth), and for meshes that
// cost their drawing, the lists replayed on the device.

#include "platform/d3d/NullDevice.h"
#include "tools/content/ContentEngine.h"
#include "world/World.h"
#include "world/WorldItem.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

class ItemBenchWorld
{
  public:
    // `objects`: X file text by object name.
    ItemBenchWorld(const std::string& tag, const std::string& worldDef,
                   const std::map<std::string, std::string>& objects)
        : folder(std::filesystem::temp_directory_path() / ("korvanta_" + tag + "_bench")),
          engine(Write(folder, worldDef, objects), "ENU")
    {
        ready = engine.Create() && world.Init(&engine);
        if (ready)
            static_cast<platform::d3d::NullDevice*>(engine.GetGraphics()->GetDevice())->SetRecording(false);
    }
    ~ItemBenchWorld()
    {
        world.ClearDefinitions();
        engine.Release();
        std::filesystem::remove_all(folder);
    }
    ItemBenchWorld(const ItemBenchWorld&) = delete;
    ItemBenchWorld& operator=(const ItemBenchWorld&) = delete;

    bool IsReady() const { return ready; }
    World& GetWorld() { return world; }

    void Update(float seconds) { world.Update(seconds); }
    void Record()
    {
        Graphics& graphics = *engine.GetGraphics();
        graphics.BeginDrawLists(10);
        graphics.SetDrawListSorted(3, true);
        world.Render();
        graphics.StopRecording();
    }
    // The recorded lists drawn on the device, as the frame's end does.
    void Replay()
    {
        Graphics& graphics = *engine.GetGraphics();
        graphics.BeginScene();
        graphics.DrawList(0);
        graphics.DrawList(3);
        graphics.EndScene();
    }
    // The items of the draw lists 0 and 3 of the last frame.
    int RecordedItems() const
    {
        Graphics& graphics = *const_cast<ContentEngine&>(engine).GetGraphics();
        return graphics.GetDrawListAt(0).used + graphics.GetDrawListAt(3).used;
    }
    // The item `i` of `count` on a grid of 50 columns, one unit apart.
    static void Place(WorldItem& item, int i)
    {
        item.SetPositionYaw(Vec3(float(i % 50) - 25.0f, 0.0f, 10.0f + float(i / 50)), 0.37f * float(i));
    }

  private:
    static std::string Write(const std::filesystem::path& root, const std::string& worldDef,
                             const std::map<std::string, std::string>& objects)
    {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Defs");
        std::filesystem::create_directories(root / "Languages");
        std::filesystem::create_directories(root / "Objects");
        std::ofstream(root / "Defs" / "World.def", std::ios::binary) << worldDef;
        std::ofstream(root / "Languages" / "Strings.def", std::ios::binary);
        for (const auto& [name, text] : objects)
            std::ofstream(root / "Objects" / (name + ".x"), std::ios::binary) << text;
        return root.string() + "/";
    }

    std::filesystem::path folder;
    ContentEngine engine;
    World world;
    bool ready = false;
};
