// Stencil shadows on the OpenGL device: a box on a ground plane, lit from the
// upper left, its shadow volume counted in the stencil by the two passes and
// darkened by the shadow quad.

#include "common/directx/Graphics.h"
#include "common/directx/ShadowVolume.h"
#include "platform/d3dx/Math.h"
#include "tests/SkipOrFail.h"
#include "tests/media/GlGraphicsTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace d3d = platform::d3d;
using platform::Matrix;

namespace
{
// The box [-1, 1] x [0, 2] x [-1, 1], its faces clockwise seen from outside.
const char kBox[] = "xof 0303txt 0032\n"
                    "Mesh Box { 8;\n"
                    " -1;0;-1;, 1;0;-1;, 1;0;1;, -1;0;1;, -1;2;-1;, 1;2;-1;, 1;2;1;, -1;2;1;;\n"
                    " 6; 4;4,7,6,5;, 4;0,1,2,3;, 4;0,4,5,1;, 4;3,2,6,7;, 4;0,3,7,4;, 4;1,5,6,2;;\n"
                    "}\n";

struct ColouredVertex
{
    float x, y, z;
    uint32_t diffuse;
};
static_assert(sizeof(ColouredVertex) == 16, "position and diffuse");

const VertexFormat& ColouredFormat()
{
    return VertexFormat::Table[8]; // 0x42
}

const uint32_t kGround = 0xFFC8C8C8u; // 200, 200, 200
const uint32_t kBoxColour = 0xFF3C8CDCu;
const uint32_t kBackground = 0xFF000000u;
const Color kShadow(0, 0, 92, 128);

SharedMatrix Shared(const Matrix& m)
{
    SharedMatrix shared;
    shared.MultiplyBy(m);
    return shared;
}

// One channel of `colour` blended over `under` with `colour`'s alpha.
int Blend(uint32_t under, uint32_t colour, int shift)
{
    const float a = float(colour >> 24) / 255.0f;
    return int(float(under >> shift & 0xFF) * (1.0f - a) + float(colour >> shift & 0xFF) * a + 0.5f);
}

bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

uint32_t Darkened(uint32_t under)
{
    return uint32_t(Blend(under, kShadow.argb, 16)) << 16 | uint32_t(Blend(under, kShadow.argb, 8)) << 8 |
           uint32_t(Blend(under, kShadow.argb, 0));
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v & 0xFFFFFFu);
    return text;
}

class GlShadowTest : public GlGraphicsTest
{
  protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        if (!created)
            return;
        // The same device again, now with a stencil in its depth buffer.
        DisplaySettings settings;
        settings.softwareVertexProcessing = true;
        settings.vsync = false;
        settings.width = kSide;
        settings.height = kSide;
        settings.needStencil = true;
        created = G().Reset(settings);
        if (!created)
            return;
        viewport = ViewportDesc{0, 0, kSide, kSide, 0.0f, 1.0f};
        view = platform::MatrixLookAtLH(platform::Vector3{2.5f, 3.0f, 9.0f},
                                        platform::Vector3{3.0f, 0.0f, -1.0f},
                                        platform::Vector3{0.0f, 1.0f, 0.0f});
        projection = platform::MatrixPerspectiveFovLH(1.0471976f, 1.0f, 1.0f, 100.0f);
        boxWorld = platform::MatrixTranslation(1.0f, 0.0f, 0.0f);
    }

    // The scene, then optionally the volume passes and the shadow quad; the back buffer after.
    std::vector<uint32_t> Frame(ShadowVolume* volume, bool quad)
    {
        G().SetViewport(viewport);
        G().Clear(Color(kBackground));
        G().BeginScene();
        G().SetLighting(false);
        G().SetTexture(0, nullptr);
        G().SetTextureStageOps(0, TextureOp::SelectCurrent, TextureOp::SelectCurrent);

        G().SetTransforms(SharedMatrix(), Shared(view), Shared(projection));
        const ColouredVertex ground[6] = {
            {-10, 0, -10, kGround}, {-10, 0, 10, kGround}, {10, 0, 10, kGround},
            {-10, 0, -10, kGround}, {10, 0, 10, kGround},  {10, 0, -10, kGround},
        };
        G().DrawUserPrimitives(PrimitiveDesc::TriangleList, 2, ground, ColouredFormat());

        G().SetWorldTransform(Shared(boxWorld));
        std::vector<ColouredVertex> box;
        for (uint16_t index : boxMesh.faces)
        {
            const Vec3& p = boxMesh.positions[index];
            box.push_back({p.x, p.y, p.z, kBoxColour});
        }
        G().DrawUserPrimitives(PrimitiveDesc::TriangleList, boxMesh.GetFaceCount(), box.data(),
                               ColouredFormat());

        if (volume != nullptr)
        {
            BeginShadowVolumePass(G(), true);
            volume->Draw();
            BeginShadowVolumePass(G(), false);
            volume->Draw();
            EndShadowVolumePass(G());
        }
        if (quad)
            DrawShadowQuad(G(), viewport, kShadow);
        G().EndScene();

        std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xDEADBEEFu);
        std::shared_ptr<d3d::Surface> back;
        G().GetDevice()->GetBackBuffer(back);
        d3d::LockedRect r;
        if (back && d3d::Succeeded(back->LockRect(r, nullptr, d3d::LockFlag::ReadOnly)))
        {
            for (int y = 0; y < kSide; ++y)
            {
                const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch);
                for (int x = 0; x < kSide; ++x)
                {
                    const uint8_t* p = row + size_t(x) * 4;
                    pixels[size_t(y) * kSide + size_t(x)] =
                        uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
                }
            }
            back->UnlockRect();
        }
        G().Present();
        return pixels;
    }

    // The pixel that shows a world point.
    uint32_t At(const std::vector<uint32_t>& pixels, const Vec3& world, const char* name)
    {
        const platform::Vector3 s =
            platform::Vector3Project(world, viewport, projection, view, platform::MatrixIdentity());
        const int x = int(s.x), y = int(s.y);
        EXPECT_TRUE(x >= 0 && x < kSide && y >= 0 && y < kSide) << name << " is off screen";
        if (x < 0 || x >= kSide || y < 0 || y >= kSide)
            return 0xDEADBEEFu;
        return pixels[size_t(y) * kSide + size_t(x)];
    }

    ViewportDesc viewport{};
    Matrix view{}, projection{}, boxWorld{};
    ShadowMesh boxMesh;
};
} // namespace

TEST_F(GlShadowTest, TheBoxDarkensTheGroundItsVolumeReachesAndNothingElse)
{
    if (!created)
        KORVANTA_SKIP_OR_FAIL("no OpenGL context with a stencil buffer");
    ASSERT_TRUE(boxMesh.Load(kBox, sizeof kBox - 1, G().GetDevice()));
    ASSERT_EQ(boxMesh.GetFaceCount(), 12);
    G().SetStencilClear(true);

    const std::vector<uint32_t> scene = Frame(nullptr, false);
    // No volume drawn, a cleared stencil: the quad changes no pixel.
    const std::vector<uint32_t> quadOnly = Frame(nullptr, true);
    EXPECT_TRUE(quadOnly == scene);

    // Down and to the right (+x). The faces that look at -z and +z are edge-on
    // and count as lit, so the volume's sides at z = -1 and z = 1 are planes.
    ShadowVolume volume;
    const Vec3 light(0.70710677f, -0.70710677f, 0.0f);
    ASSERT_TRUE(volume.Build(G(), boxMesh, light, 20.0f));
    // Silhouette: top/right, and bottom/left, bottom/front, bottom/back,
    // front/right, back/right.
    EXPECT_EQ(volume.GetVertexBuffer().GetCount(), 36);

    std::vector<uint32_t> frames[2];
    for (int frame = 0; frame < 2; ++frame)
    {
        frames[frame] = Frame(&volume, true);
        const std::vector<uint32_t>& shadowed = frames[frame];
        // In world space the box stands on [0, 2] x [-1, 1]; above the ground
        // its volume fills x in [2, 4], y <= 4 - x, z in [-1, 1].
        struct Probe
        {
            const char* name;
            Vec3 world;
            uint32_t want;
        };
        const Probe probes[] = {
            {"ground in the shadow", Vec3(3.0f, 0.0f, 0.0f), Darkened(kGround)},
            {"ground in the shadow near its tip", Vec3(3.5f, 0.0f, -0.5f), Darkened(kGround)},
            // The eye ray enters the volume at z = 1 and leaves it at z = -1, above the ground:
            // counted up by the first pass and down again by the second.
            {"ground seen through the volume", Vec3(2.5f, 0.0f, -5.0f), kGround},
            {"ground past the shadow's tip", Vec3(6.0f, 0.0f, 0.0f), kGround},
            {"ground in front of the shadow", Vec3(3.0f, 0.0f, 2.0f), kGround},
            {"the box's lit top", Vec3(1.0f, 2.0f, 0.0f), kBoxColour},
            {"the box's edge-on front", Vec3(1.0f, 1.0f, 1.0f), kBoxColour},
        };
        for (const Probe& p : probes)
        {
            const uint32_t got = At(shadowed, p.world, p.name);
            EXPECT_TRUE(Near(got, p.want, 2))
                << p.name << " in frame " << frame << ": " << Hex(got) << ", want " << Hex(p.want);
        }
        // Every other pixel is either the scene's own or the scene's darkened.
        int darkened = 0, other = 0;
        for (size_t i = 0; i < scene.size(); ++i)
        {
            if (shadowed[i] == scene[i])
                continue;
            if (Near(shadowed[i], Darkened(scene[i]), 2))
                ++darkened;
            else
                ++other;
        }
        EXPECT_GT(darkened, 500) << "frame " << frame;
        EXPECT_EQ(other, 0) << "frame " << frame;
    }
    // The stencil cleared with the frame: the second frame is the first again.
    EXPECT_TRUE(frames[1] == frames[0]);

    // A clear that leaves the stencil keeps the last frame's counts: the
    // quad alone darkens the old shadow. Callers of the passes turn the
    // stencil clear on.
    G().SetStencilClear(false);
    const std::vector<uint32_t> stale = Frame(nullptr, true);
    EXPECT_TRUE(stale == frames[1]);
}
