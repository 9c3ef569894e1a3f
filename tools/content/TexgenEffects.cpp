// The effect sprites, the monsters' portraits, the inventory's pictures and
// the battle scenery. Every shape is a signed distance (negative inside, in
// pixels), so edges are antialiased by the distance itself and glows are the
// same shapes seen from further away. Light comes from the top left.
//
// Written into <folder>/Textures/:
//   Effects.dds          8 x 8 cells of 64: sparkles, glows, rings, arrows, bolts
//   MonsterIcons.dds     96-pixel portraits of every chapter's monsters and the unknown one
//   InventoryIcons.dds   items 64 wide and 32 a row tall, their frames and the empty slots
//   HeroAccessory<n>Icon.dds   the barber's hair styles
//   Level<n>Backdrop.dds, Level<n>Ground.dds   the scenery behind the fighters

#include "tools/content/TexgenEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Paints pictures by evaluating functions at pixel centres and writes them out as DDS files. A
// painter is handed a Cell, a window into a Sheet, and passes it distance functions with colours.
// Cell::Each runs them over the window, and Sheet::Over blends the results, so what is painted
// later lies on top and painters work from back to front. Places in the atlases follow from the
// order of the calls and tables, so moving an entry moves its picture. Irregular shapes draw on
// Hash with fixed seeds, so the same code gives the same pixels on each run.
constexpr float kPi = 3.14159265f;

// Components run from 0 to 1 and the alpha is not multiplied into the colour. The default is fully
// transparent, which Over skips.
struct Colour
{
    float r = 0, g = 0, b = 0, a = 0;
};

// Takes 0xRRGGBB: 0xD9A93A gives 217, 169 and 58 out of 255, about 0.85, 0.66 and 0.23.
Colour Rgb(uint32_t rgb, float a = 1.0f)
{
    return Colour{float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                  float(rgb & 0xFF) / 255.0f, a};
}

Colour Lerp(const Colour& x, const Colour& y, float t)
{
    // Callers pass plain ratios that may run past 1, such as a distance over a radius. The clamp
    // holds them at the end colour.
    t = std::clamp(t, 0.0f, 1.0f);
    return Colour{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Scales the brightness and leaves the alpha alone. A channel that would pass 1 stops there, so
// strong factors shift bright colours towards white.
Colour Lit(const Colour& c, float k)
{
    return Colour{std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f),
                  std::clamp(c.b * k, 0.0f, 1.0f), c.a};
}

// A point or an offset in pixels, with y growing downwards.
struct P
{
    float x, y;
};

P operator-(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}

float Len(P a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// Distances.
float Circle(P p, P c, float r)
{
    return Len(p - c) - r;
}

float Ellipse(P p, P c, float rx, float ry)
{
    // Scaled circle; close enough to a distance for edges a pixel wide.
    const P d = p - c;
    // 0 at the centre and 1 on the edge. Scaling by the smaller radius makes distances along the
    // longer axis come out short: with radii 24 and 20, a point 6 pixels beyond the right end
    // gives (30 / 24 - 1) * 20 = 5.
    const float k = std::sqrt(d.x * d.x / (rx * rx) + d.y * d.y / (ry * ry));
    return (k - 1.0f) * std::min(rx, ry);
}

// hw and hh are half sizes that already include the rounding, so a larger r does not make the box
// grow. For 30, 16 and 10, the point 30 to the right of the centre has qx = 10 and qy = -6, which
// gives 10 + 0 - 10 = 0, the edge.
float RoundBox(P p, P c, float hw, float hh, float r)
{
    const float qx = std::fabs(p.x - c.x) - hw + r, qy = std::fabs(p.y - c.y) - hh + r;
    return Len({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Segment(P p, P a, P b, float r)
{
    const P pa = p - a, ba = b - a;
    // The nearest point's place along the line, held between its ends, which makes the ends round.
    // The squared length is the divisor, so a and b must differ.
    const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
    return Len({pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}

// Exact signed distance to a closed polygon.
float Polygon(P p, const std::vector<P>& v)
{
    // Squared distances are compared all through the loop, and a single root is taken at the end.
    // The list must not be empty, since the first corner is read here.
    float d = (p.x - v[0].x) * (p.x - v[0].x) + (p.y - v[0].y) * (p.y - v[0].y);
    float s = 1.0f;
    // j trails one behind i and starts at the last corner, so the closing edge is included without
    // repeating the first point.
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
    {
        const P e = v[j] - v[i], w = p - v[i];
        // Neighbouring corners must not coincide, because the edge's squared length is the
        // divisor.
        const float h = std::clamp((w.x * e.x + w.y * e.y) / (e.x * e.x + e.y * e.y), 0.0f, 1.0f);
        const P b{w.x - e.x * h, w.y - e.y * h};
        d = std::min(d, b.x * b.x + b.y * b.y);
        // The sign flips for each edge that a horizontal line from p crosses, upwards or
        // downwards, so an odd number of crossings means inside. The direction in which the
        // corners are listed does not matter, which the mirrored ears and horns depend on.
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
            s = -s;
    }
    return s * std::sqrt(d);
}

// A star of `points` tips between radii `inner` and `outer`.
std::vector<P> Star(P c, int points, float inner, float outer, float turn = 0.0f)
{
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i)
    {
        // With y pointing down, -pi/2 is straight up, so an unturned star stands on a tip's
        // opposite side. Each step is half the way to the next tip: 36 degrees for five tips.
        const float angle = turn - kPi / 2 + kPi * float(i) / float(points);
        // Even corners are tips and odd ones the notches between them.
        const float r = i % 2 == 0 ? outer : inner;
        v.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    return v;
}

// A repeatable number from 0 to 1, both ends included. The unsigned arithmetic wraps by
// definition, and the 24 bits that are kept fit a float exactly.
float Hash(uint32_t n)
{
    n = (n << 13) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    return float(n & 0xFFFFFF) / float(0xFFFFFF);
}

using Distance = std::function<float(P)>;
using Shading = std::function<Colour(P)>;

// A straight-alpha picture, drawn source-over, and a window into it whose
// coordinates every painter works in.
class Sheet
{
  public:
    Sheet(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}

    int Width() const { return width; }
    int Height() const { return height; }

    void Over(int x, int y, const Colour& c)
    {
        // Points outside the sheet are dropped without complaint, so a window may stick out over
        // its edge, as the hair in WriteHairIcons does by two rows.
        if (x < 0 || y < 0 || x >= width || y >= height || c.a <= 0.0f)
            return;
        Colour& d = pixels[size_t(y) * size_t(width) + size_t(x)];
        const float a = std::min(1.0f, c.a);
        // What is below shows through what the new layer leaves open: 0.5 over 0.5 gives 0.5 +
        // 0.25 = 0.75.
        const float out = a + d.a * (1.0f - a);
        if (out <= 0.0f)
            return;
        // The two colours are weighted by their share of the alpha. The division by `out` takes
        // the alpha back out, since stored colours are not multiplied by it.
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }

    // A8R8G8B8, or X8R8G8B8 when `opaque`; no mip levels.
    bool WriteDds(const std::filesystem::path& path, bool opaque) const
    {
        std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
        // Writes the lowest byte first whatever the machine's own byte order, as the format
        // demands.
        const auto put = [&](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        // The format puts the height ahead of the width. width * 4 is the length of a row in
        // bytes.
        const uint32_t header[] = {124, 0x100F, uint32_t(height), uint32_t(width), uint32_t(width) * 4, 0, 0};
        for (uint32_t v : header)
            put(v);
        for (int i = 0; i < 11; ++i)
            put(0);
        // The pixel layout: 32 bits with a mask for each channel. The alpha flag and the alpha
        // mask must change together, so `opaque` switches both. With the signature, the seven
        // values above and the eleven zeros, this makes 4 + 28 + 44 + 52 = 128 bytes before the
        // first pixel.
        const uint32_t format[] = {32,   opaque ? 0x40u : 0x41u,   0,      32, 0xFF0000, 0xFF00,
                                   0xFF, opaque ? 0 : 0xFF000000u, 0x1000, 0,  0,        0,
                                   0};
        for (uint32_t v : format)
            put(v);
        // Rounds to the nearest step, so 0.5 becomes 128. The clamp keeps a value outside 0 to 1
        // from wrapping in the byte.
        const auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        // Blue goes first, because the masks above describe a little-endian word whose lowest byte
        // is blue.
        for (const Colour& c : pixels)
            out.insert(out.end(), {byte(c.b), byte(c.g), byte(c.r), opaque ? uint8_t(255) : byte(c.a)});
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        // Closed before the test, so that a failure while the last bytes are flushed is reported
        // too.
        file.close();
        if (!file)
            std::fprintf(stderr, "texgen: cannot write %s\n", path.string().c_str());
        return bool(file);
    }

  private:
    int width, height;
    // Row by row from the top, width * height entries, transparent until something is painted.
    std::vector<Colour> pixels;
};

// A small value that can be copied freely, as the pixels stay in the Sheet it refers to. That
// Sheet must outlive it. Painting is const because the window itself does not change.
class Cell
{
  public:
    Cell(Sheet& sheet, int left, int top, int w, int h, float fade = 1.0f)
        : sheet(sheet), left(left), top(top), w(w), h(h), fade(fade)
    {
    }

    // The same window, everything painted into it `k` as opaque.
    Cell Faded(float k) const { return Cell(sheet, left, top, w, h, fade * k); }
    // A window inside this one.
    Cell Inner(int x, int y, int iw, int ih) const
    {
        // The offset may be negative, and the new window is not cut down to the size of this one.
        // The fade carries over.
        Cell inner(sheet, left + x, top + y, iw, ih, fade);
        inner.clip = clip;
        return inner;
    }
    // The same window, painting only inside the shape.
    Cell Clipped(Distance shape) const
    {
        // The new shape takes the place of an earlier one. Two clips do not combine.
        Cell c = *this;
        c.clip = std::move(shape);
        return c;
    }

    float W() const { return float(w); }
    float H() const { return float(h); }

    // The shape's inside in the shading's colours, its edge antialiased.
    void Fill(const Distance& d, const Shading& shade) const
    {
        Each(
            [&](P p)
            {
                // A ramp one pixel wide centred on the edge: full cover at a distance of -0.5,
                // half at 0 and none at 0.5.
                const float cover = std::clamp(0.5f - d(p), 0.0f, 1.0f);
                Colour c = shade(p);
                c.a *= cover;
                return c;
            });
    }
    void Fill(const Distance& d, const Colour& c) const
    {
        // Capturing by reference is enough, because the painting has finished before this call
        // returns.
        Fill(d, [&](P) { return c; });
    }
    // A ring of `thickness` along the shape's edge.
    void Outline(const Distance& d, float thickness, const Colour& c) const
    {
        // The absolute distance turns the shape into its edge line, and the band reaches half the
        // thickness to either side: a width of 2 covers one pixel inside and one outside.
        Fill([&](P p) { return std::fabs(d(p)) - thickness / 2; }, c);
    }
    // Light falling off outside the shape over `reach` pixels.
    void Glow(const Distance& d, float reach, const Colour& c) const
    {
        Each(
            [&](P p)
            {
                // Full strength inside the shape, because negative distances count as 0. The
                // square is applied below, so at a distance of `reach` about e^-2, or 14 percent,
                // is left, and the light fades on beyond that.
                const float k = std::exp(-std::max(0.0f, d(p)) / reach);
                return Colour{c.r, c.g, c.b, c.a * k * k};
            });
    }
    // The shape lit from the top left: bright at its upper left, dark at its
    // lower right, with a rim `edge` pixels wide of the outline colour.
    void Solid(const Distance& d, const Colour& base, const Colour& rim, float edge = 2.0f) const
    {
        Fill([&](P p) { return d(p) + 1.5f; }, Colour{0, 0, 0, 0.35f}); // soft shadow under the shape
        Fill(d, rim);
        // Painted over the full-size rim and smaller by `edge`, so what stays visible of the rim
        // is its outer band. The brightness follows the place in the window, not in the shape: it
        // runs from 1.15 in the top left corner to 0.6 in the bottom right one.
        Fill([&](P p) { return d(p) + edge; },
             [&](P p) { return Lit(base, 1.25f - 0.55f * (p.x / W() + p.y / H()) * 0.5f - 0.1f); });
    }
    // Shape and shading on each pixel.
    void Each(const std::function<Colour(P)>& paint) const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Distances are taken at the pixel's centre, so the middle of a 64-pixel cell, at
                // 32, lies between two pixels and shapes come out symmetrical.
                const P p{float(x) + 0.5f, float(y) + 0.5f};
                Colour c = paint(p);
                c.a *= fade;
                // An empty clip tests false and leaves the colour as it is. Otherwise its edge is
                // softened over one pixel, just like a filled one.
                if (clip)
                    c.a *= std::clamp(0.5f - clip(p), 0.0f, 1.0f);
                sheet.Over(left + x, top + y, c);
            }
    }

  private:
    Sheet& sheet;
    int left, top, w, h;
    // Multiplied into the alpha of whatever is painted. Faded multiplies it further, so 0.5 of 0.5
    // is 0.25.
    float fade;
    // Measured in this window's own coordinates, since Each hands it the same point it gives the
    // painter.
    Distance clip;
};

// ---------------------------------------------------------------------------
// Effect sprites

const Colour kGold = Rgb(0xD9A93A), kWhite = Rgb(0xFFFFFF), kWarm = Rgb(0xFFF1C8);

void PaintSparkle(const Cell& c, float scale, float turn)
{
    const P m{c.W() / 2, c.H() / 2};
    // At scale 1 the tips reach 28 of the 32 pixels to the cell's border, and the larger part of
    // the rest is left for the glow.
    const auto star = Star(m, 4, 3.0f * scale, 28.0f * scale, turn);
    // The light spreads from a small disc in the middle and not from the whole star. The added 1
    // keeps a reach of 4 pixels at the smallest scale, 0.3.
    c.Glow([&](P p) { return Circle(p, m, 4 * scale); }, 10.0f * scale + 1, Colour{1.0f, 0.86f, 0.45f, 0.8f});
    c.Fill([&](P p) { return Polygon(p, star); },
           [&](P p) { return Lerp(kWhite, Rgb(0xFFD870), Len(p - m) / (28 * scale)); });
}

void PaintGlow(const Cell& c, const Colour& colour)
{
    const P m{c.W() / 2, c.H() / 2};
    c.Each(
        [&](P p)
        {
            // Falls from 1 in the middle to 0 at half the cell's width, so nothing touches the
            // neighbouring cell in the atlas. The smooth curve below turns the halfway 0.5 into
            // 0.25 * 2 = 0.5 and flattens out at both ends.
            const float k = std::max(0.0f, 1.0f - Len(p - m) / (c.W() / 2));
            return Colour{colour.r, colour.g, colour.b, colour.a * k * k * (3 - 2 * k)};
        });
}

void PaintRing(const Cell& c, const Colour& colour)
{
    const P m{c.W() / 2, c.H() / 2};
    // A band 5 pixels wide, from radius 21.5 to 26.5, which leaves 5.5 pixels of the cell for the
    // glow.
    const auto ring = [&](P p) { return std::fabs(Circle(p, m, 24)) - 2.5f; };
    c.Glow(ring, 4.0f, Colour{colour.r, colour.g, colour.b, 0.6f});
    c.Fill(ring, [&](P p) { return Lerp(Lit(colour, 1.4f), colour, (p.x + p.y) / (c.W() + c.H())); });
}

// Pointing right; `left` mirrors it.
void PaintArrow(const Cell& c, bool left)
{
    // The pixel is mirrored and not the polygon, so both arrows share one list of corners. Solid
    // shades by the unmirrored pixel, so the light still comes from the top left.
    const auto mirror = [&](P p) { return left ? P{c.W() - p.x, p.y} : p; };
    const std::vector<P> arrow = {{6, 24}, {34, 24}, {34, 12}, {58, 32}, {34, 52}, {34, 40}, {6, 40}};
    const auto d = [&](P p) { return Polygon(mirror(p), arrow); };
    c.Glow(d, 4.0f, Colour{1.0f, 0.9f, 0.5f, 0.55f});
    c.Solid(d, Rgb(0xF2C14E), Rgb(0x5A3A12));
}

// A golden chevron pointing down at whose turn it is.
void PaintTurnMarker(const Cell& c)
{
    // Runs along the upper edge from left to right and back along the lower one. Polygon copes
    // with the notch, so the shape needs no splitting.
    const std::vector<P> chevron = {{10, 14}, {32, 34}, {54, 14}, {54, 28}, {32, 50}, {10, 28}};
    const auto d = [&](P p) { return Polygon(p, chevron); };
    c.Glow(d, 5.0f, Colour{1.0f, 0.85f, 0.4f, 0.6f});
    c.Solid(d, Rgb(0xF4C84A), Rgb(0x6B4326));
}

void PaintBurst(const Cell& c, const Colour& colour)
{
    const P m{c.W() / 2, c.H() / 2};
    // The turn of 0.2 radians keeps the eight tips from lining up with the axes.
    const auto star = Star(m, 8, 9.0f, 30.0f, 0.2f);
    c.Glow([&](P p) { return Polygon(p, star); }, 3.0f, Colour{colour.r, colour.g, colour.b, 0.5f});
    c.Fill([&](P p) { return Polygon(p, star); }, [&](P p) { return Lerp(kWarm, colour, Len(p - m) / 30); });
}

// A jagged bolt from top to bottom of a tall cell.
void PaintLightning(const Cell& c)
{
    // Nine points from the top to the bottom edge, alternately left and right of the middle by 4
    // to 12 pixels. In a cell 128 pixels tall they are 16 apart.
    std::vector<P> points;
    for (int i = 0; i <= 8; ++i)
        points.push_back({c.W() / 2 + (i % 2 == 0 ? -1.0f : 1.0f) * (4 + 8 * Hash(uint32_t(i) + 7)),
                          c.H() * float(i) / 8.0f});
    const auto d = [&](P p)
    {
        // The nearest of the eight pieces counts, which joins them into one line. The large start
        // value is beaten by the first piece.
        float best = 1e9f;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            best = std::min(best, Segment(p, points[i], points[i + 1], 1.6f));
        return best;
    };
    c.Glow(d, 6.0f, Colour{0.55f, 0.65f, 1.0f, 0.8f});
    c.Fill(d, kWhite);
}

void PaintDarkness(const Cell& c)
{
    c.Each(
        [&](P p)
        {
            float k = 0;
            for (int i = 0; i < 5; ++i)
            {
                const P blob{16 + 32 * Hash(uint32_t(i) * 3 + 1), 16 + 32 * Hash(uint32_t(i) * 3 + 2)};
                // The strongest of the five blobs counts, not their sum, so overlaps grow no
                // darker. Centres lie from 16 to 48 and radii from 14 to 22 pixels.
                k = std::max(k, 1.0f - Len(p - blob) / (14 + 8 * Hash(uint32_t(i) * 3 + 3)));
            }
            return Colour{0.16f, 0.08f, 0.24f, 0.8f * k};
        });
}

void PaintShieldBubble(const Cell& c)
{
    const P m{c.W() / 2, c.H() / 2};
    c.Each(
        [&](P p)
        {
            const float r = Len(p - m) / 30;
            // The default colour is transparent, so nothing is painted outside the bubble.
            if (r > 1.0f)
                return Colour{};
            // The fourth power keeps the middle clear: at half the radius it is 0.0625 and the
            // alpha about 0.19, against 0.85 at the edge.
            const float rim = std::pow(r, 4.0f);
            return Colour{0.45f, 0.95f, 0.9f, 0.15f + 0.7f * rim};
        });
    // A highlight up on the left, painted last so that it lies on the bubble.
    c.Fill([&](P p) { return Ellipse(p, {24, 20}, 8, 5); }, Colour{1, 1, 1, 0.6f});
}

void PaintStarBadge(const Cell& c)
{
    const auto star = Star({32, 33}, 5, 11, 26);
    const auto d = [&](P p) { return Polygon(p, star); };
    c.Glow(d, 4.0f, Colour{1.0f, 0.85f, 0.35f, 0.6f});
    c.Solid(d, Rgb(0xFFD35A), Rgb(0x7A4E12));
}

void PaintMedal(const Cell& c)
{
    // The ribbons come before the disc, whose top at y = 25 then covers their lower ends.
    const std::vector<P> ribbon = {{20, 2}, {30, 2}, {36, 26}, {28, 30}};
    const std::vector<P> ribbon2 = {{44, 2}, {34, 2}, {28, 26}, {36, 30}};
    c.Solid([&](P p) { return Polygon(p, ribbon); }, Rgb(0xB3262D), Rgb(0x4A0E12), 1.5f);
    c.Solid([&](P p) { return Polygon(p, ribbon2); }, Rgb(0x2C5AA0), Rgb(0x0E1E3A), 1.5f);
    c.Solid([&](P p) { return Circle(p, {32, 42}, 17); }, Rgb(0xE8B840), Rgb(0x6B4326));
    const auto star = Star({32, 42}, 5, 5, 11);
    c.Fill([&](P p) { return Polygon(p, star); }, Rgb(0xFFF0B0));
}

// Every sprite's cell in the effects atlas, in the order the definitions name them.
bool WriteEffectAtlas(const std::filesystem::path& textures)
{
    Sheet sheet(512, 512);
    // `rows` makes a window that spans several cells downwards from the given one.
    const auto at = [&](int column, int row, int rows = 1)
    { return Cell(sheet, column * 64, row * 64, 64, 64 * rows); };
    const float scales[4] = {0.45f, 1.0f, 0.75f, 0.3f};
    // Four sizes, each turned by about 15 degrees more than the one before.
    for (int i = 0; i < 4; ++i)
        PaintSparkle(at(i, 0), scales[i], 0.26f * float(i));
    PaintGlow(at(4, 0), Rgb(0xFFD870, 0.9f));
    PaintGlow(at(5, 0), Rgb(0xFF3A2A, 0.9f));
    PaintGlow(at(6, 0), Rgb(0x5AA0FF, 0.9f));
    PaintGlow(at(7, 0), Rgb(0x50E6C8, 0.9f));
    PaintRing(at(0, 1), kGold);
    PaintRing(at(1, 1), Rgb(0x3CC8B4));
    PaintRing(at(2, 1), Rgb(0xFF8A2A));
    PaintArrow(at(3, 1), false);
    PaintArrow(at(4, 1), true);
    PaintTurnMarker(at(5, 1));
    PaintSparkle(at(6, 1), 0.55f, 0.78f);
    PaintBurst(at(7, 1), Rgb(0xFF8A2A));
    // Takes two cells, rows 2 and 3 of column 0, so the cell below it must stay free of other
    // sprites.
    PaintLightning(at(0, 2, 2));
    PaintDarkness(at(1, 2));
    PaintShieldBubble(at(2, 2));
    PaintStarBadge(at(3, 2));
    PaintMedal(at(4, 2));
    PaintBurst(at(5, 2), Rgb(0x8A6CFF));
    PaintGlow(at(6, 2), Rgb(0xB07CFF, 0.9f));
    PaintRing(at(7, 2), Rgb(0xE84A3A));
    return sheet.WriteDds(textures / "Effects.dds", false);
}

// ---------------------------------------------------------------------------
// Monster portraits, 96 pixels, head and shoulders on a round plate

// The plate, and the window clipped to it for the portrait.
Cell Plate(const Cell& c, const Colour& back)
{
    // Two discs, the smaller on top, leave an edge 3 pixels wide in the darker colour.
    const P m{48, 48};
    c.Fill([&](P p) { return Circle(p, m, 46); }, Rgb(0x3A2414));
    c.Fill([&](P p) { return Circle(p, m, 43); },
           [&](P p) { return Lerp(Lit(back, 1.3f), Lit(back, 0.6f), p.y / 96); });
    // The centre is captured by value, because the returned window keeps this shape after the
    // function has ended. Shoulders and wings can then run past the plate and are cut at its edge.
    return c.Clipped([m](P p) { return Circle(p, m, 43); });
}

void Rim(const Cell& c)
{
    // The ring runs from radius 43.25 to 45.75 and so frames the edge at 43 where the portrait is
    // cut. It needs the unclipped window and has to come after the portrait.
    c.Outline([&](P p) { return Circle(p, {48, 48}, 44.5f); }, 2.5f, kGold);
}

void Eyes(const Cell& c, float y, float spread, float size, const Colour& iris)
{
    for (float side : {-1.0f, 1.0f})
    {
        // Both eyes are mirrored about x = 48. The iris sits half a pixel outwards and down, while
        // the glint is at the upper left in both, as the light does not mirror.
        const P e{48 + side * spread, y};
        c.Fill([&](P p) { return Ellipse(p, e, size, size * 0.8f); }, Rgb(0xFFF6D8));
        c.Fill([&](P p) { return Circle(p, {e.x + side * 0.5f, e.y + 0.5f}, size * 0.55f); }, iris);
        c.Fill([&](P p) { return Circle(p, {e.x - size * 0.25f, e.y - size * 0.3f}, size * 0.2f); }, kWhite);
    }
}

void Goblin(const Cell& frame, bool chief)
{
    const Colour skin = chief ? Rgb(0x5E8A34) : Rgb(0x7CA844), dark = Rgb(0x2A3A14);
    const Cell c = Plate(frame, chief ? Rgb(0x7A3A2A) : Rgb(0x4F6A8A));
    c.Solid(
        [&](P p) {
            return RoundBox(p, {48, 90}, 30, 16, 10);
        },
        chief ? Rgb(0x8A2A22) : Rgb(0x6B4326), dark);
    // The ears are painted before the head, which covers their roots.
    for (float side : {-1.0f, 1.0f})
    {
        const std::vector<P> ear = {{48 + side * 16, 40}, {48 + side * 44, 26}, {48 + side * 20, 54}};
        c.Solid([&](P p) { return Polygon(p, ear); }, skin, dark);
    }
    c.Solid([&](P p) { return Ellipse(p, {48, 50}, 22, 24); }, skin, dark);
    Eyes(c, 46, 9, 5.5f, Rgb(0xC02018));
    c.Fill([&](P p) { return Segment(p, {38, 62}, {58, 62}, 1.4f); }, dark);
    // Two teeth hanging from the mouth line at y = 62, so they follow it.
    for (float x : {41.0f, 55.0f})
        c.Fill([&](P p) { return Polygon(p, {{x - 3, 62}, {x + 3, 62}, {x, 68}}); }, Rgb(0xFFF6D8));
    if (chief)
    {
        // The crown's lower edge at y = 32 lies below the top of the head at 26, so it sits on the
        // head without a gap. It has to be painted after it.
        const std::vector<P> crown = {{30, 32}, {30, 18}, {39, 26}, {48, 14}, {57, 26}, {66, 18}, {66, 32}};
        c.Solid([&](P p) { return Polygon(p, crown); }, Rgb(0xF2C14E), Rgb(0x6B4326));
        c.Fill([&](P p) { return Circle(p, {48, 26}, 3); }, Rgb(0xC02030));
    }
}

void Wolf(const Cell& frame)
{
    const Colour fur = Rgb(0x8A8E96), dark = Rgb(0x2A2C32);
    const Cell c = Plate(frame, Rgb(0x2E4A3A));
    c.Solid([&](P p) { return Ellipse(p, {48, 88}, 34, 18); }, Lit(fur, 0.8f), dark);
    for (float side : {-1.0f, 1.0f})
    {
        const std::vector<P> ear = {{48 + side * 8, 32}, {48 + side * 26, 8}, {48 + side * 28, 38}};
        c.Solid([&](P p) { return Polygon(p, ear); }, fur, dark);
    }
    c.Solid([&](P p) { return Ellipse(p, {48, 46}, 24, 20); }, fur, dark);
    // The muzzle overlaps the head, and the nose and the mouth lie on the muzzle, so these steps
    // must keep their order.
    c.Solid([&](P p) { return Ellipse(p, {48, 64}, 13, 14); }, Rgb(0xC8C4BC), dark);
    c.Fill([&](P p) { return Ellipse(p, {48, 56}, 5, 3.5f); }, Rgb(0x1A1A1E));
    c.Fill([&](P p) { return Segment(p, {42, 70}, {54, 70}, 1.2f); }, dark);
    Eyes(c, 42, 10, 4.5f, Rgb(0xE8B020));
}

void Imp(const Cell& frame)
{
    const Colour skin = Rgb(0xC0402E), dark = Rgb(0x3A0E0A);
    const Cell c = Plate(frame, Rgb(0x3A2A5A));
    for (float side : {-1.0f, 1.0f})
    {
        // The wings lie furthest back, then the body, the horns and the head, each hiding the
        // roots of what was painted before.
        const std::vector<P> wing = {{48 + side * 18, 70},
                                     {48 + side * 46, 40},
                                     {48 + side * 40, 62},
                                     {48 + side * 44, 78},
                                     {48 + side * 26, 84}};
        c.Solid([&](P p) { return Polygon(p, wing); }, Rgb(0x5A2A4A), dark);
    }
    c.Solid([&](P p) { return RoundBox(p, {48, 88}, 18, 14, 8); }, Lit(skin, 0.8f), dark);
    for (float side : {-1.0f, 1.0f})
    {
        const std::vector<P> horn = {{48 + side * 8, 34}, {48 + side * 24, 8}, {48 + side * 18, 36}};
        c.Solid([&](P p) { return Polygon(p, horn); }, Rgb(0xE8DCC0), Rgb(0x4A3A2A));
    }
    c.Solid([&](P p) { return Ellipse(p, {48, 50}, 19, 20); }, skin, dark);
    Eyes(c, 46, 8, 5, Rgb(0xFFD020));
    c.Fill([&](P p) { return Polygon(p, {{38, 60}, {58, 60}, {48, 68}}); }, dark);
}

void Golem(const Cell& frame)
{
    const Colour stone = Rgb(0x8C8478), dark = Rgb(0x2C2824);
    const Cell c = Plate(frame, Rgb(0x5A4A3A));
    c.Solid([&](P p) { return RoundBox(p, {48, 86}, 40, 20, 6); }, Lit(stone, 0.85f), dark);
    c.Solid(
        [&](P p) {
            // Uneven corners give the head its hewn look. The two short lines below are cracks.
            return Polygon(p, {{28, 24}, {66, 20}, {72, 60}, {60, 72}, {32, 72}, {24, 56}});
        },
        stone, dark);
    c.Fill([&](P p) { return Segment(p, {36, 34}, {44, 44}, 0.8f); }, dark);
    c.Fill([&](P p) { return Segment(p, {62, 58}, {56, 66}, 0.8f); }, dark);
    for (float side : {-1.0f, 1.0f})
    {
        const P e{48 + side * 11, 46};
        // The light comes first, then the bright disc over its middle. The plate's clip holds the
        // glow inside the portrait.
        c.Glow([&](P p) { return Circle(p, e, 2.5f); }, 3.0f, Rgb(0x60E0FF));
        c.Fill([&](P p) { return Circle(p, e, 3.0f); }, Rgb(0xD8FAFF));
    }
    c.Fill([&](P p) { return RoundBox(p, {48, 62}, 10, 2, 1); }, dark);
}

// A dark figure and a question mark: a monster not met yet.
void Unknown(const Cell& frame)
{
    const Cell c = Plate(frame, Rgb(0x2A2A34));
    const Colour shadow = Rgb(0x14141A);
    c.Fill(
        [&](P p) {
            // Joined into one shape before filling, so no line shows where the head meets the
            // shoulders.
            return std::min(Ellipse(p, {48, 46}, 20, 22), RoundBox(p, {48, 88}, 30, 16, 10));
        },
        shadow);
    const auto mark = [&](P p)
    {
        // The hook is a band 7 pixels wide, as thick as the stem below it, whose half width is 3.5
        // as well.
        const float arc = std::fabs(Circle(p, {48, 38}, 10)) - 3.5f;
        const float open = p.x < 48 && p.y > 36 ? 1e9f : arc; // the hook opens to the lower left
        return std::min({open, Segment(p, {48, 48}, {48, 56}, 3.5f), Circle(p, {48, 66}, 4)});
    };
    c.Glow(mark, 3.0f, Colour{1.0f, 0.85f, 0.4f, 0.5f});
    c.Fill(mark, Rgb(0xF2C14E));
}

bool WriteMonsterIcons(const std::filesystem::path& textures)
{
    Sheet sheet(512, 256);
    // Five portraits in a row, which takes 480 of the 512 pixels. Index 5 starts the second row at
    // (0, 96).
    const auto at = [&](int i) { return Cell(sheet, (i % 5) * 96, (i / 5) * 96, 96, 96); };
    Goblin(at(0), false);
    Goblin(at(1), true);
    Wolf(at(2));
    Imp(at(3));
    Golem(at(4));
    Unknown(at(5));
    // Goes over the cells again without the clip, which cut the portraits at radius 43 and would
    // swallow the ring.
    for (int i = 0; i < 6; ++i)
        Rim(at(i));
    return sheet.WriteDds(textures / "MonsterIcons.dds", false);
}

// ---------------------------------------------------------------------------
// Inventory pictures: 64 pixels wide, 32 a grid row; every picture's place
// in InventoryIcons.dds is a column of 64 by 128 (16 columns, 8 rows)

struct Tint
{
    // The main colour and the one for trimmings. For some pictures the trim is also the outline.
    Colour base, trim;
};

void HairPicture(const Cell& c, const Tint& t, int style)
{
    const float w = c.W();
    const auto d = [&](P p)
    {
        const float cap = Ellipse(p, {w / 2, 34}, 24, 20);
        // Far below zero above y = 40, so the larger of the two values leaves the cap as it is
        // there, and below that line it cuts the cap off flat.
        const float cut = p.y > 40 ? p.y - 40.0f : -1e9f;
        float shape = std::max(cap, cut);
        // Styles repeat every three: 0 is the plain cap, 1 adds a tail and 2 four spikes that rise
        // to y = 4.
        if (style % 3 == 1) // a tail
            shape = std::min(shape, Segment(p, {w / 2 + 18, 36}, {w / 2 + 22, 58}, 5));
        if (style % 3 == 2) // spikes
            for (int i = 0; i < 4; ++i)
                shape = std::min(shape, Polygon(p, {{14.0f + 10 * float(i), 24},
                                                    {24.0f + 10 * float(i), 24},
                                                    {20.0f + 10 * float(i), 4}}));
        return shape;
    };
    c.Solid(d, t.base, t.trim);
    // Three thin strands in the trim colour, painted over the finished hair.
    for (int i = 0; i < 3; ++i)
        c.Fill(
            [&](P p) {
                return Segment(p, {22.0f + 10 * float(i), 22}, {20.0f + 10 * float(i), 36}, 0.8f);
            },
            Colour{t.trim.r, t.trim.g, t.trim.b, 0.6f});
}

void OutfitPicture(const Cell& c, const Tint& t)
{
    // Laid out for a window 96 pixels tall, three grid rows, with the hem at y = 90. The belt, the
    // buckle and the seam follow on top of it.
    const std::vector<P> tunic = {{20, 6},  {26, 10}, {38, 10}, {44, 6},  {60, 20}, {52, 32},
                                  {48, 28}, {50, 90}, {14, 90}, {16, 28}, {12, 32}, {4, 20}};
    const auto d = [&](P p) { return Polygon(p, tunic); };
    c.Solid(d, t.base, Rgb(0x2A1A0E));
    c.Fill([&](P p) { return RoundBox(p, {32, 58}, 18, 4, 1); }, t.trim);
    c.Fill([&](P p) { return RoundBox(p, {32, 58}, 3, 3, 1); }, kGold);
    c.Fill([&](P p) { return Segment(p, {32, 12}, {32, 52}, 0.7f); }, Colour{0, 0, 0, 0.35f});
}

void GlovesPicture(const Cell& c, const Tint& t)
{
    const auto d = [&](P p)
    {
        // Hand, thumb and cuff are joined before painting, so they share one outline.
        return std::min({RoundBox(p, {30, 38}, 14, 16, 7), Segment(p, {20, 30}, {10, 20}, 5),
                         RoundBox(p, {30, 56}, 12, 6, 2)});
    };
    c.Solid(d, t.base, Rgb(0x2A1A0E));
    c.Fill([&](P p) { return RoundBox(p, {30, 56}, 12, 2, 1); }, t.trim);
}

void BootsPicture(const Cell& c, const Tint& t)
{
    const auto d = [&](P p) {
        // Leg and foot overlap and are joined into one shape. The cuff below is two pixels wider
        // than the leg and so stands out over it.
        return std::min(RoundBox(p, {26, 26}, 11, 20, 4), RoundBox(p, {34, 50}, 22, 8, 6));
    };
    c.Solid(d, t.base, Rgb(0x2A1A0E));
    c.Fill([&](P p) { return RoundBox(p, {26, 12}, 12, 3, 1); }, t.trim);
}

void WeaponPicture(const Cell& c, const Tint& t, int kind)
{
    // Blade up, hilt down, across the tall cell.
    const auto blade = [&](P p)
    {
        // Kind 1 and kind 2 put a head on a shaft, and any other value gives the straight blade.
        // The shapes count on a window 128 pixels tall.
        if (kind == 1) // an axe
            return std::min(Segment(p, {32, 20}, {32, 104}, 3),
                            Polygon(p, {{34, 14}, {56, 8}, {60, 30}, {56, 52}, {34, 44}}));
        if (kind == 2) // a mace
            return std::min(Segment(p, {32, 30}, {32, 104}, 3), Circle(p, {32, 24}, 13));
        return Polygon(p, {{32, 4}, {38, 16}, {37, 92}, {27, 92}, {26, 16}});
    };
    c.Solid(blade, t.base, Rgb(0x22262E));
    if (kind == 0)
        c.Fill([&](P p) { return Segment(p, {32, 14}, {32, 88}, 0.7f); }, Colour{1, 1, 1, 0.5f});
    if (kind == 2)
        for (int i = 0; i < 6; ++i)
        {
            // Six knobs 60 degrees apart, 14 pixels from the centre of the head, whose radius is
            // 13, so they stand half outside it.
            const float a = kPi * float(i) / 3;
            c.Fill([&](P p) { return Circle(p, {32 + 14 * std::cos(a), 24 + 14 * std::sin(a)}, 3); }, t.trim);
        }
    // Guard, grip and pommel follow the blade and cover the end of it. They are the same for each
    // kind.
    c.Solid([&](P p) { return RoundBox(p, {32, 96}, 16, 3, 2); }, t.trim, Rgb(0x3A2410), 1.5f);
    c.Solid([&](P p) { return RoundBox(p, {32, 109}, 3.5f, 10, 2); }, Rgb(0x6B4326), Rgb(0x2A1A0E), 1.5f);
    c.Solid([&](P p) { return Circle(p, {32, 121}, 4.5f); }, t.trim, Rgb(0x3A2410), 1.5f);
}

void ShieldPicture(const Cell& c, const Tint& t)
{
    const std::vector<P> kite = {{8, 8}, {56, 8}, {56, 44}, {32, 90}, {8, 44}};
    const auto d = [&](P p) { return Polygon(p, kite); };
    // The wider rim of 3.5 pixels in the trim colour serves as the shield's metal edge.
    c.Solid(d, t.base, t.trim, 3.5f);
    c.Fill(
        [&](P p) {
            return std::min(RoundBox(p, {32, 40}, 3, 26, 1), RoundBox(p, {32, 30}, 18, 3, 1));
        },
        Colour{t.trim.r, t.trim.g, t.trim.b, 0.9f});
    c.Solid([&](P p) { return Circle(p, {32, 30}, 6); }, t.trim, Rgb(0x3A2410), 1.5f);
}

void HelmetPicture(const Cell& c, const Tint& t)
{
    // Taking the larger of the two distances keeps what lies in both, the ellipse and the area
    // above y = 52, and so gives the dome a flat lower edge.
    const auto d = [&](P p) { return std::max(Ellipse(p, {32, 38}, 24, 26), p.y - 52.0f); };
    c.Solid(d, t.base, Rgb(0x22262E));
    c.Fill([&](P p) { return RoundBox(p, {32, 50}, 24, 3, 1); }, t.trim);
    c.Fill([&](P p) { return RoundBox(p, {32, 40}, 3, 10, 1); }, Rgb(0x1A1A1E));
}

void RingPicture(const Cell& c, const Tint& t)
{
    // The band of the ring itself. The stone comes last and covers its upper edge. Everything fits
    // into 32 pixels, a single grid row.
    c.Solid([&](P p) { return std::fabs(Ellipse(p, {32, 18}, 12, 9)) - 2.5f; }, kGold, Rgb(0x5A3A12), 1.0f);
    c.Glow([&](P p) { return Circle(p, {32, 8}, 4); }, 3.0f, Colour{t.base.r, t.base.g, t.base.b, 0.6f});
    c.Solid([&](P p) { return Polygon(p, {{26, 8}, {32, 2}, {38, 8}, {32, 14}}); }, t.base, t.trim, 1.0f);
}

void AmuletPicture(const Cell& c, const Tint& t)
{
    // The chain, whose lowest point at y = 38 disappears under the pendant, which starts at 29.
    c.Fill([&](P p) { return std::fabs(Ellipse(p, {32, 20}, 20, 18)) - 1.2f; }, kGold);
    c.Solid([&](P p) { return Circle(p, {32, 42}, 13); }, kGold, Rgb(0x5A3A12));
    c.Glow([&](P p) { return Circle(p, {32, 42}, 6); }, 4.0f, Colour{t.base.r, t.base.g, t.base.b, 0.5f});
    c.Solid([&](P p) { return Circle(p, {32, 42}, 7); }, t.base, t.trim, 1.5f);
}

// The picture of accessory `name` of the given kind; its rows are its height.
struct ItemPicture
{
    // WriteHairIcons puts this number into its file names. In the atlas the place counts and not
    // the id.
    int id;
    // Compared as text by PaintItem to choose the painter.
    const char* slot;
    // Height in grid rows of 32 pixels.
    int rows;
    Tint tint;
    // The hair style or the kind of weapon. The other painters do not receive it.
    int variant;
};

// An entry's position is its place in the atlas, counted from 0, so one put in the middle moves
// those after it. The list must not grow beyond 48 entries, because the frames start at place 48.
const ItemPicture kItems[] = {
    {1, "Hair", 2, {Rgb(0x6B4326), Rgb(0x2A1A0E)}, 0},
    {2, "Hair", 2, {Rgb(0xD9A93A), Rgb(0x6B4A12)}, 1},
    {3, "Hair", 2, {Rgb(0x2A2A30), Rgb(0x0E0E12)}, 2},
    {4, "Hair", 2, {Rgb(0xB3462D), Rgb(0x4A140E)}, 0},
    {5, "Hair", 2, {Rgb(0xE9D9B0), Rgb(0x7A6A4A)}, 1},
    {6, "Hair", 2, {Rgb(0x4F8A3C), Rgb(0x1E3A14)}, 2},
    {7, "Hair", 2, {Rgb(0x6A4AA8), Rgb(0x24143A)}, 1},
    {8, "Hair", 2, {Rgb(0x3A7AC8), Rgb(0x0E2A4A)}, 2},
    {9, "Hair", 2, {Rgb(0xF0F0F0), Rgb(0x6A6A70)}, 0},
    {10, "Outfit", 3, {Rgb(0x2C5696), Rgb(0x6B4326)}, 0},
    {11, "Outfit", 3, {Rgb(0x8A2A22), Rgb(0x3A2410)}, 0},
    {12, "Outfit", 3, {Rgb(0x4F8A3C), Rgb(0x3A2410)}, 0},
    {13, "Outfit", 3, {Rgb(0x8C8E96), Rgb(0x3A3A40)}, 0},
    {14, "Outfit", 3, {Rgb(0x6A4AA8), Rgb(0xD9A93A)}, 0},
    {15, "Outfit", 3, {Rgb(0xC8A040), Rgb(0x6B1A14)}, 0},
    {20, "Gloves", 2, {Rgb(0x8A5A34), Rgb(0x4A2A12)}, 0},
    {21, "Gloves", 2, {Rgb(0x8C8E96), Rgb(0xD9A93A)}, 0},
    {22, "Gloves", 2, {Rgb(0x3A5A8A), Rgb(0xC8C8D0)}, 0},
    {23, "Gloves", 2, {Rgb(0x8A2A22), Rgb(0xD9A93A)}, 0},
    {30, "Boots", 2, {Rgb(0x6B4326), Rgb(0x3A2410)}, 0},
    {31, "Boots", 2, {Rgb(0x3A3A40), Rgb(0xB0B0B8)}, 0},
    {32, "Boots", 2, {Rgb(0x4F6A3C), Rgb(0xD9A93A)}, 0},
    {33, "Boots", 2, {Rgb(0x8A2A22), Rgb(0xE9D9B0)}, 0},
    {40, "Weapon", 4, {Rgb(0xB8BEC8), Rgb(0xD9A93A)}, 0},
    {41, "Weapon", 4, {Rgb(0xFF9A5A), Rgb(0xB3262D)}, 0},
    {42, "Weapon", 4, {Rgb(0xA8AEB8), Rgb(0x6B4326)}, 1},
    {43, "Weapon", 4, {Rgb(0x9098A8), Rgb(0xD9A93A)}, 2},
    {44, "Weapon", 4, {Rgb(0x9ADCFF), Rgb(0x3A7AC8)}, 0},
    {50, "Shield", 3, {Rgb(0x2C5696), Rgb(0xD9A93A)}, 0},
    {51, "Shield", 3, {Rgb(0xB3262D), Rgb(0xE9D9B0)}, 0},
    {52, "Shield", 3, {Rgb(0x3CA08C), Rgb(0xC8C8D0)}, 0},
    {60, "Helmet", 2, {Rgb(0xA8AEB8), Rgb(0xD9A93A)}, 0},
    {61, "Helmet", 2, {Rgb(0xD9A93A), Rgb(0xB3262D)}, 0},
    {70, "Ring", 1, {Rgb(0x3A7AFF), Rgb(0x0E2A6A)}, 0},
    {71, "Ring", 1, {Rgb(0xE8302A), Rgb(0x5A0E0A)}, 0},
    {72, "Ring", 1, {Rgb(0x40D070), Rgb(0x0E4A1A)}, 0},
    {150, "Amulet", 2, {Rgb(0x9A5AE8), Rgb(0x2A0E4A)}, 0},
    {151, "Amulet", 2, {Rgb(0x40C8E8), Rgb(0x0E3A4A)}, 0},
    {158, "Amulet", 2, {Rgb(0xE84A6A), Rgb(0x4A0E1A)}, 0},
};

void PaintItem(const Cell& c, const ItemPicture& item)
{
    // Made a string so that the comparisons below look at the text and not at pointers. A name
    // that matches none of them is painted as an amulet.
    const std::string slot = item.slot;
    if (slot == "Hair")
        HairPicture(c, item.tint, item.variant);
    else if (slot == "Outfit")
        OutfitPicture(c, item.tint);
    else if (slot == "Gloves")
        GlovesPicture(c, item.tint);
    else if (slot == "Boots")
        BootsPicture(c, item.tint);
    else if (slot == "Weapon")
        WeaponPicture(c, item.tint, item.variant);
    else if (slot == "Shield")
        ShieldPicture(c, item.tint);
    else if (slot == "Helmet")
        HelmetPicture(c, item.tint);
    else if (slot == "Ring")
        RingPicture(c, item.tint);
    else
        AmuletPicture(c, item.tint);
}

// A frame behind an item: wood for grade 1, silver for 2, gold for 3, red
// for a ware the hero cannot pay for.
void PaintFrame(const Cell& c, int grade)
{
    // Indexed by grade like the rims below, so the grade must be from 0 to 3. 0 is the red one.
    const Colour backs[4] = {Rgb(0x5A1A1A, 0.85f), Rgb(0x3A2A1E, 0.8f), Rgb(0x2A3040, 0.8f),
                             Rgb(0x3A2A10, 0.8f)};
    const Colour rims[4] = {Rgb(0xE84A3A), Rgb(0x8A6A44), Rgb(0xC8CCD8), Rgb(0xF2C14E)};
    const auto box = [&](P p) {
        return RoundBox(p, {c.W() / 2, c.H() / 2}, c.W() / 2 - 1, c.H() / 2 - 1, 5);
    };
    c.Fill(box, [&](P p) { return Lerp(Lit(backs[grade], 1.4f), backs[grade], p.y / c.H()); });
    // Adding 1.5 moves the line inwards, so its 2 pixels lie from 0.5 to 2.5 inside the box and
    // are not cut off by the window.
    c.Outline([&](P p) { return box(p) + 1.5f; }, 2.0f, rims[grade]);
}

bool WriteInventoryIcons(const std::filesystem::path& textures)
{
    Sheet sheet(1024, 1024);
    int next = 0;
    // Hands out the next place: 16 to a row, each 64 by 128 pixels, of which the window covers the
    // upper `rows` grid rows. Place 50 is column 2 of row 3 and starts at (128, 384). The order of
    // the calls therefore fixes the layout.
    const auto place = [&](int rows)
    {
        const int k = next++;
        return Cell(sheet, (k % 16) * 64, (k / 16) * 128, 64, rows * 32);
    };
    for (const ItemPicture& item : kItems)
        PaintItem(place(item.rows), item);
    // A fixed start keeps the frames where they are when items are added. Grades 1 to 3 take
    // places 48 to 59, four heights each, the red frames 60 to 63 and the star 64.
    next = 48;
    for (int grade = 1; grade <= 3; ++grade)
        for (int rows = 1; rows <= 4; ++rows)
            PaintFrame(place(rows), grade);
    for (int rows = 1; rows <= 4; ++rows)
        PaintFrame(place(rows), 0);
    {
        const Cell star = place(1);
        // A star about 15 pixels across in the top left corner of its place. The rest of the
        // window stays almost empty.
        const auto shape = Star({8, 8}, 5, 3, 7.5f);
        star.Glow([&](P p) { return Polygon(p, shape); }, 2.0f, Colour{1, 0.9f, 0.4f, 0.7f});
        star.Fill([&](P p) { return Polygon(p, shape); }, Rgb(0xFFD35A));
    }
    // The empty slots: a frame with a faint picture of what the slot takes.
    next = 80;
    for (const char* slot :
         {"Hair", "Outfit", "Gloves", "Boots", "Weapon", "Shield", "Helmet", "Ring", "Amulet"})
    {
        const std::string name = slot;
        const bool tall = name == "Weapon" || name == "Shield";
        const int rows = name == "Outfit" ? 3 : name == "Ring" ? 1 : 2;
        // Weapon and shield get four rows and the ring two, although the ring's own picture is one
        // row tall.
        const Cell cell = place(tall ? 4 : std::max(rows, 2));
        PaintFrame(cell, 1);
        // Centres the pictures that are shorter than their slot: the shield's 96 pixels in 128 and
        // the ring's 32 in 64 both leave 16 above and below.
        const Cell inner = name == "Shield" ? cell.Inner(0, 16, 64, 96)
                           : name == "Ring" ? cell.Inner(0, 16, 64, 32)
                                            : cell;
        // One pale tint for the lot, at 30 percent strength over the frame. PaintItem reads
        // neither the id nor the rows, so their values here have no effect on the picture.
        PaintItem(inner.Faded(0.3f), ItemPicture{0, slot, rows, {Rgb(0xB8A888), Rgb(0x5A4A30)}, 0});
    }
    // The slots' own frames: one of two rows, then of two, three and four rows.
    for (int rows : {2, 2, 3, 4})
        PaintFrame(place(rows), 1);
    return sheet.WriteDds(textures / "InventoryIcons.dds", false);
}

// The barber's pictures of the hair styles, one file each, on a round plate.
bool WriteHairIcons(const std::filesystem::path& textures)
{
    for (const ItemPicture& item : kItems)
    {
        if (std::string(item.slot) != "Hair")
            continue;
        Sheet sheet(64, 64);
        const Cell cell(sheet, 0, 0, 64, 64);
        // The plate is painted first, then the face and then the hair, which has to cover the top
        // of the face.
        cell.Fill([&](P p) { return Circle(p, {32, 32}, 31); }, Rgb(0x3A2414));
        cell.Fill(
            [&](P p) {
                return Circle(p, {32, 32}, 29);
            },
            [&](P p) { return Lerp(Rgb(0xE9D9B0), Rgb(0xB8A070), p.y / 64); });
        cell.Fill(
            [&](P p) {
                return Ellipse(p, {32, 40}, 15, 18);
            },
            Rgb(0xE2B28A)); // the face under the hair
        // Raised by two pixels against the atlas picture. The two rows that fall above the sheet
        // are dropped by Sheet::Over.
        HairPicture(cell.Inner(0, -2, 64, 64), item.tint, item.variant);
        cell.Outline([&](P p) { return Circle(p, {32, 32}, 30); }, 2.0f, kGold);
        const std::string name = "HeroAccessory" + std::to_string(item.id) + "Icon.dds";
        // Stops at the first failure. Files written before it stay on disk.
        if (!sheet.WriteDds(textures / name, false))
            return false;
    }
    return true;
}

// Scenery behind the fighters: a backdrop that repeats every 1024 pixels
// across (sky, far hills, the level's own silhouettes, near hills) and the
// ground that repeats both ways.
struct Scenery
{
    // The first part of both file names, as in Level1Backdrop.dds and Level1Ground.dds.
    const char* name;
    // Colours as 0xRRGGBB, from the top of the sky down to the two tones of the soil.
    uint32_t skyTop, skyLow, far, nearHill, silhouette, ground, groundDark;
    // Chooses houses and round trees with bright clouds. Without it there are pointed trees, more
    // of them, and fainter clouds.
    bool village;
    // Shifts the hills, clouds and soil, so that two levels with other seeds do not look alike.
    uint32_t seed;
};

const Scenery kSceneries[] = {
    {"Level1", 0x5A8ED8, 0xF2E2B8, 0x8AA8B8, 0x5A8A44, 0x3A5A2C, 0x5E8C3A, 0x3E6426, true, 11},
    {"Level2", 0x2A3060, 0xE89060, 0x6A5A78, 0x4A4A38, 0x262234, 0x6A5A3A, 0x463A24, false, 23},
};

// A height in pixels from the top, repeating every `period` pixels.
float Hills(float x, float base, float amplitude, uint32_t seed)
{
    float y = base;
    // Four waves with 2, 3, 4 and 5 whole cycles in 1024 pixels, which is why the line meets
    // itself at the seam. Their heights add up to at most 1 + 1/2 + 1/3 + 1/4, about 2.08 times
    // the amplitude: 38 pixels for an amplitude of 18.
    for (int k = 1; k <= 4; ++k)
        y += amplitude / float(k) *
             std::sin(2 * kPi * (x / 1024.0f * float(k + 1) + Hash(seed + uint32_t(k))));
    return y;
}

bool WriteScenery(const std::filesystem::path& textures, const Scenery& s)
{
    Sheet back(1024, 256);
    const Cell all(back, 0, 0, 1024, 256);
    all.Each(
        [&](P p)
        {
            // The nearest layer is tested first, as it hides those behind it. The near line stays
            // above y = 218, since 188 + 14 * 2.08 is about 217, so the division by 256 - nearLine
            // below never comes near zero.
            const float farLine = Hills(p.x, 130, 18, s.seed), nearLine = Hills(p.x, 188, 14, s.seed + 9);
            if (p.y > nearLine)
                // Down to the ground's own colour, where the ground meets it.
                return Lerp(Rgb(s.nearHill), Rgb(s.ground), (p.y - nearLine) / (256.0f - nearLine));
            if (p.y > farLine)
                return Lerp(Rgb(s.far), Rgb(s.nearHill), (p.y - farLine) / 120);
            // The sky reaches its lower colour at y = 150 and keeps it from there down to the
            // hills.
            return Lerp(Rgb(s.skyTop), Rgb(s.skyLow), p.y / 150);
        });
    // Soft clouds or a low sun, then the silhouettes, drawn at each place and
    // one period to either side so the seam does not cut them.
    for (int i = 0; i < 6; ++i)
    {
        // Anywhere across the picture, but between 30 and 70 pixels from the top. The two factors
        // on the seed give x and y separate numbers.
        const P at{1024 * Hash(s.seed * 7 + uint32_t(i)), 30 + 40 * Hash(s.seed * 5 + uint32_t(i))};
        for (float shift : {-1024.0f, 0.0f, 1024.0f})
            all.Fill(
                [&](P p) {
                    return Ellipse(p, {at.x + shift, at.y}, 46, 9);
                },
                Colour{1, 1, 1, s.village ? 0.55f : 0.18f});
    }
    const int count = s.village ? 9 : 16;
    for (int i = 0; i < count; ++i)
    {
        // The width is split into `count` equal parts, and each silhouette is moved by at most 0.3
        // of a part from its start, so they vary without piling up.
        const float x = 1024.0f * (float(i) + 0.3f * Hash(s.seed + uint32_t(i) * 13)) / float(count);
        // Uses the same base, amplitude and seed as the near hills above, and must change with
        // them. The 6 pixels sink the foot below the hill's line, so nothing floats on a slope.
        const float ground = Hills(x, 188, 14, s.seed + 9) + 6;
        // Two houses, then a tree: of nine places, 2, 5 and 8 are trees.
        const bool house = s.village && i % 3 != 2;
        for (float shift : {-1024.0f, 0.0f, 1024.0f})
        {
            const float cx = x + shift;
            if (house)
            {
                // w is half the width while h is the full height. The sizes depend on i and not on
                // the shift, so the copies on both sides of the seam match.
                const float w = 22 + 10 * Hash(uint32_t(i) + 3), h = 26 + 12 * Hash(uint32_t(i) + 5);
                all.Fill([&](P p) { return RoundBox(p, {cx, ground - h / 2}, w, h / 2, 1); }, Rgb(0xC8B088));
                all.Fill(
                    [&](P p) {
                        // The roof stands out 6 pixels to each side of the walls and rises 24
                        // above them.
                        return Polygon(
                            p, {{cx - w - 6, ground - h}, {cx, ground - h - 24}, {cx + w + 6, ground - h}});
                    },
                    Rgb(0x8A3A26));
                // Two windows, halfway between the middle and each wall, at 60 percent of the
                // height.
                for (float wx : {-w / 2, w / 2})
                    all.Fill(
                        [&](P p) {
                            return RoundBox(p, {cx + wx, ground - h * 0.6f}, 4, 5, 1);
                        },
                        Rgb(0xFFD870));
                all.Fill([&](P p) { return RoundBox(p, {cx, ground - 8}, 5, 8, 2); }, Rgb(0x5A3A20));
            }
            else
            {
                // 60 to 100 pixels tall. The trunk takes the lower half, and the crown painted
                // after it reaches down over its upper part.
                const float h = 60 + 40 * Hash(uint32_t(i) * 3 + s.seed);
                all.Fill(
                    [&](P p) {
                        return RoundBox(p, {cx, ground - h * 0.25f}, 4, h * 0.25f, 1);
                    },
                    Rgb(0x3A2A1C));
                if (s.village)
                    all.Fill(
                        [&](P p) {
                            return Ellipse(p, {cx, ground - h * 0.65f}, h * 0.3f, h * 0.38f);
                        },
                        [&](P p) {
                            // Lit from the left: the lighter tone holds up to 20 pixels left of
                            // the trunk and fades to the plain colour 30 pixels right of it.
                            return Lerp(Lit(Rgb(s.silhouette), 1.3f), Rgb(s.silhouette),
                                        (p.x - cx + 20) / 50);
                        });
                else
                    all.Fill(
                        [&](P p)
                        {
                            // A pointed tree, 0.44 of its height wide, whose lower edge is a fifth
                            // of the way up the trunk.
                            return Polygon(p, {{cx - h * 0.22f, ground - h * 0.2f},
                                               {cx, ground - h},
                                               {cx + h * 0.22f, ground - h * 0.2f}});
                        },
                        Rgb(s.silhouette));
            }
        }
    }
    Sheet soil(128, 128);
    const Cell tile(soil, 0, 0, 128, 128);
    // Soft patches from a lattice that wraps at the tile's edge, and fine
    // specks: seen at a grazing angle, anything sharper turns into streaks.
    const auto lattice = [&](int x, int y, int period)
    {
        // The remainder makes corner `period` the same as corner 0, so the right and lower edges
        // of the tile continue at the left and upper ones.
        return Hash(s.seed * 131u + uint32_t((x + period) % period) * 17u +
                    uint32_t((y + period) % period) * 7919u);
    };
    const auto patches = [&](P p, int period)
    {
        // The place in lattice units. With a period of 4 a square of the lattice is 32 pixels
        // wide, with 16 it is 8.
        const float fx = p.x / 128.0f * float(period), fy = p.y / 128.0f * float(period);
        const int ix = int(fx), iy = int(fy);
        const float tx = fx - float(ix), ty = fy - float(iy);
        // Eases the step from corner to corner. Its slope is zero at the corners, so the squares
        // do not show as creases.
        const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        const float top =
            lattice(ix, iy, period) + (lattice(ix + 1, iy, period) - lattice(ix, iy, period)) * sx;
        const float low = lattice(ix, iy + 1, period) +
                          (lattice(ix + 1, iy + 1, period) - lattice(ix, iy + 1, period)) * sx;
        // First across along the upper and lower sides, then down between the two results. The
        // value stays within that of the four corners.
        return top + (low - top) * sy;
    };
    tile.Each(
        [&](P p)
        {
            // Broad patches with finer ones over them. The weights add up to 1, so n stays between
            // 0 and 1.
            const float n = 0.6f * patches(p, 4) + 0.4f * patches(p, 16);
            const float speck =
                Hash(uint32_t(p.x) * 131u + uint32_t(p.y) * 977u + s.seed) > 0.93f ? 0.12f : 0.0f;
            // Even n = 0 is a fifth of the way to the lighter colour, which keeps the contrast
            // soft. A speck makes its pixel 12 percent brighter.
            return Lit(Lerp(Rgb(s.groundDark), Rgb(s.ground), 0.2f + 0.8f * n), 1.0f + speck);
        });
    // Both are opaque, since the whole area is painted. If the backdrop fails, the ground is not
    // written.
    return back.WriteDds(textures / (std::string(s.name) + "Backdrop.dds"), true) &&
           soil.WriteDds(textures / (std::string(s.name) + "Ground.dds"), true);
}

} // namespace

bool WriteEffects(const std::filesystem::path& folder)
{
    const std::filesystem::path textures = folder / "Textures";
    // With an error code the call does not throw. An existing folder is no error, and if it cannot
    // be made, the first file fails to open and the result is false.
    std::error_code ec;
    std::filesystem::create_directories(textures, ec);
    // Written in this order up to the first failure, and the sceneries follow only when these four
    // have succeeded.
    if (!WriteEffectAtlas(textures) || !WriteMonsterIcons(textures) || !WriteInventoryIcons(textures) ||
        !WriteHairIcons(textures))
        return false;
    for (const Scenery& scenery : kSceneries)
        if (!WriteScenery(textures, scenery))
            return false;
    return true;
}
