// An animated mesh item in a World, drawn on the OpenGL device without a
// display and read back: at once and through the draw lists.
//
// The mesh "Sign": a frame "Panel" with a unit quad at z 0 facing -z, which
// the set "Slide" moves from x -1 to x 1 in one second, and a frame "Glass"
// with the same quad 1.25 up, transparent and drawn at alpha 0.5. The item
// stands at x 1. The camera looks along +z from z -4 with a 90-degree field
// on 256 x 256 pixels, so a point (x, y, 0) lands on pixel
// (128 + 32 x, 128 - 32 y). One white light travels along +z, straight onto
// the quads: they take full white, and the glass half of it over the
// background.

#include "DefTestUtil.h"
#include "TestWorldEngine.h"
#include "common/directx/Camera.h"
#include "common/directx/GraphicsConstants.h"
#include "common/directx/MeshCache.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"
#include "world/ItemFactory.h"
#include "world/MeshItem.h"
#include "world/MeshItemDef.h"
#include "world/World.h"

namespace
{

const char* const kSign = R"(xof 0303txt 0032
Material White { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }
Frame Sign {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Panel {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh PanelQuad { 4; -0.5;-0.5;0;, -0.5;0.5;0;, 0.5;0.5;0;, 0.5;-0.5;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
 Frame Glass {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1.25,0,1;; }
  Mesh GlassQuad { 4; -0.5;-0.5;0;, -0.5;0.5;0;, 0.5;0.5;0;, 0.5;-0.5;0;; 2; 3;0,1,2;, 3;0,2,3;;
   MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }
   MeshMaterialList { 1; 2; 0,0;; { White } } }
 }
}
AnimationSet Slide { Animation { { Panel } AnimationKey { 2; 2; 0; 3; -1,0,0;;, 3600; 3; 1,0,0;;; } } }
)";

constexpr uint32_t kBackground = 0x000040;

class GlMeshItemTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        RegisterWorldItemClasses();
        folder = std::make_unique<def_test::TempFolder>("glmeshitem");
        def_test::WriteText(folder->path / "Defs" / "World.def", "");
        def_test::WriteText(folder->path / "Languages" / "Strings.def", "");
        def_test::WriteText(folder->path / "Objects" / "Sign.x", kSign);
        resources = std::make_unique<ResourceSystem>(String("ENU"), false,
                                                     String((folder->path.string() + "/").c_str()));
        textures = std::make_unique<TextureManager>(G(), *resources, false);
        cache = std::make_unique<MeshCache>(&G(), resources.get(), textures.get());
        engine.resources = resources.get();
        engine.textures = textures.get();
        engine.meshes = cache.get();
        engine.graphics = &G();
        engine.camera =
            Camera(G(), Vec3(0, 0, -4), Vec3(0, 0, 0), Vec3(0, 1, 0), 1.5707964f, 1.0f, 20.0f, 1.0f);
        engine.camera.UpdateView(true);
        engine.camera.UpdateProjection(true);
        world = std::make_unique<World>();
        ASSERT_TRUE(world->Init(&engine));
        G().BeginScene();
    }
    void TearDown() override
    {
        if (created)
        {
            G().BeginDrawLists(0);
            G().EndScene();
        }
        world.reset();
        cache.reset();
        textures.reset();
        resources.reset();
        folder.reset();
        GlGraphicsTest::TearDown();
    }

    void StartScene()
    {
        G().SetCamera(engine.camera);
        G().Clear(Color(0xFF000000u | kBackground));
        G().SetZEnable(true);
        G().SetZWriteEnable(true);
        G().SetAlphaBlend(true);
        G().SetCullMode(CullMode::None);
        G().SetLighting(true);
        G().SetAmbient(Color(0xFF000000u));
        G().SetTextureStageOps(0, TextureOp::Modulate, TextureOp::Modulate);
        const LightDesc light(platform::Vector3{0, 0, 1}, platform::ColorValue{1, 1, 1, 1});
        G().SetLight(0, &light);
        G().EnableLight(0, true);
    }

    std::unique_ptr<def_test::TempFolder> folder;
    std::unique_ptr<ResourceSystem> resources;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<MeshCache> cache;
    world_test::TestWorldEngine engine;
    std::unique_ptr<World> world;
};

} // namespace

// A quarter into the slide the panel covers x 0..1 (pixels 128..160), three
// quarters in x 1..2 (160..192); the glass stays above the item's place,
// half white over the background, drawn at once or replayed from the lists.
TEST_F(GlMeshItemTest, TheSlidingPanelAndItsGlassLandOnTheirPixels)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context");
    MeshItemDef* sign = new MeshItemDef();
    sign->name = "Sign";
    world->AddDefinition(WorldDefType::Mesh, sign);
    ASSERT_TRUE(def_test::ReadDef(*sign, "{ TransparentFrames { Glass } "
                                         "Animations { Slide { FrameAlphas { Glass = 0.5 } } } }"));
    ASSERT_TRUE(sign->Resolve(*world));
    MeshItem* item = dynamic_cast<MeshItem*>(world->CreateItemFromDefinition(sign));
    ASSERT_NE(item, nullptr);
    item->SetPosition(Vec3(1.0f, 0.0f, 0.0f));
    item->PlayAnimationByName(String("Slide"));

    constexpr int kWhite = -1, kBack = -2, kHalf = -3;
    struct Probe
    {
        int x, y;
        int want;
        const char* what;
    };
    struct Case
    {
        float seconds; // advanced before drawing
        bool recorded;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> quarter = {
        {136, 128, kWhite, "panel"},     {156, 120, kWhite, "panel's right"},
        {124, 128, kBack, "left of it"}, {170, 128, kBack, "right of it"},
        {160, 88, kHalf, "glass"},       {140, 88, kBack, "left of the glass"}};
    const std::vector<Probe> threeQuarters = {{136, 128, kBack, "the panel's old place"},
                                              {176, 128, kWhite, "panel"},
                                              {188, 136, kWhite, "panel's lower right"},
                                              {160, 88, kHalf, "glass"}};
    const Case cases[] = {
        {0.25f, false, quarter},
        {0.5f, false, threeQuarters},
        {0.0f, true, threeQuarters},
        {0.5f, true, quarter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.recorded ? "recorded" : "at once") + " at " +
                     std::to_string(item->GetAnimationTime() + c.seconds));
        item->AdvanceAnimation(c.seconds);
        StartScene();
        if (c.recorded)
        {
            G().BeginDrawLists(6);
            G().SetDrawListSorted(3, true);
            world->Render();
            G().StopRecording();
            G().DrawList(0);
            G().DrawList(3);
        }
        else
            world->Render();
        for (const Probe& p : c.probes)
        {
            const uint32_t got = BackPixel(p.x, p.y);
            const int background[3] = {0, 0, 0x40};
            for (int channel = 0; channel < 3; ++channel)
            {
                const int level = int((got >> (16 - 8 * channel)) & 0xFF);
                const int want = p.want == kWhite  ? 255
                                 : p.want == kBack ? background[channel]
                                                   : (255 * 128 + background[channel] * 127) / 255;
                EXPECT_NEAR(level, want, 3)
                    << p.what << " at " << p.x << "," << p.y << " channel " << channel;
            }
        }
    }
}
