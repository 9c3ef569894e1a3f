/*
 * Gives a test a private folder and a working mesh cache, plus helpers that fill the folder with X
 * text, fixtures or textures. A test writes its files first and then calls Get, which loads them
 * by name through the cache. The cache works on the resource system and texture manager, which are
 * built before it and dropped after it.
 */
#pragma once
// A content folder of its own per test, holding the X files and textures
// the mesh tests write, with the resource system, textures and mesh cache
// over it on the null device.

#include "MediaTestUtil.h"
#include "common/Errors.h"
#include "common/ResourceSystem.h"
#include "common/directx/MeshCache.h"
#include "common/directx/MeshFile.h"
#include "common/directx/Texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace mesh_test
{
namespace fs = std::filesystem;

// Returns the text of a RaisedError, or an empty string when f finishes normally. Exceptions of
// other types pass through to the test framework.
inline std::string Raised(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const RaisedError& e)
    {
        return e.GetText();
    }
    return std::string();
}

class MeshContent : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(null.Create());
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name together keep parallel runs out of one another's
        // folders. Anything left under the same name is removed before the folders are made.
        root = fs::temp_directory_path() /
               ("korvanta-mesh-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root / "Objects");
        fs::create_directories(root / "Textures");
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String((root.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(null.G(), *resources, false);
        cache = std::make_unique<MeshCache>(&null.G(), resources.get(), textures.get());
    }
    void TearDown() override
    {
        // The reverse of the building order: the cache was given pointers to the other two, and
        // the textures a reference to the resources. The folder goes last, when its users are
        // gone.
        cache.reset();
        textures.reset();
        resources.reset();
        fs::remove_all(root);
    }

    void WriteObject(const std::string& name, const std::string& text)
    {
        std::ofstream out(root / "Objects" / (name + ".x"), std::ios::binary);
        out << text;
    }
    void CopyFixture(const std::string& fixture, const std::string& name)
    {
        fs::copy_file(fs::path(KORVANTA_FIXTURES) / "mesh" / fixture, root / "Objects" / (name + ".x"),
                      fs::copy_options::overwrite_existing);
    }
    // A small image under `name` in the textures folder.
    void WriteTexture(const std::string& name)
    {
        fs::copy_file(fs::path(KORVANTA_FIXTURES) / "media" / "Textures" / "Jpeg8.jpg", root / "Textures" / name,
                      fs::copy_options::overwrite_existing);
    }
    String ObjectPath(const char* name) { return resources->OpenResource(ResObj, name)->GetPath(); }
    MeshFile* Get(const char* name, const char* bounding = "", const char* shadow = "")
    {
        return cache->Get(String(name), String(bounding), String(shadow));
    }

    NullGraphics null;
    fs::path root;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<MeshCache> cache;
};

// One triangle mesh, named `name`, with one untextured material.
inline std::string Triangle(const std::string& name, float x = 0.0f)
{
    // The corners are (x,0,0), (x+1,0,0) and (x,2,3), so with x = 5 the mesh spans 5 to 6, 0 to 2
    // and 0 to 3.
    const std::string a = std::to_string(x), b = std::to_string(x + 1.0f);
    return "Mesh " + name + " { 3; " + a + ";0;0;, " + b + ";0;0;, " + a +
           ";2;3;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }\n";
}

// Goes once at the start of a file; Triangle leaves it out so that several meshes can be joined
// behind one header.
inline const char* kHeader = "xof 0303txt 0032\n";

} // namespace mesh_test
