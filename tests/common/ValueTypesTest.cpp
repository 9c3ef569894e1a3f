/*
 * Tests the small value types for colours, vectors, points, rectangles, rays, matrices and
 * materials, together with their text and binary forms. Text goes out through Written, and the
 * readers parse it back from a MemoryStream. Several expectations fix differences that are easy to
 * miss: whether a conversion truncates or rounds, which edges count as inside, and what a failed
 * read leaves behind. The matrix tests follow block addresses and share counts to show when
 * storage is shared and when it is copied.
 */
#include "common/ValueTypes.h"

#include "common/HashMap.h"
#include "common/Stream.h"
#include "platform/d3dx/Math.h"
#include "tests/common/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{

// Runs a writer against a buffered text stream and returns the text produced. The stream is closed
// before Data() is taken, so that buffered output has been passed on.
std::string Written(const std::function<void(Stream&)>& write)
{
    MemoryStream s({}, true, true, false);
    s.OpenWrite();
    write(s);
    EXPECT_TRUE(s.Close());
    return s.Data();
}

} // namespace

// The text lists red, green, blue and an optional alpha, while argb keeps alpha on top, so
// (1,2,3,4) becomes 0x04010203. Three channels give an alpha of 255.
TEST(ValueTypes, ColorReaderTakesThreeOrFourChannels)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t argb;
    } cases[] = {
        {"Color = ( 255 , 0 , 0 )", true, 0xFFFF0000u},
        {"Color = (1,2,3,4)", true, 0x04010203u},
        {"Color=(256,0,-1)", true, 0xFF0000FFu}, // low 8 bits of each
        {"Color = (1,2)", false, 0},
        {"Color = (1,2,3;", false, 0},
        {"Color = (1,2,3,4,5)", false, 0},
        {"Color = 1,2,3", false, 0},
        {"Colour = (1,2,3)", false, 0},
    };
    for (const Case& c : cases)
    {
        MemoryStream s(c.text);
        // This start value reveals any partial write: a failed read must leave the colour as it
        // was.
        Color color(0x12345678u);
        EXPECT_EQ(color.Read(s, "Color"), c.ok) << c.text;
        EXPECT_EQ(color.argb, c.ok ? c.argb : 0x12345678u) << c.text;
    }

    MemoryStream f("Tint = (255, 0, 51)");
    ColorF tint;
    ASSERT_TRUE(tint.Read(f, "Tint"));
    EXPECT_FLOAT_EQ(tint.r, 1.0f);
    // Channels are scaled by 255, so 51 becomes 0.2.
    EXPECT_FLOAT_EQ(tint.b, 0.2f);
    EXPECT_FLOAT_EQ(tint.a, 1.0f);
}

TEST(ValueTypes, WritersEmitExactText)
{
    EXPECT_EQ(Written([](Stream& s) { Color(255, 0, 0).Write(s, "Color"); }), "Color = (255,0,0,255)\n");
    // Float colours are written as whole channels and truncated: 0.5 * 255 = 127.5 appears as 127.
    // The alpha is written even though it was not given.
    EXPECT_EQ(Written([](Stream& s) { ColorF(1.0f, 0.5f, 0.0f).Write(s, "Tint"); }),
              "Tint = (255,127,0,255)\n");
    EXPECT_EQ(Written([](Stream& s) { Vec3(1.0f, -2.5f, 0.0f).Write(s, "Pos"); }),
              "Pos = (1.000000,-2.500000,0.000000)\n");
    EXPECT_EQ(Written([](Stream& s) { Vec2(0.25f, 3.0f).Write(s, "V"); }), "V = (0.250000,3.000000)\n");
    EXPECT_EQ(Written([](Stream& s) { Vec4(1.0f, 2.0f, 3.0f, 4.0f).Write(s, "Q"); }),
              "Q = (1.000000,2.000000,3.000000,4.000000)\n");
    EXPECT_EQ(Written([](Stream& s) { Point(-3, 7).Write(s, "At"); }), "At = (-3,7)\n");
    EXPECT_EQ(Written([](Stream& s) { IntSize(640, 480).Write(s, "Size"); }), "Size = (640,480)\n");
}

// The fractions used are exact in binary and fit into six decimals, so they can be compared
// exactly after the trip through text.
TEST(ValueTypes, EveryFormRoundTrips)
{
    Vec2 v2(1.5f, -0.125f);
    Vec3 v3(100.0f, 0.5f, -7.25f);
    Vec4 v4(0.0f, 1.0f, -1.0f, 0.75f);
    Color c(12, 34, 56, 78);
    ColorF cf(Color(255, 128, 1, 0));
    Point p(-40000, 12);
    IntSize size(1024, 768);
    std::string text = Written(
        [&](Stream& s)
        {
            v2.Write(s, "A");
            v3.Write(s, "B");
            v4.Write(s, "C");
            c.Write(s, "D");
            cf.Write(s, "E");
            p.Write(s, "F");
            size.Write(s, "G");
        });
    MemoryStream r(text);
    Vec2 a;
    Vec3 b;
    Vec4 c4;
    Color d;
    ColorF e;
    Point f;
    IntSize g;
    Point2F h;
    // The reads follow the order in which the keys were written.
    ASSERT_TRUE(a.Read(r, "A") && b.Read(r, "B") && c4.Read(r, "C") && d.Read(r, "D") && e.Read(r, "E") &&
                f.Read(r, "F") && g.Read(r, "G"));
    EXPECT_FALSE(a != v2);
    EXPECT_EQ(b.x, v3.x);
    EXPECT_EQ(b.z, v3.z);
    EXPECT_EQ(c4.w, v4.w);
    EXPECT_EQ(d, c);
    // The text holds only whole channels, so the float colours are compared after conversion to
    // Color.
    EXPECT_EQ(e.ToColor(), cf.ToColor());
    EXPECT_EQ(f.x, p.x);
    EXPECT_EQ(g.height, 768);

    MemoryStream font("TopLeft = ( 0.5 , 2 )");
    ASSERT_TRUE(h.Read(font, "TopLeft"));
    EXPECT_EQ(h.x, 0.5f);
    EXPECT_EQ(h.y, 2.0f);
}

// Binary streams store no key, so the name passed is not used. Vec3 takes 12 bytes and Color 16,
// four for each channel; the total of 28 shows that the refused Point and IntSize wrote nothing.
TEST(ValueTypes, BinaryForms)
{
    MemoryStream w({}, false, true, false);
    w.OpenWrite();
    EXPECT_TRUE(Vec3(1.0f, 2.0f, 3.0f).Write(w, "ignored"));
    EXPECT_TRUE(Color(1, 2, 3, 4).Write(w, "ignored"));
    EXPECT_FALSE(Point(1, 2).Write(w, "ignored"));
    EXPECT_FALSE(IntSize(1, 2).Write(w, "ignored"));
    ASSERT_TRUE(w.Close());
    ASSERT_EQ(w.Data().size(), 12u + 16u);

    MemoryStream r(w.Data(), false, true, false);
    Vec3 v;
    Color c;
    EXPECT_TRUE(v.Read(r, "ignored"));
    EXPECT_TRUE(c.Read(r, "ignored"));
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(c, Color(1, 2, 3, 4));
}

// Unlike Color, a vector is filled while it is being parsed: x and y already hold the new values
// when "oops" stops the read, and z keeps its old one.
TEST(ValueTypes, FailedReaderKeepsWhatItRead)
{
    MemoryStream s("Pos = (1, 2, oops)");
    Vec3 v(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(v.Read(s, "Pos"));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 9.0f);
}

TEST(ValueTypes, ColourConversionsRoundTruncateAndClamp)
{
    // ToColor truncates, so 0.999 * 255 = 254.745 gives 254, while SetFromFloats rounds the same
    // value to 255 and 127.5 to 128.
    EXPECT_EQ(ColorF(0.999f, 0.0f, 0.0f, 1.0f).ToColor().GetRed(), 254);
    Color c;
    c.SetFromFloats(0.999f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(c.GetRed(), 255);
    EXPECT_EQ(c.GetGreen(), 128);
    EXPECT_EQ(c.GetAlpha(), 255);

    // Out of range saturates instead of wrapping (1.01 would otherwise become 1).
    c.SetFromFloats(1.01f, -0.2f, 300.0f, std::nanf(""));
    // NaN ends as 0 in the alpha channel; values below zero also give 0, and values above one give
    // 255.
    EXPECT_EQ(c, Color(255, 0, 255, 0));
    EXPECT_EQ(ColorF(1.01f, -0.5f, 2.0f, 0.5f).ToColor(), Color(255, 0, 255, 127));

    Color argb(0x80102030u);
    EXPECT_EQ(argb.GetAlpha(), 0x80);
    EXPECT_EQ(argb.GetRed(), 0x10);
    EXPECT_EQ(argb.GetGreen(), 0x20);
    EXPECT_EQ(argb.GetBlue(), 0x30);
    // Integer channels behave differently from floats: they keep their low 8 bits instead of
    // saturating, so 0x1FF becomes 0xFF and 0x101 becomes 1.
    argb.SetAlpha(0x1FF);
    EXPECT_EQ(argb.argb, 0xFF102030u);
    EXPECT_EQ(Color(0x101, 0x102, 0x103).argb, 0xFF010203u);

    struct Case
    {
        // The quotient is rounded to nearest: 127 / 255 lies just under one half and gives 0, 128
        // / 255 just over it and gives 1.
        int a, b, expected;
    } cases[] = {{255, 255, 255}, {128, 128, 64}, {1, 127, 0}, {1, 128, 1}, {0, 255, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(MulDiv255(k.a, k.b), k.expected) << k.a << "*" << k.b;
    EXPECT_EQ(ModulateColors(Color(255, 128, 0, 128), Color(255, 128, 255, 128)), Color(255, 64, 0, 64));
}

TEST(ValueTypes, AnglesRectsAndPoints)
{
    struct Case
    {
        // Whole turns of 6.2831855 are added or removed until the angle is in range; -13 needs
        // three of them. A full turn stays as it is, so the upper end belongs to the range.
        float in, out;
    } cases[] = {
        {-0.5f, 5.7831855f}, {7.0f, 0.7168145f}, {0.0f, 0.0f}, {6.2831855f, 6.2831855f}, {-13.0f, 5.849556f}};
    for (const Case& c : cases)
    {
        float a = c.in;
        WrapAngle(a);
        EXPECT_NEAR(a, c.out, 1e-5f) << c.in;
    }

    // The arguments are left, right, top, bottom, so this spans 10 to 20 across and 30 to 40 down.
    // Rect, used at the end of this test, takes left, top, right, bottom.
    RectF r(10.0f, 20.0f, 30.0f, 40.0f);
    EXPECT_EQ(r.GetWidth(), 10.0f);
    EXPECT_EQ(r.GetHeight(), 10.0f);
    EXPECT_TRUE(r.Contains(Point(10, 30)));  // left and top edges are inside
    EXPECT_FALSE(r.Contains(Point(20, 35))); // right edge
    EXPECT_FALSE(r.Contains(Point(15, 40))); // bottom edge
    EXPECT_FALSE(r.Contains(Point(9, 35)));

    // The low 16 bits are x and the high 16 bits are y, both signed, so 0xFFFF gives -1 instead of
    // 65535.
    Point p = Point::FromMouseParam(0x0005FFFFu);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, 5);
    p = Point::FromMouseParam(0x80000010u);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, -32768);
    EXPECT_EQ((Point(1, 2) + Point(3, 4)).y, 6);
    EXPECT_EQ((Point(1, 2) - Point(3, 4)).x, -2);
    EXPECT_EQ(Rect(1, 2, 11, 22).GetSize().height, 20);
}

TEST(ValueTypes, VectorsAndRays)
{
    Vec2 v(1.0f, 0.0f);
    v.Rotate(1.5707964f);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    Vec2 d = Vec2(2.0f, 4.0f).Divide(4.0f);
    EXPECT_EQ(d.x, 0.5f);
    EXPECT_EQ(d.y, 1.0f);

    Vec3 n(3.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(Vec3Length(n), 5.0f);
    Vec3Normalize(n);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    Vec3 zero(0, 0, 0);
    // A zero vector has no direction and must come back as zero rather than as the result of a
    // division by zero.
    Vec3Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);

    // The second argument is a point the ray passes through, not a direction; the direction is the
    // difference (0, 0, 2) brought to length 1.
    Ray ray(Vec3(1.0f, 1.0f, 1.0f), Vec3(1.0f, 1.0f, 3.0f));
    EXPECT_EQ(ray.GetDirection().z, 1.0f);
    Vec3 at(0, 0, 0);
    ray.OffsetAlong(at, 2.0f);
    EXPECT_EQ(at.z, 2.0f);

    // Translate then scale: the origin moves first, the direction only scales.
    SharedMatrix m = MakeTranslationMatrix(1.0f, 2.0f, 3.0f);
    m *= MakeScalingMatrix(2.0f, 2.0f, 2.0f);
    ray.Transform(m);
    // The origin's x is (1 + 1) * 2 = 4 and its z is (1 + 3) * 2 = 8. The direction keeps the
    // scaled length 2 and is not normalised again.
    EXPECT_FLOAT_EQ(ray.origin.x, 4.0f);
    EXPECT_FLOAT_EQ(ray.origin.z, 8.0f);
    EXPECT_FLOAT_EQ(ray.direction.z, 2.0f);

    // A point transform divides by w.
    SharedMatrix projective;
    float* data = projective.GetWritableData();
    // With this element at 2, transformed points get w = 2, so y goes from 4 to 2. The direction
    // is not divided and stays 1.
    data[15] = 2.0f;
    Ray r2(Vec3(2.0f, 4.0f, 6.0f), Vec3(2.0f, 4.0f, 7.0f));
    r2.Transform(projective);
    EXPECT_FLOAT_EQ(r2.origin.y, 2.0f);
    EXPECT_FLOAT_EQ(r2.direction.z, 1.0f);

    Ray2D flat(Vec2(0.0f, 0.0f), Vec2(0.0f, -3.0f));
    EXPECT_FLOAT_EQ(flat.direction.y, -1.0f);
}

TEST(ValueTypes, SharedMatrixSharesUntilWritten)
{
    SharedMatrix identity;
    EXPECT_TRUE(identity.IsIdentity());
    // A count of -1 marks the identity block that default matrices share; copying and dropping
    // them leaves it unchanged.
    EXPECT_EQ(identity.GetShareCount(), -1);
    {
        SharedMatrix copy(identity);
        SharedMatrix another;
        another = copy;
        EXPECT_EQ(identity.GetShareCount(), -1); // never counted
    }

    SharedMatrix a = MakeTranslationMatrix(5.0f, 0.0f, 0.0f);
    EXPECT_FALSE(a.IsIdentity());
    EXPECT_EQ(a.GetShareCount(), 1);
    SharedMatrix b(a);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetShareCount(), 2);
    // Asking for writable data gives b its own block first, which is why a keeps 5 in its x
    // translation and its count drops back to 1.
    b.GetWritableData()[12] = 9.0f;
    EXPECT_EQ(a.GetData()[12], 5.0f);
    EXPECT_EQ(b.GetData()[12], 9.0f);
    EXPECT_EQ(a.GetShareCount(), 1);

    // A block of its own receives a copy instead of sharing.
    const float* own = b.GetData();
    b = a;
    EXPECT_EQ(b.GetData(), own);
    EXPECT_EQ(b.GetData()[12], 5.0f);

    // Reset returns to the shared identity block, as the count of -1 shows.
    b.Reset();
    EXPECT_TRUE(b.IsIdentity());
    EXPECT_EQ(b.GetShareCount(), -1);

    // IsIdentity must hold for a private block too, so it depends on the values and not only on
    // which block is used.
    SharedMatrix exact;
    exact.MakeUnique();
    EXPECT_TRUE(exact.IsIdentity());
    exact.GetWritableData()[1] = 0.5f;
    EXPECT_FALSE(exact.IsIdentity());

    float m16[16];
    SetIdentityMatrix(m16);
    EXPECT_TRUE(platform::MatrixIsIdentity(*reinterpret_cast<platform::Matrix*>(m16)));
}

TEST(ValueTypes, MaterialAndHelpers)
{
    Material m(ColorF(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(m.ambient.g, 0.5f);
    EXPECT_EQ(m.specular.r, 0.0f);
    EXPECT_EQ(m.power, 0.0f);
    Material full(ColorF(1, 1, 1), ColorF(0, 0, 0), ColorF(0.5f, 0.5f, 0.5f), 8.0f, ColorF(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(full.power, 8.0f);
    EXPECT_EQ(full.emissive.b, 0.3f);
    Material copy;
    copy = full;
    EXPECT_EQ(std::memcmp(&copy, &full, sizeof(Material)), 0);

    EXPECT_EQ(HashIdentity(0xDEADBEEFu), 0xDEADBEEFu);
    // Starting from 0, zero bytes leave the hash at 0 through each step, the final mix included.
    const uint8_t zeros[8] = {};
    EXPECT_EQ(HashEightBytes(zeros), 0u);
    const uint8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // h = 1 -> 1025 -> 1025 ^ 16 = 1041, then seven zero bytes, then the final
    // mix.
    uint32_t h = 1041;
    for (int i = 0; i < 7; ++i)
    {
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    EXPECT_EQ(HashEightBytes(one), h);
}
