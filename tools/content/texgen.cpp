// texgen: textures drawn in code and written as DDS (A8R8G8B8, X8R8G8B8, A8,
// R5G6B5) or JPEG files. The drawing library (fills, gradients, circles,
// polygons, outlines, value noise) is deterministic: the same program writes
// the same bytes on every run.
//
//   texgen fixtures <folder>   the test textures, into <folder>

#include "platform/image/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
        auto lattice = [seed](int x, int y)
        {
            uint32_t h = seed ^ (uint32_t(x) * 0x9E3779B1u) ^ (uint32_t(y) * 0x85EBCA77u);
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            h *= 0x297A2D39u;
            h ^= h >> 15;
            return (h & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float fx = x / cell, fy = y / cell;
                const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
                const float tx = fx - ix, ty = fy - iy;
                const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
                const float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * sx;
                const float bottom =
                    lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * sx;
                const float n = (top + (bottom - top) * sy) * amount;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "fixtures") == 0)
        return WriteFixtures(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: texgen fixtures <folder>\n");
    return 2;
}
