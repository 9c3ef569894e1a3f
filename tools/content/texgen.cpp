// texgen: textures drawn in code and written as DDS (A8R8G8B8, X8R8G8B8, A8,
// R5G6B5) or JPEG files. The drawing library (fills, gradients, circles,
// polygons, outlines, value noise) is deterministic: the same program writes
// the same bytes on every run.
//
//   texgen fixtures <folder>   the test textures, into <folder>
//   texgen figures <folder>    the figures' textures, into <folder>/Textures/
//   texgen ui <folder>         the forms' pictures, into <folder>/Textures/
//   texgen board <folder>      the board's icons and rings, into <folder>/Textures/BoardIcons.dds

#include "platform/image/ImageWriter.h"
#include "tools/content/TexgenEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct Rgba
{
    float r, g, b, a;
};

Rgba FromBytes(int r, int g, int b, int a = 255)
{
    return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Rgba Mix(const Rgba& x, const Rgba& y, float t)
{
    return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Smooth value noise in -1..1, repeating every `period` lattice cells in x
// (so that it closes around a tube).
float Noise2(uint32_t seed, float x, float y, int period)
{
    const auto lattice = [&](int ix, int iy)
    {
        if (period > 0)
            ix = ((ix % period) + period) % period;
        uint32_t h = seed ^ (uint32_t(ix) * 0x9E3779B1u) ^ (uint32_t(iy) * 0x85EBCA77u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        return (h & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
    };
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float tx = x - float(ix), ty = y - float(iy);
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * sx;
    const float bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

struct Pt
{
    float x, y;
};

// A picture of straight (not premultiplied) colours, drawn source-over.
class Canvas
{
  public:
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h))
    {
    }

    int Width() const { return width; }
    int Height() const { return height; }
    Rgba& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    void Clear(const Rgba& c) { std::fill(pixels.begin(), pixels.end(), c); }

    // Source-over with the colour's alpha times coverage.
    void Blend(int x, int y, const Rgba& c, float coverage)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f)
            return;
        Rgba& d = At(x, y);
        const float sa = std::min(1.0f, c.a * coverage);
        const float outA = sa + d.a * (1.0f - sa);
        if (outA <= 0.0f)
        {
            d = Rgba{0, 0, 0, 0};
            return;
        }
        d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / outA;
        d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / outA;
        d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / outA;
        d.a = outA;
    }

    // Pixels (x, y) with x0 <= x < x1, y0 <= y < y1, written as they are.
    void FillRect(int x0, int y0, int x1, int y1, const Rgba& c)
    {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                At(x, y) = c;
    }

    // Colour c0 at (x0, y0) to c1 at (x1, y1), constant across the line between them.
    void LinearGradient(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1)
    {
        const float dx = x1 - x0, dy = y1 - y0;
        const float len2 = dx * dx + dy * dy;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float t = len2 > 0 ? ((x + 0.5f - x0) * dx + (y + 0.5f - y0) * dy) / len2 : 0.0f;
                t = std::clamp(t, 0.0f, 1.0f);
                Blend(x, y, Mix(c0, c1, t), 1.0f);
            }
    }

    void RadialGradient(float cx, float cy, float radius, const Rgba& inner, const Rgba& outer)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
                Blend(x, y, Mix(inner, outer, std::clamp(d, 0.0f, 1.0f)), 1.0f);
            }
    }

    // Coverage from 4 x 4 samples a pixel.
    template <typename Inside>
    void FillShape(const Inside& inside, const Rgba& c, int x0, int y0, int x1, int y1)
    {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
                Blend(x, y, c, hits / 16.0f);
            }
    }

    void FillCircle(float cx, float cy, float r, const Rgba& c)
    {
        FillShape([&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c,
                  int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2);
    }

    void CircleOutline(float cx, float cy, float r, float thickness, const Rgba& c)
    {
        const float h = thickness / 2.0f;
        FillShape(
            [&](float x, float y)
            {
                const float d = std::hypot(x - cx, y - cy);
                return d >= r - h && d <= r + h;
            },
            c, int(cx - r - h) - 1, int(cy - r - h) - 1, int(cx + r + h) + 2, int(cy + r + h) + 2);
    }

    // Even-odd rule.
    void FillPolygon(const std::vector<Pt>& points, const Rgba& c)
    {
        if (points.size() < 3)
            return;
        float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
        for (const Pt& p : points)
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        FillShape(
            [&](float x, float y)
            {
                bool in = false;
                for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
                {
                    const Pt& a = points[i];
                    const Pt& b = points[j];
                    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                        in = !in;
                }
                return in;
            },
            c, int(minX) - 1, int(minY) - 1, int(maxX) + 2, int(maxY) + 2);
    }

    // A closed outline of the given thickness.
    void PolygonOutline(const std::vector<Pt>& points, float thickness, const Rgba& c)
    {
        if (points.size() < 2)
            return;
        const float h = thickness / 2.0f;
        FillShape(
            [&](float x, float y)
            {
                for (size_t i = 0; i < points.size(); ++i)
                {
                    const Pt& a = points[i];
                    const Pt& b = points[(i + 1) % points.size()];
                    const float dx = b.x - a.x, dy = b.y - a.y;
                    const float len2 = dx * dx + dy * dy;
                    float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0f;
                    t = std::clamp(t, 0.0f, 1.0f);
                    if (std::hypot(x - (a.x + dx * t), y - (a.y + dy * t)) <= h)
                        return true;
                }
                return false;
            },
            c, 0, 0, width, height);
    }

    // Value noise on a grid of `cell` pixels: each colour channel moves by up to +-amount.
    void Noise(uint32_t seed, float cell, float amount)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float n = Noise2(seed, x / cell, y / cell, 0) * amount;
                Rgba& p = At(x, y);
                p.r = std::clamp(p.r + n, 0.0f, 1.0f);
                p.g = std::clamp(p.g + n, 0.0f, 1.0f);
                p.b = std::clamp(p.b + n, 0.0f, 1.0f);
            }
    }

    // Bytes B, G, R, A a pixel, rows top first.
    std::vector<uint8_t> Bgra() const
    {
        std::vector<uint8_t> out(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            out[i * 4 + 0] = ToByte(pixels[i].b);
            out[i * 4 + 1] = ToByte(pixels[i].g);
            out[i * 4 + 2] = ToByte(pixels[i].r);
            out[i * 4 + 3] = ToByte(pixels[i].a);
        }
        return out;
    }

    static uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  private:
    int width, height;
    std::vector<Rgba> pixels;
};

enum class DdsFormat
{
    A8R8G8B8,
    X8R8G8B8,
    A8,
    R5G6B5
};

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> EncodeDds(const Canvas& canvas, DdsFormat format)
{
    const uint32_t w = uint32_t(canvas.Width()), h = uint32_t(canvas.Height());
    uint32_t bits = 32, pfFlags = 0x40, r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0;
    switch (format)
    {
    case DdsFormat::A8R8G8B8:
        pfFlags = 0x41;
        a = 0xFF000000u;
        break;
    case DdsFormat::X8R8G8B8:
        break;
    case DdsFormat::A8:
        bits = 8;
        pfFlags = 0x2;
        r = g = b = 0;
        a = 0xFF;
        break;
    case DdsFormat::R5G6B5:
        bits = 16;
        r = 0xF800;
        g = 0x7E0;
        b = 0x1F;
        break;
    }
    const uint32_t pitch = w * bits / 8;
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, h);
    Put32(out, w);
    Put32(out, pitch);
    Put32(out, 0); // depth
    Put32(out, 0); // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);
    Put32(out, pfFlags);
    Put32(out, 0); // four character code
    Put32(out, bits);
    Put32(out, r);
    Put32(out, g);
    Put32(out, b);
    Put32(out, a);
    Put32(out, 0x1000); // a texture
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    const std::vector<uint8_t> bgra = canvas.Bgra();
    for (uint32_t i = 0; i < w * h; ++i)
    {
        const uint8_t* p = &bgra[size_t(i) * 4];
        switch (format)
        {
        case DdsFormat::A8R8G8B8:
            out.insert(out.end(), p, p + 4);
            break;
        case DdsFormat::X8R8G8B8:
            out.insert(out.end(), {p[0], p[1], p[2], 0xFF});
            break;
        case DdsFormat::A8:
            out.push_back(p[3]);
            break;
        case DdsFormat::R5G6B5:
        {
            const uint16_t v = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            break;
        }
        }
    }
    return out;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "texgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteDds(const std::filesystem::path& path, const Canvas& canvas, DdsFormat format)
{
    return WriteFile(path, EncodeDds(canvas, format));
}

bool WriteJpeg(const std::filesystem::path& path, const Canvas& canvas, int quality = 95)
{
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> bgra = canvas.Bgra();
    if (!platform::EncodeJpeg(bytes, bgra.data(), canvas.Width(), canvas.Height(), quality))
    {
        std::fprintf(stderr, "texgen: cannot encode %s\n", path.string().c_str());
        return false;
    }
    return WriteFile(path, bytes);
}

// The textures the media tests read.
bool WriteFixtures(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = true;

    Canvas sky(4, 4);
    sky.Clear(FromBytes(0, 0, 0));
    sky.LinearGradient(0, 0, FromBytes(40, 80, 200), 0, 4, FromBytes(200, 220, 255));
    ok &= WriteDds(folder / "Sky.dds", sky, DdsFormat::X8R8G8B8);

    Canvas small(8, 8);
    small.Clear(FromBytes(200, 60, 30));
    ok &= WriteJpeg(folder / "Jpeg8.jpg", small);

    Canvas wide(300, 200);
    wide.Clear(FromBytes(220, 180, 40));
    ok &= WriteJpeg(folder / "Wide.jpg", wide);

    // 3 x 2 colour with a distinct value in every pixel.
    Canvas colour(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            colour.At(x, y) = FromBytes(10 + x * 40, 20 + y * 100, 200 - x * 30);
    ok &= WriteDds(folder / "Colour32.dds", colour, DdsFormat::X8R8G8B8);
    ok &= WriteDds(folder / "Colour565.dds", colour, DdsFormat::R5G6B5);

    Canvas alphaA8(2, 2);
    const int a8[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i)
        alphaA8.At(i % 2, i / 2) = FromBytes(0, 0, 0, a8[i]);
    ok &= WriteDds(folder / "AlphaA8.dds", alphaA8, DdsFormat::A8);

    Canvas alphaArgb(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            alphaArgb.At(x, y) = FromBytes(1, 2, 3, 50 + 30 * x + 100 * y);
    ok &= WriteDds(folder / "AlphaArgb.dds", alphaArgb, DdsFormat::A8R8G8B8);
    ok &= WriteDds(folder / "AlphaX8.dds", alphaArgb, DdsFormat::X8R8G8B8);

    // The drawn-quad check: a green picture whose alpha image keeps the left half.
    Canvas green(4, 4);
    green.Clear(FromBytes(0, 255, 0));
    ok &= WriteDds(folder / "QuadColour.dds", green, DdsFormat::X8R8G8B8);
    Canvas halves(4, 4);
    halves.Clear(FromBytes(0, 0, 0, 0));
    halves.FillRect(0, 0, 2, 4, FromBytes(0, 0, 0, 255));
    ok &= WriteDds(folder / "QuadAlpha.dds", halves, DdsFormat::A8);
    return ok;
}

// ---------------------------------------------------------------------------
// Figure textures: one 4 x 4 atlas per figure, laid out as the mesh tool
// lays out its texture coordinates (cells of 64 pixels, a 1/64 border inside
// each cell). A cell is painted by a function of the cell's own (s, t), both
// 0..1, sampled 2 x 2 a pixel; the border repeats the cell's edge so that
// filtering never bleeds a neighbour in.
//
// Where the mesh tool's parts put s and t: on a tube s runs around (0 at the
// back of an upright tube, 0.5 at its front; 0 at the front of a hanging
// one) and t from the tube's start to its end; on a sphere s runs around from
// +x (0.75 faces the camera) and t from the top down; a box face takes the
// whole cell.

constexpr int kAtlasSide = 256;
constexpr int kCellSide = kAtlasSide / 4;
constexpr float kCellPad = kAtlasSide / 64.0f;

using CellPaint = std::function<Rgba(float s, float t)>;

void PaintCell(Canvas& canvas, int cell, const CellPaint& paint)
{
    const int x0 = (cell % 4) * kCellSide, y0 = (cell / 4) * kCellSide;
    const float inner = kCellSide - 2 * kCellPad;
    for (int y = 0; y < kCellSide; ++y)
        for (int x = 0; x < kCellSide; ++x)
        {
            Rgba sum{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
            {
                const float s = std::clamp((x + 0.25f + 0.5f * float(k % 2) - kCellPad) / inner, 0.0f, 1.0f);
                const float t = std::clamp((y + 0.25f + 0.5f * float(k / 2) - kCellPad) / inner, 0.0f, 1.0f);
                const Rgba c = paint(s, t);
                sum = Rgba{sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4, sum.a + c.a / 4};
            }
            canvas.At(x0 + x, y0 + y) = sum;
        }
}

Rgba Shade(const Rgba& c, float k)
{
    return Rgba{std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f),
                c.a};
}

// Signed distance around a tube or sphere, wrapped into -0.5..0.5.
float Around(float s, float centre)
{
    float d = s - centre;
    d -= std::floor(d + 0.5f);
    return d;
}

bool InEllipse(float ds, float dt, float rs, float rt)
{
    return (ds * ds) / (rs * rs) + (dt * dt) / (rt * rt) <= 1.0f;
}

// A colour region: the base lit from above (`height` 1 at the top of the
// part), with a little mottling.
Rgba Region(const Rgba& base, float height, float s, float t, uint32_t seed, float mottle = 0.05f)
{
    const float light = 0.8f + 0.3f * height;
    return Shade(base, light + mottle * Noise2(seed, s * 8, t * 8, 8));
}

// Dashes of thread along a line of constant s.
bool Stitch(float s, float t, float at, float dashes)
{
    return std::fabs(Around(s, at)) < 0.012f && std::fmod(t * dashes, 1.0f) < 0.55f;
}

// Dashes across a band of constant t.
bool StitchAcross(float s, float t, float at, float dashes)
{
    return std::fabs(t - at) < 0.02f && std::fmod(s * dashes, 1.0f) < 0.55f;
}

// An eye on a sphere face: white, iris, pupil and a glint at the top left.
bool Eye(float s, float t, float cs, float ct, const Rgba& iris, Rgba& out)
{
    const float ds = Around(s, cs), dt = t - ct;
    if (!InEllipse(ds, dt, 0.024f, 0.045f))
        return false;
    out = FromBytes(244, 240, 230);
    if (InEllipse(ds, dt + 0.004f, 0.014f, 0.03f))
        out = iris;
    if (InEllipse(ds, dt + 0.004f, 0.007f, 0.015f))
        out = FromBytes(20, 16, 14);
    if (InEllipse(ds + 0.006f, dt + 0.014f, 0.004f, 0.008f))
        out = FromBytes(255, 255, 255);
    return true;
}

// A whole eyeball (its own sphere): glowing colour, darker rim, a slit or
// round pupil facing the camera.
Rgba EyeBall(float s, float t, const Rgba& colour, bool slit)
{
    const float ds = Around(s, 0.75f), dt = t - 0.5f;
    const float d = std::sqrt(ds * ds * 4 + dt * dt);
    Rgba c = Shade(colour, 1.15f - 0.6f * std::min(1.0f, d * 2.2f));
    if (slit ? InEllipse(ds, dt, 0.022f, 0.16f) : InEllipse(ds, dt, 0.05f, 0.1f))
        c = FromBytes(18, 12, 10);
    if (InEllipse(ds + 0.05f, dt + 0.12f, 0.03f, 0.05f))
        c = Mix(c, FromBytes(255, 255, 255), 0.8f);
    return c;
}

struct FigureLook
{
    std::string file;
    CellPaint cells[16];
};

// Cells a figure does not use take its first cell's colour, so that nothing
// stray shows should a coordinate stray.
Canvas PaintFigure(const FigureLook& look)
{
    Canvas canvas(kAtlasSide, kAtlasSide);
    canvas.Clear(FromBytes(128, 128, 128));
    for (int cell = 0; cell < 16; ++cell)
        PaintCell(canvas, cell, look.cells[cell] ? look.cells[cell] : look.cells[0]);
    return canvas;
}

// ---- the hero

// Skin tones by skin index (pale to dark), and the file suffix of each.
const Rgba kHeroSkins[5] = {FromBytes(240, 206, 182), FromBytes(226, 178, 138), FromBytes(196, 144, 102),
                            FromBytes(150, 100, 66), FromBytes(96, 62, 42)};
const char* const kSkinSuffixes[5] = {"_skin4.dds", ".dds", "_skin1.dds", "_skin3.dds", "_skin2.dds"};
const Rgba kHeroTunic = FromBytes(44, 86, 150), kHeroTrousers = FromBytes(92, 78, 62);

// Every body-part texture the hero's skins ask for, each in the cloth
// colours of the outfit or trousers that lays it on.
struct HeroPart
{
    const char* name;
    Rgba tunic;
    Rgba trousers;
};
const HeroPart kHeroBodyParts[] = {
    {"HeroHead", kHeroTunic, kHeroTrousers},
    {"HeroBody", kHeroTunic, kHeroTrousers},
    {"HeroBody1", FromBytes(62, 112, 58), kHeroTrousers},
    {"HeroBody2", FromBytes(150, 42, 40), kHeroTrousers},
    {"HeroBody2_1", FromBytes(104, 30, 60), kHeroTrousers},
    {"HeroBody3", FromBytes(150, 156, 166), kHeroTrousers},
    {"HeroBody3_1", FromBytes(84, 88, 100), kHeroTrousers},
    {"HeroLegs", kHeroTunic, kHeroTrousers},
    {"HeroLegs2", kHeroTunic, FromBytes(58, 46, 40)},
    {"HeroLegs2_1", kHeroTunic, FromBytes(40, 58, 92)},
    {"HeroLegs2_2", kHeroTunic, FromBytes(120, 124, 132)},
    {"HeroGloves", kHeroTunic, kHeroTrousers},
    {"HeroGloves5", kHeroTunic, kHeroTrousers},
    {"HeroBoots", kHeroTunic, kHeroTrousers},
};

FigureLook HeroLook(const Rgba& skin, const Rgba& tunic = kHeroTunic, const Rgba& trousers = kHeroTrousers)
{
    const Rgba trim = FromBytes(217, 169, 58);
    const Rgba leather = FromBytes(112, 72, 40), dark = FromBytes(66, 42, 26);
    const Rgba hair = FromBytes(104, 60, 30);
    FigureLook look;
    look.cells[0] = [=](float s, float t) { return Region(skin, 1 - t, s, t, 11, 0.02f); };
    look.cells[1] = [=](float s, float t)
    {
        Rgba c = Region(skin, 1 - t, s, t, 12, 0.015f);
        const float front = Around(s, 0.75f);
        // cheeks, brows, nose, mouth, ears
        if (InEllipse(std::fabs(front) - 0.085f, t - 0.58f, 0.03f, 0.05f))
            c = Mix(c, FromBytes(214, 110, 100), 0.18f);
        Rgba eye;
        for (float side : {-1.0f, 1.0f})
        {
            if (Eye(s, t, 0.75f + side * 0.06f, 0.5f, FromBytes(70, 110, 60), eye))
                c = eye;
            const float bs = Around(s, 0.75f + side * 0.06f);
            if (std::fabs(bs) < 0.03f && std::fabs(t - (0.435f - 20 * bs * bs)) < 0.011f)
                c = Shade(hair, 0.8f);
            if (InEllipse(Around(s, side > 0 ? 0.0f : 0.5f), t - 0.52f, 0.025f, 0.07f))
                c = Shade(c, 0.85f);
        }
        if (InEllipse(front + 0.006f, t - 0.575f, 0.012f, 0.02f))
            c = Shade(c, 0.82f);
        if (std::fabs(front) < 0.032f && std::fabs(t - (0.64f + 30 * front * front)) < 0.008f)
            c = FromBytes(150, 60, 56);
        return c;
    };
    look.cells[8] = [=](float s, float t)
    {
        // strands falling from the crown
        const float strand = Noise2(21, s * 40, t * 3, 40);
        return Shade(hair, 1.15f - 0.45f * t + 0.12f * strand);
    };
    look.cells[2] = [=](float s, float t)
    {
        // the tunic, darker towards the waist, a gold-trimmed neck and a laced front
        Rgba c = Region(tunic, t, s, t, 13);
        const float front = Around(s, 0.5f);
        if (t > 0.86f || (t > 0.6f && std::fabs(front) < 0.12f * (t - 0.6f) / 0.4f))
            c = t > 0.93f ? Shade(trim, 1.05f) : Shade(skin, 0.95f);
        if (t > 0.8f && t <= 0.86f)
            c = trim;
        if (std::fabs(front) < 0.006f && t < 0.6f)
            c = Shade(tunic, 0.6f);
        if (Stitch(s, t, 0.5f + 0.02f, 14) && t < 0.6f)
            c = trim;
        if (Stitch(s, t, 0.5f - 0.02f, 14) && t < 0.6f)
            c = trim;
        for (float side : {0.25f, 0.75f})
            if (Stitch(s, t, side, 10))
                c = Shade(tunic, 0.7f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        // the tunic's skirt with a leather belt and a gold buckle at the front
        Rgba c = Region(tunic, t, s, t, 14);
        if (t < 0.3f)
            c = Region(Shade(tunic, 0.85f), t, s, t, 15);
        if (t > 0.3f && t < 0.66f)
        {
            c = Region(leather, (t - 0.3f) / 0.36f, s, t, 16, 0.08f);
            if (StitchAcross(s, t, 0.36f, 60) || StitchAcross(s, t, 0.6f, 60))
                c = Shade(leather, 1.35f);
            const float front = Around(s, 0.5f);
            if (std::fabs(front) < 0.05f && t > 0.33f && t < 0.63f)
                c = (std::fabs(front) < 0.03f && t > 0.38f && t < 0.58f) ? Shade(leather, 0.6f)
                                                                       : Shade(trim, 1.1f - (t - 0.33f));
        }
        return c;
    };
    look.cells[4] = [=](float s, float t)
    {
        Rgba c = Region(tunic, 1 - t, s, t, 17);
        if (t > 0.84f)
            c = Shade(trim, 1.0f - 0.2f * (t - 0.84f) / 0.16f);
        if (Stitch(s, t, 0.5f, 10))
            c = Shade(tunic, 0.7f);
        return c;
    };
    look.cells[5] = [=](float s, float t)
    {
        Rgba c = Region(leather, 1 - t, s, t, 18, 0.06f);
        if (t > 0.75f)
            c = Shade(leather, 0.7f);
        if (StitchAcross(s, t, 0.3f, 16))
            c = Shade(leather, 1.4f);
        return c;
    };
    look.cells[6] = [=](float s, float t)
    {
        Rgba c = Region(trousers, 1 - t, s, t, 19);
        if (Stitch(s, t, 0.25f, 12) || Stitch(s, t, 0.75f, 12))
            c = Shade(trousers, 0.7f);
        if (InEllipse(Around(s, 0.0f), t - 0.9f, 0.1f, 0.08f))
            c = Shade(trousers, 1.12f);
        return c;
    };
    look.cells[7] = [=](float s, float t)
    {
        Rgba c = Region(dark, 1 - t, s, t, 20, 0.08f);
        if (s < 0.08f || s > 0.92f || t < 0.08f || t > 0.92f)
            c = Shade(dark, 0.6f);
        if (StitchAcross(s, t, 0.16f, 10) || StitchAcross(s, t, 0.84f, 10))
            c = Shade(leather, 1.2f);
        return c;
    };
    look.cells[9] = [=](float s, float t)
    {
        // a leather-wrapped grip
        const float wrap = std::fmod(s + t * 3.0f, 1.0f / 3.0f) * 3.0f;
        return Shade(leather, 0.7f + 0.4f * std::fabs(wrap - 0.5f) * 2.0f);
    };
    look.cells[10] = [=](float s, float t)
    {
        // polished steel, lighter up and left, with a darker fuller down the middle
        const Rgba steel = FromBytes(196, 204, 214);
        Rgba c = Shade(steel, 1.12f - 0.3f * (s + t) * 0.5f);
        if (std::fabs(s - 0.5f) < 0.05f)
            c = Shade(steel, 0.82f);
        return c;
    };
    return look;
}

// ---- the goblins

struct GoblinColours
{
    Rgba skin, vest, trim, cloth, eye, crown;
    uint32_t seed;
};

FigureLook GoblinLook(const GoblinColours& k)
{
    const Rgba wood = FromBytes(120, 82, 46), rope = FromBytes(168, 140, 92);
    FigureLook look;
    look.cells[0] = [=](float s, float t) { return Region(k.skin, 1 - t, s, t, k.seed + 1, 0.06f); };
    look.cells[1] = [=](float s, float t)
    {
        // warty green face: heavy brows, a wide grin with two teeth
        Rgba c = Region(k.skin, 1 - t, s, t, k.seed + 2, 0.07f);
        const float front = Around(s, 0.75f);
        for (float side : {-1.0f, 1.0f})
            if (std::fabs(front - side * 0.06f) < 0.05f &&
                std::fabs(t - (0.37f + 8 * (front - side * 0.06f) * side)) < 0.018f)
                c = Shade(k.skin, 0.55f);
        if (std::fabs(front) < 0.09f && std::fabs(t - (0.6f + 6 * front * front)) < 0.018f)
        {
            c = FromBytes(60, 20, 20);
            if (std::fabs(std::fabs(front) - 0.035f) < 0.012f && t < 0.6f + 6 * front * front + 0.004f)
                c = FromBytes(236, 228, 196);
        }
        if (Noise2(k.seed + 3, s * 24, t * 12, 24) > 0.75f)
            c = Shade(c, 0.8f);
        return c;
    };
    look.cells[2] = [=](float s, float t)
    {
        // a stitched leather vest open over the chest
        const float front = Around(s, 0.5f);
        if (std::fabs(front) < 0.05f + 0.1f * t)
            return Region(k.skin, t, s, t, k.seed + 4, 0.06f);
        Rgba c = Region(k.vest, t, s, t, k.seed + 5, 0.1f);
        if (std::fabs(std::fabs(front) - (0.05f + 0.1f * t)) < 0.02f)
            c = k.trim;
        if (Stitch(s, t, 0.0f, 8) || StitchAcross(s, t, 0.5f, 18))
            c = Shade(k.vest, 1.5f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        // pot belly above a rope belt and a ragged loincloth
        const float ragged = 0.62f + 0.03f * std::sin(s * 2 * 3.14159f * 9);
        if (t < 0.55f)
            return Region(k.skin, 1 - t, s, t, k.seed + 6, 0.06f);
        if (t < ragged)
            return Shade(rope, 1.1f - 2 * (t - 0.55f));
        Rgba c = Region(k.cloth, 1 - t, s, t, k.seed + 7, 0.1f);
        if (StitchAcross(s, t, 0.7f, 20))
            c = Shade(k.cloth, 1.4f);
        return c;
    };
    look.cells[4] = [=](float s, float t)
    {
        Rgba c = Region(k.skin, 1 - t, s, t, k.seed + 8, 0.07f);
        if (t > 0.8f)
            c = Shade(rope, 0.9f + 0.1f * std::sin(t * 60));
        return c;
    };
    look.cells[5] = [=](float s, float t) { return Region(k.skin, 1 - t, s, t, k.seed + 9, 0.07f); };
    look.cells[6] = [=](float s, float t)
    {
        Rgba c = Region(k.skin, 1 - t, s, t, k.seed + 10, 0.07f);
        if (InEllipse(Around(s, 0.0f), t - 0.95f, 0.12f, 0.1f))
            c = Shade(c, 0.85f);
        return c;
    };
    look.cells[7] = [=](float s, float t)
    {
        // feet wrapped in rags
        Rgba c = Region(k.cloth, 1 - t, s, t, k.seed + 11, 0.12f);
        if (std::fmod((s + t) * 5, 1.0f) < 0.15f)
            c = Shade(k.cloth, 0.7f);
        return c;
    };
    look.cells[9] = [=](float s, float t)
    {
        const float grain = Noise2(k.seed + 12, s * 6, t * 30, 6);
        return Shade(wood, 0.95f + 0.2f * grain - 0.2f * t);
    };
    look.cells[10] = [=](float s, float t)
    {
        // the club's knotted head (or the chief's gold)
        const float grain = Noise2(k.seed + 13, s * 8, t * 20, 8);
        Rgba c = Shade(k.crown, 1.0f + 0.18f * grain - 0.2f * t);
        for (int knot = 0; knot < 4; ++knot)
            if (InEllipse(Around(s, 0.125f + knot * 0.25f), t - (0.3f + 0.15f * float(knot % 2)), 0.04f, 0.08f))
                c = Shade(k.crown, knot % 2 ? 0.6f : 1.3f);
        return c;
    };
    look.cells[11] = [=](float s, float t)
    {
        // the big ears: paler inside, darker at the tips
        const float inner = std::fabs(Around(s, 0.25f));
        Rgba c = Region(k.skin, 1 - t, s, t, k.seed + 14, 0.05f);
        if (inner < 0.18f && t < 0.8f)
            c = Mix(c, FromBytes(206, 140, 130), 0.35f);
        return Shade(c, 1.05f - 0.3f * t);
    };
    look.cells[15] = [=](float s, float t) { return EyeBall(s, t, k.eye, true); };
    return look;
}

// ---- the golem

FigureLook GolemLook()
{
    const Rgba stone = FromBytes(132, 128, 122), moss = FromBytes(84, 120, 58), glow = FromBytes(110, 230, 240);
    const auto rock = [=](float s, float t, uint32_t seed)
    {
        // blocks of stone with dark cracks
        const float n = Noise2(seed, s * 5, t * 5, 5);
        Rgba c = Shade(stone, 1.08f - 0.25f * t + 0.12f * n);
        const float crack = std::fabs(Noise2(seed + 7, s * 3, t * 3, 3));
        if (crack < 0.04f)
            c = Shade(stone, 0.45f);
        return c;
    };
    FigureLook look;
    look.cells[0] = [=](float s, float t) { return rock(s, t, 31); };
    // On a box's front face s runs up the face and t to the right.
    look.cells[1] = [=](float s, float t)
    {
        // the face plate: a heavy brow, two glowing eyes and a mouth slit
        const float x = t, y = 1 - s;
        Rgba c = rock(s, t, 32);
        if (y < 0.3f)
            c = Shade(c, 0.8f);
        for (float side : {-1.0f, 1.0f})
        {
            const float dx = x - 0.5f - side * 0.2f, dy = y - 0.42f;
            if (InEllipse(dx, dy, 0.13f, 0.09f))
                c = Mix(glow, FromBytes(20, 40, 50), std::min(1.0f, std::sqrt(dx * dx + dy * dy) * 6));
            if (InEllipse(dx, dy, 0.05f, 0.035f))
                c = FromBytes(236, 255, 255);
        }
        if (std::fabs(y - 0.74f) < 0.03f && std::fabs(x - 0.5f) < 0.22f)
            c = FromBytes(30, 28, 30);
        return c;
    };
    look.cells[2] = [=](float s, float t)
    {
        // the chest, with a glowing rune: a ring and an upright stroke
        Rgba c = rock(s, t, 33);
        const float d = std::hypot(t - 0.5f, s - 0.55f);
        if (std::fabs(d - 0.2f) < 0.025f || (std::fabs(t - 0.5f) < 0.02f && d < 0.2f))
            c = Mix(c, glow, 0.85f);
        return c;
    };
    look.cells[3] = [=](float s, float t) { return rock(s, t, 34); };
    look.cells[4] = [=](float s, float t) { return rock(s, t, 35); };
    look.cells[5] = [=](float s, float t) { return Shade(rock(s, t, 36), 0.85f); };
    look.cells[6] = [=](float s, float t) { return rock(s, t, 37); };
    look.cells[7] = [=](float s, float t) { return Shade(rock(s, t, 38), 0.8f); };
    look.cells[8] = [=](float s, float t)
    {
        // boulders of the shoulders and back, mossy on top
        Rgba c = rock(s, t, 39);
        const float n = Noise2(40, s * 10, t * 10, 10);
        if (t < 0.35f + 0.1f * n)
            c = Shade(moss, 1.0f + 0.2f * n);
        return c;
    };
    return look;
}

// ---- the imp

FigureLook ImpLook()
{
    const Rgba skin = FromBytes(178, 52, 44), membrane = FromBytes(84, 40, 92), bone = FromBytes(226, 214, 186);
    const Rgba cloth = FromBytes(46, 34, 40);
    FigureLook look;
    look.cells[0] = [=](float s, float t) { return Region(skin, 1 - t, s, t, 51, 0.05f); };
    look.cells[1] = [=](float s, float t)
    {
        // a red face with a sharp-toothed grin and pointed brows
        Rgba c = Region(skin, 1 - t, s, t, 52, 0.05f);
        const float front = Around(s, 0.75f);
        for (float side : {-1.0f, 1.0f})
            if (std::fabs(front - side * 0.06f) < 0.04f &&
                std::fabs(t - (0.4f + 6 * (front - side * 0.06f) * side)) < 0.014f)
                c = FromBytes(50, 16, 16);
        if (std::fabs(front) < 0.07f && t > 0.6f && t < 0.63f + 4 * (0.0049f - front * front))
        {
            c = FromBytes(40, 10, 12);
            if (std::fmod(front * 60 + 10, 1.0f) < 0.5f && t < 0.63f)
                c = bone;
        }
        return c;
    };
    look.cells[2] = [=](float s, float t)
    {
        Rgba c = Region(skin, t, s, t, 53, 0.05f);
        const float front = Around(s, 0.5f);
        if (std::fabs(front) < 0.003f + 0.004f * t && t < 0.8f)
            c = Shade(skin, 0.7f);
        if (InEllipse(std::fabs(front) - 0.08f, t - 0.75f, 0.06f, 0.1f))
            c = Shade(c, 1.1f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        Rgba c = Region(cloth, t, s, t, 54, 0.1f);
        if (t > 0.82f)
            c = FromBytes(150, 112, 40);
        return c;
    };
    look.cells[4] = [=](float s, float t) { return Region(skin, 1 - t, s, t, 55, 0.05f); };
    look.cells[5] = [=](float s, float t) { return Region(Shade(skin, 0.85f), 1 - t, s, t, 56, 0.05f); };
    look.cells[6] = [=](float s, float t) { return Region(skin, 1 - t, s, t, 57, 0.05f); };
    look.cells[7] = [=](float s, float t)
    {
        Rgba c = Region(FromBytes(70, 24, 24), 1 - t, s, t, 58);
        if (t > 0.7f && std::fmod(s * 3, 1.0f) < 0.3f)
            c = bone;
        return c;
    };
    look.cells[10] = [=](float, float t) { return Shade(FromBytes(40, 14, 18), 1.2f - 0.5f * t); };
    look.cells[11] = [=](float, float t) { return Shade(bone, 1.05f - 0.55f * t * t); };
    look.cells[14] = [=](float s, float t)
    {
        // leathery wings (and tail) with darker bones fanning out
        Rgba c = Shade(membrane, 1.1f - 0.3f * t + 0.06f * Noise2(59, s * 8, t * 8, 8));
        if (std::fabs(Around(s * 4, 0.0f)) < 0.06f)
            c = Shade(membrane, 0.6f);
        return c;
    };
    look.cells[15] = [=](float s, float t) { return EyeBall(s, t, FromBytes(255, 214, 60), true); };
    return look;
}

// ---- the wolf

FigureLook WolfLook()
{
    const Rgba fur = FromBytes(96, 92, 96), pale = FromBytes(206, 198, 184), dark = FromBytes(52, 50, 56);
    const auto coat = [=](float s, float t, uint32_t seed)
    {
        // fur strokes along each part, darker up the back of the body
        const float strokes = Noise2(seed, s * 36, t * 4, 36);
        const float back = 0.5f + 0.5f * std::cos(2 * 3.14159f * Around(s, 0.25f));
        return Shade(Mix(pale, fur, 0.55f + 0.45f * back), 0.92f + 0.14f * strokes - 0.08f * t);
    };
    FigureLook look;
    look.cells[12] = [=](float s, float t) { return coat(s, t, 71); };
    look.cells[0] = look.cells[12];
    look.cells[7] = [=](float s, float t)
    {
        Rgba c = Shade(dark, 1.1f - 0.3f * t);
        if (t > 0.82f && std::fmod(s * 4, 1.0f) < 0.25f)
            c = pale;
        return c;
    };
    look.cells[11] = [=](float s, float t)
    {
        Rgba c = Shade(dark, 1.2f - 0.4f * t);
        if (std::fabs(Around(s, 0.5f)) < 0.15f && t < 0.75f)
            c = FromBytes(150, 100, 96);
        return c;
    };
    look.cells[13] = [=](float s, float t)
    {
        // a pale muzzle ending in a black nose
        Rgba c = Shade(pale, 1.0f - 0.15f * t + 0.05f * Noise2(72, s * 20, t * 6, 20));
        if (t > 0.86f)
            c = FromBytes(24, 22, 24);
        return c;
    };
    look.cells[14] = [=](float s, float t)
    {
        Rgba c = coat(s, t, 73);
        if (t > 0.72f)
            c = Shade(pale, 1.05f);
        return c;
    };
    look.cells[15] = [=](float s, float t) { return EyeBall(s, t, FromBytes(236, 170, 40), false); };
    return look;
}

// A black disc whose alpha falls off from `darkness` at the centre to 0 at the rim.
Canvas PaintShadow(float darkness)
{
    constexpr int kSide = 64;
    Canvas canvas(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float edge = std::clamp(1.0f - r, 0.0f, 1.0f);
            canvas.At(x, y) = Rgba{0, 0, 0, darkness * std::min(1.0f, edge * 2.5f)};
        }
    return canvas;
}

// A round gem with a sign: a cross for healing (id 1), a flame for fire.
Canvas PaintMagicIcon(const Rgba& colour, int id, int state)
{
    constexpr int kSide = 64;
    Canvas canvas(kSide, kSide);
    const float grey = (colour.r + colour.g + colour.b) / 3;
    const Rgba base = state == 1 ? Rgba{grey * 0.6f, grey * 0.6f, grey * 0.6f, 1}
                                 : Shade(colour, state == 3 ? 1.25f : 1.0f);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            Rgba c = Shade(base, 1.2f - 0.5f * r - 0.25f * dy);
            if (r > 0.84f)
                c = state == 1 ? Rgba{0.35f, 0.35f, 0.35f, 1} : FromBytes(217, 169, 58);
            const bool sign = id == 1 ? (std::fabs(dx) < 0.12f && std::fabs(dy) < 0.45f) ||
                                            (std::fabs(dy) < 0.12f && std::fabs(dx) < 0.45f)
                                      : dy > -0.5f && dy < 0.45f && std::fabs(dx) < 0.32f * (0.45f - dy) + 0.05f -
                                                                         0.06f * std::sin(dy * 12.0f);
            if (sign && r <= 0.84f)
                c = Mix(c, Rgba{1, 1, 0.92f, 1}, state == 1 ? 0.4f : 0.85f);
            c.a = std::clamp((1.0f - r) * kSide * 0.5f, 0.0f, 1.0f);
            canvas.At(x, y) = c;
        }
    return canvas;
}

// The figures' textures, into <folder>/Textures/: every monster's atlas, and
// the hero's in every skin tone under each body part's name.
bool WriteFigures(const std::filesystem::path& folder)
{
    const std::filesystem::path textures = folder / "Textures";
    std::error_code ec;
    std::filesystem::create_directories(textures, ec);
    bool ok = true;
    for (int skin = 0; skin < 5; ++skin)
    {
        for (const HeroPart& part : kHeroBodyParts)
        {
            const Canvas hero = PaintFigure(HeroLook(kHeroSkins[skin], part.tunic, part.trousers));
            ok &= WriteDds(textures / (std::string(part.name) + kSkinSuffixes[skin]), hero, DdsFormat::X8R8G8B8);
        }
        if (std::string(kSkinSuffixes[skin]) == ".dds")
            ok &= WriteDds(textures / "Hero.dds", PaintFigure(HeroLook(kHeroSkins[skin])), DdsFormat::X8R8G8B8);
    }
    const GoblinColours goblin{FromBytes(110, 150, 62), FromBytes(116, 78, 44), FromBytes(80, 52, 30),
                               FromBytes(128, 108, 76), FromBytes(240, 210, 60), FromBytes(104, 70, 40), 81};
    const GoblinColours chief{FromBytes(92, 124, 56), FromBytes(150, 30, 38), FromBytes(217, 169, 58),
                              FromBytes(70, 40, 60), FromBytes(250, 96, 40), FromBytes(222, 176, 60), 91};
    const std::pair<const char*, FigureLook> monsters[] = {
        {"MonsterGoblin.dds", GoblinLook(goblin)}, {"MonsterGoblinChief.dds", GoblinLook(chief)},
        {"MonsterGolem.dds", GolemLook()},         {"MonsterImp.dds", ImpLook()},
        {"MonsterWolf.dds", WolfLook()},
    };
    for (const auto& [name, look] : monsters)
        ok &= WriteDds(textures / name, PaintFigure(look), DdsFormat::X8R8G8B8);
    // The opponents' ground shadows: soft discs, the wider ones fainter.
    const std::pair<const char*, float> shadows[] = {
        {"MonsterShadow.dds", 0.55f}, {"MonsterShadow2.dds", 0.45f}, {"MonsterShadow3.dds", 0.35f}};
    for (const auto& [name, darkness] : shadows)
        ok &= WriteDds(textures / name, PaintShadow(darkness), DdsFormat::A8R8G8B8);
    // The magics' slot icons: _1 greyed (too little mana), _2 ready, _3 under the mouse.
    const std::pair<int, Rgba> magics[] = {{1, FromBytes(70, 190, 90)}, {2, FromBytes(236, 110, 36)}};
    for (const auto& [id, colour] : magics)
        for (int state = 1; state <= 3; ++state)
            ok &= WriteDds(textures / ("MagicIcon" + std::to_string(id) + "_" + std::to_string(state) + ".dds"),
                           PaintMagicIcon(colour, id, state), DdsFormat::A8R8G8B8);
    return ok;
}

// ---- the forms: backgrounds, panels and the controls' atlas

// Palette of the screens.
const Rgba kNightBlue = FromBytes(29, 39, 64);
const Rgba kParchment = FromBytes(233, 217, 176);
const Rgba kWood = FromBytes(107, 67, 38);
const Rgba kGold = FromBytes(217, 169, 58);

Rgba Scale(const Rgba& c, float k)
{
    return Rgba{std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f),
                c.a};
}

// Inside a rectangle with rounded corners of radius r.
bool InRounded(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    if (x < x0 || y < y0 || x > x1 || y > y1)
        return false;
    const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A shape filled with a colour that varies over the picture; 4 x 4 samples a pixel.
template <typename Inside, typename Paint>
void FillShaded(Canvas& canvas, const Inside& inside, const Paint& paint, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(0, y0); y < std::min(canvas.Height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(canvas.Width(), x1); ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
            canvas.Blend(x, y, paint(x + 0.5f, y + 0.5f), hits / 16.0f);
        }
}

// A rounded box shaded from top to bottom, with a border; light from the top left.
void Box(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, const Rgba& top, const Rgba& bottom,
         const Rgba& border, float borderWidth)
{
    const int ix0 = int(x0) - 1, iy0 = int(y0) - 1, ix1 = int(x1) + 2, iy1 = int(y1) + 2;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, x0, y0, x1, y1, radius); },
        [&](float, float) { return border; }, ix0, iy0, ix1, iy1);
    const float b = borderWidth;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, x0 + b, y0 + b, x1 - b, y1 - b, radius - b * 0.5f); },
        [&](float x, float y)
        {
            const float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
            const float side = std::clamp((x - x0) / std::max(1.0f, x1 - x0), 0.0f, 1.0f);
            return Scale(Mix(top, bottom, t), 1.04f - 0.08f * side);
        },
        ix0, iy0, ix1, iy1);
}

// A one-pixel line of light along the top of a box.
void LitEdge(Canvas& canvas, float x0, float x1, float y, const Rgba& light)
{
    for (int x = int(x0); x < int(x1); ++x)
    {
        const float t = (x - x0) / std::max(1.0f, x1 - x0);
        canvas.Blend(x, int(y), light, 1.0f - 0.6f * t);
    }
}

// The four looks of a button: normal, mouse over, pressed (one pixel lower), disabled.
enum class Look
{
    Normal,
    Over,
    Down,
    Disabled
};
constexpr Look kLooks[] = {Look::Normal, Look::Over, Look::Down, Look::Disabled};

void PaintButton(Canvas& canvas, int left, int top, int w, int h, Look look)
{
    Rgba upper = FromBytes(150, 98, 56), lower = FromBytes(88, 54, 29), border = kGold;
    if (look == Look::Over)
    {
        upper = FromBytes(182, 122, 68);
        lower = FromBytes(112, 70, 38);
        border = FromBytes(246, 206, 102);
    }
    else if (look == Look::Down)
    {
        upper = FromBytes(84, 52, 28);
        lower = FromBytes(122, 80, 44);
    }
    else if (look == Look::Disabled)
    {
        upper = FromBytes(124, 116, 106);
        lower = FromBytes(92, 86, 80);
        border = FromBytes(150, 142, 124);
    }
    const float drop = look == Look::Down ? 1.0f : 0.0f;
    const float x0 = float(left) + 1, x1 = float(left + w) - 1;
    const float y0 = float(top) + 1 + drop, y1 = float(top + h) - 3 + drop;
    // A soft shadow under the button; smaller when it is pressed into it.
    const float shadow = look == Look::Down ? 1.0f : 2.0f;
    Box(canvas, x0, y0 + shadow, x1, y1 + shadow, 6, FromBytes(0, 0, 0, 90), FromBytes(0, 0, 0, 90),
        FromBytes(0, 0, 0, 60), 1);
    Box(canvas, x0, y0, x1, y1, 6, upper, lower, border, 2);
    if (look != Look::Down)
        LitEdge(canvas, x0 + 6, x1 - 6, y0 + 2, FromBytes(255, 232, 170, look == Look::Disabled ? 70 : 150));
    else
        LitEdge(canvas, x0 + 6, x1 - 6, y0 + 2, FromBytes(0, 0, 0, 90));
}

void PaintCheckBox(Canvas& canvas, int left, int top, int size, Look look)
{
    Rgba face = kParchment, border = kGold;
    if (look == Look::Over)
        border = FromBytes(250, 214, 110);
    else if (look == Look::Down)
        face = Scale(kParchment, 0.86f);
    else if (look == Look::Disabled)
    {
        face = FromBytes(184, 178, 166);
        border = FromBytes(140, 132, 118);
    }
    const float x0 = float(left) + 2, y0 = float(top) + 2, x1 = float(left + size) - 2, y1 = float(top + size) - 2;
    Box(canvas, x0 + 1, y0 + 1, x1 + 1, y1 + 1, 4, FromBytes(0, 0, 0, 80), FromBytes(0, 0, 0, 80),
        FromBytes(0, 0, 0, 50), 1);
    Box(canvas, x0, y0, x1, y1, 4, Scale(face, 0.9f), face, Scale(border, 0.8f), 2.5f);
    // The well is sunk: shade inside its top and left edges.
    for (int i = 0; i < 3; ++i)
    {
        const Rgba shade = FromBytes(60, 36, 20, 70 - 20 * i);
        for (int x = int(x0) + 3; x < int(x1) - 2; ++x)
            canvas.Blend(x, int(y0) + 3 + i, shade, 1.0f);
        for (int y = int(y0) + 3; y < int(y1) - 2; ++y)
            canvas.Blend(int(x0) + 3 + i, y, shade, 1.0f);
    }
}

void PaintSliderTrack(Canvas& canvas, int left, int top, int w, int h)
{
    const float cy = top + h / 2.0f;
    Box(canvas, left + 4.0f, cy - 4, left + w - 4.0f, cy + 6, 5, FromBytes(255, 240, 200, 90),
        FromBytes(255, 240, 200, 90), FromBytes(255, 240, 200, 40), 1);
    Box(canvas, left + 4.0f, cy - 5, left + w - 4.0f, cy + 5, 5, FromBytes(52, 30, 16), FromBytes(92, 58, 32),
        Scale(kGold, 0.8f), 1.5f);
    // Notches every tenth of the travel.
    for (int i = 0; i <= 10; ++i)
    {
        const int x = left + 12 + (w - 24) * i / 10;
        for (int y = int(cy) + 8; y < int(cy) + (i % 5 == 0 ? 14 : 11); ++y)
            canvas.Blend(x, y, FromBytes(107, 67, 38, 200), 1.0f);
    }
}

void PaintThumb(Canvas& canvas, int left, int top, int w, int h, Look look)
{
    Rgba upper = FromBytes(246, 210, 112), lower = FromBytes(176, 124, 36);
    if (look == Look::Over)
    {
        upper = FromBytes(255, 232, 150);
        lower = FromBytes(206, 152, 52);
    }
    else if (look == Look::Down)
    {
        upper = FromBytes(180, 130, 44);
        lower = FromBytes(226, 184, 84);
    }
    else if (look == Look::Disabled)
    {
        upper = FromBytes(180, 174, 160);
        lower = FromBytes(130, 124, 112);
    }
    const float x0 = left + 2.0f, y0 = top + 1.0f, x1 = left + w - 2.0f, y1 = top + h - 3.0f;
    Box(canvas, x0 + 1, y0 + 2, x1 + 1, y1 + 2, 5, FromBytes(0, 0, 0, 90), FromBytes(0, 0, 0, 90),
        FromBytes(0, 0, 0, 60), 1);
    Box(canvas, x0, y0, x1, y1, 5, upper, lower, FromBytes(92, 58, 20), 1.5f);
    LitEdge(canvas, x0 + 4, x1 - 4, y0 + 2, FromBytes(255, 250, 220, 170));
    // Three grip lines.
    for (int i = -1; i <= 1; ++i)
        for (int y = int(y0) + 8; y < int(y1) - 7; ++y)
            canvas.Blend(left + w / 2 + i * 4, y, FromBytes(120, 80, 24, 150), 1.0f);
}

// A small square button with an arrow pointing up or down.
void PaintArrowButton(Canvas& canvas, int left, int top, int size, Look look, bool up)
{
    PaintButton(canvas, left, top, size, size, look);
    const float drop = look == Look::Down ? 1.0f : 0.0f;
    const float cx = left + size / 2.0f, cy = top + size / 2.0f - 1 + drop;
    const float s = size * 0.22f;
    std::vector<Pt> arrow = up ? std::vector<Pt>{{cx, cy - s}, {cx + s * 1.2f, cy + s * 0.7f}, {cx - s * 1.2f, cy + s * 0.7f}}
                               : std::vector<Pt>{{cx, cy + s}, {cx - s * 1.2f, cy - s * 0.7f}, {cx + s * 1.2f, cy - s * 0.7f}};
    canvas.FillPolygon(arrow, look == Look::Disabled ? FromBytes(190, 182, 168) : kParchment);
}

// Where the controls' pictures stand in their atlas "FormControls" (256 x 512):
//   large buttons 224x40 at y 0, 40, 80, 120 (normal, over, down, disabled)
//   small buttons 144x40 at y 160, 200, 240, 280
//   check boxes 32x32 at x 0, 32, 64, 96 of y 320
//   the slider track 224x32 at y 352
//   slider thumbs 24x32 at x 0, 24, 48, 72 of y 384
//   arrow buttons 32x32 at x 0, 32, 64, 96: up at y 416, down at y 448
Canvas PaintControls()
{
    Canvas canvas(256, 512);
    canvas.Clear(Rgba{0, 0, 0, 0});
    for (int i = 0; i < 4; ++i)
    {
        PaintButton(canvas, 0, 40 * i, 224, 40, kLooks[i]);
        PaintButton(canvas, 0, 160 + 40 * i, 144, 40, kLooks[i]);
        PaintCheckBox(canvas, 32 * i, 320, 32, kLooks[i]);
        PaintThumb(canvas, 24 * i, 384, 24, 32, kLooks[i]);
        PaintArrowButton(canvas, 32 * i, 416, 32, kLooks[i], true);
        PaintArrowButton(canvas, 32 * i, 448, 32, kLooks[i], false);
    }
    PaintSliderTrack(canvas, 0, 352, 224, 32);
    return canvas;
}

// A parchment panel in a dark wooden frame with a gold trim, w x h at the top
// left of a power-of-two picture; the rest stays the frame's colour.
Canvas PaintPanel(int w, int h, uint32_t seed)
{
    int pw = 1, ph = 1;
    while (pw < w)
        pw *= 2;
    while (ph < h)
        ph *= 2;
    Canvas canvas(pw, ph);
    canvas.Clear(kWood);
    const float frame = 12, trim = 3;
    // The frame: wood lit from the top left, with grain along it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float lit = 1.12f - 0.3f * (float(x) / w + float(y) / h) * 0.5f;
            const float grain = 0.06f * Noise2(seed, x / 3.0f, y / 24.0f, 0) + 0.04f * Noise2(seed + 1, x / 40.0f, y / 2.0f, 0);
            canvas.At(x, y) = Scale(kWood, lit + grain);
        }
    // Bevel: the outer edge catches the light on its top and left.
    for (int i = 0; i < 2; ++i)
    {
        for (int x = i; x < w - i; ++x)
        {
            canvas.Blend(x, i, FromBytes(255, 220, 160, 90), 1.0f);
            canvas.Blend(x, h - 1 - i, FromBytes(0, 0, 0, 120), 1.0f);
        }
        for (int y = i; y < h - i; ++y)
        {
            canvas.Blend(i, y, FromBytes(255, 220, 160, 90), 1.0f);
            canvas.Blend(w - 1 - i, y, FromBytes(0, 0, 0, 120), 1.0f);
        }
    }
    // The gold trim and the parchment inside it.
    const float tx0 = frame - trim, ty0 = frame - trim, tx1 = w - frame + trim, ty1 = h - frame + trim;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, tx0, ty0, tx1, ty1, 5); },
        [&](float x, float y)
        {
            const float t = (x - tx0) / (tx1 - tx0) * 0.5f + (y - ty0) / (ty1 - ty0) * 0.5f;
            return Scale(kGold, 1.2f - 0.45f * t);
        },
        0, 0, w, h);
    const float px0 = frame, py0 = frame, px1 = w - frame, py1 = h - frame;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, px0, py0, px1, py1, 3); },
        [&](float x, float y)
        {
            // Lighter in the middle, browned towards the edges, with a faint fibre.
            const float dx = (x - (px0 + px1) / 2) / ((px1 - px0) / 2), dy = (y - (py0 + py1) / 2) / ((py1 - py0) / 2);
            const float edge = std::clamp(std::max(std::fabs(dx), std::fabs(dy)), 0.0f, 1.0f);
            const float fibre = 0.025f * Noise2(seed + 2, x / 6.0f, y / 6.0f, 0) + 0.02f * Noise2(seed + 3, x / 40.0f, y / 30.0f, 0);
            Rgba c = Mix(kParchment, FromBytes(200, 170, 118), std::pow(edge, 4.0f) * 0.8f);
            return Scale(c, 1.02f + fibre - 0.05f * (dx + dy) * 0.5f);
        },
        0, 0, w, h);
    // The parchment sits under the trim: a shadow along its top and left.
    for (int i = 0; i < 4; ++i)
    {
        const Rgba shade = FromBytes(90, 60, 30, 60 - 14 * i);
        for (int x = int(px0); x < int(px1); ++x)
            canvas.Blend(x, int(py0) + i, shade, 1.0f);
        for (int y = int(py0); y < int(py1); ++y)
            canvas.Blend(int(px0) + i, y, shade, 1.0f);
    }
    // Gold studs at the corners of the frame.
    const Pt studs[] = {{frame / 2, frame / 2}, {w - frame / 2, frame / 2}, {frame / 2, h - frame / 2}, {w - frame / 2, h - frame / 2}};
    for (const Pt& p : studs)
    {
        canvas.FillCircle(p.x + 0.6f, p.y + 0.8f, 3.6f, FromBytes(0, 0, 0, 110));
        canvas.FillCircle(p.x, p.y, 3.5f, Scale(kGold, 0.8f));
        canvas.FillCircle(p.x - 0.9f, p.y - 0.9f, 1.6f, FromBytes(255, 240, 190));
    }
    return canvas;
}

// A ridge line of hills: height above `base` at x, from value noise.
float Ridge(uint32_t seed, float x, float base, float amplitude, float period)
{
    return base - amplitude * (0.6f + 0.4f * Noise2(seed, x / period, 0.5f, 0) + 0.25f * Noise2(seed + 9, x / (period / 4), 1.5f, 0));
}

// The main menu's picture: a walled town on a hill at dusk, 800 x 600 at the
// top left of 1024 x 1024.
Canvas PaintMenuBackground()
{
    const int w = 800, h = 600;
    Canvas canvas(1024, 1024);
    canvas.Clear(kNightBlue);
    // Sky: night blue above, violet, then a warm glow on the horizon.
    const Rgba zenith = FromBytes(22, 30, 58), middle = FromBytes(84, 62, 112), horizon = FromBytes(236, 156, 92);
    for (int y = 0; y < h; ++y)
    {
        const float t = float(y) / 420.0f;
        const Rgba c = t < 0.55f ? Mix(zenith, middle, t / 0.55f) : Mix(middle, horizon, std::min(1.0f, (t - 0.55f) / 0.45f));
        for (int x = 0; x < w; ++x)
            canvas.At(x, y) = c;
    }
    // The setting sun's glow, behind the town.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float d = std::hypot((x - 640.0f) / 1.6f, y - 410.0f) / 260.0f;
            if (d < 1.0f)
                canvas.Blend(x, y, FromBytes(255, 200, 120), 0.45f * (1.0f - d) * (1.0f - d));
        }
    canvas.FillCircle(640, 390, 34, FromBytes(255, 226, 160, 230));
    // Stars in the dark part of the sky.
    for (uint32_t i = 0; i < 140; ++i)
    {
        uint32_t k = i * 2654435761u ^ 0x5bd1e995u;
        k ^= k >> 13;
        k *= 0x85EBCA6Bu;
        k ^= k >> 16;
        const float x = float(k % 800), y = float((k / 800) % 260);
        const float bright = 0.35f + 0.65f * float((k >> 24) & 0xFF) / 255.0f * (1.0f - y / 260.0f);
        canvas.Blend(int(x), int(y), FromBytes(255, 246, 220), bright);
        if ((k & 7) == 0)
            canvas.FillCircle(x + 0.5f, y + 0.5f, 1.2f, FromBytes(255, 246, 220, int(200 * bright)));
    }
    // Far hills, bluish in the haze.
    const auto hills = [&](uint32_t seed, float base, float amplitude, float period, const Rgba& top, const Rgba& bottom)
    {
        for (int x = 0; x < w; ++x)
        {
            const float ridge = Ridge(seed, float(x), base, amplitude, period);
            for (int y = std::max(0, int(ridge)); y < h; ++y)
            {
                const float cover = y == int(ridge) ? 1.0f - (ridge - std::floor(ridge)) : 1.0f;
                canvas.Blend(x, y, Mix(top, bottom, std::clamp((y - ridge) / 160.0f, 0.0f, 1.0f)), cover);
            }
        }
    };
    hills(11, 430, 70, 260, FromBytes(112, 92, 128), FromBytes(92, 82, 120));
    hills(12, 470, 50, 180, FromBytes(70, 66, 104), FromBytes(56, 58, 92));
    // The town on its hill: walls, roofs and towers in silhouette, lit windows.
    const Rgba town = FromBytes(38, 34, 58), roof = FromBytes(48, 38, 64), window = FromBytes(255, 206, 110);
    hills(13, 500, 24, 400, FromBytes(42, 44, 66), FromBytes(36, 40, 60));
    struct House
    {
        float x, w, h;
        bool tower;
    };
    const House houses[] = {{112, 30, 34, false}, {140, 24, 48, false}, {162, 18, 86, true},  {180, 36, 40, false},
                            {214, 28, 54, false}, {240, 40, 44, false}, {278, 22, 70, false}, {300, 34, 50, false},
                            {332, 26, 40, false}, {356, 38, 60, false}, {392, 24, 132, true}, {414, 36, 58, false},
                            {448, 28, 44, false}, {474, 40, 66, false}, {512, 22, 46, false}, {532, 36, 52, false},
                            {566, 20, 100, true}, {586, 34, 48, false}, {618, 28, 60, false}, {644, 38, 42, false},
                            {680, 26, 36, false}};
    const float ground = 486;
    uint32_t lit = 17;
    for (const House& house : houses)
    {
        const float top = ground - house.h;
        canvas.FillPolygon({{house.x, ground + 20}, {house.x, top}, {house.x + house.w, top}, {house.x + house.w, ground + 20}}, town);
        // A pointed roof, steeper on towers.
        const float peak = house.tower ? house.w * 1.4f : house.w * 0.55f;
        canvas.FillPolygon({{house.x - 3, top}, {house.x + house.w / 2, top - peak}, {house.x + house.w + 3, top}}, roof);
        if (house.tower)
            canvas.FillPolygon({{house.x + house.w / 2 - 1, top - peak - 12}, {house.x + house.w / 2 + 7, top - peak - 8},
                                {house.x + house.w / 2 - 1, top - peak - 4}},
                               FromBytes(179, 38, 45));
        // Windows, some of them lit.
        for (float wy = top + 8; wy < ground - 6; wy += 14)
            for (float wx = house.x + 5; wx < house.x + house.w - 7; wx += 10)
            {
                lit = lit * 1103515245u + 12345u;
                if ((lit >> 16) % 3 == 0)
                {
                    canvas.FillShape([&](float x, float y) { return x >= wx && x < wx + 4 && y >= wy && y < wy + 6; }, window,
                                     int(wx) - 1, int(wy) - 1, int(wx) + 6, int(wy) + 8);
                    canvas.FillCircle(wx + 2, wy + 3, 6, FromBytes(255, 190, 90, 40));
                }
            }
    }
    // A wall with battlements in front of the houses.
    for (float x = 100; x < 712; x += 12)
        canvas.FillPolygon({{x, ground - 8}, {x + 7, ground - 8}, {x + 7, ground - 14}, {x, ground - 14}}, town);
    canvas.FillPolygon({{100, ground + 20}, {100, ground - 8}, {712, ground - 8}, {712, ground + 20}}, town);
    // Near hills in leaf green, darkening to the foreground.
    hills(14, 540, 40, 300, FromBytes(58, 92, 52), FromBytes(30, 50, 34));
    hills(15, 580, 30, 220, FromBytes(36, 60, 38), FromBytes(20, 34, 24));
    // Trees on the near hills: round crowns with a lit top-left side.
    const Pt trees[] = {{60, 556}, {92, 566}, {128, 548}, {700, 560}, {736, 548}, {770, 566}, {660, 574}};
    for (const Pt& tree : trees)
    {
        canvas.FillPolygon({{tree.x - 3, tree.y + 30}, {tree.x - 3, tree.y}, {tree.x + 3, tree.y}, {tree.x + 3, tree.y + 30}}, FromBytes(40, 26, 18));
        canvas.FillCircle(tree.x, tree.y - 8, 20, FromBytes(30, 58, 34));
        canvas.FillCircle(tree.x - 5, tree.y - 13, 12, FromBytes(52, 92, 50, 200));
    }
    // A soft vignette keeps the eye on the middle.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = (x - 400.0f) / 400.0f, dy = (y - 300.0f) / 300.0f;
            const float v = std::clamp((dx * dx + dy * dy - 0.5f) * 0.5f, 0.0f, 0.45f);
            canvas.Blend(x, y, FromBytes(8, 10, 24), v);
        }
    return canvas;
}

// The forms' pictures, into <folder>/Textures/.
bool WriteForms(const std::filesystem::path& folder)
{
    const std::filesystem::path textures = folder / "Textures";
    std::error_code ec;
    std::filesystem::create_directories(textures, ec);
    bool ok = WriteDds(textures / "FormControls.dds", PaintControls(), DdsFormat::A8R8G8B8);
    ok &= WriteJpeg(textures / "MainMenuBk.jpg", PaintMenuBackground(), 92);
    ok &= WriteJpeg(textures / "FormOptionMenu.jpg", PaintPanel(480, 400, 101));
    ok &= WriteJpeg(textures / "FormNewSelectHero.jpg", PaintPanel(560, 464, 102));
    ok &= WriteJpeg(textures / "FormWindow.jpg", PaintPanel(432, 208, 103));
    return ok;
}

// ---- board icons: 8 columns of 64 by 64 cells in "BoardIcons.dds". Columns 0
// to 6 are the kinds (sword, life, gold, XP, shield, energy, mana), rows the
// looks (normal, highlight, select, pop); column 7 holds the rings of the
// overlays (highlight, the hero's selection, the opponent's, the hint).

constexpr int kIconSide = 64;

struct IconShape
{
    std::vector<Pt> outline; // unit coordinates, y down
    Rgba fill;
    Rgba disc{0, 0, 0, 0}; // a backing disc when alpha > 0
};

std::vector<Pt> Placed(const std::vector<Pt>& unit, float cx, float cy, float scale)
{
    std::vector<Pt> out;
    for (const Pt& p : unit)
        out.push_back(Pt{cx + p.x * scale, cy + p.y * scale});
    return out;
}

std::vector<Pt> StarPoints()
{
    std::vector<Pt> out;
    for (int i = 0; i < 10; ++i)
    {
        const float angle = -1.5707963f + float(i) * 3.14159265f / 5.0f;
        const float r = i % 2 == 0 ? 0.95f : 0.42f;
        out.push_back(Pt{r * std::cos(angle), r * std::sin(angle)});
    }
    return out;
}

std::vector<Pt> HeartPoints()
{
    std::vector<Pt> out;
    for (int i = 0; i < 48; ++i)
    {
        const float t = float(i) * 6.2831853f / 48.0f;
        const float x = 16.0f * std::pow(std::sin(t), 3.0f);
        const float y = -(13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t));
        out.push_back(Pt{x / 17.0f, y / 17.0f - 0.05f});
    }
    return out;
}

std::vector<Pt> DropPoints()
{
    std::vector<Pt> out{Pt{0.0f, -0.95f}};
    for (int i = 0; i <= 24; ++i)
    {
        const float angle = (-30.3f + float(i) * 240.6f / 24.0f) * 3.14159265f / 180.0f;
        out.push_back(Pt{0.62f * std::cos(angle), 0.28f + 0.62f * std::sin(angle)});
    }
    return out;
}

std::vector<Pt> CirclePoints(float r, float cy = 0.0f)
{
    std::vector<Pt> out;
    for (int i = 0; i < 40; ++i)
    {
        const float angle = float(i) * 6.2831853f / 40.0f;
        out.push_back(Pt{r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return out;
}

// Along the blade (a) and across it (c), turned to point up and right.
std::vector<Pt> SwordPart(std::initializer_list<Pt> along)
{
    std::vector<Pt> out;
    const float k = 0.70710678f;
    for (const Pt& p : along)
        out.push_back(Pt{(p.x + p.y) * k, (-p.x + p.y) * k});
    return out;
}

IconShape KindShape(int kind)
{
    switch (kind)
    {
    case 0:
        return {SwordPart({{-0.25f, -0.1f}, {0.58f, -0.1f}, {0.8f, 0.0f}, {0.58f, 0.1f}, {-0.25f, 0.1f}}),
                FromBytes(214, 220, 230), FromBytes(196, 42, 40)};
    case 1: return {HeartPoints(), FromBytes(226, 44, 66)};
    case 2: return {CirclePoints(0.85f), FromBytes(244, 200, 52)};
    case 3: return {StarPoints(), FromBytes(156, 84, 214)};
    case 4:
        return {{{-0.75f, -0.82f}, {0.75f, -0.82f}, {0.78f, -0.1f}, {0.0f, 0.95f}, {-0.78f, -0.1f}},
                FromBytes(34, 156, 150)};
    case 5:
        return {{{0.22f, -0.95f}, {-0.55f, 0.14f}, {-0.04f, 0.14f}, {-0.24f, 0.95f}, {0.58f, -0.2f}, {0.08f, -0.2f},
                 {0.38f, -0.95f}},
                FromBytes(250, 142, 30)};
    default: return {DropPoints(), FromBytes(54, 116, 234)};
    }
}

const Rgba kIconInk = FromBytes(22, 20, 30);

void DrawKind(Canvas& canvas, int kind, float scale, float brighten)
{
    const float c = kIconSide / 2.0f;
    IconShape shape = KindShape(kind);
    canvas.FillCircle(c + 1.5f, c + 2.5f, scale * 0.95f, Rgba{0, 0, 0, 0.22f}); // contact shadow
    if (shape.disc.a > 0.0f)
    {
        canvas.FillCircle(c, c, scale * 0.95f, Shade(shape.disc, brighten));
        canvas.CircleOutline(c, c, scale * 0.95f, 2.0f, kIconInk);
    }
    const std::vector<Pt> body = Placed(shape.outline, c, c, scale);
    canvas.FillPolygon(body, Shade(shape.fill, brighten));
    canvas.PolygonOutline(body, 2.0f, kIconInk);
    if (kind == 0)
    {
        const Rgba hilt = Shade(FromBytes(230, 178, 52), brighten);
        const std::vector<Pt> guard =
            Placed(SwordPart({{-0.32f, -0.34f}, {-0.22f, -0.34f}, {-0.22f, 0.34f}, {-0.32f, 0.34f}}), c, c, scale);
        const std::vector<Pt> grip =
            Placed(SwordPart({{-0.64f, -0.07f}, {-0.32f, -0.07f}, {-0.32f, 0.07f}, {-0.64f, 0.07f}}), c, c, scale);
        canvas.FillPolygon(grip, Shade(FromBytes(110, 64, 30), brighten));
        canvas.PolygonOutline(grip, 1.5f, kIconInk);
        canvas.FillPolygon(guard, hilt);
        canvas.PolygonOutline(guard, 1.5f, kIconInk);
        const Pt pommel = SwordPart({{-0.72f, 0.0f}})[0];
        canvas.FillCircle(c + pommel.x * scale, c + pommel.y * scale, scale * 0.1f, hilt);
    }
    else if (kind == 2)
    {
        canvas.CircleOutline(c, c, scale * 0.62f, 2.0f, Shade(FromBytes(190, 140, 30), brighten));
        canvas.FillCircle(c, c, scale * 0.5f, Shade(FromBytes(252, 222, 96), brighten));
    }
    else if (kind == 4)
    {
        canvas.FillCircle(c, c - scale * 0.12f, scale * 0.2f, Shade(FromBytes(220, 226, 232), brighten));
        canvas.CircleOutline(c, c - scale * 0.12f, scale * 0.2f, 1.5f, kIconInk);
    }
    // The inner highlight, upper left.
    canvas.FillCircle(c - scale * 0.3f, c - scale * 0.38f, scale * 0.16f, Rgba{1, 1, 1, 0.4f});
}

void DrawSparks(Canvas& canvas, const Rgba& hue)
{
    const float c = kIconSide / 2.0f;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = float(i) * 0.78539816f + 0.3f;
        const float r = i % 2 == 0 ? 27.0f : 23.0f;
        canvas.FillCircle(c + r * std::cos(angle), c + r * std::sin(angle), i % 2 == 0 ? 3.0f : 2.0f, hue);
        canvas.FillCircle(c + r * std::cos(angle), c + r * std::sin(angle), 1.2f, Rgba{1, 1, 1, 0.9f});
    }
}

void DrawRing(Canvas& canvas, const Rgba& colour, float thickness)
{
    const float c = kIconSide / 2.0f;
    canvas.CircleOutline(c, c, 29.0f, thickness + 3.0f, Rgba{colour.r, colour.g, colour.b, colour.a * 0.35f});
    canvas.CircleOutline(c, c, 29.0f, thickness, colour);
}

void BlitCell(Canvas& atlas, const Canvas& cell, int column, int row)
{
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x)
            atlas.At(column * kIconSide + x, row * kIconSide + y) = cell.At(x, y);
}

Canvas PaintBoardIcons()
{
    Canvas atlas(8 * kIconSide, 4 * kIconSide);
    atlas.Clear(Rgba{0, 0, 0, 0});
    for (int kind = 0; kind < 7; ++kind)
    {
        const Rgba hue = KindShape(kind).fill;
        for (int look = 0; look < 4; ++look)
        {
            Canvas cell(kIconSide, kIconSide);
            cell.Clear(Rgba{0, 0, 0, 0});
            if (look == 1)
                DrawRing(cell, Rgba{hue.r, hue.g, hue.b, 0.8f}, 3.0f);
            if (look == 2)
                DrawRing(cell, FromBytes(255, 244, 200), 3.0f);
            DrawKind(cell, kind, look == 2 ? 27.0f : look == 3 ? 21.0f : 25.0f, look == 1 ? 1.18f : 1.0f);
            if (look == 3)
                DrawSparks(cell, hue);
            BlitCell(atlas, cell, kind, look);
        }
    }
    const Rgba rings[4] = {Rgba{1, 1, 1, 0.75f}, FromBytes(244, 204, 64), FromBytes(232, 62, 50),
                           FromBytes(150, 255, 170)};
    for (int i = 0; i < 4; ++i)
    {
        Canvas cell(kIconSide, kIconSide);
        cell.Clear(Rgba{0, 0, 0, 0});
        DrawRing(cell, rings[i], i == 0 ? 3.0f : 4.0f);
        BlitCell(atlas, cell, 7, i);
    }
    return atlas;
}

bool WriteBoardIcons(const std::filesystem::path& folder)
{
    const std::filesystem::path textures = folder / "Textures";
    std::error_code ec;
    std::filesystem::create_directories(textures, ec);
    return WriteDds(textures / "BoardIcons.dds", PaintBoardIcons(), DdsFormat::A8R8G8B8);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "fixtures") == 0)
        return WriteFixtures(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "figures") == 0)
        return WriteFigures(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "ui") == 0)
        return WriteForms(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "board") == 0)
        return WriteBoardIcons(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "effects") == 0)
        return WriteEffects(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: texgen fixtures|figures|ui|board <folder>\n");
    return 2;
}
