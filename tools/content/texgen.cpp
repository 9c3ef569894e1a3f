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

// Channels are nominally 0..1, with alpha kept separate from the colour. Nothing here enforces the
// range: Mix can leave it when its t does, and the clamp to a byte happens in Canvas::ToByte when
// a picture is turned into bytes.
struct Rgba
{
    float r, g, b, a;
};

// Takes channels as 0..255 and treats a missing alpha as opaque. ToByte rounds to nearest, so a
// byte survives the round trip: 200 becomes 0.784 and comes back as 200.
Rgba FromBytes(int r, int g, int b, int a = 255)
{
    return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

// Linear blend of all four channels, alpha included: t 0 gives x and t 1 gives y. t is not clamped
// here, so callers that compute it from a position clamp it first; a t of 1.2 would run past y.
Rgba Mix(const Rgba& x, const Rgba& y, float t)
{
    return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Smooth value noise in -1..1, repeating every `period` lattice cells in x
// (so that it closes around a tube).
float Noise2(uint32_t seed, float x, float y, int period)
{
    // The value at a lattice corner comes only from hashing the seed and the corner's integer
    // coordinates. No state is kept between calls, so pixels can be visited in whatever order and
    // two calls with the same arguments agree.
    const auto lattice = [&](int ix, int iy)
    {
        // The remainder in C++ takes the sign of the dividend, hence the second step: with period
        // 8, ix = -1 gives -1, then 7. A period of 0 turns wrapping off, and y is not wrapped in
        // either case.
        if (period > 0)
            ix = ((ix % period) + period) % period;
        // The casts make negative coordinates wrap modulo 2^32, and unsigned multiplication wraps
        // too, so the hash is well defined for lattice cells left of or above the origin.
        uint32_t h = seed ^ (uint32_t(ix) * 0x9E3779B1u) ^ (uint32_t(iy) * 0x85EBCA77u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        // Only the low 16 bits are kept: 0 maps to -1 and 65535 maps to 1, both ends included.
        return (h & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
    };
    // floor, not a plain cast, because a cast rounds towards zero. For x = -0.25 the cell is -1
    // and tx is 0.75, so the pattern runs on evenly across zero.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float tx = x - float(ix), ty = y - float(iy);
    // Smoothstep weights: 0, 0.5 and 1 stay where they are, while 0.25 becomes 0.156. The slope is
    // zero at both ends, so neighbouring cells meet without a visible crease.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    // Interpolates along x on the cell's upper and lower edge, then between the two along y. The
    // weights lie in 0..1, so the result stays within the -1..1 of the corners.
    const float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * sx;
    const float bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// A point with y growing downwards. It is in canvas pixels when handed to the drawing methods; the
// board icons also use it for unit shapes, which Placed turns into pixels.
struct Pt
{
    float x, y;
};

// A picture of straight (not premultiplied) colours, drawn source-over.
class Canvas
{
  public:
    // The vector value-initialises its elements, so a new canvas starts as transparent black. Both
    // sides must be non-negative, because they are converted to size_t before being multiplied.
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h))
    {
    }

    int Width() const { return width; }
    int Height() const { return height; }
    // Rows are stored one after another from the top: on a canvas 256 wide, (3, 2) is element 515.
    // There is no bounds check, so a caller clips first, as Blend and FillRect do, or loops within
    // the canvas.
    Rgba& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // Replaces every pixel, alpha included, instead of blending. Clearing to a transparent colour
    // therefore really empties the canvas.
    void Clear(const Rgba& c) { std::fill(pixels.begin(), pixels.end(), c); }

    // Source-over with the colour's alpha times coverage.
    void Blend(int x, int y, const Rgba& c, float coverage)
    {
        // Clipping here lets shapes hang over the edge of the canvas without each of them
        // checking. Zero coverage returns early too, so pixels that a shape's box touches but the
        // shape does not are left exactly as they were.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f)
            return;
        Rgba& d = At(x, y);
        // Capped at 1 so that (1 - sa) below cannot turn negative.
        const float sa = std::min(1.0f, c.a * coverage);
        // Half-transparent over half-transparent gives 0.5 + 0.5 * 0.5 = 0.75. The new colour then
        // weighs 0.5 / 0.75, two thirds, and the old one a third.
        const float outA = sa + d.a * (1.0f - sa);
        // Both layers are fully transparent here, so there is no colour to keep, and dividing by
        // outA would be a division by zero.
        if (outA <= 0.0f)
        {
            d = Rgba{0, 0, 0, 0};
            return;
        }
        // The sums are weighted by alpha, so dividing by outA brings them back to straight colour.
        // Over an opaque pixel outA is 1 and this is a plain mix by sa.
        d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / outA;
        d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / outA;
        d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / outA;
        // Stored last because the three colour lines above still need the old alpha.
        d.a = outA;
    }

    // Pixels (x, y) with x0 <= x < x1, y0 <= y < y1, written as they are.
    void FillRect(int x0, int y0, int x1, int y1, const Rgba& c)
    {
        // The limits are clipped to the canvas, so a rectangle may lie partly outside it. One with
        // x1 <= x0 or y1 <= y0 writes nothing.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                At(x, y) = c;
    }

    // Colour c0 at (x0, y0) to c1 at (x1, y1), constant across the line between them.
    void LinearGradient(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1)
    {
        // Each pixel is projected onto the line from start to end. The squared length is enough
        // for that, so no square root is needed.
        const float dx = x1 - x0, dy = y1 - y0;
        const float len2 = dx * dx + dy * dy;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Measured at pixel centres, so the end colours are approached but not met: over 4
                // rows from y 0 to 4, t is 0.125, 0.375, 0.625 and 0.875. When both ends coincide,
                // t is 0 and c0 covers everything.
                float t = len2 > 0 ? ((x + 0.5f - x0) * dx + (y + 0.5f - y0) * dy) / len2 : 0.0f;
                // Beyond either end the end colour simply continues.
                t = std::clamp(t, 0.0f, 1.0f);
                // Goes through Blend over the whole canvas, so a translucent gradient tints what
                // is already there, and an opaque one replaces it.
                Blend(x, y, Mix(c0, c1, t), 1.0f);
            }
    }

    // Goes from `inner` at the centre to `outer` at `radius`, and `outer` fills the rest of the
    // canvas. The distance is divided by radius, which therefore has to be greater than zero.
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
        // Only pixels in this box are tested, so the caller's box has to enclose the whole shape
        // or the shape is cut off. x1 and y1 are exclusive, and the box is clipped to the canvas.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            {
                // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in both
                // directions. An edge through the middle of a pixel gives 8 hits of 16, so half
                // coverage; the smallest step is 1/16.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
                // The shape is blended once per pixel with its total coverage, so a translucent
                // shape keeps an even tone inside.
                Blend(x, y, c, hits / 16.0f);
            }
    }

    void FillCircle(float cx, float cy, float r, const Rgba& c)
    {
        // Compares squared distances to avoid the root. The -1 and +2 make up for int() rounding
        // towards zero and for the exclusive end: centre 32 and radius 10 test columns 21 to 43
        // for a disc spanning 22 to 42.
        FillShape([&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c,
                  int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2);
    }

    void CircleOutline(float cx, float cy, float r, float thickness, const Rgba& c)
    {
        // The line is centred on the radius, half of it inside and half outside: r 10 with
        // thickness 4 covers distances 8 to 12. A caller fitting a ring into a cell has to count
        // the outer half.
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
        // Fewer than three points enclose no area. Returning here also protects points[0] below
        // from an empty list.
        if (points.size() < 3)
            return;
        // The bounding box starts from the first point and grows over the rest, so that FillShape
        // visits only pixels near the polygon.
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
                // Counts how often a ray to the right of the sample crosses an edge; an odd count
                // means inside. Where an outline overlaps itself twice, that part is therefore
                // left open.
                bool in = false;
                // j trails i and starts at the last point, so the closing edge is included and
                // callers need not repeat the first point.
                for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
                {
                    const Pt& a = points[i];
                    const Pt& b = points[j];
                    // An end counts as below only when its y is strictly greater than the
                    // sample's, so a vertex shared by two edges is not counted twice. A horizontal
                    // edge fails this first test, which keeps b.y - a.y from being zero in the
                    // division.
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
        // Two points are enough, which is how single straight strokes are drawn: the segment is
        // simply measured there and back.
        if (points.size() < 2)
            return;
        // A sample belongs to the outline when it lies within half the thickness of some edge,
        // which also rounds the corners and the ends of strokes.
        const float h = thickness / 2.0f;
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
                // One test covers all edges together and stops at the first that is near enough.
                // Drawing the edges one by one would blend their joints twice and leave darker
                // spots in translucent outlines.
                for (size_t i = 0; i < points.size(); ++i)
                {
                    const Pt& a = points[i];
                    // The remainder joins the last point back to the first.
                    const Pt& b = points[(i + 1) % points.size()];
                    const float dx = b.x - a.x, dy = b.y - a.y;
                    const float len2 = dx * dx + dy * dy;
                    // The position of the nearest point along the edge, clamped below to stay
                    // between its ends. Two equal points make a length of zero, and t = 0 then
                    // treats the edge as a dot.
                    float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0f;
                    t = std::clamp(t, 0.0f, 1.0f);
                    if (std::hypot(x - (a.x + dx * t), y - (a.y + dy * t)) <= h)
                        return true;
                }
                return false;
            },
            c, int(minX - h) - 1, int(minY - h) - 1, int(maxX + h) + 2, int(maxY + h) + 2);
    }

    // Value noise on a grid of `cell` pixels: each colour channel moves by up to +-amount.
    void Noise(uint32_t seed, float cell, float amount)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Period 0, so the pattern does not repeat across the canvas. The same n is added
                // to all three channels below, which changes brightness by equal steps and leaves
                // alpha alone.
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
            // Blue first is the byte order of a little-endian 0xAARRGGBB word, which matches the
            // masks EncodeDds writes, so its 32-bit formats can copy the bytes unchanged.
            out[i * 4 + 0] = ToByte(pixels[i].b);
            out[i * 4 + 1] = ToByte(pixels[i].g);
            out[i * 4 + 2] = ToByte(pixels[i].r);
            out[i * 4 + 3] = ToByte(pixels[i].a);
        }
        return out;
    }

    // The clamp has to come before the cast, as a value above 255 would otherwise wrap round to a
    // dark byte. lround rounds halves away from zero, so 0.5 becomes 127.5 and then 128.
    static uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  private:
    // The size is fixed at construction, and `pixels` holds exactly width * height elements; At
    // depends on that.
    int width, height;
    std::vector<Rgba> pixels;
};

// The choice decides what survives of a canvas. A8R8G8B8 keeps everything, X8R8G8B8 writes opaque
// pixels, A8 keeps alpha alone, and R5G6B5 drops alpha and the low bits of each colour.
enum class DdsFormat
{
    A8R8G8B8,
    X8R8G8B8,
    A8,
    R5G6B5
};

// Appends the value low byte first, whatever the byte order of the machine: 124 becomes 7C 00 00
// 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Builds the whole file in memory: four magic bytes, a header of 31 words (124 bytes), then the
// pixels row by row from the top. The data therefore starts at byte 128, and the order of the
// Put32 calls is the file layout.
std::vector<uint8_t> EncodeDds(const Canvas& canvas, DdsFormat format)
{
    const uint32_t w = uint32_t(canvas.Width()), h = uint32_t(canvas.Height());
    // The starting values already describe X8R8G8B8, which is why its case below changes nothing.
    // The masks say where each channel sits in a pixel read as a little-endian number.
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
        // One byte a pixel holding alpha alone, so the colour masks are cleared and the alpha mask
        // covers the whole byte.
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
    // Bytes in one row, without padding: 3 pixels of R5G6B5 give 6. The pixel loop below adds no
    // padding either, and the two have to agree.
    const uint32_t pitch = w * bits / 8;
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // The size of the header that follows, not counting the four magic bytes.
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    Put32(out, h);
    Put32(out, w);
    Put32(out, pitch);
    Put32(out, 0); // depth
    // No smaller versions of the picture are stored; the full-size pixels are the only data after
    // the header.
    Put32(out, 0); // mip levels
    // Eleven reserved words. Their number matters, since every field after them is found by its
    // offset.
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    // Starts the pixel format block and gives its size: eight words, this one included, ending
    // with the alpha mask.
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
    // Converted once before the loop, so every format starts from the same rounded bytes.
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
            // The fourth byte is written as 0xFF whatever the canvas holds, so a translucent
            // canvas comes out opaque in this format.
            out.insert(out.end(), {p[0], p[1], p[2], 0xFF});
            break;
        case DdsFormat::A8:
            out.push_back(p[3]);
            break;
        case DdsFormat::R5G6B5:
        {
            // Keeps the top 5, 6 and 5 bits. For red 10, green 20, blue 200 that is 1, 5 and 25,
            // packed as 2048 + 160 + 25 = 0x08B9.
            const uint16_t v = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | (p[0] >> 3));
            // Low byte first, like the header words: 0x08B9 is stored as B9 08.
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            break;
        }
        }
    }
    return out;
}

// Replaces an existing file and reports a failure on stderr. The folder has to exist already; the
// Write... functions for the four sets create it before they call this.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test because buffered bytes may only reach the disk now. The stream stays
    // in its failed state from the first error on, so one check covers opening, writing and
    // flushing.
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

// Encodes in memory first, so nothing is written when encoding fails. JPEG has no alpha channel,
// which is why pictures that need transparency are written as DDS instead.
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
    // The error code overload does not throw, and a folder that already exists is no error. If the
    // folder cannot be made, the writes below fail and say so.
    std::filesystem::create_directories(folder, ec);
    // `ok &= ...` evaluates its right side each time, unlike &&. One failed file therefore does
    // not stop the others from being written, but it still makes the result false.
    bool ok = true;

    Canvas sky(4, 4);
    sky.Clear(FromBytes(0, 0, 0));
    // The gradient runs the full height, so the four rows sit at t 0.125 to 0.875: red is 60 in
    // the top row and 180 in the bottom one, not the end values 40 and 200.
    sky.LinearGradient(0, 0, FromBytes(40, 80, 200), 0, 4, FromBytes(200, 220, 255));
    ok &= WriteDds(folder / "Sky.dds", sky, DdsFormat::X8R8G8B8);

    Canvas small(8, 8);
    small.Clear(FromBytes(200, 60, 30));
    ok &= WriteJpeg(folder / "Jpeg8.jpg", small);

    // Not square, and neither side is a power of two, unlike the 8 x 8 picture above.
    Canvas wide(300, 200);
    wide.Clear(FromBytes(220, 180, 40));
    ok &= WriteJpeg(folder / "Wide.jpg", wide);

    // 3 x 2 colour with a distinct value in every pixel.
    Canvas colour(3, 2);
    // The corners are (10, 20, 200) at (0, 0) and (90, 120, 140) at (2, 1). Swapped channels,
    // mirrored columns or flipped rows all give a different picture.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            colour.At(x, y) = FromBytes(10 + x * 40, 20 + y * 100, 200 - x * 30);
    ok &= WriteDds(folder / "Colour32.dds", colour, DdsFormat::X8R8G8B8);
    // The same canvas at 16 bits: only the top 5, 6 and 5 bits of those values remain.
    ok &= WriteDds(folder / "Colour565.dds", colour, DdsFormat::R5G6B5);

    Canvas alphaA8(2, 2);
    const int a8[4] = {10, 20, 30, 40};
    // i % 2 is the column and i / 2 the row, so the top row holds alpha 10 and 20 and the bottom
    // row 30 and 40.
    for (int i = 0; i < 4; ++i)
        alphaA8.At(i % 2, i / 2) = FromBytes(0, 0, 0, a8[i]);
    ok &= WriteDds(folder / "AlphaA8.dds", alphaA8, DdsFormat::A8);

    Canvas alphaArgb(3, 2);
    // Alpha runs 50, 80, 110 in the top row and 150, 180, 210 in the bottom one, all within a
    // byte.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            alphaArgb.At(x, y) = FromBytes(1, 2, 3, 50 + 30 * x + 100 * y);
    ok &= WriteDds(folder / "AlphaArgb.dds", alphaArgb, DdsFormat::A8R8G8B8);
    // The same canvas in the format without alpha: each fourth byte is 255 here, not the 50 to 210
    // set above.
    ok &= WriteDds(folder / "AlphaX8.dds", alphaArgb, DdsFormat::X8R8G8B8);

    // The drawn-quad check: a green picture whose alpha image keeps the left half.
    Canvas green(4, 4);
    green.Clear(FromBytes(0, 255, 0));
    ok &= WriteDds(folder / "QuadColour.dds", green, DdsFormat::X8R8G8B8);
    Canvas halves(4, 4);
    halves.Clear(FromBytes(0, 0, 0, 0));
    // The right and bottom limits are exclusive, so this covers columns 0 and 1 over all four
    // rows; columns 2 and 3 keep alpha 0.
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
// 256 / 4 = 64 pixels.
constexpr int kCellSide = kAtlasSide / 4;
// 256 / 64 = 4 pixels on each side of a cell, which leaves 56 x 56 pixels for the picture itself.
constexpr float kCellPad = kAtlasSide / 64.0f;

using CellPaint = std::function<Rgba(float s, float t)>;

// Samples `paint` over one cell and writes the averages straight into the canvas. Cells are
// numbered along the rows from the top left, so cell 10 is column 2, row 2, with its corner at
// (128, 128).
void PaintCell(Canvas& canvas, int cell, const CellPaint& paint)
{
    const int x0 = (cell % 4) * kCellSide, y0 = (cell / 4) * kCellSide;
    const float inner = kCellSide - 2 * kCellPad;
    for (int y = 0; y < kCellSide; ++y)
        for (int x = 0; x < kCellSide; ++x)
        {
            Rgba sum{0, 0, 0, 0};
            // The low bit of k picks the left or right sample and the high bit the upper or lower
            // one, at a quarter and three quarters of the pixel.
            for (int k = 0; k < 4; ++k)
            {
                // The clamp is what fills the border. At x = 4 the first sample is 0.25 / 56; at x
                // = 3 it would be negative and becomes 0, so columns 0 to 3 repeat the edge. On
                // the far side s stays at 1 from x = 60.
                const float s = std::clamp((x + 0.25f + 0.5f * float(k % 2) - kCellPad) / inner, 0.0f, 1.0f);
                const float t = std::clamp((y + 0.25f + 0.5f * float(k / 2) - kCellPad) / inner, 0.0f, 1.0f);
                const Rgba c = paint(s, t);
                // A plain average of straight colours is right as long as all four samples have
                // the same alpha; the figure painters return opaque colours.
                sum = Rgba{sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4, sum.a + c.a / 4};
            }
            canvas.At(x0 + x, y0 + y) = sum;
        }
}

// Multiplies the light on a colour, keeping its alpha. Each channel is clipped on its own, so a
// strong k can shift the hue: 0.5 and 0.9 at k = 1.2 become 0.6 and 1.
Rgba Shade(const Rgba& c, float k)
{
    return Rgba{std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f),
                c.a};
}

// Signed distance around a tube or sphere, wrapped into -0.5..0.5.
float Around(float s, float centre)
{
    // Removes whole turns so that a mark at the seam is whole: s = 0.95 seen from centre 0 gives
    // 0.95 - 1 = -0.05. A half turn comes out as -0.5.
    float d = s - centre;
    d -= std::floor(d + 0.5f);
    return d;
}

// Takes offsets from the ellipse's centre and its two half-widths, neither of which may be zero.
// The edge counts as inside.
bool InEllipse(float ds, float dt, float rs, float rt)
{
    return (ds * ds) / (rs * rs) + (dt * dt) / (rt * rt) <= 1.0f;
}

// A colour region: the base lit from above (`height` 1 at the top of the
// part), with a little mottling.
Rgba Region(const Rgba& base, float height, float s, float t, uint32_t seed, float mottle = 0.05f)
{
    // Light runs from 0.8 at the bottom of a part to 1.1 at the top, before the mottling moves it
    // a little either way.
    const float light = 0.8f + 0.3f * height;
    // s is scaled by 8 and the noise repeats every 8 cells, so s = 0 and s = 1 read the same
    // values and no seam shows. The two numbers have to change together.
    return Shade(base, light + mottle * Noise2(seed, s * 8, t * 8, 8));
}

// Dashes of thread along a line of constant s.
bool Stitch(float s, float t, float at, float dashes)
{
    // The line is 0.024 wide and wraps around the seam. With 10 dashes each period is 0.1 of t, of
    // which 0.055 is thread and 0.045 gap.
    return std::fabs(Around(s, at)) < 0.012f && std::fmod(t * dashes, 1.0f) < 0.55f;
}

// Dashes across a band of constant t.
bool StitchAcross(float s, float t, float at, float dashes)
{
    // t does not wrap, so a plain difference is enough here. A whole number of dashes makes the
    // pattern close where s returns to 0.
    return std::fabs(t - at) < 0.02f && std::fmod(s * dashes, 1.0f) < 0.55f;
}

// An eye on a sphere face: white, iris, pupil and a glint at the top left.
bool Eye(float s, float t, float cs, float ct, const Rgba& iris, Rgba& out)
{
    // Draws from the largest shape to the smallest, each overwriting the one before. Outside the
    // white the function returns false and leaves `out` untouched, so the caller must not use it
    // then.
    const float ds = Around(s, cs), dt = t - ct;
    if (!InEllipse(ds, dt, 0.024f, 0.045f))
        return false;
    out = FromBytes(244, 240, 230);
    // t grows downwards, so adding 0.004 centres the iris and the pupil slightly above the middle
    // of the white.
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
    // On a sphere s = 0.75 faces the camera and t = 0.5 is halfway down, so ds and dt are 0 at the
    // middle of the pupil.
    const float ds = Around(s, 0.75f), dt = t - 0.5f;
    // s goes once round the sphere while t goes only from pole to pole, so at the equator a step
    // in s covers twice the distance. Doubling ds makes the shading round.
    const float d = std::sqrt(ds * ds * 4 + dt * dt);
    // Brightness falls from 1.15 in the middle to 0.55 at d = 0.45 and stays there.
    Rgba c = Shade(colour, 1.15f - 0.6f * std::min(1.0f, d * 2.2f));
    // 0.05 in s against 0.1 in t looks like a circle for the reason above; the slit is narrower
    // and taller.
    if (slit ? InEllipse(ds, dt, 0.022f, 0.16f) : InEllipse(ds, dt, 0.05f, 0.1f))
        c = FromBytes(18, 12, 10);
    // The highlight comes last and is mixed at 80 per cent, so it lies over iris and pupil alike.
    if (InEllipse(ds + 0.05f, dt + 0.12f, 0.03f, 0.05f))
        c = Mix(c, FromBytes(255, 255, 255), 0.8f);
    return c;
}

// The index into `cells` is the atlas cell, and a cell left empty is one the figure does not use.
// Cell 0 has to be set, since PaintFigure falls back on it and calling an empty std::function
// throws.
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
    // Sixteen cells of 64 pixels cover the whole 256 x 256 canvas, so nothing of the grey remains.
    for (int cell = 0; cell < 16; ++cell)
        PaintCell(canvas, cell, look.cells[cell] ? look.cells[cell] : look.cells[0]);
    return canvas;
}

// ---- the hero

// Skin tones by skin index (pale to dark), and the file suffix of each.
const Rgba kHeroSkins[5] = {FromBytes(240, 206, 182), FromBytes(226, 178, 138), FromBytes(196, 144, 102),
                            FromBytes(150, 100, 66), FromBytes(96, 62, 42)};
// Runs parallel to kHeroSkins, and the numbers do not follow the order from pale to dark: index 1
// has the plain name. WriteForms lists the skin swatches in this same order, so all three have to
// change together.
const char* const kSkinSuffixes[5] = {"_skin4.dds", ".dds", "_skin1.dds", "_skin3.dds", "_skin2.dds"};
// Defined before kHeroBodyParts on purpose of order: that table copies these values while it is
// initialised, and objects in one file are initialised from top to bottom.
const Rgba kHeroTunic = FromBytes(44, 86, 150), kHeroTrousers = FromBytes(92, 78, 62);

// Every body-part texture the hero's skins ask for, each in the cloth
// colours of the outfit or trousers that lays it on.
struct HeroPart
{
    // The start of the file name; WriteFigures appends a skin suffix, giving for example
    // "HeroBody1_skin4.dds".
    const char* name;
    Rgba tunic;
    Rgba trousers;
};
// Fourteen names times five skins make 70 files. Each one is a complete hero atlas in that row's
// colours, not just the cells of the part it is named after.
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

// Sets up the painters without drawing anything. They capture their colours by value, so the
// returned look stays valid after the parameters are gone. Cells 11 to 15 stay empty and take the
// plain skin of cell 0. Each Region call has its own seed, so the mottling differs from cell to
// cell.
FigureLook HeroLook(const Rgba& skin, const Rgba& tunic = kHeroTunic, const Rgba& trousers = kHeroTrousers)
{
    const Rgba trim = FromBytes(217, 169, 58);
    const Rgba leather = FromBytes(112, 72, 40), dark = FromBytes(66, 42, 26);
    const Rgba hair = FromBytes(104, 60, 30);
    FigureLook look;
    // t runs down this part, so the height passed to Region is 1 - t. The tunic cells 2 and 3 pass
    // t itself, because there t grows upwards.
    look.cells[0] = [=](float s, float t) { return Region(skin, 1 - t, s, t, 11, 0.02f); };
    look.cells[1] = [=](float s, float t)
    {
        Rgba c = Region(skin, 1 - t, s, t, 12, 0.015f);
        // 0 in the middle of the face, negative on one side and positive on the other; taking its
        // absolute value draws both cheeks with one test.
        const float front = Around(s, 0.75f);
        // cheeks, brows, nose, mouth, ears
        if (InEllipse(std::fabs(front) - 0.085f, t - 0.58f, 0.03f, 0.05f))
            c = Mix(c, FromBytes(214, 110, 100), 0.18f);
        Rgba eye;
        // Draws each side's eye, brow and ear. `eye` has no value until Eye returns true, so it is
        // read only in that case.
        for (float side : {-1.0f, 1.0f})
        {
            if (Eye(s, t, 0.75f + side * 0.06f, 0.5f, FromBytes(70, 110, 60), eye))
                c = eye;
            // The brow's distance from the middle of its own eye. The curve puts its centre at t
            // 0.435 and its ends, at 0.03, at 0.417, a little higher.
            const float bs = Around(s, 0.75f + side * 0.06f);
            if (std::fabs(bs) < 0.03f && std::fabs(t - (0.435f - 20 * bs * bs)) < 0.011f)
                c = Shade(hair, 0.8f);
            // The ears sit at s 0 and 0.5, a quarter turn to either side of the face at 0.75.
            if (InEllipse(Around(s, side > 0 ? 0.0f : 0.5f), t - 0.52f, 0.025f, 0.07f))
                c = Shade(c, 0.85f);
        }
        // The nose is only a darker spot in the skin already computed, so it keeps the mottling.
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
        // Noise with 40 cells around and 3 along gives long thin streaks, and the period of 40
        // closes them at the seam. The base light falls from 1.15 at the crown to 0.7 at the ends.
        return Shade(hair, 1.15f - 0.45f * t + 0.12f * strand);
    };
    look.cells[2] = [=](float s, float t)
    {
        // the tunic, darker towards the waist, a gold-trimmed neck and a laced front
        Rgba c = Region(tunic, t, s, t, 13);
        const float front = Around(s, 0.5f);
        // Above t 0.86 the whole ring is neck. Below that a V opens at the front, from no width at
        // t 0.6 to a half-width of 0.06 at 0.8.
        if (t > 0.86f || (t > 0.6f && std::fabs(front) < 0.12f * (t - 0.6f) / 0.4f))
            c = t > 0.93f ? Shade(trim, 1.05f) : Shade(skin, 0.95f);
        // Comes after the opening, so the gold band runs across it unbroken.
        if (t > 0.8f && t <= 0.86f)
            c = trim;
        // The dark slit of the lacing, with a row of gold stitches on either side of it at 0.48
        // and 0.52. All three stop at 0.6, where the V begins.
        if (std::fabs(front) < 0.006f && t < 0.6f)
            c = Shade(tunic, 0.6f);
        if (Stitch(s, t, 0.5f + 0.02f, 14) && t < 0.6f)
            c = trim;
        if (Stitch(s, t, 0.5f - 0.02f, 14) && t < 0.6f)
            c = trim;
        // The side seams are drawn last and run the full length, over the neck and the trim as
        // well.
        for (float side : {0.25f, 0.75f})
            if (Stitch(s, t, side, 10))
                c = Shade(tunic, 0.7f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        // the tunic's skirt with a leather belt and a gold buckle at the front
        Rgba c = Region(tunic, t, s, t, 14);
        // Below the belt the cloth is 15 per cent darker and has its own mottling.
        if (t < 0.3f)
            c = Region(Shade(tunic, 0.85f), t, s, t, 15);
        if (t > 0.3f && t < 0.66f)
        {
            // The height is rescaled so that it runs 0..1 over the belt alone; t = 0.48 gives 0.5.
            // The belt is therefore lit as a part of its own.
            c = Region(leather, (t - 0.3f) / 0.36f, s, t, 16, 0.08f);
            if (StitchAcross(s, t, 0.36f, 60) || StitchAcross(s, t, 0.6f, 60))
                c = Shade(leather, 1.35f);
            const float front = Around(s, 0.5f);
            // The buckle is a gold plate with a smaller dark leather field inside it, so a gold
            // frame remains. Coming after the stitches, it covers them at the front.
            if (std::fabs(front) < 0.05f && t > 0.33f && t < 0.63f)
                c = (std::fabs(front) < 0.03f && t > 0.38f && t < 0.58f) ? Shade(leather, 0.6f)
                                                                       : Shade(trim, 1.1f - (t - 0.33f));
        }
        return c;
    };
    look.cells[4] = [=](float s, float t)
    {
        Rgba c = Region(tunic, 1 - t, s, t, 17);
        // The gold cuff takes the last 16 per cent and darkens from full to 0.8 towards the end.
        if (t > 0.84f)
            c = Shade(trim, 1.0f - 0.2f * (t - 0.84f) / 0.16f);
        if (Stitch(s, t, 0.5f, 10))
            c = Shade(tunic, 0.7f);
        return c;
    };
    look.cells[5] = [=](float s, float t)
    {
        Rgba c = Region(leather, 1 - t, s, t, 18, 0.06f);
        // A darker end follows the leather, and one row of 16 light stitches goes round at t 0.3.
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
        // A lighter patch near the end of the tube, at the front: this is a hanging tube, where s
        // = 0 faces forwards.
        if (InEllipse(Around(s, 0.0f), t - 0.9f, 0.1f, 0.08f))
            c = Shade(trousers, 1.12f);
        return c;
    };
    look.cells[7] = [=](float s, float t)
    {
        Rgba c = Region(dark, 1 - t, s, t, 20, 0.08f);
        // A box face uses the whole cell and does not wrap, so s is compared directly and all four
        // edges get a dark rim 8 per cent wide.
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
        // Darkest, 0.7, in the middle of a band and 1.1 at its edges.
        return Shade(leather, 0.7f + 0.4f * std::fabs(wrap - 0.5f) * 2.0f);
    };
    look.cells[10] = [=](float s, float t)
    {
        // polished steel, lighter up and left, with a darker fuller down the middle
        const Rgba steel = FromBytes(196, 204, 214);
        // From 1.12 at the corner where s and t are 0 down to 0.82 at the opposite one.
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
    // `trim` edges the vest, `cloth` colours the loincloth and the foot rags, and `crown` the head
    // of the weapon in cell 10. The tables in WriteFigures fill the members by position, so their
    // order matters.
    Rgba skin, vest, trim, cloth, eye, crown;
    // Each use adds its own offset, 1 to 14, so the parts of one goblin are mottled differently.
    uint32_t seed;
};

// Capturing by value copies the whole of k into each painter although k is a reference, so the
// caller's colours need not outlive the call. Cells 8, 12, 13 and 14 stay empty and show plain
// skin.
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
        // The mouth follows a curve that drops from t 0.6 in the middle to about 0.649 at the
        // corners.
        if (std::fabs(front) < 0.09f && std::fabs(t - (0.6f + 6 * front * front)) < 0.018f)
        {
            c = FromBytes(60, 20, 20);
            // Two teeth, at 0.035 on either side of the middle. The limit on t keeps them in the
            // upper part of the mouth, so a dark strip remains below them.
            if (std::fabs(std::fabs(front) - 0.035f) < 0.012f && t < 0.6f + 6 * front * front + 0.004f)
                c = FromBytes(236, 228, 196);
        }
        // The threshold picks out only the peaks of the noise as warts. As it runs last, it
        // darkens whatever is there by a fifth.
        if (Noise2(k.seed + 3, s * 24, t * 12, 24) > 0.75f)
            c = Shade(c, 0.8f);
        return c;
    };
    look.cells[2] = [=](float s, float t)
    {
        // a stitched leather vest open over the chest
        const float front = Around(s, 0.5f);
        // The vest's opening has a half-width of 0.05 at t 0 and 0.15 at t 1. Returning here keeps
        // the trim and the stitches below off the bare skin.
        if (std::fabs(front) < 0.05f + 0.1f * t)
            return Region(k.skin, t, s, t, k.seed + 4, 0.06f);
        Rgba c = Region(k.vest, t, s, t, k.seed + 5, 0.1f);
        // The trim is centred on the same edge, but its inner half has already returned as skin,
        // so only the outer half shows.
        if (std::fabs(std::fabs(front) - (0.05f + 0.1f * t)) < 0.02f)
            c = k.trim;
        // One seam runs up the back at s = 0 and one goes round at half height.
        if (Stitch(s, t, 0.0f, 8) || StitchAcross(s, t, 0.5f, 18))
            c = Shade(k.vest, 1.5f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        // pot belly above a rope belt and a ragged loincloth
        const float ragged = 0.62f + 0.03f * std::sin(s * 2 * 3.14159f * 9);
        // From here on the cell is read from the top down: belly, then rope, then cloth, each
        // returning or falling through to the next.
        if (t < 0.55f)
            return Region(k.skin, 1 - t, s, t, k.seed + 6, 0.06f);
        // The rope's lower edge moves between t 0.59 and 0.65 in nine whole waves around the part,
        // so it meets itself at the seam.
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
        // The last fifth is wound with rope; the sine makes a light and dark ring about every 0.1
        // of t.
        if (t > 0.8f)
            c = Shade(rope, 0.9f + 0.1f * std::sin(t * 60));
        return c;
    };
    look.cells[5] = [=](float s, float t) { return Region(k.skin, 1 - t, s, t, k.seed + 9, 0.07f); };
    look.cells[6] = [=](float s, float t)
    {
        Rgba c = Region(k.skin, 1 - t, s, t, k.seed + 10, 0.07f);
        // A darker patch near the end, at the front of a hanging tube.
        if (InEllipse(Around(s, 0.0f), t - 0.95f, 0.12f, 0.1f))
            c = Shade(c, 0.85f);
        return c;
    };
    look.cells[7] = [=](float s, float t)
    {
        // feet wrapped in rags
        Rgba c = Region(k.cloth, 1 - t, s, t, k.seed + 11, 0.12f);
        // Slanting wrappings, each with a dark edge 15 per cent of its width. Five whole bands
        // around the part close at the seam.
        if (std::fmod((s + t) * 5, 1.0f) < 0.15f)
            c = Shade(k.cloth, 0.7f);
        return c;
    };
    look.cells[9] = [=](float s, float t)
    {
        const float grain = Noise2(k.seed + 12, s * 6, t * 30, 6);
        // The grain moves the light by a fifth either way, and the shaft darkens towards its end.
        return Shade(wood, 0.95f + 0.2f * grain - 0.2f * t);
    };
    look.cells[10] = [=](float s, float t)
    {
        // the club's knotted head (or the chief's gold)
        const float grain = Noise2(k.seed + 13, s * 8, t * 20, 8);
        Rgba c = Shade(k.crown, 1.0f + 0.18f * grain - 0.2f * t);
        // Four knots a quarter turn apart, alternating between t 0.3 and 0.45. The even ones are
        // lighter than the head and the odd ones darker.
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
        // The shading comes after the pink is mixed in, so the inside of the ear darkens towards
        // the tip too.
        return Shade(c, 1.05f - 0.3f * t);
    };
    look.cells[15] = [=](float s, float t) { return EyeBall(s, t, k.eye, true); };
    return look;
}

// ---- the golem

FigureLook GolemLook()
{
    const Rgba stone = FromBytes(132, 128, 122), moss = FromBytes(84, 120, 58), glow = FromBytes(110, 230, 240);
    // Shared by all the golem's stone cells; the seed alone makes them differ. The painters below
    // capture it by value, so it lives on inside the returned look. Cells 9 to 15 are left empty
    // and show the rock of cell 0.
    const auto rock = [=](float s, float t, uint32_t seed)
    {
        // blocks of stone with dark cracks
        const float n = Noise2(seed, s * 5, t * 5, 5);
        // Light falls by a quarter from top to bottom, and the noise adds up to 0.12 either way in
        // patches a fifth of the part wide.
        Rgba c = Shade(stone, 1.08f - 0.25f * t + 0.12f * n);
        // Cracks lie where a second noise passes through zero, which forms thin winding lines. Its
        // seed is 7 further on, so they do not follow the patches of light.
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
        // The top 30 per cent is darkened as the brow; the eyes at 0.42 sit just below it.
        if (y < 0.3f)
            c = Shade(c, 0.8f);
        for (float side : {-1.0f, 1.0f})
        {
            // The eyes are centred at x 0.3 and 0.7. A flat face needs no wrapping, so plain
            // differences are enough.
            const float dx = x - 0.5f - side * 0.2f, dy = y - 0.42f;
            // Full glow in the middle, mixed towards dark with distance; at the side edge, 0.13
            // out, the mix is 0.78 of the way. The small white core is then drawn over it.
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
        // The centre of the ring is at s 0.55, slightly above the middle. The distance serves both
        // the ring, at radius 0.2, and the stroke, which is kept inside it.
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
        // The moss ends at t 0.35, moved by up to 0.1 by the noise, which gives it an uneven edge.
        // The same noise lightens and darkens the moss.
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
    // Cells 8, 9, 12 and 13 are not set for this figure and take this plain skin.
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
        // The mouth is straight along the top at t 0.6. Its lower edge is at 0.63 in the corners
        // and 0.65 in the middle, since 0.0049 is 0.07 squared.
        if (std::fabs(front) < 0.07f && t > 0.6f && t < 0.63f + 4 * (0.0049f - front * front))
        {
            c = FromBytes(40, 10, 12);
            // fmod keeps the sign of its first argument, and front goes down to -0.07. Adding 10
            // turns -4.2 into 5.8, so the teeth are evenly spaced on both sides. They end at 0.63,
            // which leaves the lower part of the mouth dark.
            if (std::fmod(front * 60 + 10, 1.0f) < 0.5f && t < 0.63f)
                c = bone;
        }
        return c;
    };
    look.cells[2] = [=](float s, float t)
    {
        Rgba c = Region(skin, t, s, t, 53, 0.05f);
        const float front = Around(s, 0.5f);
        // A dark line down the middle of the front, getting wider with t and ending at 0.8.
        if (std::fabs(front) < 0.003f + 0.004f * t && t < 0.8f)
            c = Shade(skin, 0.7f);
        // The absolute value mirrors one lighter ellipse onto both sides of the chest.
        if (InEllipse(std::fabs(front) - 0.08f, t - 0.75f, 0.06f, 0.1f))
            c = Shade(c, 1.1f);
        return c;
    };
    look.cells[3] = [=](float s, float t)
    {
        Rgba c = Region(cloth, t, s, t, 54, 0.1f);
        // The top 18 per cent is a plain band in place of the cloth.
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
        // Three pale claws around the foot, each taking 30 per cent of its third, on the last 30
        // per cent of the part.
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
        // Multiplying s by 4 before wrapping gives four bones, at s 0, 0.25, 0.5 and 0.75. Their
        // half-width of 0.06 shrinks with it to 0.015 of the part.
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
    // Takes a seed so that cells using it can have different strokes; captured by value in the
    // painters that call it.
    const auto coat = [=](float s, float t, uint32_t seed)
    {
        // fur strokes along each part, darker up the back of the body
        const float strokes = Noise2(seed, s * 36, t * 4, 36);
        // 1 at s 0.25 and 0 on the opposite side at 0.75. The colour below is then all dark fur
        // along the back and 55 per cent of it underneath.
        const float back = 0.5f + 0.5f * std::cos(2 * 3.14159f * Around(s, 0.25f));
        return Shade(Mix(pale, fur, 0.55f + 0.45f * back), 0.92f + 0.14f * strokes - 0.08f * t);
    };
    FigureLook look;
    look.cells[12] = [=](float s, float t) { return coat(s, t, 71); };
    // Cell 0 is the fallback for the unused cells, so it has to be filled even though the coat
    // itself is in cell 12.
    look.cells[0] = look.cells[12];
    look.cells[7] = [=](float s, float t)
    {
        Rgba c = Shade(dark, 1.1f - 0.3f * t);
        // Four pale claws on the last 18 per cent, each a quarter of its share of the turn.
        if (t > 0.82f && std::fmod(s * 4, 1.0f) < 0.25f)
            c = pale;
        return c;
    };
    look.cells[11] = [=](float s, float t)
    {
        Rgba c = Shade(dark, 1.2f - 0.4f * t);
        // The pinkish inside of the ear, on one side of the part only and ending before the tip.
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
        // The pale tip replaces the coat on the last 28 per cent.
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
            // Pixel centres mapped to -1..1, so r is 1 where the disc touches the edge of the
            // picture and more in the corners, where the clamp below makes alpha 0.
            const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float edge = std::clamp(1.0f - r, 0.0f, 1.0f);
            // The factor 2.5 keeps full darkness out to r = 0.6 and lets it fall evenly from
            // there: at r = 0.8 it is half. The pixel is assigned, not blended, so this alpha is
            // stored as it stands.
            canvas.At(x, y) = Rgba{0, 0, 0, darkness * std::min(1.0f, edge * 2.5f)};
        }
    return canvas;
}

// A round gem with a sign: a cross for healing (id 1), a flame for fire.
Canvas PaintMagicIcon(const Rgba& colour, int id, int state)
{
    constexpr int kSide = 64;
    Canvas canvas(kSide, kSide);
    // The average of the channels keeps a greyed icon about as bright as its colour, before it is
    // darkened to 60 per cent.
    const float grey = (colour.r + colour.g + colour.b) / 3;
    // State 1 is grey, state 2 the plain colour and state 3 a quarter brighter; the number ends up
    // in the file name.
    const Rgba base = state == 1 ? Rgba{grey * 0.6f, grey * 0.6f, grey * 0.6f, 1}
                                 : Shade(colour, state == 3 ? 1.25f : 1.0f);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Darker towards the rim and towards the bottom, as dy grows downwards.
            Rgba c = Shade(base, 1.2f - 0.5f * r - 0.25f * dy);
            if (r > 0.84f)
                c = state == 1 ? Rgba{0.35f, 0.35f, 0.35f, 1} : FromBytes(217, 169, 58);
            const bool sign = id == 1 ? (std::fabs(dx) < 0.12f && std::fabs(dy) < 0.45f) ||
                                            (std::fabs(dy) < 0.12f && std::fabs(dx) < 0.45f)
                                      : dy > -0.5f && dy < 0.45f && std::fabs(dx) < 0.32f * (0.45f - dy) + 0.05f -
                                                                         0.06f * std::sin(dy * 12.0f);
            // The limit on r keeps the sign off the rim. In state 1 it is mixed in more weakly, so
            // that it fades with the rest.
            if (sign && r <= 0.84f)
                c = Mix(c, Rgba{1, 1, 0.92f, 1}, state == 1 ? 0.4f : 0.85f);
            // 1 - r times half the side is the distance to the edge in pixels. Alpha therefore
            // goes from 0 to 1 over the outermost pixel, which smooths the edge.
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
    // The index picks both the skin colour and the suffix, so the two tables have to stay in step.
    for (int skin = 0; skin < 5; ++skin)
    {
        for (const HeroPart& part : kHeroBodyParts)
        {
            // The look is built and painted again for each combination, since the colours are
            // fixed inside its painters.
            const Canvas hero = PaintFigure(HeroLook(kHeroSkins[skin], part.tunic, part.trousers));
            ok &= WriteDds(textures / (std::string(part.name) + kSkinSuffixes[skin]), hero, DdsFormat::X8R8G8B8);
        }
        // Compared as strings, because comparing the pointers would not compare the text. Only the
        // skin with the plain suffix matches, so "Hero.dds" is written once, in the default
        // clothes.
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
    // These need the format with alpha: the discs are black throughout and only their alpha gives
    // them a shape.
    for (const auto& [name, darkness] : shadows)
        ok &= WriteDds(textures / name, PaintShadow(darkness), DdsFormat::A8R8G8B8);
    // The magics' slot icons: _1 greyed (too little mana), _2 ready, _3 under the mouse.
    const std::pair<int, Rgba> magics[] = {{1, FromBytes(70, 190, 90)}, {2, FromBytes(236, 110, 36)}};
    // Two magics in three states give six files, from "MagicIcon1_1.dds" to "MagicIcon2_3.dds".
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

// The same arithmetic as Shade, used by the forms' painters: each channel is clipped on its own
// and alpha is kept.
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
    // Moves the point to the nearest spot of an inner rectangle that is r smaller on each side.
    // Along the straight edges that leaves a distance in one direction only. In a 100 x 100 box
    // with r 10, (2, 2) is measured from (10, 10): 128 is more than 100, so it is outside, while
    // (2, 50) gives 64 and is inside.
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
            // The shape is sampled 16 times but the colour only once, at the pixel's centre, which
            // is enough for colours that change slowly.
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
            // paint is called for every pixel in the box, also where no sample hit, so it has to
            // cope with positions outside the shape. The coordinates it gets are those of the
            // canvas, not of the shape.
            canvas.Blend(x, y, paint(x + 0.5f, y + 0.5f), hits / 16.0f);
        }
}

// A rounded box shaded from top to bottom, with a border; light from the top left.
void Box(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, const Rgba& top, const Rgba& bottom,
         const Rgba& border, float borderWidth)
{
    // One pixel of margin on the left and top and two on the right and bottom, since the end is
    // exclusive and the cast drops fractions.
    const int ix0 = int(x0) - 1, iy0 = int(y0) - 1, ix1 = int(x1) + 2, iy1 = int(y1) + 2;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, x0, y0, x1, y1, radius); },
        [&](float, float) { return border; }, ix0, iy0, ix1, iy1);
    // The border is no ring: the whole box was filled with its colour above, and the face goes
    // over it, smaller by b on each side. With translucent colours both layers add up inside:
    // alpha 90 over 60 gives about half opacity.
    const float b = borderWidth;
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, x0 + b, y0 + b, x1 - b, y1 - b, radius - b * 0.5f); },
        [&](float x, float y)
        {
            // Measured over the outer box. The max keeps a box of no height from causing a
            // division by zero.
            const float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
            const float side = std::clamp((x - x0) / std::max(1.0f, x1 - x0), 0.0f, 1.0f);
            // On top of the vertical shading the left side is 4 per cent lighter and the right
            // side 4 per cent darker.
            return Scale(Mix(top, bottom, t), 1.04f - 0.08f * side);
        },
        ix0, iy0, ix1, iy1);
}

// A one-pixel line of light along the top of a box.
void LitEdge(Canvas& canvas, float x0, float x1, float y, const Rgba& light)
{
    for (int x = int(x0); x < int(x1); ++x)
    {
        // Runs from 0 at the left to 1 at the right, so the line fades to 40 per cent of its
        // strength.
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
// The position in this list is the row or column of a look in the atlases, because the painters
// below loop over it by index.
constexpr Look kLooks[] = {Look::Normal, Look::Over, Look::Down, Look::Disabled};

void PaintButton(Canvas& canvas, int left, int top, int w, int h, Look look)
{
    // Starts with the colours of the normal look; each other look replaces only what differs, so a
    // pressed button keeps the gold border.
    Rgba upper = FromBytes(150, 98, 56), lower = FromBytes(88, 54, 29), border = kGold;
    if (look == Look::Over)
    {
        upper = FromBytes(182, 122, 68);
        lower = FromBytes(112, 70, 38);
        border = FromBytes(246, 206, 102);
    }
    else if (look == Look::Down)
    {
        // The upper colour is now the darker one. Turning the shading round makes the face look
        // pushed in.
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
    // The face ends 3 pixels above the bottom to leave room for its shadow. In a cell 40 high it
    // covers 1 to 37 with the shadow down to 39; pressed it covers 2 to 38, and the shadow again
    // ends at 39.
    const float y0 = float(top) + 1 + drop, y1 = float(top + h) - 3 + drop;
    // A soft shadow under the button; smaller when it is pressed into it.
    const float shadow = look == Look::Down ? 1.0f : 2.0f;
    // Drawn before the face, so only the strip that sticks out below it stays visible.
    Box(canvas, x0, y0 + shadow, x1, y1 + shadow, 6, FromBytes(0, 0, 0, 90), FromBytes(0, 0, 0, 90),
        FromBytes(0, 0, 0, 60), 1);
    Box(canvas, x0, y0, x1, y1, 6, upper, lower, border, 2);
    // A raised button gets a light line under its top border, weaker when disabled; a pressed one
    // gets a dark line in the same place.
    if (look != Look::Down)
        LitEdge(canvas, x0 + 6, x1 - 6, y0 + 2, FromBytes(255, 232, 170, look == Look::Disabled ? 70 : 150));
    else
        LitEdge(canvas, x0 + 6, x1 - 6, y0 + 2, FromBytes(0, 0, 0, 90));
}

// Paints an empty box for each look and no tick.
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
    // Two pixels are kept free all round; the shadow, moved by one, still fits into the cell.
    const float x0 = float(left) + 2, y0 = float(top) + 2, x1 = float(left + size) - 2, y1 = float(top + size) - 2;
    Box(canvas, x0 + 1, y0 + 1, x1 + 1, y1 + 1, 4, FromBytes(0, 0, 0, 80), FromBytes(0, 0, 0, 80),
        FromBytes(0, 0, 0, 50), 1);
    // Darker at the top than at the bottom, the reverse of a raised face.
    Box(canvas, x0, y0, x1, y1, 4, Scale(face, 0.9f), face, Scale(border, 0.8f), 2.5f);
    // The well is sunk: shade inside its top and left edges.
    for (int i = 0; i < 3; ++i)
    {
        // Alpha 70, 50 and 30 for the three lines, so the shade fades inwards.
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
    // A pale copy of the groove, one pixel lower. The groove covers all but its lower edge, which
    // is left as a line of light.
    Box(canvas, left + 4.0f, cy - 4, left + w - 4.0f, cy + 6, 5, FromBytes(255, 240, 200, 90),
        FromBytes(255, 240, 200, 90), FromBytes(255, 240, 200, 40), 1);
    Box(canvas, left + 4.0f, cy - 5, left + w - 4.0f, cy + 5, 5, FromBytes(52, 30, 16), FromBytes(92, 58, 32),
        Scale(kGold, 0.8f), 1.5f);
    // Notches every tenth of the travel.
    for (int i = 0; i <= 10; ++i)
    {
        // The notches start 12 pixels in from either end: with w = 224 they stand at 12, 32 and so
        // on up to 212. The ones at both ends and in the middle are 6 pixels long and the others
        // 3.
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
        // As with the buttons, the pressed look swaps light and dark.
        upper = FromBytes(180, 130, 44);
        lower = FromBytes(226, 184, 84);
    }
    else if (look == Look::Disabled)
    {
        upper = FromBytes(180, 174, 160);
        lower = FromBytes(130, 124, 112);
    }
    // In a 24 x 32 cell the body covers x 2 to 22 and y 1 to 29, and the shadow, moved by (1, 2),
    // ends at 23 and 31.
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

// A small square button with an arrow pointing up, down, left or right.
enum class Arrow
{
    Up,
    Down,
    Left,
    Right
};

void PaintArrowButton(Canvas& canvas, int left, int top, int size, Look look, Arrow arrow)
{
    // The button goes first and the arrow on top, with the same one-pixel drop when pressed so
    // that both move together.
    PaintButton(canvas, left, top, size, size, look);
    const float drop = look == Look::Down ? 1.0f : 0.0f;
    // The face takes y 1 to size - 3, so its middle is one pixel above the middle of the cell.
    const float cx = left + size / 2.0f, cy = top + size / 2.0f - 1 + drop;
    const float s = size * 0.22f;
    // The up arrow, turned a quarter at a time.
    const int turns = arrow == Arrow::Up ? 0 : arrow == Arrow::Right ? 1 : arrow == Arrow::Down ? 2 : 3;
    std::vector<Pt> points = {{0, -s}, {s * 1.2f, s * 0.7f}, {-s * 1.2f, s * 0.7f}};
    for (Pt& p : points)
    {
        // A quarter turn clockwise on a canvas whose y points down: the tip (0, -s) goes to (s,
        // 0), then (0, s), then (-s, 0), that is right, down, left. The turning happens around the
        // origin, so it must come before the move to the centre below.
        for (int i = 0; i < turns; ++i)
            p = Pt{-p.y, p.x};
        p = Pt{cx + p.x, cy + p.y};
    }
    canvas.FillPolygon(points, look == Look::Disabled ? FromBytes(190, 182, 168) : kParchment);
}

// A gold medal on a red ribbon, 32 x 32.
void PaintMedal(Canvas& canvas, int left, int top)
{
    const float cx = left + 16.0f, cy = top + 20.0f;
    // The two ribbon ends come first, so the medal covers where they meet.
    canvas.FillPolygon({{cx - 9, float(top)}, {cx - 2, float(top)}, {cx + 2, cy - 6}, {cx - 4, cy - 6}}, FromBytes(179, 38, 45));
    canvas.FillPolygon({{cx + 9, float(top)}, {cx + 2, float(top)}, {cx - 2, cy - 6}, {cx + 4, cy - 6}}, FromBytes(140, 28, 36));
    canvas.FillCircle(cx + 0.8f, cy + 1, 10, FromBytes(0, 0, 0, 90));
    // A darker disc and a smaller bright one, moved half a pixel up and left, leave a rim that
    // looks thicker at the lower right.
    canvas.FillCircle(cx, cy, 10, Scale(kGold, 0.8f));
    canvas.FillCircle(cx - 0.5f, cy - 0.5f, 8, kGold);
    std::vector<Pt> star;
    for (int i = 0; i < 10; ++i)
    {
        // Ten points 36 degrees apart, starting straight up, alternating between the outer radius
        // 5.5 and the inner 2.4: a star with five tips.
        const float angle = -1.5707963f + float(i) * 3.14159265f / 5.0f, r = i % 2 == 0 ? 5.5f : 2.4f;
        star.push_back(Pt{cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    canvas.FillPolygon(star, FromBytes(255, 240, 180));
}

// A speaker with sound waves, or crossed out, 32 x 32 on a dark disc.
void PaintSpeaker(Canvas& canvas, int left, int top, bool muted)
{
    const float cx = left + 16.0f, cy = top + 16.0f;
    canvas.FillCircle(cx, cy, 15, FromBytes(29, 39, 64, 210));
    canvas.CircleOutline(cx, cy, 14.5f, 1.5f, kGold);
    canvas.FillPolygon({{cx - 9, cy - 4}, {cx - 5, cy - 4}, {cx + 1, cy - 9}, {cx + 1, cy + 9}, {cx - 5, cy + 4}, {cx - 9, cy + 4}}, kParchment);
    if (muted)
    {
        // Outlines of two points, each a single stroke, making the cross.
        canvas.PolygonOutline({{cx + 4, cy - 5}, {cx + 10, cy + 5}}, 2, FromBytes(220, 70, 60));
        canvas.PolygonOutline({{cx + 10, cy - 5}, {cx + 4, cy + 5}}, 2, FromBytes(220, 70, 60));
        // Muted speakers have no waves, so the arcs below are skipped.
        return;
    }
    for (int i = 0; i < 2; ++i)
        canvas.FillShape(
            [&](float x, float y)
            {
                const float d = std::hypot(x - (cx + 1), y - cy);
                // Two arcs, at radius 5 and 9. The limits on x and y keep the part to the right,
                // up to about 49 degrees above and below the middle.
                const float r = 5.0f + 4.0f * i;
                return x > cx + 2 && d > r - 0.9f && d < r + 0.9f && std::fabs(y - cy) < r * 0.75f;
            },
            kParchment, left, top, left + 32, top + 32);
}

// Where the controls' pictures stand in their atlas "FormControls" (256 x 512):
//   large buttons 224x40 at y 0, 40, 80, 120 (normal, over, down, disabled)
//   small buttons 144x40 at y 160, 200, 240, 280
//   check boxes 32x32 at x 0, 32, 64, 96 of y 320
//   the slider track 224x32 at y 352
//   slider thumbs 24x32 at x 0, 24, 48, 72 of y 384
//   arrow buttons 32x32 at x 0, 32, 64, 96: up at y 416, down at y 448;
//   at x 128, 160, 192, 224: left at y 416, right at y 448
//   32x32 at y 480: a victory medal at x 0, the speaker at x 64, the muted speaker at x 96
Canvas PaintControls()
{
    Canvas canvas(256, 512);
    canvas.Clear(Rgba{0, 0, 0, 0});
    // The rows fill the picture exactly: eight of 40 pixels reach 320, and the six bands of 32
    // below end at 512. Four cells of 32 take x 0 to 127, which is why the left and right arrows
    // start at 128.
    for (int i = 0; i < 4; ++i)
    {
        PaintButton(canvas, 0, 40 * i, 224, 40, kLooks[i]);
        PaintButton(canvas, 0, 160 + 40 * i, 144, 40, kLooks[i]);
        PaintCheckBox(canvas, 32 * i, 320, 32, kLooks[i]);
        PaintThumb(canvas, 24 * i, 384, 24, 32, kLooks[i]);
        PaintArrowButton(canvas, 32 * i, 416, 32, kLooks[i], Arrow::Up);
        PaintArrowButton(canvas, 32 * i, 448, 32, kLooks[i], Arrow::Down);
        PaintArrowButton(canvas, 128 + 32 * i, 416, 32, kLooks[i], Arrow::Left);
        PaintArrowButton(canvas, 128 + 32 * i, 448, 32, kLooks[i], Arrow::Right);
    }
    PaintSliderTrack(canvas, 0, 352, 224, 32);
    PaintMedal(canvas, 0, 480);
    PaintSpeaker(canvas, 64, 480, false);
    PaintSpeaker(canvas, 96, 480, true);
    return canvas;
}

// A parchment panel in a dark wooden frame with a gold trim, w x h at the top
// left of a power-of-two picture; the rest stays the frame's colour.
Canvas PaintPanel(int w, int h, uint32_t seed)
{
    // The smallest powers of two that hold the panel: 480 x 400 gives 512 x 512, and 800 x 600
    // gives 1024 x 1024. A side that is already a power of two is kept.
    int pw = 1, ph = 1;
    while (pw < w)
        pw *= 2;
    while (ph < h)
        ph *= 2;
    Canvas canvas(pw, ph);
    canvas.Clear(kWood);
    // The wood is 12 pixels wide, and the innermost 3 of these, from 9 to 12, are covered by gold.
    const float frame = 12, trim = 3;
    // The frame: wood lit from the top left, with grain along it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float lit = 1.12f - 0.3f * (float(x) / w + float(y) / h) * 0.5f;
            // Two noises stretched in opposite directions, one along y and one along x, so that
            // both the upright and the level parts of the frame have grain.
            const float grain = 0.06f * Noise2(seed, x / 3.0f, y / 24.0f, 0) + 0.04f * Noise2(seed + 1, x / 40.0f, y / 2.0f, 0);
            canvas.At(x, y) = Scale(kWood, lit + grain);
        }
    // Bevel: the outer edge catches the light on its top and left.
    for (int i = 0; i < 2; ++i)
    {
        // Each pass draws a rectangle one pixel further in, shorter by i at both ends.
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
    // Fills the whole area inside the wood; the parchment then covers all but the 3-pixel band.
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
            // The larger of the two distances, so the browning follows the rectangle: 0 in the
            // middle and 1 along every edge.
            const float edge = std::clamp(std::max(std::fabs(dx), std::fabs(dy)), 0.0f, 1.0f);
            const float fibre = 0.025f * Noise2(seed + 2, x / 6.0f, y / 6.0f, 0) + 0.02f * Noise2(seed + 3, x / 40.0f, y / 30.0f, 0);
            // The fourth power keeps the browning near the edges: halfway out the mix is 0.05, at
            // the edge 0.8.
            Rgba c = Mix(kParchment, FromBytes(200, 170, 118), std::pow(edge, 4.0f) * 0.8f);
            return Scale(c, 1.02f + fibre - 0.05f * (dx + dy) * 0.5f);
        },
        0, 0, w, h);
    // The parchment sits under the trim: a shadow along its top and left.
    for (int i = 0; i < 4; ++i)
    {
        // Alpha 60, 46, 32 and 18, fading as the lines move inwards.
        const Rgba shade = FromBytes(90, 60, 30, 60 - 14 * i);
        for (int x = int(px0); x < int(px1); ++x)
            canvas.Blend(x, int(py0) + i, shade, 1.0f);
        for (int y = int(py0); y < int(py1); ++y)
            canvas.Blend(int(px0) + i, y, shade, 1.0f);
    }
    // Gold studs at the corners of the frame.
    const Pt studs[] = {{frame / 2, frame / 2}, {w - frame / 2, frame / 2}, {frame / 2, h - frame / 2}, {w - frame / 2, h - frame / 2}};
    // Each stud is a dark disc set off to the lower right, the gold one, and a small light one to
    // the upper left. They sit in the middle of the wood's corners, 6 pixels in.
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
    // Returns a canvas row, so a smaller result is a higher hill. The bracket lies between -0.05
    // and 1.25: base 430 with amplitude 70 gives rows from about 342 to 434. The second noise is
    // four times finer and adds small bumps to the broad shape.
    return base - amplitude * (0.6f + 0.4f * Noise2(seed, x / period, 0.5f, 0) + 0.25f * Noise2(seed + 9, x / (period / 4), 1.5f, 0));
}

// Small deterministic hash for scattering things over a picture.
uint32_t Hash(uint32_t k)
{
    // Unsigned arithmetic that wraps, without state: the same k scatters things to the same places
    // on every run. Callers feed it a counter or its own last result.
    k = k * 2654435761u ^ 0x5bd1e995u;
    k ^= k >> 13;
    k *= 0x85EBCA6Bu;
    k ^= k >> 16;
    return k;
}

// What makes one city's scene its own: the time of day, the land and the town.
struct CityLook
{
    // Sky colours from the top down: `middle` is reached at 55 per cent of the way to row 420, and
    // `horizon` fills everything from that row on.
    Rgba zenith, middle, horizon;
    // Centre in pixels of the 800 x 600 scene. It also places the glow and, in a scene with water,
    // the bright path on the sea. In a night scene the same disc is the moon.
    Pt sun;
    float sunRadius;
    Rgba sunColour, glow;
    bool stars;
    Rgba farTop, farBottom;
    // A value above 120 also makes the far ridge steeper, as PaintCityScene then uses a shorter
    // period for it.
    float farAmplitude;
    Rgba midTop, midBottom;
    // `flag` shows only on towers, and `window` also colours the faint halo around a lit window.
    Rgba town, roof, window, flag;
    // With `water` set, the near pair colours the sea and the front pair is not used.
    Rgba nearTop, nearBottom, frontTop, frontBottom;
    Rgba crown, crownLit;
    // Written in this order at the end of each row of kCityLooks, just before the seed. Of the
    // eight, only the fourth sets snow, the fifth water and the sixth mist.
    bool pines, snow, water, mist;
    // Drives the hills, the stars and the town's houses, each through its own offset or factor.
    uint32_t seed;
};

// Filled by position, so the order of the members in CityLook matters. City n is at index n - 1.
const CityLook kCityLooks[8] = {
    // 1: dusk over the home town.
    {FromBytes(22, 30, 58), FromBytes(84, 62, 112), FromBytes(236, 156, 92), {640, 390}, 34, FromBytes(255, 226, 160, 230),
     FromBytes(255, 200, 120), true, FromBytes(112, 92, 128), FromBytes(92, 82, 120), 70, FromBytes(70, 66, 104),
     FromBytes(56, 58, 92), FromBytes(38, 34, 58), FromBytes(48, 38, 64), FromBytes(255, 206, 110), FromBytes(179, 38, 45),
     FromBytes(58, 92, 52), FromBytes(30, 50, 34), FromBytes(36, 60, 38), FromBytes(20, 34, 24), FromBytes(30, 58, 34),
     FromBytes(52, 92, 50, 200), false, false, false, false, 11},
    // 2: a green valley in the morning.
    {FromBytes(96, 150, 214), FromBytes(170, 204, 232), FromBytes(250, 228, 176), {150, 300}, 30, FromBytes(255, 246, 210, 240),
     FromBytes(255, 236, 180), false, FromBytes(132, 156, 190), FromBytes(118, 146, 176), 80, FromBytes(104, 140, 150),
     FromBytes(90, 128, 130), FromBytes(96, 80, 96), FromBytes(150, 64, 52), FromBytes(255, 220, 140), FromBytes(217, 169, 58),
     FromBytes(96, 152, 70), FromBytes(66, 118, 54), FromBytes(72, 128, 56), FromBytes(44, 92, 42), FromBytes(48, 104, 46),
     FromBytes(110, 170, 80, 220), false, false, false, false, 23},
    // 3: a desert city at noon.
    {FromBytes(64, 124, 200), FromBytes(140, 180, 220), FromBytes(244, 216, 160), {610, 96}, 26, FromBytes(255, 252, 236, 250),
     FromBytes(255, 244, 210), false, FromBytes(206, 168, 120), FromBytes(196, 154, 104), 50, FromBytes(214, 172, 112),
     FromBytes(200, 156, 98), FromBytes(176, 128, 86), FromBytes(156, 96, 62), FromBytes(86, 54, 34), FromBytes(79, 138, 60),
     FromBytes(230, 192, 130), FromBytes(200, 158, 100), FromBytes(214, 172, 112), FromBytes(176, 134, 84), FromBytes(92, 112, 48),
     FromBytes(140, 160, 70, 220), false, false, false, false, 37},
    // 4: a snowed-in town under the moon.
    {FromBytes(10, 16, 40), FromBytes(32, 52, 96), FromBytes(96, 128, 176), {560, 140}, 26, FromBytes(236, 242, 255, 240),
     FromBytes(170, 200, 255), true, FromBytes(176, 190, 220), FromBytes(130, 148, 190), 90, FromBytes(120, 136, 180),
     FromBytes(96, 112, 160), FromBytes(40, 46, 74), FromBytes(52, 58, 90), FromBytes(255, 200, 110), FromBytes(60, 120, 200),
     FromBytes(216, 226, 242), FromBytes(160, 178, 214), FromBytes(196, 210, 236), FromBytes(140, 158, 200), FromBytes(28, 48, 58),
     FromBytes(50, 76, 84, 220), true, true, false, false, 41},
    // 5: a harbour at sunset.
    {FromBytes(58, 40, 98), FromBytes(196, 92, 96), FromBytes(255, 176, 96), {400, 440}, 44, FromBytes(255, 210, 130, 240),
     FromBytes(255, 150, 90), false, FromBytes(150, 80, 110), FromBytes(128, 70, 100), 60, FromBytes(96, 56, 86),
     FromBytes(80, 48, 76), FromBytes(60, 36, 58), FromBytes(76, 40, 60), FromBytes(255, 214, 120), FromBytes(217, 169, 58),
     FromBytes(40, 60, 90), FromBytes(30, 40, 70), FromBytes(34, 50, 80), FromBytes(20, 28, 52), FromBytes(40, 40, 50),
     FromBytes(70, 60, 70, 200), false, false, true, false, 53},
    // 6: a forest city in the morning mist.
    {FromBytes(70, 110, 124), FromBytes(140, 172, 164), FromBytes(224, 222, 192), {250, 250}, 28, FromBytes(255, 250, 226, 200),
     FromBytes(240, 240, 210), false, FromBytes(112, 148, 140), FromBytes(96, 132, 124), 100, FromBytes(70, 112, 96),
     FromBytes(56, 96, 82), FromBytes(50, 66, 70), FromBytes(60, 92, 80), FromBytes(255, 222, 140), FromBytes(79, 138, 60),
     FromBytes(52, 98, 70), FromBytes(34, 70, 52), FromBytes(38, 80, 58), FromBytes(22, 50, 38), FromBytes(24, 62, 46),
     FromBytes(48, 96, 64, 220), true, false, false, true, 67},
    // 7: an autumn afternoon.
    {FromBytes(84, 120, 184), FromBytes(206, 170, 134), FromBytes(250, 192, 112), {180, 200}, 30, FromBytes(255, 236, 190, 240),
     FromBytes(255, 210, 150), false, FromBytes(170, 120, 110), FromBytes(150, 104, 96), 70, FromBytes(150, 92, 60),
     FromBytes(128, 76, 50), FromBytes(82, 54, 56), FromBytes(120, 50, 40), FromBytes(255, 214, 120), FromBytes(179, 38, 45),
     FromBytes(176, 104, 48), FromBytes(122, 68, 34), FromBytes(140, 80, 38), FromBytes(90, 50, 26), FromBytes(176, 80, 28),
     FromBytes(236, 150, 52, 220), false, false, false, false, 79},
    // 8: the dark king's fortress under a red moon.
    {FromBytes(18, 8, 22), FromBytes(84, 20, 42), FromBytes(196, 70, 52), {240, 150}, 30, FromBytes(255, 120, 90, 230),
     FromBytes(220, 60, 50), true, FromBytes(70, 30, 48), FromBytes(54, 24, 40), 150, FromBytes(44, 22, 36),
     FromBytes(34, 18, 30), FromBytes(24, 16, 28), FromBytes(34, 20, 34), FromBytes(255, 140, 60), FromBytes(179, 38, 45),
     FromBytes(52, 30, 40), FromBytes(28, 16, 24), FromBytes(36, 20, 28), FromBytes(16, 10, 16), FromBytes(30, 20, 24),
     FromBytes(60, 36, 40, 200), false, false, false, false, 97},
};

// A band of hills from a noisy ridge down to the bottom, shaded top to bottom.
void Hills(Canvas& canvas, int w, int h, uint32_t seed, float base, float amplitude, float period, const Rgba& top,
           const Rgba& bottom)
{
    for (int x = 0; x < w; ++x)
    {
        const float ridge = Ridge(seed, float(x), base, amplitude, period);
        // Each column is filled from the ridge down to the bottom, so bands have to be drawn from
        // the farthest to the nearest.
        for (int y = std::max(0, int(ridge)); y < h; ++y)
        {
            // The top pixel is covered in part to smooth the ridge: a ridge at 350.25 covers three
            // quarters of row 350.
            const float cover = y == int(ridge) ? 1.0f - (ridge - std::floor(ridge)) : 1.0f;
            // The lower colour is reached 160 pixels below the ridge, measured in each column, so
            // the shading follows the shape of the hills.
            canvas.Blend(x, y, Mix(top, bottom, std::clamp((y - ridge) / 160.0f, 0.0f, 1.0f)), cover);
        }
    }
}

// One city: sky, sun or moon, far and middle hills, the town in silhouette
// with lit windows, the near land and trees; 800 x 600 at the top left of
// 1024 x 1024.
Canvas PaintCityScene(const CityLook& look)
{
    // The scene takes the top-left 800 x 600; the rest of the canvas keeps the colour it is
    // cleared to.
    const int w = 800, h = 600;
    Canvas canvas(1024, 1024);
    canvas.Clear(look.zenith);
    for (int y = 0; y < h; ++y)
    {
        // 0 at the top and 1 at row 420. The first stretch of the sky ends at 0.55, which is row
        // 231.
        const float t = float(y) / 420.0f;
        const Rgba c = t < 0.55f ? Mix(look.zenith, look.middle, t / 0.55f)
                                 : Mix(look.middle, look.horizon, std::min(1.0f, (t - 0.55f) / 0.45f));
        for (int x = 0; x < w; ++x)
            canvas.At(x, y) = c;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Dividing x by 1.6 widens the glow: it reaches 260 pixels up and down but 416 to
            // either side. Its strength falls with the square of the distance, from 0.45 to 0.
            const float d = std::hypot((x - look.sun.x) / 1.6f, y - look.sun.y) / 260.0f;
            if (d < 1.0f)
                canvas.Blend(x, y, look.glow, 0.45f * (1.0f - d) * (1.0f - d));
        }
    canvas.FillCircle(look.sun.x, look.sun.y, look.sunRadius, look.sunColour);
    if (look.stars)
        for (uint32_t i = 0; i < 140; ++i)
        {
            // The seed's share of the argument gives each city its own set of stars.
            const uint32_t k = Hash(i + look.seed * 977u);
            // One hash gives both coordinates: the remainder is the column, and the quotient
            // decides the row, within the top 260.
            const float x = float(k % 800), y = float((k / 800) % 260);
            // Between 0.35 and 1, and duller towards the lower limit, where the sky is lighter.
            const float bright = 0.35f + 0.65f * float((k >> 24) & 0xFF) / 255.0f * (1.0f - y / 260.0f);
            canvas.Blend(int(x), int(y), FromBytes(255, 246, 220), bright);
            if ((k & 7) == 0)
                canvas.FillCircle(x + 0.5f, y + 0.5f, 1.2f, FromBytes(255, 246, 220, int(200 * bright)));
        }
    // The far hills use a period of 260 pixels, or 120 when they are tall, which makes narrow
    // peaks. Of the eight cities only the last, with 150, is above the limit.
    Hills(canvas, w, h, look.seed, 430, look.farAmplitude, look.farAmplitude > 120 ? 120.0f : 260.0f, look.farTop,
          look.farBottom);
    if (look.snow)
        // Snow caps on the far ridge: the top rows of each column lighter.
        for (int x = 0; x < w; ++x)
        {
            // Must repeat the arguments of the far Hills call above, or the snow would not sit on
            // the ridge. The fixed 260 matches because the snowy city's amplitude, 90, is below
            // the limit of 120.
            const float ridge = Ridge(look.seed, float(x), 430, look.farAmplitude, 260.0f);
            // Fourteen rows, from 70 per cent white at the ridge to nearly none.
            for (int y = std::max(0, int(ridge)); y < int(ridge) + 14 && y < h; ++y)
                canvas.Blend(x, y, FromBytes(246, 250, 255), 0.7f * (1.0f - (y - ridge) / 14.0f));
        }
    // Another seed, so this ridge does not run parallel to the one behind it.
    Hills(canvas, w, h, look.seed + 1, 470, 50, 180, look.midTop, look.midBottom);
    if (look.mist)
        for (int y = 380; y < 520; ++y)
            for (int x = 0; x < w; ++x)
                canvas.Blend(x, y, FromBytes(236, 240, 228), 0.35f * std::sin((y - 380) / 140.0f * 3.14159f) *
                                                                 (0.7f + 0.3f * Noise2(look.seed, x / 90.0f, y / 30.0f, 0)));
    Hills(canvas, w, h, look.seed + 2, 500, 24, 400, Mix(look.town, look.midTop, 0.3f), Mix(look.town, look.midBottom, 0.2f));
    // The town: houses and towers of the city's own skyline.
    const float ground = 486;
    // One chain of hashes runs through the whole town. The window loop advances it too, so a
    // change there alters the houses that follow.
    uint32_t k = look.seed * 31u + 7u;
    for (float x = 104; x < 690;)
    {
        k = Hash(k);
        // On average one building in seven.
        const bool tower = k % 7 == 0;
        // Towers are 18 to 25 pixels wide and 90 to 139 high, houses 22 to 41 wide and 34 to 69
        // high. Different bits of k are used so that the sizes do not move together.
        const float hw = tower ? 18.0f + float(k % 8) : 22.0f + float((k >> 8) % 20);
        const float hh = tower ? 90.0f + float((k >> 12) % 50) : 34.0f + float((k >> 16) % 36);
        const float top = ground - hh;
        // The walls go 20 pixels below the ground line, so no gap shows between them and what is
        // drawn in front.
        canvas.FillPolygon({{x, ground + 20}, {x, top}, {x + hw, top}, {x + hw, ground + 20}}, look.town);
        const float peak = tower ? hw * 1.4f : hw * 0.55f;
        canvas.FillPolygon({{x - 3, top}, {x + hw / 2, top - peak}, {x + hw + 3, top}}, look.roof);
        if (look.snow)
            canvas.FillPolygon({{x + hw * 0.2f, top - peak * 0.6f}, {x + hw / 2, top - peak}, {x + hw * 0.8f, top - peak * 0.6f}},
                               FromBytes(236, 242, 252));
        if (tower)
            canvas.FillPolygon({{x + hw / 2 - 1, top - peak - 12}, {x + hw / 2 + 7, top - peak - 8}, {x + hw / 2 - 1, top - peak - 4}},
                               look.flag);
        // Possible windows stand on a grid 10 by 14 pixels. One in three on average is lit; the
        // others are not drawn and stay wall.
        for (float wy = top + 8; wy < ground - 6; wy += 14)
            for (float wx = x + 5; wx < x + hw - 7; wx += 10)
            {
                k = Hash(k);
                if (k % 3 == 0)
                {
                    canvas.FillShape([&](float px, float py) { return px >= wx && px < wx + 4 && py >= wy && py < wy + 6; },
                                     look.window, int(wx) - 1, int(wy) - 1, int(wx) + 6, int(wy) + 8);
                    // A halo of 16 per cent around the window; the halos of neighbouring windows
                    // overlap and add up.
                    canvas.FillCircle(wx + 2, wy + 3, 6, Rgba{look.window.r, look.window.g, look.window.b, 0.16f});
                }
            }
        // Leaves 2 to 7 pixels before the next building.
        x += hw + 2.0f + float((k >> 20) % 6);
    }
    // Battlements: blocks 7 wide and 6 high every 12 pixels, standing on the wall drawn below.
    for (float x = 100; x < 704; x += 12)
        canvas.FillPolygon({{x, ground - 8}, {x + 7, ground - 8}, {x + 7, ground - 14}, {x, ground - 14}}, look.town);
    canvas.FillPolygon({{100, ground + 20}, {100, ground - 8}, {704, ground - 8}, {704, ground + 20}}, look.town);
    if (look.water)
    {
        // The sea in front of the town, with the sun's path on it.
        for (int y = 500; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // 0 at the shoreline and nearly 1 in the last row.
                const float t = (y - 500) / 100.0f;
                Rgba c = Mix(look.nearTop, look.nearBottom, t);
                const float wave = Noise2(look.seed, x / 40.0f, y / 3.0f, 0);
                // The reflection is brightest straight below the sun. It is 60 pixels wide to
                // either side at the shore and about 150 at the bottom.
                const float path = std::max(0.0f, 1.0f - std::fabs(x - look.sun.x) / (60.0f + 90.0f * t));
                c = Mix(c, look.glow, std::clamp(path * (0.5f + 0.5f * wave), 0.0f, 1.0f) * 0.7f);
                // Assigned, not blended, so the sea covers the foot of the town and the hills.
                canvas.At(x, y) = Scale(c, 1.0f + 0.08f * wave);
            }
        // Two ships at anchor.
        for (const Pt& ship : {Pt{180, 540}, Pt{610, 556}})
        {
            // Hull, mast and sail of each ship, placed relative to one point at the middle of the
            // deck.
            canvas.FillPolygon({{ship.x - 30, ship.y}, {ship.x + 30, ship.y}, {ship.x + 22, ship.y + 10}, {ship.x - 22, ship.y + 10}},
                               FromBytes(40, 26, 30));
            canvas.FillPolygon({{ship.x - 1, ship.y}, {ship.x - 1, ship.y - 44}, {ship.x + 1, ship.y - 44}, {ship.x + 1, ship.y}},
                               FromBytes(40, 26, 30));
            canvas.FillPolygon({{ship.x + 2, ship.y - 40}, {ship.x + 24, ship.y - 8}, {ship.x + 2, ship.y - 8}},
                               FromBytes(233, 217, 176, 230));
        }
    }
    else
    {
        // Without water two more bands of land close the scene, the nearer one starting lower.
        Hills(canvas, w, h, look.seed + 3, 540, 40, 300, look.nearTop, look.nearBottom);
        Hills(canvas, w, h, look.seed + 4, 580, 30, 220, look.frontTop, look.frontBottom);
    }
    const Pt trees[] = {{60, 556}, {92, 566}, {128, 548}, {700, 560}, {736, 548}, {770, 566}, {660, 574}};
    for (const Pt& tree : trees)
    {
        // A scene with water has no land in front for trees to stand on, so the loop ends at once.
        if (look.water)
            break;
        canvas.FillPolygon({{tree.x - 3, tree.y + 30}, {tree.x - 3, tree.y}, {tree.x + 3, tree.y}, {tree.x + 3, tree.y + 30}},
                           FromBytes(40, 26, 18));
        if (look.pines)
        {
            // Three tiers from the bottom up, each 14 pixels higher and 5 narrower to a side: 20,
            // 15 and 10. The lit triangle covers the left half only.
            for (int tier = 0; tier < 3; ++tier)
            {
                const float ty = tree.y - 4 - tier * 14.0f, half = 20.0f - tier * 5.0f;
                canvas.FillPolygon({{tree.x - half, ty + 6}, {tree.x, ty - 20}, {tree.x + half, ty + 6}}, look.crown);
                canvas.FillPolygon({{tree.x - half * 0.7f, ty + 2}, {tree.x, ty - 18}, {tree.x, ty + 2}}, look.crownLit);
                if (look.snow)
                    canvas.FillPolygon({{tree.x - 4, ty - 12}, {tree.x, ty - 20}, {tree.x + 4, ty - 12}}, FromBytes(236, 242, 252));
            }
        }
        else
        {
            // A round crown, with a smaller light circle to the upper left.
            canvas.FillCircle(tree.x, tree.y - 8, 20, look.crown);
            canvas.FillCircle(tree.x - 5, tree.y - 13, 12, look.crownLit);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = (x - 400.0f) / 400.0f, dy = (y - 300.0f) / 300.0f;
            // Darkens the corners: 0 in the middle, 0.25 at the middle of each side, and the limit
            // of 0.45 in the corners, where the sum would give 0.75. It runs last and so covers
            // the whole scene.
            const float v = std::clamp((dx * dx + dy * dy - 0.5f) * 0.5f, 0.0f, 0.45f);
            canvas.Blend(x, y, FromBytes(8, 10, 24), v);
        }
    return canvas;
}

// An A8 picture of one value everywhere: the town pictures' alpha.
Canvas PaintOpaqueAlpha(int w, int h)
{
    Canvas canvas(w, h);
    // The A8 format writes only alpha, so the white itself does not reach the file.
    canvas.Clear(Rgba{1, 1, 1, 1});
    return canvas;
}

// `panel` drawn onto `canvas` at (x, y), its w x h top-left part, with a soft shadow.
void PastePanel(Canvas& canvas, const Canvas& panel, int x, int y, int w, int h)
{
    // Six layers of 5 per cent black, each moved one pixel less. Where all overlap they add up to
    // about 26 per cent, and the outer edge fades in steps. Blend clips what falls outside the
    // canvas.
    for (int i = 6; i >= 1; --i)
        for (int py = y + i; py < y + h + i; ++py)
            for (int px = x + i; px < x + w + i; ++px)
                canvas.Blend(px, py, FromBytes(0, 0, 0), 0.05f);
    // Reads the panel without a bounds check, so w and h must not exceed its canvas. The copy
    // blends, so transparent parts of a panel would let the picture and the shadow show.
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            canvas.Blend(x + px, y + py, panel.At(px, py), 1.0f);
}

// A dark wooden panel with a gold trim and rounded, transparent corners: the
// battle HUD's and the results' frames; `inner` colours the field.
Canvas PaintFramePanel(int w, int h, const Rgba& innerTop, const Rgba& innerBottom, const Rgba& trim, uint32_t seed)
{
    int pw = 1, ph = 1;
    while (pw < w)
        pw *= 2;
    while (ph < h)
        ph *= 2;
    Canvas canvas(pw, ph);
    // Transparent, unlike PaintPanel's wood colour, so everything outside the rounded corners
    // stays clear.
    canvas.Clear(Rgba{0, 0, 0, 0});
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, 0, 0, float(w), float(h), 10); },
        [&](float x, float y)
        {
            const float lit = 1.12f - 0.3f * (x / w + y / h) * 0.5f;
            const float grain = 0.06f * Noise2(seed, x / 3.0f, y / 24.0f, 0);
            return Scale(kWood, lit + grain);
        },
        0, 0, w, h);
    // The trim is drawn as a full box 7 pixels in. The field below starts at 10, so 3 pixels of it
    // remain visible.
    Box(canvas, 7, 7, w - 7.0f, h - 7.0f, 6, Scale(trim, 1.15f), Scale(trim, 0.75f), Scale(trim, 0.6f), 1);
    FillShaded(
        canvas, [&](float x, float y) { return InRounded(x, y, 10, 10, w - 10.0f, h - 10.0f, 4); },
        [&](float x, float y)
        {
            // 0 at the top of the field and 1 at its bottom. Inner colours with alpha mix with the
            // trim underneath; as that is opaque, the field stays opaque too.
            const float t = (y - 10) / std::max(1.0f, h - 20.0f);
            const float fibre = 0.03f * Noise2(seed + 2, x / 6.0f, y / 6.0f, 0);
            return Scale(Mix(innerTop, innerBottom, t), 1.0f + fibre - 0.06f * (x / w));
        },
        0, 0, w, h);
    // Three lines of shadow under the upper trim, with alpha 70, 50 and 30.
    for (int i = 0; i < 3; ++i)
        for (int x = 10; x < w - 10; ++x)
            canvas.Blend(x, 10 + i, FromBytes(0, 0, 0, 70 - 20 * i), 1.0f);
    const Pt studs[] = {{5, 5}, {w - 5.0f, 5}, {5, h - 5.0f}, {w - 5.0f, h - 5.0f}};
    for (const Pt& p : studs)
    {
        canvas.FillCircle(p.x, p.y, 3.0f, Scale(trim, 0.8f));
        canvas.FillCircle(p.x - 0.8f, p.y - 0.8f, 1.3f, FromBytes(255, 240, 190));
    }
    return canvas;
}

// The town's place signs, 96 x 96 cells in "MainMenuButtons.dds" (512 x 512):
// rows shop, barber, map, arena; columns normal, over, down, disabled; a
// padlock of 48 x 48 at (0, 384).
enum class Place
{
    Shop,
    Barber,
    Map,
    Arena
};

// Draws around (cx, cy), so the caller can lower the symbol with a pressed sign. Ink and metal
// come from the caller too, which is how the disabled look turns them grey.
void PaintPlaceSymbol(Canvas& canvas, Place place, float cx, float cy, const Rgba& ink, const Rgba& metal)
{
    switch (place)
    {
    case Place::Shop:
        // A coin purse with two coins.
        canvas.FillCircle(cx, cy + 6, 17, ink);
        canvas.FillPolygon({{cx - 8, cy - 10}, {cx + 8, cy - 10}, {cx + 4, cy - 2}, {cx - 4, cy - 2}}, ink);
        canvas.FillPolygon({{cx - 11, cy - 16}, {cx + 11, cy - 16}, {cx + 7, cy - 9}, {cx - 7, cy - 9}}, ink);
        // The coins come after the purse and overlap its lower corners; each gets a rim in a
        // darker shade of its own colour.
        canvas.FillCircle(cx + 16, cy + 18, 7, metal);
        canvas.CircleOutline(cx + 16, cy + 18, 7, 1.5f, Scale(metal, 0.6f));
        canvas.FillCircle(cx - 17, cy + 20, 6, metal);
        canvas.CircleOutline(cx - 17, cy + 20, 6, 1.5f, Scale(metal, 0.6f));
        break;
    case Place::Barber:
        // Open scissors.
        canvas.CircleOutline(cx - 9, cy + 14, 7, 4, ink);
        canvas.CircleOutline(cx + 9, cy + 14, 7, 4, ink);
        canvas.FillPolygon({{cx - 5, cy + 8}, {cx + 10, cy - 22}, {cx + 13, cy - 20}, {cx + 1, cy + 9}}, metal);
        canvas.FillPolygon({{cx + 5, cy + 8}, {cx - 10, cy - 22}, {cx - 13, cy - 20}, {cx - 1, cy + 9}}, metal);
        // The rivet is drawn last, over the point where the blades cross.
        canvas.FillCircle(cx, cy + 3, 2.5f, ink);
        break;
    case Place::Map:
        // A rolled map with a red route.
        canvas.FillPolygon({{cx - 22, cy - 16}, {cx - 8, cy - 20}, {cx + 8, cy - 14}, {cx + 22, cy - 18}, {cx + 22, cy + 16},
                            {cx + 8, cy + 20}, {cx - 8, cy + 14}, {cx - 22, cy + 18}},
                           metal);
        canvas.PolygonOutline({{cx - 22, cy - 16}, {cx - 8, cy - 20}, {cx + 8, cy - 14}, {cx + 22, cy - 18}, {cx + 22, cy + 16},
                               {cx + 8, cy + 20}, {cx - 8, cy + 14}, {cx - 22, cy + 18}},
                              2, ink);
        // Five dots rise to the right, every second one 8 pixels higher, towards the larger mark
        // of the goal.
        for (int i = 0; i < 5; ++i)
            canvas.FillCircle(cx - 14 + i * 7.0f, cy + 8 - (i % 2) * 8.0f - i * 1.5f, 1.8f, FromBytes(179, 38, 45));
        canvas.FillCircle(cx + 16, cy - 6, 3.5f, FromBytes(179, 38, 45));
        break;
    case Place::Arena:
        // Two crossed swords.
        for (int side = -1; side <= 1; side += 2)
        {
            // Every x offset is multiplied by this sign, so the second sword is the mirror image
            // of the first and lies over it.
            const float s = float(side);
            canvas.FillPolygon({{cx - 18 * s, cy + 18}, {cx + 16 * s, cy - 20}, {cx + 20 * s, cy - 22}, {cx + 18 * s, cy - 16},
                                {cx - 15 * s, cy + 21}},
                               metal);
            canvas.FillPolygon({{cx - 20 * s, cy + 10}, {cx - 8 * s, cy + 22}, {cx - 10 * s, cy + 24}, {cx - 22 * s, cy + 12}}, ink);
            canvas.FillCircle(cx - 20 * s, cy + 22, 3, ink);
        }
        break;
    }
}

void PaintPlaceSign(Canvas& canvas, int left, int top, Place place, Look look)
{
    const float drop = look == Look::Down ? 1.0f : 0.0f;
    // Two pixels above the middle of the 96-pixel cell. The disc, with a radius of 38, and its
    // shadow, 3 pixels lower, then end at 87.
    const float cx = left + 48.0f, cy = top + 46.0f + drop;
    Rgba face = kParchment, rim = kGold, ink = FromBytes(74, 44, 22), metal = FromBytes(236, 196, 84);
    if (look == Look::Over)
    {
        face = FromBytes(255, 240, 200);
        rim = FromBytes(255, 214, 110);
    }
    else if (look == Look::Down)
        face = Scale(kParchment, 0.88f);
    else if (look == Look::Disabled)
    {
        face = FromBytes(170, 164, 152);
        rim = FromBytes(130, 124, 112);
        ink = FromBytes(96, 92, 86);
        metal = FromBytes(150, 146, 138);
    }
    // Eight faint rings one pixel apart but 1.5 thick, so they overlap into a soft glow around the
    // disc.
    if (look == Look::Over)
        for (int r = 46; r > 38; --r)
            canvas.CircleOutline(cx, cy, float(r), 1.5f, FromBytes(255, 220, 120, 24));
    canvas.FillCircle(cx + 2, cy + 3, 38, FromBytes(0, 0, 0, look == Look::Down ? 60 : 100));
    // Wood out to 38, the rim from 33.5 to 36.5, and the face out to 32, each drawn over the one
    // before, so thin rings of wood stay visible between them.
    canvas.FillCircle(cx, cy, 38, Scale(kWood, 1.1f));
    canvas.CircleOutline(cx, cy, 35, 3, rim);
    FillShaded(
        canvas, [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 32 * 32; },
        [&](float x, float y) { return Scale(face, 1.08f - 0.14f * ((x - cx) + (y - cy)) / 64.0f); }, left, top, left + 96,
        top + 96);
    // The top-left rim catches the light.
    canvas.FillShape(
        [&](float x, float y)
        {
            // Only the quarter to the upper left of the centre, over the rim drawn above.
            const float d = std::hypot(x - cx, y - cy);
            return d > 33 && d < 36.5f && x < cx && y < cy;
        },
        FromBytes(255, 244, 200, look == Look::Disabled ? 60 : 160), left, top, left + 96, top + 96);
    PaintPlaceSymbol(canvas, place, cx, cy, ink, metal);
}

void PaintPadlock(Canvas& canvas, int left, int top)
{
    const float cx = left + 24.0f;
    // A thick dark ring and a thinner light one on the same radius make an outlined shackle. Its
    // lower half disappears behind the body, which starts at the ring's centre.
    canvas.CircleOutline(cx, top + 18.0f, 10, 5, FromBytes(60, 56, 60));
    canvas.CircleOutline(cx, top + 18.0f, 10, 2.5f, FromBytes(170, 170, 180));
    Box(canvas, cx - 16, top + 18.0f, cx + 16, top + 44.0f, 4, FromBytes(246, 206, 102), FromBytes(176, 124, 36),
        FromBytes(92, 58, 20), 2);
    canvas.FillCircle(cx, top + 29.0f, 3.5f, FromBytes(60, 36, 16));
    canvas.FillPolygon({{cx - 1.5f, top + 30.0f}, {cx + 1.5f, top + 30.0f}, {cx + 2.5f, top + 38.0f}, {cx - 2.5f, top + 38.0f}},
                       FromBytes(60, 36, 16));
}

Canvas PaintTownSigns()
{
    Canvas canvas(512, 512);
    canvas.Clear(Rgba{0, 0, 0, 0});
    const Place places[] = {Place::Shop, Place::Barber, Place::Map, Place::Arena};
    // The row follows the order of `places` and the column that of kLooks.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 4; ++i)
            PaintPlaceSign(canvas, 96 * i, 96 * row, places[row], kLooks[i]);
    PaintPadlock(canvas, 0, 384);
    return canvas;
}

// The map of the kingdom: sea, a coast, forests and mountains, the roads
// between the eight cities (their centres in kMapCities).
const Pt kMapCities[8] = {{136, 448}, {264, 368}, {200, 232}, {352, 176}, {480, 280}, {600, 392}, {640, 224}, {560, 112}};

Canvas PaintMap()
{
    const int w = 800, h = 600;
    Canvas canvas(1024, 1024);
    canvas.Clear(kWood);
    // The land: parchment where a noisy field is high, the sea elsewhere.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Distances scaled so that the ellipse of 360 by 260 pixels around the middle has the
            // value 1.
            const float dx = (x - 400.0f) / 360.0f, dy = (y - 300.0f) / 260.0f;
            // 1 in the middle and 0 on that ellipse, moved by up to 0.5 by the two noises, which
            // makes the coast irregular. The corners of the map are far enough out to be sea.
            const float land = 1.0f - (dx * dx + dy * dy) + 0.35f * Noise2(5, x / 90.0f, y / 90.0f, 0) +
                               0.15f * Noise2(6, x / 30.0f, y / 30.0f, 0);
            const float fibre = 0.03f * Noise2(7, x / 5.0f, y / 5.0f, 0);
            Rgba c;
            // Land above 0.12, a coast line between 0.08 and 0.12, and sea below. The land gets
            // browner inland and the sea darker further out.
            if (land > 0.12f)
                c = Scale(Mix(kParchment, FromBytes(214, 190, 140), std::clamp((land - 0.12f) * 1.5f, 0.0f, 0.6f)), 1.0f + fibre);
            else if (land > 0.08f)
                c = FromBytes(176, 140, 90); // the coast line
            else
                c = Scale(Mix(FromBytes(120, 160, 170), FromBytes(70, 110, 130), std::clamp(-land * 2.0f, 0.0f, 1.0f)), 1.0f + fibre);
            canvas.At(x, y) = c;
        }
    // Waves drawn on the sea.
    for (uint32_t i = 0; i < 90; ++i)
    {
        const uint32_t k = Hash(i + 300);
        const float x = float(k % 780) + 10, y = float((k >> 10) % 580) + 10;
        const float dx = (x - 400.0f) / 360.0f, dy = (y - 300.0f) / 260.0f;
        // The same formula and seeds as for the land above; they have to stay equal for the waves
        // to fall on water.
        const float land = 1.0f - (dx * dx + dy * dy) + 0.35f * Noise2(5, x / 90.0f, y / 90.0f, 0) +
                           0.15f * Noise2(6, x / 30.0f, y / 30.0f, 0);
        // Stops a little outside the coast line at 0.08, so no wave begins right at the shore.
        if (land > 0.0f)
            continue;
        canvas.PolygonOutline({{x - 6, y}, {x - 3, y - 2}, {x, y}, {x + 3, y - 2}, {x + 6, y}}, 1.2f, FromBytes(40, 80, 100, 140));
    }
    // Mountains in the north-east and forests in the west.
    for (int i = 0; i < 9; ++i)
    {
        // Three rows of three, each row shifted by 12 pixels and every second peak lowered by 8,
        // so they do not look like a grid.
        const float mx = 640 + (i % 3) * 34.0f + (i / 3) * 12.0f, my = 300 + (i / 3) * 26.0f + (i % 2) * 8.0f;
        // The whole mountain in the dark colour, then its left half lighter, then a pale cap on
        // the tip.
        canvas.FillPolygon({{mx - 18, my + 14}, {mx, my - 16}, {mx + 18, my + 14}}, FromBytes(150, 120, 86));
        canvas.FillPolygon({{mx - 18, my + 14}, {mx, my - 16}, {mx, my + 14}}, FromBytes(186, 156, 116));
        canvas.FillPolygon({{mx - 5, my - 8}, {mx, my - 16}, {mx + 5, my - 8}}, FromBytes(246, 240, 226));
    }
    for (int i = 0; i < 22; ++i)
    {
        const uint32_t k = Hash(i + 900);
        // One hash gives both offsets, and the trees fall into an area of 140 by 80 pixels.
        const float tx = 300 + float(k % 140), ty = 436 + float((k >> 8) % 80);
        canvas.FillCircle(tx, ty, 7, FromBytes(79, 138, 60, 220));
        canvas.FillCircle(tx - 2, ty - 2, 4, FromBytes(120, 176, 90, 200));
    }
    // The roads: dashed lines from city to city.
    for (int c = 0; c + 1 < 8; ++c)
    {
        const Pt a = kMapCities[c], b = kMapCities[c + 1];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        // One dash of 6 pixels every 12; the last one is cut so that it does not run past the
        // city.
        for (float t = 0; t < len; t += 12)
        {
            const float u0 = t / len, u1 = std::min(len, t + 6) / len;
            // Pushes the road sideways, by nothing at the start and 14 pixels halfway. Both ends
            // of a dash use the same value, so each dash is straight and the curve comes from
            // their positions.
            const float bend = 14.0f * std::sin(u0 * 3.14159f);
            // The unit vector at right angles to the road; dividing by len gives it length 1.
            const float nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
            const Pt p0{a.x + (b.x - a.x) * u0 + nx * bend, a.y + (b.y - a.y) * u0 + ny * bend};
            const Pt p1{a.x + (b.x - a.x) * u1 + nx * bend, a.y + (b.y - a.y) * u1 + ny * bend};
            canvas.PolygonOutline({p0, p1}, 3, FromBytes(120, 70, 36, 220));
        }
    }
    // A compass rose in the south-east corner.
    const Pt rose{700, 512};
    for (int i = 0; i < 4; ++i)
    {
        // Four tips a quarter turn apart. Each is split along its middle into a gold and a brown
        // half, whose outer corners lie 45 degrees to either side.
        const float a = i * 1.5707963f;
        const Pt tip{rose.x + 34 * std::cos(a), rose.y + 34 * std::sin(a)};
        const Pt l{rose.x + 8 * std::cos(a + 0.785f), rose.y + 8 * std::sin(a + 0.785f)};
        const Pt r{rose.x + 8 * std::cos(a - 0.785f), rose.y + 8 * std::sin(a - 0.785f)};
        canvas.FillPolygon({rose, l, tip}, Scale(kGold, 0.8f));
        canvas.FillPolygon({rose, r, tip}, FromBytes(107, 67, 38));
    }
    canvas.CircleOutline(rose.x, rose.y, 22, 2, FromBytes(107, 67, 38));
    // The frame: a wooden border with a gold line inside it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Distance in pixels to the nearest side: 0 to 13 is wood, 14 to 16 gold, and 17 to 23
            // a shadow that fades inwards. It runs last so that the frame covers anything reaching
            // the border.
            const int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            if (edge < 14)
                canvas.At(x, y) = Scale(kWood, 1.1f - 0.25f * (float(x) / w + float(y) / h) * 0.5f +
                                                   0.06f * Noise2(8, x / 3.0f, y / 24.0f, 0));
            else if (edge < 17)
                canvas.At(x, y) = Scale(kGold, 1.1f - 0.3f * float(y) / h);
            else if (edge < 24)
                canvas.Blend(x, y, FromBytes(90, 60, 30), 0.25f * (24 - edge) / 7.0f);
        }
    return canvas;
}

// A city on the map, 64 x 64: "MapCityColor" unlocked, "MapCityOver" under
// the pointer, "MapCity" (grey) locked; "MapCity" also holds the chapter dots,
// 16 x 16 at (64, 0) done and (64, 16) to come, in a 128 x 64 picture.
void PaintMapCity(Canvas& canvas, const Rgba& walls, const Rgba& roofs, bool glow)
{
    // Draws into the top-left 64 x 64 of whatever canvas it gets, so "MapCity", which is 128 wide,
    // keeps its right half for the dots.
    const float cx = 32, cy = 34;
    if (glow)
        for (int r = 30; r > 20; --r)
            canvas.CircleOutline(cx, cy, float(r), 1.5f, FromBytes(255, 230, 140, 40));
    canvas.FillCircle(cx + 1.5f, cy + 2, 22, FromBytes(0, 0, 0, 80));
    canvas.FillCircle(cx, cy, 22, Scale(kParchment, 1.02f));
    canvas.CircleOutline(cx, cy, 21, 3, glow ? FromBytes(255, 214, 110) : Scale(walls, 0.7f));
    // Three towers and a wall.
    const float towers[3][3] = {{-12, 8, 16}, {-3, 10, 24}, {8, 8, 18}};
    for (const auto& t : towers)
    {
        // Each row of the table is offset from the centre, width and height. All towers stand on
        // the same line, 12 pixels below the centre.
        const float x = cx + t[0], tw = t[1], th = t[2];
        canvas.FillPolygon({{x, cy + 12}, {x, cy + 12 - th}, {x + tw, cy + 12 - th}, {x + tw, cy + 12}}, walls);
        canvas.FillPolygon({{x - 2, cy + 12 - th}, {x + tw / 2, cy + 2 - th}, {x + tw + 2, cy + 12 - th}}, roofs);
    }
    // The wall goes over the feet of the towers, and the gate over the wall.
    canvas.FillPolygon({{cx - 16, cy + 14}, {cx - 16, cy + 4}, {cx + 18, cy + 4}, {cx + 18, cy + 14}}, Scale(walls, 0.9f));
    canvas.FillPolygon({{cx - 2, cy + 14}, {cx - 2, cy + 8}, {cx + 2, cy + 6}, {cx + 6, cy + 8}, {cx + 6, cy + 14}}, FromBytes(52, 32, 16));
}

// Rings made of discs: a shadow, a dark disc, the fill 1.5 pixels smaller, and a glint. With a
// radius of 6 it fits a 16 x 16 cell around its centre.
void PaintDot(Canvas& canvas, float cx, float cy, const Rgba& fill)
{
    canvas.FillCircle(cx + 0.7f, cy + 1, 6.2f, FromBytes(0, 0, 0, 90));
    canvas.FillCircle(cx, cy, 6, FromBytes(74, 44, 22));
    canvas.FillCircle(cx, cy, 4.5f, fill);
    canvas.FillCircle(cx - 1.5f, cy - 1.5f, 1.6f, FromBytes(255, 255, 255, 170));
}

// A swatch of one of the hero's skin tones, 48 x 48 in a 64 x 64 picture.
Canvas PaintSkinSwatch(const Rgba& skin)
{
    Canvas canvas(64, 64);
    canvas.Clear(Rgba{0, 0, 0, 0});
    canvas.FillCircle(25.5f, 26, 22, FromBytes(0, 0, 0, 90));
    canvas.FillCircle(24, 24, 22, kGold);
    // The skin has a radius of 19 on a gold disc of 22, which leaves a rim of 3 pixels. Its light
    // falls towards the lower right and is 0.85 in the middle.
    FillShaded(
        canvas, [&](float x, float y) { return (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 19 * 19; },
        [&](float x, float y) { return Scale(skin, 1.15f - 0.3f * ((x - 5) + (y - 5)) / 38.0f); }, 0, 0, 48, 48);
    canvas.FillCircle(17, 17, 5, Rgba{1, 1, 1, 0.35f});
    return canvas;
}

// A full screen of a city with a parchment panel over it, for the story,
// the end of the game and the how-to-play pages.
Canvas PaintSceneWithPanel(const CityLook& look, int x, int y, int w, int h, uint32_t seed)
{
    // The scene is finished, darkened corners included, before the panel goes on, so the panel
    // keeps its full brightness.
    Canvas canvas = PaintCityScene(look);
    PastePanel(canvas, PaintPanel(w, h, seed), x, y, w, h);
    return canvas;
}

// The forms' pictures, into <folder>/Textures/.
bool WriteForms(const std::filesystem::path& folder)
{
    const std::filesystem::path textures = folder / "Textures";
    std::error_code ec;
    std::filesystem::create_directories(textures, ec);
    // The first write sets `ok` and the later ones only add to it, so every picture is tried even
    // after a failure.
    bool ok = WriteDds(textures / "FormControls.dds", PaintControls(), DdsFormat::A8R8G8B8);
    ok &= WriteJpeg(textures / "FormOptionMenu.jpg", PaintPanel(480, 400, 101));
    // The hero forms' panel, and beside it at x 576 the narrow one of the hero's looks and values.
    Canvas heroForms = PaintPanel(560, 464, 102);
    // The first panel is 560 wide on a canvas rounded up to 1024 x 512, so there is room for the
    // second one from 576 to 760.
    PastePanel(heroForms, PaintPanel(184, 464, 114), 576, 0, 184, 464);
    ok &= WriteJpeg(textures / "FormNewSelectHero.jpg", heroForms);
    ok &= WriteJpeg(textures / "FormWindow.jpg", PaintPanel(432, 208, 103));
    // The town: eight cities, their signs and the side panels.
    for (int n = 1; n <= 8; ++n)
    {
        ok &= WriteJpeg(textures / ("MainMenu" + std::to_string(n) + ".jpg"), PaintCityScene(kCityLooks[n - 1]), 92);
        // A JPEG carries no alpha, so each town picture is accompanied by an opaque alpha picture
        // of the same 1024 x 1024 size.
        ok &= WriteDds(textures / ("MainMenuA" + std::to_string(n) + ".dds"), PaintOpaqueAlpha(1024, 1024), DdsFormat::A8);
    }
    ok &= WriteDds(textures / "MainMenuButtons.dds", PaintTownSigns(), DdsFormat::A8R8G8B8);
    ok &= WriteJpeg(textures / "MainMenuButtonBk.jpg", PaintPanel(176, 336, 104));
    // The map and its cities.
    ok &= WriteJpeg(textures / "FormMap.jpg", PaintMap(), 92);
    // "MapCity" is twice as wide as the others because it also holds the two dots.
    Canvas city(128, 64), over(64, 64), colour(64, 64);
    city.Clear(Rgba{0, 0, 0, 0});
    over.Clear(Rgba{0, 0, 0, 0});
    colour.Clear(Rgba{0, 0, 0, 0});
    PaintMapCity(city, FromBytes(150, 144, 134), FromBytes(120, 114, 106), false);
    // (72, 8) and (72, 24) are the middles of the 16 x 16 cells at (64, 0) and (64, 16).
    PaintDot(city, 72, 8, FromBytes(217, 169, 58));
    PaintDot(city, 72, 24, FromBytes(179, 38, 45));
    PaintMapCity(colour, FromBytes(196, 160, 110), FromBytes(179, 38, 45), false);
    PaintMapCity(over, FromBytes(220, 184, 130), FromBytes(206, 60, 60), true);
    ok &= WriteDds(textures / "MapCity.dds", city, DdsFormat::A8R8G8B8);
    ok &= WriteDds(textures / "MapCityOver.dds", over, DdsFormat::A8R8G8B8);
    ok &= WriteDds(textures / "MapCityColor.dds", colour, DdsFormat::A8R8G8B8);
    // The hero's screens, the arena, the story and the last screens.
    ok &= WriteJpeg(textures / "FormInventory.jpg", PaintPanel(800, 600, 105), 92);
    // The panel fills the full width at the bottom of the scene: 376 + 224 = 600.
    ok &= WriteJpeg(textures / "FormArena.jpg", PaintSceneWithPanel(kCityLooks[7], 0, 376, 800, 224, 106), 92);
    // Centred in the 800 x 600 scene: 112 + 576 + 112 and 88 + 424 + 88.
    ok &= WriteJpeg(textures / "FormDialog.jpg", PaintSceneWithPanel(kCityLooks[0], 112, 88, 576, 424, 107), 92);
    ok &= WriteJpeg(textures / "FormHowToPlay.jpg", PaintPanel(800, 600, 108), 92);
    ok &= WriteJpeg(textures / "FormGameWin.jpg", PaintSceneWithPanel(kCityLooks[1], 112, 88, 576, 424, 109), 92);
    ok &= WriteDds(textures / "FormCredits.dds",
                   PaintFramePanel(480, 512, FromBytes(240, 226, 190), FromBytes(214, 190, 140), kGold, 110),
                   DdsFormat::A8R8G8B8);
    // The battle's panels and the results.
    ok &= WriteDds(textures / "HUDBackground.dds",
                   PaintFramePanel(200, 320, FromBytes(46, 38, 52, 235), FromBytes(30, 26, 38, 235), kGold, 111),
                   DdsFormat::A8R8G8B8);
    ok &= WriteDds(textures / "FormVictory.dds",
                   PaintFramePanel(460, 400, FromBytes(240, 226, 190), FromBytes(214, 190, 140), kGold, 112),
                   DdsFormat::A8R8G8B8);
    ok &= WriteDds(textures / "FormVictoryBoss.dds",
                   PaintFramePanel(460, 400, FromBytes(244, 224, 180), FromBytes(222, 186, 126), FromBytes(179, 38, 45), 113),
                   DdsFormat::A8R8G8B8);
    // The barber's skin tones, named after the skins' texture suffixes.
    const char* const swatches[5] = {"HeroSkin4Icon.dds", "HeroSkinIcon.dds", "HeroSkin1Icon.dds", "HeroSkin3Icon.dds",
                                     "HeroSkin2Icon.dds"};
    // The index is shared with kHeroSkins, so the names above have to follow its order.
    for (int skin = 0; skin < 5; ++skin)
        ok &= WriteDds(textures / swatches[skin], PaintSkinSwatch(kHeroSkins[skin]), DdsFormat::A8R8G8B8);
    return ok;
}

// ---- board icons: 8 columns of 64 by 64 cells in "BoardIcons.dds". Columns 0
// to 6 are the kinds (sword, life, gold, XP, shield, energy, mana), rows the
// looks (normal, highlight, select, pop); column 7 holds the rings of the
// overlays (highlight, the hero's selection, the opponent's, the hint).

constexpr int kIconSide = 64;

// One of the board's kinds, independent of its size on the canvas: DrawKind scales the outline and
// draws its border.
struct IconShape
{
    std::vector<Pt> outline; // unit coordinates, y down
    // Also the colour of the highlight ring and of the sparks around the same kind.
    Rgba fill;
    Rgba disc{0, 0, 0, 0}; // a backing disc when alpha > 0
};

// Scales first and moves afterwards, so (cx, cy) is where the shape's origin ends up.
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
        // Starts straight up and moves on by 36 degrees; the even points are the tips and the odd
        // ones the notches.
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
        // A well-known parametric heart curve, 16 units to either side. y is negated below because
        // the canvas counts downwards.
        const float x = 16.0f * std::pow(std::sin(t), 3.0f);
        const float y = -(13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t));
        // Dividing by 17 brings it into the unit square: the tip at the bottom is 17 / 17 - 0.05 =
        // 0.95, and the widest point is at 0.94.
        out.push_back(Pt{x / 17.0f, y / 17.0f - 0.05f});
    }
    return out;
}

std::vector<Pt> DropPoints()
{
    std::vector<Pt> out{Pt{0.0f, -0.95f}};
    for (int i = 0; i <= 24; ++i)
    {
        // The arc runs clockwise on the canvas from -30.3 to 210.3 degrees, through the bottom.
        // With the point at -0.95 and a circle of 0.62 around 0.28, these are the angles where
        // lines from the point touch the circle, so the sides join it without a corner.
        const float angle = (-30.3f + float(i) * 240.6f / 24.0f) * 3.14159265f / 180.0f;
        out.push_back(Pt{0.62f * std::cos(angle), 0.28f + 0.62f * std::sin(angle)});
    }
    return out;
}

// A circle as 40 points, so the coin takes the same path through DrawKind as the other outlines.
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
    // The cosine of 45 degrees. The direction along the blade, (1, 0), becomes (0.71, -0.71), up
    // and to the right; lengths do not change.
    const float k = 0.70710678f;
    for (const Pt& p : along)
        out.push_back(Pt{(p.x + p.y) * k, (-p.x + p.y) * k});
    return out;
}

// The number is the column in the atlas. The sword is the only kind with a backing disc, and
// whatever is not 0 to 5 becomes the drop.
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
    // The icon is centred in its own cell. `scale` is the length of one unit in pixels: at 27 a
    // point at 0.95 lies about 26 from the centre, still inside the 32 available.
    const float c = kIconSide / 2.0f;
    IconShape shape = KindShape(kind);
    canvas.FillCircle(c + 1.5f, c + 2.5f, scale * 0.95f, Rgba{0, 0, 0, 0.22f}); // contact shadow
    if (shape.disc.a > 0.0f)
    {
        canvas.FillCircle(c, c, scale * 0.95f, Shade(shape.disc, brighten));
        canvas.CircleOutline(c, c, scale * 0.95f, 2.0f, kIconInk);
    }
    // Fill first, then the border, which lies half inside and half outside the outline.
    const std::vector<Pt> body = Placed(shape.outline, c, c, scale);
    canvas.FillPolygon(body, Shade(shape.fill, brighten));
    canvas.PolygonOutline(body, 2.0f, kIconInk);
    if (kind == 0)
    {
        const Rgba hilt = Shade(FromBytes(230, 178, 52), brighten);
        // The hilt uses the same unit coordinates as the blade, so both turn and scale together.
        const std::vector<Pt> guard =
            Placed(SwordPart({{-0.32f, -0.34f}, {-0.22f, -0.34f}, {-0.22f, 0.34f}, {-0.32f, 0.34f}}), c, c, scale);
        const std::vector<Pt> grip =
            Placed(SwordPart({{-0.64f, -0.07f}, {-0.32f, -0.07f}, {-0.32f, 0.07f}, {-0.64f, 0.07f}}), c, c, scale);
        // The grip goes first, since it ends at -0.32, where the guard begins and covers the
        // joint.
        canvas.FillPolygon(grip, Shade(FromBytes(110, 64, 30), brighten));
        canvas.PolygonOutline(grip, 1.5f, kIconInk);
        canvas.FillPolygon(guard, hilt);
        canvas.PolygonOutline(guard, 1.5f, kIconInk);
        // A single point sent through SwordPart so that the knob gets the same turn as the rest.
        const Pt pommel = SwordPart({{-0.72f, 0.0f}})[0];
        canvas.FillCircle(c + pommel.x * scale, c + pommel.y * scale, scale * 0.1f, hilt);
    }
    else if (kind == 2)
    {
        // The coin gets a darker ring and a lighter middle, both in gold shades.
        canvas.CircleOutline(c, c, scale * 0.62f, 2.0f, Shade(FromBytes(190, 140, 30), brighten));
        canvas.FillCircle(c, c, scale * 0.5f, Shade(FromBytes(252, 222, 96), brighten));
    }
    else if (kind == 4)
    {
        // The round boss of the shield, slightly above the middle because the outline narrows
        // downwards.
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
        // Eight sparks 45 degrees apart, turned by 0.3 so that none lies on an axis. The large
        // ones reach 27 + 3 = 30 pixels from the centre and so stay within the cell.
        const float angle = float(i) * 0.78539816f + 0.3f;
        const float r = i % 2 == 0 ? 27.0f : 23.0f;
        canvas.FillCircle(c + r * std::cos(angle), c + r * std::sin(angle), i % 2 == 0 ? 3.0f : 2.0f, hue);
        canvas.FillCircle(c + r * std::cos(angle), c + r * std::sin(angle), 1.2f, Rgba{1, 1, 1, 0.9f});
    }
}

void DrawRing(Canvas& canvas, const Rgba& colour, float thickness)
{
    const float c = kIconSide / 2.0f;
    // A wider ring at 35 per cent of the alpha makes the glow, and the sharp ring goes over it.
    // Anything past the cell's edge is clipped, since each ring is drawn on its own cell canvas.
    canvas.CircleOutline(c, c, 29.0f, thickness + 3.0f, Rgba{colour.r, colour.g, colour.b, colour.a * 0.35f});
    canvas.CircleOutline(c, c, 29.0f, thickness, colour);
}

// Copies the pixels as they are, alpha included, with no blending. The column must be below 8 and
// the row below 4, as At does not check.
void BlitCell(Canvas& atlas, const Canvas& cell, int column, int row)
{
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x)
            atlas.At(column * kIconSide + x, row * kIconSide + y) = cell.At(x, y);
}

Canvas PaintBoardIcons()
{
    // 512 x 256: eight columns and four rows of 64 pixels.
    Canvas atlas(8 * kIconSide, 4 * kIconSide);
    atlas.Clear(Rgba{0, 0, 0, 0});
    for (int kind = 0; kind < 7; ++kind)
    {
        const Rgba hue = KindShape(kind).fill;
        for (int look = 0; look < 4; ++look)
        {
            // A fresh transparent cell for each picture; drawing there first keeps glows and
            // shadows out of the neighbouring cells.
            Canvas cell(kIconSide, kIconSide);
            cell.Clear(Rgba{0, 0, 0, 0});
            // Rings come before the icon, so it stands in front of them.
            if (look == 1)
                DrawRing(cell, Rgba{hue.r, hue.g, hue.b, 0.8f}, 3.0f);
            if (look == 2)
                DrawRing(cell, FromBytes(255, 244, 200), 3.0f);
            // The selected look is larger, 27, and the pop smaller, 21, which leaves room for the
            // sparks. Only the highlight is brightened.
            DrawKind(cell, kind, look == 2 ? 27.0f : look == 3 ? 21.0f : 25.0f, look == 1 ? 1.18f : 1.0f);
            // After the icon, so the sparks lie on top.
            if (look == 3)
                DrawSparks(cell, hue);
            BlitCell(atlas, cell, kind, look);
        }
    }
    // One ring for each row of column 7; the first is translucent white and thinner than the
    // others.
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
    // Each command needs exactly one folder. The exit code is 0 when every file was written and 1
    // when at least one failed.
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
    // A separate code for a wrong command line, so that a script can tell it from a failed write.
    return 2;
}
