// Skinned, animated meshes drawn lit on the OpenGL device and read back, and
// picked through the camera ray of a pixel; then the bundled figures drawn
// with their painted textures.
//
// The rig of the first tests: two bones, "Body" at the origin and "Arm" one
// unit to its right. Body carries a quad x, y in -0.5..0.5; Arm a quad
// reaching from x 1 to 2, y in -0.4..0.4; both at z 0 facing -z. The arm's
// root vertices are shared half and half with Body. The set "Swing" turns
// Arm about y by -60 degrees from tick 1800 on (keys at 0, 1800 and 3600),
// so its quad swings away from the camera: a point dx along it lands at
// (1 + dx/2, y, 0.866 dx) in the rig, its normal (0.866, 0, -0.5).
//
// The instance stands at x -0.5; the camera looks along +z from z -4 with a
// 90-degree field on 256 x 256 pixels, so a point at depth d lies
// 128 x / d pixels right of the centre column 128. Body fills x 96..128; the
// arm in its bind pose 144..176, and swung 144..154 (its middle, dx 0.5, at
// 128 + 128 x 0.75 / 4.433 = 149.7), 11 rows above and below row 128.
//
// One white directional light travels along (-1, 0, 1) / sqrt 2; no ambient
// light. Body, facing -z, takes cos 45 = 0.707 (180 of 255); the swung arm
// 0.707 x (0.866 + 0.5) = 0.966 (246); the root's blended normal, turned by
// half the angle, takes 0.707 x (0.5 + 0.866), the same.

#include "MeshTestFiles.h"

#include "common/ValueTypes.h"
#include "common/directx/Camera.h"
#include "common/directx/GraphicsConstants.h"
#include "common/directx/MeshInstance.h"
#include "platform/d3dx/Math.h"
#include "platform/image/ImageWriter.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace d3d = platform::d3d;
namespace fs = std::filesystem;

namespace
{

const char* const kRig = R"(xof 0303txt 0032
Frame Rig {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Frame Arm { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; } }
 }
 Mesh Skin {
  8;
  -0.5;-0.5;0;, -0.5;0.5;0;, 0.5;0.5;0;, 0.5;-0.5;0;,
  1;-0.4;0;, 1;0.4;0;, 2;0.4;0;, 2;-0.4;0;;
  4;
  3;0,1,2;, 3;0,2,3;, 3;4,5,6;, 3;4,6,7;;
  MeshNormals { 1; 0;0;-1;; 4; 3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;; }
  MeshMaterialList { 1; 4; 0,0,0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
  XSkinMeshHeader { 2; 2; 2; }
  SkinWeights { "Body"; 6; 0,1,2,3,4,5; 1,1,1,1,0.5,0.5; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  SkinWeights { "Arm"; 4; 4,5,6,7; 0.5,0.5,1,1; 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }
 }
}
AnimationSet Swing {
 Animation { { Arm }
  AnimationKey { 0; 3; 0; 4; 1,0,0,0;;, 1800; 4; 0.8660254,0,0.5,0;;, 3600; 4; 0.8660254,0,0.5,0;;; }
 }
}
)";

constexpr uint32_t kBackground = 0x000040;

class GlMeshTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("korvanta-glmesh-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root / "Objects");
        fs::create_directories(root / "Textures");
        std::ofstream(root / "Objects" / "Rig.x", std::ios::binary) << kRig;
        OpenContent();
        G().BeginScene();
    }
    void TearDown() override
    {
        if (created)
            G().EndScene();
        cache.reset();
        textures.reset();
        resources.reset();
        if (!root.empty())
            fs::remove_all(root);
        GlGraphicsTest::TearDown();
    }
    void OpenContent()
    {
        cache.reset();
        textures.reset();
        resources = std::make_unique<ResourceSystem>(String("ENU"), false, String((root.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(G(), *resources, false);
        cache = std::make_unique<MeshCache>(&G(), resources.get(), textures.get());
    }

    // The camera and light of the file header, no ambient light, depth
    // tested, nothing culled.
    void StartScene()
    {
        camera = Camera(G(), Vec3(0, 0, -4), Vec3(0, 0, 0), Vec3(0, 1, 0), 1.5707964f, 1.0f, 20.0f, 1.0f);
        camera.UpdateView(true);
        camera.UpdateProjection(true);
        G().SetCamera(camera);
        G().Clear(Color(0xFF000000u | kBackground));
        G().SetZEnable(true);
        G().SetZWriteEnable(true);
        G().SetAlphaBlend(false);
        G().SetCullMode(CullMode::None);
        G().SetLighting(true);
        G().SetAmbient(Color(0xFF000000u));
        G().GetDevice()->SetRenderState(d3d::RenderState::NormalizeNormals, 1);
        G().SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        const LightDesc light(platform::Vector3{-0.70710678f, 0, 0.70710678f}, platform::ColorValue{1, 1, 1, 1});
        G().SetLight(0, &light);
        G().EnableLight(0, true);
    }

    // The whole back buffer, bytes B, G, R, A.
    std::vector<uint8_t> BackBuffer()
    {
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        std::shared_ptr<d3d::Surface> back;
        G().GetDevice()->GetBackBuffer(back);
        d3d::LockedRect r;
        if (!back || d3d::Failed(back->LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
            return {};
        for (int y = 0; y < kSide; ++y)
            std::memcpy(&out[size_t(y) * kSide * 4], static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch),
                        size_t(kSide) * 4);
        back->UnlockRect();
        return out;
    }
    // With KORVANTA_SHOT_DIR set, the back buffer as <name>.jpg there, to look at.
    void SaveShot(const std::string& name)
    {
        const char* folder = std::getenv("KORVANTA_SHOT_DIR");
        if (folder == nullptr || *folder == 0)
            return;
        const std::vector<uint8_t> pixels = BackBuffer();
        EXPECT_TRUE(platform::WriteJpeg((fs::path(folder) / (name + ".jpg")).string(), pixels.data(), kSide, kSide,
                                        95));
    }
    static void ExpectGrey(uint32_t got, int level, const std::string& what)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((got >> shift) & 0xFF), level, 3) << what << " channel " << shift;
    }

    fs::path root;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<MeshCache> cache;
    Camera camera;
};

} // namespace

// Before the swing both quads lie flat and take the same light; at 0.75 s
// (tick 2699, between the two turned keys) the arm stands where its bone puts
// it, lit by its turned normal, and its bind place is empty.
TEST_F(GlMeshTest, SkinnedArmMovesWithItsBoneAndTakesTheLightOfItsTurnedNormal)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    MeshFile* rig = cache->Get(String("Rig"), String(), String());
    ASSERT_NE(rig, nullptr);
    MeshInstance instance;
    instance.Bind(rig);
    instance.SetWorldMatrix(platform::MatrixTranslation(-0.5f, 0, 0));
    const int kBody = 180, kArm = 246; // 255 x cos 45, 255 x 0.966
    struct Probe
    {
        int x, y;
        int level; // -1: the background
        const char* what;
    };
    struct Case
    {
        float seconds;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {0.0f,
         {{112, 128, kBody, "body"},
          {100, 118, kBody, "body, upper left"},
          {150, 128, kBody, "arm near its root"},
          {168, 128, kBody, "arm's far end"},
          {112, 150, -1, "below the body"}}},
        {0.75f,
         {{112, 128, kBody, "body"},
          {150, 128, kArm, "swung arm's middle"},
          {150, 121, kArm, "swung arm, upper half"},
          {145, 132, kArm, "swung arm by its root"},
          {168, 128, -1, "the arm's bind place"},
          {160, 128, -1, "beyond the swung arm"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("at " + std::to_string(c.seconds) + " s");
        instance.SetTime(c.seconds);
        StartScene();
        rig->Draw(platform::MatrixIdentity(), 0, Color(255, 255, 255, 255), &instance, nullptr, *G().GetDevice());
        SaveShot("Rig" + std::to_string(int(c.seconds * 100)));
        for (const Probe& p : c.probes)
        {
            const uint32_t got = BackPixel(p.x, p.y);
            if (p.level < 0)
                EXPECT_EQ(got, kBackground) << p.what;
            else
                ExpectGrey(got, p.level, p.what);
        }
    }
}

// The ray of a pixel, taken into the rig's space, hits the face under it;
// picking reads the file's frames, so the arm is hit where it is modelled
// whatever the animation; beside the mesh nothing is hit.
TEST_F(GlMeshTest, ThePixelsRayHitsTheFaceUnderIt)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    MeshFile* rig = cache->Get(String("Rig"), String(), String());
    ASSERT_NE(rig, nullptr);
    StartScene();
    // Into the rig's space: the inverse of its placement at x -0.5.
    const SharedMatrix inverse = MakeTranslationMatrix(0.5f, 0, 0);
    struct Case
    {
        int x, y;
        bool hit;
        uint32_t face;
        float modelX, modelY; // where the ray meets z 0
    };
    // A pixel's centre at depth 4: (x - 128) / 32, (128 - y) / 32, and the rig stands 0.5 to the left.
    const Case cases[] = {
        {104, 120, true, 0, -0.25f, 0.25f}, // above the body's diagonal
        {120, 136, true, 1, 0.25f, -0.25f}, // below it
        {168, 128, true, 3, 1.75f, 0.0f},   // the arm's lower triangle
        {168, 124, true, 3, 1.75f, 0.125f},
        {160, 120, true, 2, 1.5f, 0.25f},   // its upper one
        {200, 128, false, 0, 0, 0},
        {112, 60, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Ray ray;
        camera.ScreenToRay(ray, c.x, c.y);
        ray.Transform(inverse);
        float distance = -1, u = 0, v = 0;
        uint32_t face = 99;
        ASSERT_EQ(rig->RayPickAll(ray, distance, face, u, v), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(face, c.face);
        Vec3 at = ray.origin;
        ray.OffsetAlong(at, distance);
        EXPECT_NEAR(at.x, c.modelX, 0.02f);
        EXPECT_NEAR(at.y, c.modelY, 0.02f);
        EXPECT_NEAR(at.z, 0.0f, 1e-3f);
    }
}

namespace
{

// The figure tools' output drawn from the front, turned a little, standing
// in their first set.
class GlFigureTest : public GlMeshTest
{
  protected:
    void SetUp() override
    {
        GlMeshTest::SetUp();
        if (!created)
            return;
        for (const char* tool : {"meshgen", "texgen"})
        {
            const fs::path path = fs::path(KORVANTA_TOOLS_DIR) / tool;
            const std::string command = path.string() + " figures " + root.string() + " > /dev/null";
            generated = generated && fs::exists(path) && std::system(command.c_str()) == 0;
        }
        // A plain white picture stands in for every texture in the untextured look.
        const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
        generated = generated && platform::WriteBmp((root / "Textures" / "White.bmp").string(), white.data(), 4, 4);
        OpenContent();
    }

    // The figure `height` tall framed whole, turned by `yaw`, lit from the
    // top left and in front; the number of pixels it covers.
    int DrawFigure(MeshFile& figure, MeshInstance& instance, float height, float yaw,
                   const MeshFile::Substitutions* substitutions)
    {
        camera = Camera(G(), Vec3(0.0f, 0.75f * height, -1.6f * height), Vec3(0.0f, 0.48f * height, 0.0f), Vec3(0, 1, 0),
                        0.7853982f, 0.1f, 50.0f, 1.0f);
        camera.UpdateView(true);
        camera.UpdateProjection(true);
        G().SetCamera(camera);
        G().Clear(Color(0xFF000000u | kBackground));
        G().SetDefaultStates();
        G().SetZEnable(true);
        G().SetZWriteEnable(true);
        G().SetAlphaBlend(true);
        G().SetLighting(true);
        G().SetAmbient(Color(0xFF606060u));
        G().SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        const LightDesc light(platform::Vector3{0.45f, -0.6f, 0.66f}, platform::ColorValue{0.85f, 0.82f, 0.76f, 1});
        G().SetLight(0, &light);
        G().EnableLight(0, true);
        instance.SetWorldMatrix(platform::MatrixRotationY(yaw));
        figure.Draw(platform::MatrixIdentity(), 0, Color(255, 255, 255, 255), &instance, substitutions,
                    *G().GetDevice());
        int covered = 0;
        const std::vector<uint8_t> pixels = BackBuffer();
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            covered += (uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i]) != kBackground;
        return covered;
    }

    bool generated = true;
};

// Pixels of two pictures of the same size that differ by more than a little.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int count = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        count += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
    return count;
}

} // namespace

// Each figure fills a good part of its frame, and its painted texture shows:
// most of the figure looks different from the same figure drawn plain white.
TEST_F(GlFigureTest, EveryFigureDrawsWithItsPaintedTexture)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    ASSERT_TRUE(generated) << "the figure tools did not run";
    const struct
    {
        const char* name;
        float height;
    } figures[] = {{"Hero", 1.9f}, {"Goblin", 1.4f}, {"GoblinChief", 2.0f},
                   {"Wolf", 1.1f}, {"Golem", 2.0f},  {"Imp", 1.3f}};
    MeshFile::Substitutions plain(17);
    plain.Set(String(), textures->GetTextureByName(String("White.bmp")));
    for (const auto& f : figures)
    {
        SCOPED_TRACE(f.name);
        MeshFile* figure = cache->Get(String(f.name), String(), String());
        ASSERT_NE(figure, nullptr);
        MeshInstance instance;
        instance.Bind(figure);
        instance.PlayAnimation(String("Stand"), nullptr, nullptr, 0.6f);
        const int covered = DrawFigure(*figure, instance, f.height, 0.45f, nullptr);
        const std::vector<uint8_t> painted = BackBuffer();
        SaveShot(std::string("Figure") + f.name);
        EXPECT_GT(covered, kSide * kSide / 12) << "too small in its frame";
        EXPECT_EQ(DrawFigure(*figure, instance, f.height, 0.45f, &plain), covered);
        EXPECT_GT(Differing(painted, BackBuffer()), covered / 2);
        DrawFigure(*figure, instance, f.height, 0.45f + 3.1415927f, nullptr);
        SaveShot(std::string("Figure") + f.name + "Back");
    }
}

// The game shows a skin tone by swapping each body part's texture, named by
// the part, for the tone's file: skin 1's files are the hero's own, and the
// five tones give five looks.
TEST_F(GlFigureTest, TheHerosSkinTonesSwapByBodyPartName)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    ASSERT_TRUE(generated) << "the figure tools did not run";
    MeshFile* hero = cache->Get(String("Hero"), String(), String());
    ASSERT_NE(hero, nullptr);
    MeshInstance instance;
    instance.Bind(hero);
    const char* const parts[] = {"HeroHead", "HeroBody", "HeroLegs", "HeroGloves", "HeroBoots"};
    const char* const suffixes[] = {"_skin4.dds", ".dds", "_skin1.dds", "_skin3.dds", "_skin2.dds"};
    DrawFigure(*hero, instance, 1.9f, 0.0f, nullptr);
    const std::vector<uint8_t> own = BackBuffer();
    std::vector<std::vector<uint8_t>> looks;
    for (int skin = 0; skin < 5; ++skin)
    {
        SCOPED_TRACE("skin " + std::to_string(skin));
        MeshFile::Substitutions tone(17);
        for (const char* part : parts)
        {
            TextureRef texture = textures->GetTextureByName(String((std::string(part) + suffixes[skin]).c_str()));
            ASSERT_NE(texture, nullptr);
            tone.Set(String(part), texture);
        }
        DrawFigure(*hero, instance, 1.9f, 0.0f, &tone);
        looks.push_back(BackBuffer());
        SaveShot("HeroSkin" + std::to_string(skin));
        if (skin == 1)
        {
            EXPECT_EQ(Differing(looks.back(), own), 0);
        }
        for (int other = 0; other < skin; ++other)
            EXPECT_GT(Differing(looks.back(), looks[size_t(other)]), 100) << "like skin " << other;
    }
}
