// meshgen: low-poly skinned figures written as text X files, built in code
// from simple parts (boxes, tapered tubes, few-segment spheres) rigidly or
// softly skinned to a small named skeleton, with eased animation sets keyed
// at 3600 ticks per second. The output is deterministic: the same program
// writes the same bytes on every run.
//
//   meshgen figures <folder>   the game's figures, into <folder>/Objects/
//   meshgen fixtures <folder>  small test meshes, into <folder>/Objects/
//   meshgen scenery <folder>   the battle levels' scenery, into <folder>/Objects/
//
// Conventions of every figure: left-handed, y up, feet on y = 0, facing -z
// (towards the default camera). The root frame carries the figure's name;
// under it "Shadow" (a flat disc on the ground, drawn transparent), the
// skinned "Body" mesh and the bone frames from "Hips" down. Every bone of a
// figure is keyed with rotation, scale and position in every set, all tracks
// of a set ending at the same time.
//
// Texture coordinates address a 4 x 4 atlas of cells, the same layout for
// every figure, so that one painter can draw them all:
//   0 skin   1 face   2 torso  3 belt/hips
//   4 arms   5 hands  6 legs   7 feet
//   8 hair/helmet  9 weapon handle  10 weapon head/blade  11 ears/horns
//   12 fur   13 muzzle  14 tail/wings  15 eyes/teeth
// A figure has one material per texture. The monsters draw everything from
// one texture; the hero's body parts come from textures of their own, each
// on the same atlas: HeroHead (cells 0, 1, 8), HeroBody (2, 3, 4), HeroLegs
// (6), HeroGloves (5), HeroBoots (7); Hero.dds keeps the sword (9, 10).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// Angles here are in radians, so a full turn is 2 * kPi and the fall of 1.45 in the death motions
// is about 83 degrees.
constexpr float kPi = 3.14159265358979f;
// At 15 keys per second one step is 240 ticks, a whole number, so sets whose length is a multiple
// of 1/15 s get evenly spaced keys.
constexpr uint32_t kTicksPerSecond = 3600;
// Keys per second of the sampled, eased curves (the engine interpolates
// linearly between keys, so the easing lives in the samples).
constexpr uint32_t kKeysPerSecond = 15;

struct V3
{
    float x = 0, y = 0, z = 0;
};

V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The argument order matters, since swapping a and b negates the result. Triangle tests its
// winding with this product, and Tube and Box build their side axes from it.
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back as straight up instead of dividing by zero, so a tube whose two ends
// coincide still gets a usable axis and no NaN reaches the file.
V3 Normalize(V3 a)
{
    const float len = std::sqrt(Dot(a, a));
    return len > 0 ? a * (1.0f / len) : V3{0, 1, 0};
}

// Easing of a phase 0..1.
float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}
// Smoothstep: the slope is zero at both ends, so a motion starts and stops without a jerk. A phase
// of 0.25 gives 0.0625 * 2.5 = 0.15625, and 0.5 gives exactly 0.5.
float EaseInOut(float t)
{
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}
// Cubic, slow at first and fastest at the end, for blows and falls: halfway through the phase only
// 0.125 of the way is covered.
float EaseIn(float t)
{
    t = Clamp01(t);
    return t * t * t;
}
// EaseIn mirrored, fastest at the start: halfway through the phase 1 - 0.125 = 0.875 of the way is
// covered.
float EaseOut(float t)
{
    t = 1 - Clamp01(t);
    return 1 - t * t * t;
}
// Overshoots past 1 and settles back: follow-through.
float EaseOutBack(float t)
{
    // The phase is shifted to -1..0. At -1 the formula gives 1 + (-2.7 + 1.7) = 0 and at 0 it
    // gives 1, so both ends are exact. Between them it peaks at about 1.10 near phase 0.58, so
    // callers must cope with values above 1.
    t = Clamp01(t) - 1;
    const float s = 1.7f;
    return 1 + t * t * ((s + 1) * t + s);
}
// 0 before `from`, 1 after `to`, shaped between.
float Phase(float t, float from, float to)
{
    // The two times must differ, as their distance is the divisor. Clamping lets phases be
    // multiplied together freely: outside its window a phase simply holds 0 or 1. For example
    // Phase(0.475, 0.4, 0.55) is 0.5.
    return Clamp01((t - from) / (to - from));
}

// An attack's envelope: wind up until 0.4 s, strike until 0.55 s, overshoot
// until `followEnd`, settle back until `length`.
struct Swing
{
    // windUp and follow are the raw curves; back and forward are the blended amounts that poses
    // multiply their angles by. back rises to 1 at 0.4 s and is gone by 0.55 s, while forward
    // starts at 0.4 s and returns to 0 at the end.
    float windUp, follow, back, forward;
};

Swing AttackSwing(float t, float followEnd, float length)
{
    Swing s;
    s.windUp = EaseInOut(Phase(t, 0.0f, 0.4f));
    const float strike = EaseIn(Phase(t, 0.4f, 0.55f));
    s.follow = EaseOutBack(Phase(t, 0.55f, followEnd));
    const float recover = EaseInOut(Phase(t, followEnd, length));
    // The strike cancels the wind-up instead of the wind-up running backwards, so windUp itself
    // stays at 1 from 0.4 s on while back drops to 0.
    s.back = s.windUp * (1 - strike);
    // The strike brings forward to 0.55 at 0.55 s, and the follow-through adds the other 0.45,
    // reaching 1 at followEnd after a peak of about 1.045. The recovery factor then takes it to 0
    // at `length`, so the set ends where it began.
    s.forward = (strike * 0.55f + s.follow * 0.45f) * (1 - recover);
    return s;
}

// The name ties a bone to its frame, its skin weights and its animation tracks, and poses address
// it by name, so names must be unique within a figure. A parent of -1 marks a root bone.
struct Bone
{
    std::string name;
    int parent = -1;
    V3 position; // bind pose, model space
};

// Two influences at most. A bone of -1 marks an unused slot, and the two weights must add up to 1;
// the defaults bind a vertex fully to bone 0.
struct Vertex
{
    V3 p, n;
    float u = 0, v = 0;
    int bone[2] = {0, -1};
    float weight[2] = {1, 0};
};

// Being a type of its own, a cell cannot be confused with the bone index next to it in the part
// functions: a bare int does not convert, so calls write {4}.
struct Cell
{
    int index = 0;
};

// Geometry and skeleton of one figure, both in model space. Part functions append vertices and
// then the triangles that index them, so parts can be added in any sequence once the bones they
// refer to exist.
struct Body
{
    std::vector<Bone> bones;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices; // triangles

    // The returned index is what children pass as their parent and parts as their bone. Adding a
    // parent before its children keeps the hierarchy free of cycles, which the recursive frame
    // writer depends on.
    int AddBone(const std::string& name, int parent, V3 position)
    {
        bones.push_back({name, parent, position});
        return int(bones.size()) - 1;
    }
    V3 At(int bone) const { return bones[size_t(bone)].position; }

    // Texture coordinate inside an atlas cell, s and t in 0..1.
    static void CellUv(Cell cell, float s, float t, Vertex& v)
    {
        // The padding keeps coordinates off the cell borders, so filtering does not pick up the
        // neighbouring cell and the cell can be recovered from u and v when materials are
        // assigned. Cell 6 is column 2, row 1, and its u runs from 0.515625 to 0.734375; without
        // the pad its right edge would already count as column 3.
        const float pad = 1.0f / 64.0f;
        const float size = 0.25f - 2 * pad;
        v.u = float(cell.index % 4) * 0.25f + pad + s * size;
        v.v = float(cell.index / 4) * 0.25f + pad + t * size;
    }

    // Outward winding whatever the parameterisation: a front face is
    // clockwise seen from outside, so its cross product points outwards.
    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        // The summed vertex normals say which way is out, so the three vertices must already be
        // stored with their normals. If the cross product points the other way, b and c are
        // swapped, while a stays first.
        const V3 n = vertices[a].n + vertices[b].n + vertices[c].n;
        const V3 face = Cross(vertices[b].p - vertices[a].p, vertices[c].p - vertices[a].p);
        if (Dot(face, n) < 0)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }

    // A tapered tube from a (radius ra) to b (radius rb), closed at both
    // ends. With a blend bone, the first third of the tube bends softly
    // with it.
    void Tube(V3 a, V3 b, float ra, float rb, int segments, int rings, int bone, Cell cell,
              int blendBone = -1, float flatten = 1.0f)
    {
        // axis, side and up form a perpendicular frame around the tube. `flatten` squeezes along
        // side: for an upright tube that is z, so a torso gets shallower, and for a tube along z
        // it is x, so the wolf's trunk gets narrower.
        const V3 axis = Normalize(b - a);
        // The helper must not be parallel to the axis or the cross product would vanish, so steep
        // tubes use x in place of y.
        const V3 helper = std::fabs(axis.y) > 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 side = Normalize(Cross(helper, axis));
        const V3 up = Cross(axis, side);
        const float length = std::sqrt(Dot(b - a, b - a));
        // The blend weight falls from 0.5 at the start to 0 at t = 0.35, so a joint is shared
        // equally with the neighbouring bone. With two rings the rows lie at t = 0, 0.5 and 1 and
        // only the first is blended; with three, the row at 1/3 still gets about 0.02.
        auto weigh = [&](Vertex& v, float t)
        {
            v.bone[0] = bone;
            if (blendBone >= 0 && t < 0.35f)
            {
                const float w = 0.5f * (1 - t / 0.35f);
                v.bone[1] = blendBone;
                v.weight[0] = 1 - w;
                v.weight[1] = w;
            }
        };
        const uint32_t base = uint32_t(vertices.size());
        for (int r = 0; r <= rings; ++r)
        {
            const float t = float(r) / float(rings);
            const float radius = ra + (rb - ra) * t;
            // The first column is stored again as the last one, at the same position but with s =
            // 1 in the texture. Sharing it would squeeze the whole cell backwards into the last
            // strip.
            for (int s = 0; s <= segments; ++s)
            {
                const float angle = 2 * kPi * float(s) / float(segments);
                const V3 radial = side * (std::cos(angle) * flatten) + up * std::sin(angle);
                Vertex v;
                v.p = a + (b - a) * t + radial * radius;
                // The taper tilts the normal towards the thinner end. With ra - rb equal to the
                // length, a round tube gets normals leaning 45 degrees along the axis; with equal
                // radii they point straight out.
                v.n = Normalize(radial * length + axis * (ra - rb));
                CellUv(cell, float(s) / float(segments), t, v);
                weigh(v, t);
                vertices.push_back(v);
            }
        }
        const uint32_t row = uint32_t(segments + 1);
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                const uint32_t i = base + uint32_t(r) * row + uint32_t(s);
                Triangle(i, i + row, i + 1);
                Triangle(i + 1, i + row, i + row + 1);
            }
        // The caps get vertices of their own, because they need the flat end normal where the
        // wall's vertices at the same place point outwards.
        for (int end = 0; end < 2; ++end)
        {
            const float t = float(end);
            const float radius = end ? rb : ra;
            // An end that comes to a point has no visible cap, and its triangles would have next
            // to no area.
            if (radius <= 0.001f)
                continue;
            const V3 normal = end ? axis : axis * -1.0f;
            const uint32_t centre = uint32_t(vertices.size());
            Vertex c;
            c.p = end ? b : a;
            c.n = normal;
            CellUv(cell, 0.5f, 0.5f, c);
            weigh(c, t);
            vertices.push_back(c);
            for (int s = 0; s < segments; ++s)
            {
                const float angle = 2 * kPi * float(s) / float(segments);
                const V3 radial = side * (std::cos(angle) * flatten) + up * std::sin(angle);
                Vertex v;
                v.p = c.p + radial * radius;
                v.n = normal;
                // The cap shows a round cut-out of the cell: its centre sits in the middle of the
                // cell and its rim touches the cell's padded edges.
                CellUv(cell, 0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle), v);
                // The rim is weighted exactly like the wall's ring at the same end, so the cap
                // stays attached when a blended joint bends.
                weigh(v, t);
                vertices.push_back(v);
            }
            // The cap's texture closes on itself, so the last triangle wraps round to the first
            // rim vertex and no duplicate seam vertex is needed.
            for (int s = 0; s < segments; ++s)
                Triangle(centre, centre + 1 + uint32_t(s), centre + 1 + uint32_t((s + 1) % segments));
        }
    }

    // An ellipsoid of few segments.
    void Sphere(V3 centre, V3 radii, int segments, int rings, int bone, Cell cell)
    {
        // The rows run from the top pole to the bottom pole, and each row repeats its first vertex
        // at the end for the texture seam. A pole is a full row of coincident vertices that differ
        // in their texture coordinates.
        const uint32_t base = uint32_t(vertices.size());
        for (int r = 0; r <= rings; ++r)
        {
            const float polar = kPi * float(r) / float(rings);
            for (int s = 0; s <= segments; ++s)
            {
                const float angle = 2 * kPi * float(s) / float(segments);
                const V3 unit{std::sin(polar) * std::cos(angle), std::cos(polar),
                              std::sin(polar) * std::sin(angle)};
                Vertex v;
                v.p = centre + V3{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
                // An ellipsoid's normal is the unit direction divided by the radii, not multiplied
                // by them, so a flattened sphere is lit as flat. No radius may be zero.
                v.n = Normalize(V3{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z});
                CellUv(cell, float(s) / float(segments), float(r) / float(rings), v);
                v.bone[0] = bone;
                vertices.push_back(v);
            }
        }
        const uint32_t row = uint32_t(segments + 1);
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                const uint32_t i = base + uint32_t(r) * row + uint32_t(s);
                // On the first row i and i + 1 are both the top pole, and on the last row i + row
                // and i + row + 1 are both the bottom one, so those triangles would have no area
                // and are left out. A sphere of 10 segments and 7 rings therefore has 10 * 12 =
                // 120 triangles.
                if (r > 0)
                    Triangle(i, i + 1, i + row);
                if (r + 1 < rings)
                    Triangle(i + 1, i + row + 1, i + row);
            }
    }

    // An axis-aligned box, flat-shaded; with a front cell, the face towards
    // the camera (-z) shows that cell instead.
    void Box(V3 centre, V3 half, int bone, Cell cell, int frontCell = -1)
    {
        // Each face has four vertices of its own, 24 for the box, since a corner shared between
        // faces could not carry three different flat normals.
        static const V3 kNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const V3& n : kNormals)
        {
            // Any axis perpendicular to n will do for a; the cross product then supplies the
            // second one in the plane of the face.
            const V3 a = std::fabs(n.y) > 0.5f ? V3{1, 0, 0} : V3{0, 1, 0};
            const V3 b = Cross(n, a);
            const uint32_t base = uint32_t(vertices.size());
            for (int k = 0; k < 4; ++k)
            {
                // The corners are visited in the round, (-,-), (+,-), (+,+), (-,+), so that the
                // two triangles from corner 0 cover the square without crossing.
                const float s = (k == 1 || k == 2) ? 1.0f : -1.0f;
                const float t = (k >= 2) ? 1.0f : -1.0f;
                const V3 local = n + a * s + b * t;
                Vertex v;
                v.p = centre + V3{local.x * half.x, local.y * half.y, local.z * half.z};
                v.n = n;
                const Cell faceCell = frontCell >= 0 && n.z < -0.5f ? Cell{frontCell} : cell;
                CellUv(faceCell, 0.5f + 0.5f * s, 0.5f + 0.5f * t, v);
                v.bone[0] = bone;
                vertices.push_back(v);
            }
            Triangle(base, base + 1, base + 2);
            Triangle(base, base + 2, base + 3);
        }
    }
};

// One bone's pose in a key: rotation as angles about x, y, z (applied in
// that order), translation added to the bind offset, uniform-ish scale.
struct BonePose
{
    V3 angles;
    V3 offset;
    V3 scale{1, 1, 1};
};

using Pose = std::map<std::string, BonePose>;
using PoseFunction = std::function<void(float t, Pose& pose)>;

// `pose` receives a time in seconds from 0 to `seconds` and fills in an empty pose. Bones it
// leaves out keep their bind pose. It is stored and called long after the code that made it has
// returned, so it must capture by value.
struct AnimationSpec
{
    std::string name;
    float seconds;
    bool loops;
    PoseFunction pose;
};

// Cells drawn from a texture of their own instead of the figure's.
struct CellTexture
{
    std::vector<int> cells;
    std::string texture;
};

// Everything needed to write one file: the name becomes both the root frame and the file name. The
// animations address bones by name only, so they can be wrapped or copied without touching the
// body.
struct Figure
{
    std::string name;
    std::string texture;
    std::vector<CellTexture> parts;
    Body body;
    float shadowRadius = 0.5f;
    std::vector<AnimationSpec> animations;
    // Empty frames under the root that name a textured part: an item laid
    // on the frame re-textures the part of the figure's name plus the frame's.
    std::vector<std::string> partFrames;
};

Figure NewFigure(const char* name, const char* texture, float shadowRadius)
{
    Figure f;
    f.name = name;
    f.texture = texture;
    f.shadowRadius = shadowRadius;
    return f;
}

// Numbers with at most six decimals and no trailing zeros, never "-0".
std::string Num(float value)
{
    // The program does not change the C locale, so the decimal separator is a point, as the X
    // format needs.
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(value));
    std::string s = text;
    // Six decimals are always printed, so the stripping stops at the point at the latest and zeros
    // of the integer part survive: 0.5 goes from "0.500000" to "0.5", and 10 from "10.000000"
    // through "10." to "10".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // Small negative values and negative zero print as "-0.000000", which the stripping leaves as
    // "-0". FileRotation produces such zeros whenever it negates an axis that is not rotated.
    if (s == "-0" || s.empty())
        s = "0";
    return s;
}

struct Quaternion
{
    float w = 1, x = 0, y = 0, z = 0;
};

// The product applies b first and a second, so the order of the arguments decides the order of the
// rotations.
Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// The rotation of x, then y, then z; the file stores it conjugated (the
// reader negates x, y and z back).
Quaternion FileRotation(V3 angles)
{
    // A quaternion holds half the angle, hence the division by 2 in each of the three single-axis
    // rotations.
    const Quaternion qx{std::cos(angles.x / 2), std::sin(angles.x / 2), 0, 0};
    const Quaternion qy{std::cos(angles.y / 2), 0, std::sin(angles.y / 2), 0};
    const Quaternion qz{std::cos(angles.z / 2), 0, 0, std::sin(angles.z / 2)};
    // Read from right to left: x is applied first, then y, then z. Poses that set several angles
    // on one bone depend on this order.
    const Quaternion q = Multiply(qz, Multiply(qy, qx));
    return {q.w, -q.x, -q.y, -q.z};
}

// Writes a pure translation, in the last row as the X format's row vectors want it. Bind poses
// here have no rotation or scale, which is why frames and skin offsets can both be written with
// this function.
void WriteMatrix(std::string& out, const V3& translation, const char* indent)
{
    out += indent;
    out += "1,0,0,0,0,1,0,0,0,0,1,0," + Num(translation.x) + "," + Num(translation.y) + "," +
           Num(translation.z) + ",1;;\n";
}

// The colour is passed as ready X text with its four components separated by semicolons. An empty
// texture name leaves the texture entry out altogether, as the shadow does to be drawn in plain
// colour.
void WriteMaterial(std::string& out, const char* colour, const std::string& texture)
{
    out += "  Material {\n   " + std::string(colour) + ";;\n   8;\n   0.1;0.1;0.1;;\n   0;0;0;;\n";
    if (!texture.empty())
        out += "   TextureFilename { \"" + texture + "\"; }\n";
    out += "  }\n";
}

// The order of the output follows the counts: positions, faces, normals, texture coordinates,
// materials, then the skin data. Since faces and skin weights refer to vertices by their index,
// the vertex order must be the same in all of them.
void WriteBodyMesh(std::string& out, const Figure& figure)
{
    const Body& body = figure.body;
    const size_t vertexCount = body.vertices.size();
    const size_t faceCount = body.indices.size() / 3;
    // Items are parted by commas and the last one is closed by a semicolon. A reader of the text
    // format relies on these separators, so items must bring their own inner semicolons but not
    // the closing one.
    auto list = [&](size_t count, const std::function<std::string(size_t)>& item)
    {
        for (size_t i = 0; i < count; ++i)
            out += "  " + item(i) + (i + 1 < count ? ",\n" : ";\n");
    };
    out += " Mesh Body {\n  " + std::to_string(vertexCount) + ";\n";
    list(vertexCount,
         [&](size_t i)
         {
             const V3& p = body.vertices[i].p;
             return Num(p.x) + ";" + Num(p.y) + ";" + Num(p.z) + ";";
         });
    // Used for the normals as well as the positions: each vertex has exactly one normal, so both
    // lists are indexed alike.
    const auto faces = [&](size_t i)
    {
        return "3;" + std::to_string(body.indices[3 * i]) + "," + std::to_string(body.indices[3 * i + 1]) +
               "," + std::to_string(body.indices[3 * i + 2]) + ";";
    };
    out += "  " + std::to_string(faceCount) + ";\n";
    list(faceCount, faces);
    out += "  MeshNormals {\n  " + std::to_string(vertexCount) + ";\n";
    list(vertexCount,
         [&](size_t i)
         {
             const V3& n = body.vertices[i].n;
             return Num(n.x) + ";" + Num(n.y) + ";" + Num(n.z) + ";";
         });
    out += "  " + std::to_string(faceCount) + ";\n";
    list(faceCount, faces);
    out += "  }\n  MeshTextureCoords {\n  " + std::to_string(vertexCount) + ";\n";
    list(vertexCount,
         [&](size_t i) { return Num(body.vertices[i].u) + ";" + Num(body.vertices[i].v) + ";"; });
    // One material for the figure's texture, then one per part; a face takes
    // the material of the atlas cell its texture coordinates lie in.
    std::vector<std::string> textures = {figure.texture};
    for (const CellTexture& part : figure.parts)
        textures.push_back(part.texture);
    const auto faceMaterial = [&](size_t face)
    {
        // One corner is enough, because the corners of a triangle are made with the same cell. The
        // padding makes the truncation exact: cell 6 gives v * 4 between 1.06 and 1.94 and u * 4
        // between 2.06 and 2.94, thus 1 * 4 + 2 = 6.
        const Vertex& v = body.vertices[body.indices[3 * face]];
        const int cell = int(v.v * 4) * 4 + int(v.u * 4);
        for (size_t p = 0; p < figure.parts.size(); ++p)
            if (std::find(figure.parts[p].cells.begin(), figure.parts[p].cells.end(), cell) !=
                figure.parts[p].cells.end())
                return p + 1;
        // Cells claimed by no part fall back to material 0, the figure's own texture. Part p is
        // material p + 1 because `textures` starts with the figure's.
        return size_t(0);
    };
    out += "  }\n  MeshMaterialList {\n  " + std::to_string(textures.size()) + ";\n  " +
           std::to_string(faceCount) + ";\n";
    list(faceCount, [&](size_t i) { return std::to_string(faceMaterial(i)); });
    // The list ended in a semicolon and a newline. The second semicolon, which closes the array of
    // indices before the materials, goes in front of that newline.
    out.insert(out.size() - 1, ";");
    for (const std::string& texture : textures)
        WriteMaterial(out, "1;1;1;1", texture);
    out += "  }\n";

    // Influences per bone, in vertex order.
    std::vector<std::vector<std::pair<uint32_t, float>>> influences(body.bones.size());
    uint32_t maxPerVertex = 1;
    for (size_t i = 0; i < vertexCount; ++i)
        for (int k = 0; k < 2; ++k)
        {
            const Vertex& v = body.vertices[i];
            if (v.bone[k] < 0 || v.weight[k] <= 0)
                continue;
            influences[size_t(v.bone[k])].push_back({uint32_t(i), v.weight[k]});
            maxPerVertex = std::max<uint32_t>(maxPerVertex, uint32_t(k + 1));
        }
    uint32_t maxPerFace = 1;
    for (size_t f = 0; f < faceCount; ++f)
    {
        // Counts the different bones of the three corners, as a bone shared by several corners
        // takes up one matrix. Two blended tube rows give two bones per face, and rigid boxes give
        // one.
        std::vector<int> bones;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 2; ++k)
            {
                const Vertex& v = body.vertices[body.indices[3 * f + size_t(c)]];
                if (v.bone[k] >= 0 && v.weight[k] > 0 &&
                    std::find(bones.begin(), bones.end(), v.bone[k]) == bones.end())
                    bones.push_back(v.bone[k]);
            }
        maxPerFace = std::max<uint32_t>(maxPerFace, uint32_t(bones.size()));
    }
    // Bones that move no vertex get no SkinWeights: their frames still move
    // their children.
    const size_t skinBones = size_t(std::count_if(influences.begin(), influences.end(),
                                                  [](const auto& list2) { return !list2.empty(); }));
    out += "  XSkinMeshHeader {\n   " + std::to_string(maxPerVertex) + ";\n   " + std::to_string(maxPerFace) +
           ";\n   " + std::to_string(skinBones) + ";\n  }\n";
    for (size_t b = 0; b < body.bones.size(); ++b)
    {
        const auto& list2 = influences[b];
        if (list2.empty())
            continue;
        out +=
            "  SkinWeights {\n   \"" + body.bones[b].name + "\";\n   " + std::to_string(list2.size()) + ";\n";
        for (size_t i = 0; i < list2.size(); ++i)
            out += "   " + std::to_string(list2[i].first) + (i + 1 < list2.size() ? ",\n" : ";\n");
        for (size_t i = 0; i < list2.size(); ++i)
            out += "   " + Num(list2[i].second) + (i + 1 < list2.size() ? ",\n" : ";\n");
        // The offset takes model space into the bone's bind space.
        WriteMatrix(out, body.bones[b].position * -1.0f, "   ");
        out += "  }\n";
    }
    out += " }\n";
}

// A flat disc just above the ground, under the figure.
void WriteShadow(std::string& out, float radius)
{
    // Vertex 0 is the centre and vertices 1 to 12 are the rim, hence the + 1 on the rim indices
    // below. The height of 0.01 keeps the disc from flickering against the ground at y = 0.
    const int segments = 12;
    out += "  Mesh ShadowDisc {\n   " + std::to_string(segments + 1) + ";\n   0;0.01;0;,\n";
    for (int s = 0; s < segments; ++s)
    {
        const float angle = 2 * kPi * float(s) / float(segments);
        out += "   " + Num(radius * std::cos(angle)) + ";0.01;" + Num(radius * std::sin(angle)) + ";" +
               (s + 1 < segments ? ",\n" : ";\n");
    }
    out += "   " + std::to_string(segments) + ";\n";
    for (int s = 0; s < segments; ++s)
    {
        // Clockwise seen from above: (centre, next, this) in a left-handed frame.
        const int next = (s + 1) % segments;
        out += "   3;0," + std::to_string(next + 1) + "," + std::to_string(s + 1) + ";" +
               (s + 1 < segments ? ",\n" : ";\n");
    }
    // One upward normal serves the whole disc, so each face of the normal list is just 0,0,0.
    out += "   MeshNormals {\n   1;\n   0;1;0;;\n   " + std::to_string(segments) + ";\n";
    for (int s = 0; s < segments; ++s)
        out += std::string("   3;0,0,0;") + (s + 1 < segments ? ",\n" : ";\n");
    out += "   }\n   MeshMaterialList {\n   1;\n   " + std::to_string(segments) + ";\n";
    for (int s = 0; s < segments; ++s)
        out += std::string("   0") + (s + 1 < segments ? ",\n" : ";;\n");
    out += " ";
    // Black at 45 percent opacity and without a texture, which makes the disc darken the ground
    // beneath it.
    WriteMaterial(out, "0;0;0;0.45", "");
    out += "   }\n  }\n";
}

// Writes a bone and, nested inside its frame, all its descendants. The children are found by
// scanning the whole list, and the nesting turns the parent indices into the hierarchy the file
// expects.
void WriteFrames(std::string& out, const Body& body, int bone, int depth)
{
    const std::string indent(size_t(depth), ' ');
    const Bone& b = body.bones[size_t(bone)];
    // Positions are stored in model space, while a frame's matrix is relative to its parent. A
    // plain subtraction is enough because no bone is rotated in the bind pose.
    const V3 local = b.parent < 0 ? b.position : b.position - body.bones[size_t(b.parent)].position;
    out += indent + "Frame " + b.name + " {\n" + indent + " FrameTransformMatrix {\n";
    WriteMatrix(out, local, (indent + "  ").c_str());
    out += indent + " }\n";
    for (size_t c = 0; c < body.bones.size(); ++c)
        if (body.bones[c].parent == bone)
            WriteFrames(out, body, int(c), depth + 1);
    out += indent + "}\n";
}

void WriteAnimations(std::string& out, const Figure& figure)
{
    const Body& body = figure.body;
    for (const AnimationSpec& spec : figure.animations)
    {
        // At least two keys, so that the divisor keyCount - 1 below is not zero. A 2.4 s set gets
        // 36 + 1 = 37 keys, 240 ticks apart; a 0.5 s set gets 7.5 rounded to 8, plus 1, so 9 keys
        // 225 ticks apart.
        const uint32_t keyCount =
            std::max<uint32_t>(2, uint32_t(std::lround(spec.seconds * kKeysPerSecond)) + 1);
        const uint32_t lastTick = uint32_t(std::lround(spec.seconds * kTicksPerSecond));
        std::vector<uint32_t> ticks(keyCount);
        // Each pose is worked out once and then read by the three tracks of every bone, so all
        // tracks share the same key times and the same last tick.
        std::vector<Pose> poses(keyCount);
        for (uint32_t k = 0; k < keyCount; ++k)
        {
            // The 64-bit product keeps sets longer than about 280 seconds from overflowing.
            // Multiplying before dividing also puts the last key exactly on lastTick.
            ticks[k] = uint32_t(uint64_t(lastTick) * k / (keyCount - 1));
            // A loop's last key repeats its first exactly, so the seam is still.
            const float t = (spec.loops && k + 1 == keyCount) ? 0.0f : float(ticks[k]) / kTicksPerSecond;
            spec.pose(t, poses[k]);
        }
        out += "AnimationSet " + spec.name + " {\n";
        for (const Bone& bone : body.bones)
        {
            const V3 bind =
                bone.parent < 0 ? bone.position : bone.position - body.bones[size_t(bone.parent)].position;
            out += " Animation {\n  {" + bone.name + "}\n  AnimationOptions { " + (spec.loops ? "1" : "0") +
                   "; 1; }\n";
            // The key types of the X format are 0 for rotation, 1 for scale and 2 for position.
            // Rotations are four numbers with w first, the others three.
            for (int type = 0; type < 3; ++type)
            {
                out += "  AnimationKey {\n   " + std::to_string(type) + ";\n   " + std::to_string(keyCount) +
                       ";\n";
                for (uint32_t k = 0; k < keyCount; ++k)
                {
                    // The lookup goes from the body's bones to the pose, so entries for bones the
                    // figure lacks are never written, and bones without an entry get the default:
                    // no rotation, no offset, scale 1.
                    const auto found = poses[k].find(bone.name);
                    const BonePose pose = found == poses[k].end() ? BonePose{} : found->second;
                    std::string values;
                    if (type == 0)
                    {
                        const Quaternion q = FileRotation(pose.angles);
                        values = "4;" + Num(q.w) + "," + Num(q.x) + "," + Num(q.y) + "," + Num(q.z);
                    }
                    else
                    {
                        // A position key holds the full translation from the parent, not just the
                        // change, so the bind offset has to be added. Writing only the offset
                        // would collapse the skeleton onto its parents.
                        const V3 v = type == 1 ? pose.scale : bind + pose.offset;
                        values = "3;" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z);
                    }
                    out += "   " + std::to_string(ticks[k]) + ";" + values + ";;" +
                           (k + 1 < keyCount ? ",\n" : ";\n");
                }
                out += "  }\n";
            }
            out += " }\n";
        }
        out += "}\n";
    }
}

// Builds the whole file in memory: the root frame with the shadow, the mesh, the part frames and
// the bones inside it, then the animation sets after the root frame is closed.
std::string WriteFigure(const Figure& figure)
{
    std::string out = "xof 0303txt 0032\n";
    out += "Frame " + figure.name + " {\n FrameTransformMatrix {\n";
    WriteMatrix(out, V3{}, "  ");
    out += " }\n Frame Shadow {\n  FrameTransformMatrix {\n";
    WriteMatrix(out, V3{}, "   ");
    out += "  }\n";
    WriteShadow(out, figure.shadowRadius);
    out += " }\n";
    WriteBodyMesh(out, figure);
    // After the mesh, so that a lookup by name in file order finds the mesh.
    for (const std::string& frame : figure.partFrames)
    {
        out += " Frame " + frame + " {\n  FrameTransformMatrix {\n";
        WriteMatrix(out, V3{}, "   ");
        out += "  }\n }\n";
    }
    for (size_t b = 0; b < figure.body.bones.size(); ++b)
        if (figure.body.bones[b].parent < 0)
            WriteFrames(out, figure.body, int(b), 1);
    out += "}\n";
    WriteAnimations(out, figure);
    return out;
}

// ---------------------------------------------------------------------------
// Skeletons and motions

// A biped of the given height; `Build` adds its parts.
struct Biped
{
    // The remaining members are bone indices into the body the skeleton was added to. There is a
    // right hand, which carries the weapon, but no left one, so the left fist belongs to the left
    // forearm.
    float height;
    float width; // shoulder half-width
    int hips, spine, head, leftArm, leftForeArm, rightArm, rightForeArm, rightHand, leftLeg, leftShin,
        rightLeg, rightShin;
};

// Places the bones as fractions of the height: at 1.8 the hips are at 0.9, the spine at 1.08, the
// shoulders at 1.44 and the head at 1.512. The motions find the bones by the names given here, so
// renaming one silently stops its movement.
Biped MakeBipedSkeleton(Body& body, float height, float width)
{
    Biped b{};
    b.height = height;
    b.width = width;
    const float hipY = height * 0.5f, shoulderY = height * 0.8f;
    b.hips = body.AddBone("Hips", -1, {0, hipY, 0});
    b.spine = body.AddBone("Spine", b.hips, {0, height * 0.6f, 0});
    b.head = body.AddBone("Head", b.spine, {0, height * 0.84f, 0});
    b.leftArm = body.AddBone("LeftArm", b.spine, {-width, shoulderY, 0});
    b.leftForeArm = body.AddBone("LeftForeArm", b.leftArm, {-width * 1.15f, height * 0.63f, 0});
    b.rightArm = body.AddBone("RightArm", b.spine, {width, shoulderY, 0});
    b.rightForeArm = body.AddBone("RightForeArm", b.rightArm, {width * 1.15f, height * 0.63f, 0});
    b.rightHand = body.AddBone("RightHand", b.rightForeArm, {width * 1.2f, height * 0.47f, 0});
    b.leftLeg = body.AddBone("LeftLeg", b.hips, {-width * 0.45f, hipY, 0});
    b.leftShin = body.AddBone("LeftShin", b.leftLeg, {-width * 0.45f, height * 0.26f, 0});
    b.rightLeg = body.AddBone("RightLeg", b.hips, {width * 0.45f, hipY, 0});
    b.rightShin = body.AddBone("RightShin", b.rightLeg, {width * 0.45f, height * 0.26f, 0});
    return b;
}

// Limbs and trunk shared by the two-legged figures.
void AddBipedLimbs(Body& body, const Biped& b, float limb, int segments)
{
    const auto p = [&](int bone) { return body.At(bone); };
    const float h = b.height;
    body.Tube(p(b.leftArm), p(b.leftForeArm), limb * 1.1f, limb * 0.9f, segments, 2, b.leftArm, {4}, b.spine);
    body.Tube(p(b.leftForeArm), p(b.leftForeArm) + V3{-b.width * 0.05f, -h * 0.15f, 0}, limb * 0.9f,
              limb * 0.75f, segments, 2, b.leftForeArm, {4}, b.leftArm);
    // The left fist rides on the forearm bone and repeats the offset of the forearm's end, lowered
    // a little. A change in the length of the forearm must be made in both.
    body.Sphere(p(b.leftForeArm) + V3{-b.width * 0.05f, -h * 0.18f, 0}, V3{1, 1.1f, 1} * (limb * 1.1f), 6, 4,
                b.leftForeArm, {5});
    body.Tube(p(b.rightArm), p(b.rightForeArm), limb * 1.1f, limb * 0.9f, segments, 2, b.rightArm, {4},
              b.spine);
    body.Tube(p(b.rightForeArm), p(b.rightHand), limb * 0.9f, limb * 0.75f, segments, 2, b.rightForeArm, {4},
              b.rightArm);
    body.Sphere(p(b.rightHand) + V3{0, -limb * 0.3f, 0}, V3{1, 1.1f, 1} * (limb * 1.1f), 6, 4, b.rightHand,
                {5});
    for (int side = 0; side < 2; ++side)
    {
        const int leg = side ? b.rightLeg : b.leftLeg;
        const int shin = side ? b.rightShin : b.leftShin;
        // The thigh starts slightly below its joint and blends with the hips, and the shin below
        // blends with the thigh, so hip and knee bend without a gap.
        body.Tube(p(leg) + V3{0, -h * 0.02f, 0}, p(shin), limb * 1.45f, limb * 1.1f, segments, 2, leg, {6},
                  b.hips);
        body.Tube(p(shin), V3{p(shin).x, h * 0.05f, 0}, limb * 1.1f, limb * 0.85f, segments, 2, shin, {6},
                  leg);
        // Centre and half height are both 0.03 h, so the sole lies exactly on y = 0. In z the foot
        // reaches from 0.04 h behind the leg to 0.12 h in front, which gives the toes their
        // direction.
        body.Box(V3{p(shin).x, h * 0.03f, -h * 0.04f}, V3{limb * 1.05f, h * 0.03f, h * 0.08f}, shin, {7});
    }
}

// Adds the five basic sets, Stand, Run, Attack, Hit and Die. Offsets are multiples of the height
// so that they suit figures of different size, while weaponSwing scales only the swing of the
// right upper arm. FightMotions later builds on four of these sets.
void BipedMotions(Figure& figure, const Biped& b, float weaponSwing)
{
    const float h = b.height;
    // The relaxed arm position, which each set lays down first. Later lines either add to these
    // angles or replace them, so it has to be called before them.
    const auto rest = [](Pose& pose)
    {
        pose["LeftArm"].angles.z = -0.12f;
        pose["RightArm"].angles.z = 0.12f;
        pose["LeftForeArm"].angles.x = 0.2f;
        pose["RightForeArm"].angles.x = 0.35f;
    };
    figure.animations.push_back(
        {"Stand", 2.4f, true,
         [=](float t, Pose& pose)
         {
             rest(pose);
             // One full breath in the 2.4 s of the set, starting and ending at 0. Changing the
             // length of the set without the divisor would break the loop.
             const float breath = 0.5f - 0.5f * std::cos(2 * kPi * t / 2.4f);
             pose["Spine"].scale = {1 + 0.015f * breath, 1 + 0.03f * breath, 1 + 0.02f * breath};
             pose["Spine"].angles.x = -0.03f * breath;
             pose["Head"].angles.x = 0.04f * breath;
             pose["LeftArm"].angles.z -= 0.04f * breath;
             pose["RightArm"].angles.z += 0.04f * breath;
             pose["Hips"].offset.y = -0.006f * h * breath;
         }});
    // Two strides: a chapter's hero starts its run 0.95 s in and must still be running.
    figure.animations.push_back({"Run", 1.2f, true,
                                 [=](float t, Pose& pose)
                                 {
                                     rest(pose);
                                     // One stride takes 0.6 s, so the 1.2 s set holds two whole
                                     // strides and its end meets its start.
                                     const float p = 2 * kPi * t / 0.6f;
                                     const float swing = std::sin(p);
                                     // The absolute value gives two rises per stride, one for each
                                     // step. The hips are highest, at 0.015 h, as the legs pass
                                     // each other, and lowest, at -0.02 h, when they are spread
                                     // widest.
                                     pose["Hips"].offset.y = h * (0.035f * std::fabs(std::cos(p)) - 0.02f);
                                     pose["Spine"].angles.x = -0.18f;
                                     pose["Head"].angles.x = 0.12f;
                                     pose["LeftLeg"].angles.x = 0.7f * swing;
                                     pose["RightLeg"].angles.x = -0.7f * swing;
                                     // The clamp lets a knee fold in one direction only, by up to
                                     // 0.9, and keeps it straight for the other half of the
                                     // stride. The two shins use opposite signs, so their halves
                                     // alternate.
                                     pose["LeftShin"].angles.x = -0.9f * std::max(0.0f, -std::sin(p + 0.6f));
                                     pose["RightShin"].angles.x = -0.9f * std::max(0.0f, std::sin(p + 0.6f));
                                     pose["LeftArm"].angles.x = -0.6f * swing;
                                     pose["RightArm"].angles.x = 0.6f * swing;
                                     pose["LeftForeArm"].angles.x = 0.9f;
                                     pose["RightForeArm"].angles.x = 0.9f;
                                     pose["Hips"].angles.y = 0.12f * swing;
                                 }});
    figure.animations.push_back({"Attack", 1.2f, false,
                                 [=](float t, Pose& pose)
                                 {
                                     rest(pose);
                                     // The last argument must equal the length of the set, so that
                                     // the swing has settled by its last key. With a weaponSwing
                                     // of 1.2 the arm goes from -2.64 at full wind-up to about
                                     // 1.32 in the blow.
                                     const Swing swing = AttackSwing(t, 0.8f, 1.2f);
                                     const float back = swing.back, forward = swing.forward;
                                     pose["RightArm"].angles.x =
                                         -2.2f * back * weaponSwing + 1.1f * forward * weaponSwing;
                                     pose["RightForeArm"].angles.x += 0.6f * back - 0.3f * forward;
                                     pose["Spine"].angles.y = 0.45f * back - 0.35f * forward;
                                     pose["Spine"].angles.x = 0.12f * back - 0.3f * forward;
                                     pose["Hips"].offset.y = -h * (0.04f * back + 0.03f * forward);
                                     pose["Hips"].offset.z = -h * 0.12f * forward;
                                     pose["LeftLeg"].angles.x = 0.35f * forward;
                                     pose["RightLeg"].angles.x = -0.25f * forward;
                                     pose["LeftShin"].angles.x = -0.4f * forward;
                                     pose["LeftArm"].angles.x = 0.5f * back - 0.4f * forward;
                                 }});
    figure.animations.push_back({"Hit", 0.7f, false,
                                 [=](float t, Pose& pose)
                                 {
                                     rest(pose);
                                     // The recoil is complete at 0.12 s, holds briefly and eases
                                     // off from 0.15 s to the end. Around the middle of that, at
                                     // 0.425 s, k is 0.5, and at 0.7 s it is 0, so the figure is
                                     // back at rest.
                                     const float snap = EaseOut(Phase(t, 0.0f, 0.12f));
                                     const float settle = EaseInOut(Phase(t, 0.15f, 0.7f));
                                     const float k = snap * (1 - settle);
                                     pose["Spine"].angles.x = 0.45f * k;
                                     pose["Head"].angles.x = 0.5f * k;
                                     pose["Hips"].offset.z = h * 0.08f * k;
                                     pose["LeftArm"].angles.z -= 0.6f * k;
                                     pose["RightArm"].angles.z += 0.6f * k;
                                     pose["LeftShin"].angles.x = -0.25f * k;
                                     pose["RightShin"].angles.x = -0.25f * k;
                                 }});
    figure.animations.push_back({"Die", 1.5f, false,
                                 [=](float t, Pose& pose)
                                 {
                                     rest(pose);
                                     // Three overlapping stages: the knees give way until 0.45 s,
                                     // the body falls from 0.3 s to 1.0 s, and a small bounce
                                     // follows until 1.3 s. The phases then hold, so the body lies
                                     // still for the last 0.2 s.
                                     const float buckle = EaseInOut(Phase(t, 0.0f, 0.45f));
                                     const float fall = EaseIn(Phase(t, 0.3f, 1.0f));
                                     const float bounce = std::sin(kPi * Phase(t, 1.0f, 1.3f)) * 0.15f;
                                     // The factor 1 - fall straightens the legs again during the
                                     // fall, so the bent knees of the first stage do not stay
                                     // folded on the lying body.
                                     pose["LeftLeg"].angles.x = 0.6f * buckle * (1 - fall);
                                     pose["RightLeg"].angles.x = 0.6f * buckle * (1 - fall) - 0.15f * fall;
                                     pose["LeftShin"].angles.x = -1.1f * buckle * (1 - fall);
                                     pose["RightShin"].angles.x = -1.1f * buckle * (1 - fall);
                                     pose["Hips"].angles.x = 1.45f * fall - bounce * 0.3f;
                                     // The final drop is 0.37 h. As the hips stand at 0.5 h, they
                                     // come to rest at 0.13 h, which for the hero is 0.234 above
                                     // the ground.
                                     pose["Hips"].offset.y =
                                         -h * (0.12f * buckle + 0.25f * fall) + h * bounce * 0.1f;
                                     pose["Hips"].offset.z = h * 0.3f * fall;
                                     pose["Head"].angles.x = 0.4f * fall;
                                     pose["LeftArm"].angles.z -= 1.2f * fall;
                                     pose["RightArm"].angles.z += 1.2f * fall;
                                 }});
}

// The arena's animations, made from a figure's own five: the stands, the
// runs, the hit reaction as the fall back, attacks of one, two and three
// strikes (each strike lands 0.55 s into its share, scaled with it), jumps in
// and out, the super shield's guard, two casts and the closing pose. Bones a
// figure lacks are ignored when the keys are written.
void FightMotions(Figure& f)
{
    // Returns a copy on purpose: the additions below grow the same vector, which can move its
    // elements and would leave references dangling. A set that is not found is replaced by a
    // motionless one of one second.
    auto find = [&](const char* name)
    {
        for (const AnimationSpec& spec : f.animations)
            if (spec.name == name)
                return spec;
        return AnimationSpec{name, 1.0f, false, [](float, Pose&) {}};
    };
    const AnimationSpec stand = find("Stand"), run = find("Run"), attack = find("Attack"), hit = find("Hit");
    const PoseFunction standPose = stand.pose, attackPose = attack.pose;
    // The length of the figure's own attack, 1.2 s for the bipeds and 1.1 s for the wolf, from
    // which the lengths of the strike sets follow.
    const float strike = attack.seconds;
    auto add = [&](const char* name, float seconds, bool loops, PoseFunction pose) {
        f.animations.push_back({name, seconds, loops, std::move(pose)});
    };
    // The attacker steps in towards the other fighter, not so far that it
    // passes behind the board between them: the jump carries it forward (a
    // figure faces -z), the blows land there and the jump back returns it.
    constexpr float kLunge = 0.6f;
    const auto lunge = [](Pose& pose, float k) { pose["Hips"].offset.z -= kLunge * k; };
    // `count` strikes, each played `speed` times as fast.
    auto strikes = [&](const char* name, int count, float speed)
    {
        // The time one strike takes at this speed. With an attack of 1.2 s, three strikes at 1.4
        // take 0.857 s each and 2.571 s together, and each blow lands 0.55 / 1.4 = 0.393 s into
        // its share.
        const float share = strike / speed;
        add(name, share * float(count), false,
            [=](float t, Pose& pose)
            {
                // The remainder finds the time within the current strike, and the speed converts
                // it to the attack's own time: at 1.0 s in the triple, 0.143 s * 1.4 = 0.2 s.
                // Stopping just short of the total keeps the last key in the final strike, as the
                // remainder would otherwise wrap to 0.
                attackPose(std::fmod(std::min(t, share * count - 1e-4f), share) * speed, pose);
                // The full lunge is held throughout, because AttackJump ends there and
                // AttackJumpBack starts from there. It is added after the attack's pose, which
                // assigns the hips' offset and would wipe it out.
                lunge(pose, 1.0f);
            });
    };
    const auto guard = [](Pose& pose, float k)
    {
        pose["LeftArm"].angles.x -= 1.3f * k;
        pose["LeftForeArm"].angles.x += 1.1f * k;
        pose["RightArm"].angles.x -= 0.4f * k;
        pose["Spine"].angles.x += 0.12f * k;
        pose["Hips"].offset.y -= 0.05f * k;
        pose["LeftLeg"].angles.x += 0.25f * k;
        pose["LeftShin"].angles.x -= 0.35f * k;
    };
    const auto jump = [=](float t, Pose& pose, float lean)
    {
        // The stance is frozen at its first moment so that breathing does not mix with the jump.
        standPose(0.0f, pose);
        // The crouch is full at 0.2 s and released by 0.3 s, while the flight already begins at
        // 0.25 s, so one flows into the other. The flight peaks at 0.425 s with the hips 0.35 up,
        // and the landing dips between 0.6 s and 0.75 s.
        const float crouch = EaseInOut(Phase(t, 0.0f, 0.2f)) * (1 - EaseOut(Phase(t, 0.2f, 0.3f)));
        const float air = std::sin(kPi * Phase(t, 0.25f, 0.6f));
        const float land = std::sin(kPi * Phase(t, 0.6f, 0.75f));
        pose["Hips"].offset.y += -0.12f * (crouch + land) + 0.35f * air;
        pose["Spine"].angles.x += 0.3f * crouch + lean * air;
        // The list holds the leg names of both the bipeds and the wolf. Naming a bone that a
        // figure lacks just creates a pose entry that is not written.
        for (const char* leg :
             {"LeftLeg", "RightLeg", "LeftBackLeg", "RightBackLeg", "LeftFrontLeg", "RightFrontLeg"})
            pose[leg].angles.x += 0.6f * (crouch + land) + 0.3f * air;
        for (const char* shin : {"LeftShin", "RightShin"})
            pose[shin].angles.x -= 1.0f * (crouch + land) + 0.5f * air;
        pose["LeftArm"].angles.x -= 0.8f * air;
        pose["RightArm"].angles.x -= 0.8f * air;
    };
    const auto cast = [=](float t, Pose& pose, float reach)
    {
        standPose(t, pose);
        // The arms go up in the first 0.5 s, stay until 1.1 s and are down at 1.4 s, the full
        // length of both casts. The pulse beats twice in between, 0.3 s each, and is 0 at both
        // ends, so it joins without a jump.
        const float rise = EaseInOut(Phase(t, 0.0f, 0.5f)) * (1 - EaseInOut(Phase(t, 1.1f, 1.4f)));
        const float pulse = 0.5f - 0.5f * std::cos(2 * kPi * Phase(t, 0.5f, 1.1f) * 2);
        pose["LeftArm"].angles.x -= (reach + 0.2f * pulse) * rise;
        pose["RightArm"].angles.x -= (reach + 0.2f * pulse) * rise;
        pose["LeftArm"].angles.z -= 0.4f * rise;
        pose["RightArm"].angles.z += 0.4f * rise;
        pose["Head"].angles.x -= 0.25f * rise;
        pose["Spine"].angles.x -= 0.1f * rise;
        pose["Hips"].offset.y += 0.04f * pulse * rise;
    };

    add("StandBack", stand.seconds, true, standPose);
    add("RunForward", run.seconds, true, run.pose);
    add("RunBack", run.seconds, true, run.pose);
    add("FallBack", hit.seconds, false, hit.pose);
    strikes("AttackHit", 1, 1.0f);
    strikes("AttackHitDouble", 2, 1.25f);
    strikes("AttackHitTripple", 3, 1.4f);
    strikes("AttackHit2", 1, 1.25f);
    add("AttackJump", 0.8f, false,
        [=](float t, Pose& pose)
        {
            jump(t, pose, -0.2f);
            // The forward movement runs from 0.2 s to 0.7 s, from the push-off to the landing. Its
            // end value of 1 is the lunge the strike sets hold.
            lunge(pose, EaseInOut(Phase(t, 0.2f, 0.7f)));
        });
    add("AttackJumpBack", 0.8f, false,
        [=](float t, Pose& pose)
        {
            jump(t, pose, 0.25f);
            // The same curve subtracted from 1: the jump starts at the full lunge, where the
            // strikes ended, and brings the figure back to its own place.
            lunge(pose, 1.0f - EaseInOut(Phase(t, 0.2f, 0.7f)));
        });
    add("SuperShildStart", 0.5f, false,
        [=](float t, Pose& pose)
        {
            standPose(t, pose);
            // The guard goes about a tenth too far and then settles at exactly 1, the amount that
            // SuperShild holds.
            guard(pose, EaseOutBack(Phase(t, 0.0f, 0.5f)));
        });
    add("SuperShild", stand.seconds, true,
        [=](float t, Pose& pose)
        {
            standPose(t, pose);
            guard(pose, 1.0f);
        });
    add("Magic1", 1.4f, false, [=](float t, Pose& pose) { cast(t, pose, 2.6f); });
    add("Magic2", 1.4f, false, [=](float t, Pose& pose) { cast(t, pose, 1.5f); });
    add("Pose", 3.0f, true,
        [=](float t, Pose& pose)
        {
            standPose(t, pose);
            const float sway = std::sin(2 * kPi * t / 3.0f);
            pose["RightArm"].angles.x -= 2.6f;
            pose["RightArm"].angles.z += 0.3f;
            pose["RightForeArm"].angles.x -= 0.2f;
            pose["Head"].angles.x -= 0.15f;
            pose["Spine"].angles.y += 0.1f * sway;
        });
}

void HeroParts(Body& body, const Biped& b, float h)
{
    // Trunk radii and sword sizes are absolute, while positions along the body follow h. Changing
    // only the height in the table would stretch the hero without thickening him; Scale changes
    // both.
    body.Tube(body.At(b.hips) + V3{0, -h * 0.04f, 0}, body.At(b.spine), 0.17f, 0.16f, 10, 2, b.hips, {3});
    body.Tube(body.At(b.spine), V3{0, h * 0.82f, 0}, 0.16f, 0.24f, 10, 3, b.spine, {2}, b.hips, 0.7f);
    body.Tube(body.At(b.hips) + V3{0, h * 0.01f, 0}, body.At(b.hips) + V3{0, h * 0.05f, 0}, 0.18f, 0.18f, 10,
              1, b.hips, {3});
    body.Tube(V3{0, h * 0.8f, 0}, body.At(b.head), 0.05f, 0.05f, 6, 1, b.head, {0}, b.spine);
    body.Sphere(body.At(b.head) + V3{0, h * 0.075f, 0}, V3{0.13f, 0.15f, 0.14f}, 10, 7, b.head, {1});
    // The hair is larger than the head but sits higher and further back. At h = 1.8 it reaches
    // 0.163 behind the bone against the head's 0.14, but in front only 0.127 against 0.14, so the
    // face stays visible.
    body.Sphere(body.At(b.head) + V3{0, h * 0.1f, h * 0.01f}, V3{0.14f, 0.13f, 0.145f}, 10, 4, b.head, {8});
    AddBipedLimbs(body, b, 0.06f, 8);
    // The sword in the right hand, pointing forward.
    const V3 hand = body.At(b.rightHand) + V3{0, -0.05f, 0};
    // Handle, guard and blade meet end to end along z: the handle ends at -0.06 from the hand, the
    // guard fills -0.06 to -0.09 and the blade goes on to -0.77. Moving one means moving the
    // others.
    body.Tube(hand + V3{0, 0, 0.06f}, hand + V3{0, 0, -0.06f}, 0.02f, 0.02f, 6, 1, b.rightHand, {9});
    body.Box(hand + V3{0, 0, -0.075f}, V3{0.09f, 0.02f, 0.015f}, b.rightHand, {10});
    body.Box(hand + V3{0, 0.0f, -0.43f}, V3{0.035f, 0.008f, 0.34f}, b.rightHand, {10});
}

void GoblinParts(Body& body, const Biped& b, float h)
{
    // Pot belly and hunched shoulders.
    body.Sphere(body.At(b.hips) + V3{0, h * 0.05f, -0.03f}, V3{0.19f, 0.17f, 0.18f}, 10, 6, b.hips, {3});
    body.Tube(body.At(b.spine), V3{0, h * 0.82f, 0.03f}, 0.16f, 0.19f, 8, 2, b.spine, {2}, b.hips, 0.8f);
    // A big head with a long nose and the big ears.
    const V3 head = body.At(b.head) + V3{0, h * 0.1f, -0.03f};
    body.Sphere(head, V3{0.16f, 0.14f, 0.15f}, 10, 7, b.head, {1});
    body.Tube(head + V3{0, -0.01f, -0.13f}, head + V3{0, -0.04f, -0.25f}, 0.035f, 0.005f, 6, 1, b.head, {0});
    for (float side : {-1.0f, 1.0f})
    {
        // The strong flattening acts from front to back here, as the ear points sideways, and
        // makes a thin leaf of the tube.
        body.Tube(head + V3{side * 0.13f, 0.03f, 0}, head + V3{side * 0.42f, 0.13f, 0.05f}, 0.09f, 0.005f, 6,
                  2, b.head, {11}, -1, 0.35f);
        body.Sphere(head + V3{side * 0.06f, 0.03f, -0.13f}, V3{0.025f, 0.03f, 0.02f}, 6, 4, b.head, {15});
    }
    AddBipedLimbs(body, b, 0.05f, 6);
    // A knotted club held upright in the right hand.
    const V3 hand = body.At(b.rightHand) + V3{0, -0.04f, 0};
    body.Tube(hand + V3{0, -0.06f, 0.0f}, hand + V3{0, 0.2f, -0.12f}, 0.025f, 0.04f, 6, 2, b.rightHand, {9});
    body.Tube(hand + V3{0, 0.2f, -0.12f}, hand + V3{0, 0.42f, -0.24f}, 0.04f, 0.075f, 8, 2, b.rightHand,
              {10});
    body.Sphere(hand + V3{0, 0.43f, -0.245f}, V3{0.075f, 0.06f, 0.075f}, 8, 4, b.rightHand, {10});
}

// Blocky stone: a broad chest, a small head sunk between rocky shoulders,
// thick arms ending in big fists.
void GolemParts(Body& body, const Biped& b, float h)
{
    body.Box(body.At(b.hips) + V3{0, h * 0.02f, 0}, V3{0.26f, h * 0.07f, 0.18f}, b.hips, {3});
    body.Box(V3{0, h * 0.7f, 0.02f}, V3{0.36f, h * 0.13f, 0.24f}, b.spine, {2});
    body.Box(V3{0, h * 0.57f, 0}, V3{0.24f, h * 0.05f, 0.17f}, b.spine, {2});
    body.Box(body.At(b.head) + V3{0, h * 0.04f, -0.08f}, V3{0.13f, 0.12f, 0.13f}, b.head, {8}, 1);
    for (float side : {-1.0f, 1.0f})
        body.Sphere(V3{side * 0.4f, h * 0.83f, 0.02f}, V3{0.16f, 0.12f, 0.17f}, 5, 3, b.spine, {8});
    body.Sphere(V3{0, h * 0.76f, 0.24f}, V3{0.2f, 0.16f, 0.1f}, 5, 3, b.spine, {8});
    AddBipedLimbs(body, b, 0.1f, 6);
    for (const int hand : {b.rightHand, b.leftForeArm})
    {
        // The left fist has to repeat the offset used by AddBipedLimbs, since its bone sits at the
        // elbow. The boxes enclose most of the round hands that the limbs already brought.
        const V3 fist = hand == b.rightHand ? body.At(hand) + V3{0, -0.06f, 0}
                                            : body.At(hand) + V3{-b.width * 0.05f, -h * 0.18f, 0};
        body.Box(fist, V3{0.13f, 0.12f, 0.13f}, hand, {5});
    }
}

// Small and wiry, with horns, a tail and bat wings that beat in every set.
void ImpParts(Body& body, const Biped& b, float h)
{
    // These bones come on top of the common skeleton, and BeatWings moves them by these names.
    // They must exist before the wing and tail tubes that are bound to them.
    const int leftWing = body.AddBone("LeftWing", b.spine, {-0.08f, h * 0.76f, 0.08f});
    const int rightWing = body.AddBone("RightWing", b.spine, {0.08f, h * 0.76f, 0.08f});
    const int tail = body.AddBone("Tail", b.hips, {0, h * 0.47f, 0.08f});
    body.Tube(body.At(b.hips) + V3{0, -h * 0.04f, 0}, body.At(b.spine), 0.1f, 0.09f, 8, 1, b.hips, {3});
    body.Tube(body.At(b.spine), V3{0, h * 0.82f, 0}, 0.09f, 0.13f, 8, 2, b.spine, {2}, b.hips, 0.7f);
    const V3 head = body.At(b.head) + V3{0, h * 0.09f, -0.02f};
    body.Sphere(head, V3{0.1f, 0.1f, 0.1f}, 8, 6, b.head, {1});
    for (float side : {-1.0f, 1.0f})
    {
        body.Tube(head + V3{side * 0.05f, 0.07f, 0}, head + V3{side * 0.1f, 0.2f, 0.04f}, 0.03f, 0.003f, 5, 2,
                  b.head, {11});
        body.Sphere(head + V3{side * 0.04f, 0.02f, -0.085f}, V3{0.02f, 0.02f, 0.015f}, 6, 4, b.head, {15});
    }
    AddBipedLimbs(body, b, 0.03f, 6);
    // Each wing a thin plate in two spans, the outer one bending with the beat.
    for (const int wing : {leftWing, rightWing})
    {
        const float side = wing == leftWing ? -1.0f : 1.0f;
        const V3 root = body.At(wing);
        // The inner span shares its root with the spine so the wing stays joined to the back. It
        // ends with the radius of 0.16 with which the outer span begins, and both are squeezed to
        // thin plates by the last argument.
        body.Tube(root, root + V3{side * 0.3f, 0.12f, 0.08f}, 0.05f, 0.16f, 4, 1, wing, {14}, b.spine, 0.12f);
        body.Tube(root + V3{side * 0.3f, 0.12f, 0.08f}, root + V3{side * 0.55f, 0.02f, 0.1f}, 0.16f, 0.01f, 4,
                  2, wing, {14}, -1, 0.12f);
    }
    body.Tube(body.At(tail), body.At(tail) + V3{0, -0.2f, 0.35f}, 0.025f, 0.008f, 5, 3, tail, {14}, b.hips);
    body.Tube(body.At(tail) + V3{0, -0.2f, 0.35f}, body.At(tail) + V3{0, -0.14f, 0.43f}, 0.04f, 0.002f, 4, 1,
              tail, {10});
}

// The wings beat at one period that divides every loop, so loops stay seamless.
void BeatWings(Figure& f)
{
    // Each motion is wrapped in one that calls the old function first and then sets the wings. The
    // old function is captured by value, because the wrapper takes its place in the same element.
    // Sets added after this call would not beat their wings.
    for (AnimationSpec& animation : f.animations)
        animation.pose = [base = animation.pose](float t, Pose& pose)
        {
            base(t, pose);
            const float beat = std::sin(2 * kPi * t / 0.6f);
            pose["LeftWing"].angles = {0, -0.35f + 0.15f * beat, -0.5f * beat};
            pose["RightWing"].angles = {0, 0.35f - 0.15f * beat, 0.5f * beat};
            pose["Tail"].angles.y = 0.3f * std::sin(2 * kPi * t / 1.2f);
        };
}

// A bigger (or smaller) figure: geometry, bones, shadow and moves alike.
void Scale(Figure& f, float scale)
{
    // Normals need no change, as scaling equally in all directions keeps their angles.
    for (Vertex& v : f.body.vertices)
        v.p = v.p * scale;
    for (Bone& bone : f.body.bones)
        bone.position = bone.position * scale;
    f.shadowRadius *= scale;
    for (AnimationSpec& animation : f.animations)
        animation.pose = [base = animation.pose, scale](float t, Pose& pose)
        {
            base(t, pose);
            // Only offsets are lengths; angles and scale factors suit any size. The lunge of 0.6
            // thus becomes 0.9 for a figure scaled by 1.5. This has to wrap the finished motions,
            // so sets added later would keep their old distances.
            for (auto& entry : pose)
                entry.second.offset = entry.second.offset * scale;
        };
}

// The goblins' chief, half as big again, with a crown.
void GoblinChiefParts(Body& body, const Biped& b, float h)
{
    GoblinParts(body, b, h);
    // The same head centre as in GoblinParts, repeated so that the crown follows it. If the head
    // moves there, this line has to change too.
    const V3 head = body.At(b.head) + V3{0, h * 0.1f, -0.03f};
    body.Tube(head + V3{0, 0.09f, 0}, head + V3{0, 0.19f, 0}, 0.12f, 0.145f, 8, 1, b.head, {10});
}

// The hero's body parts follow the skin tone the player picks: each is a
// texture of its own (the game swaps in the skin's file by the part's name);
// the sword keeps the figure's texture.
void HeroTextures(Figure& f)
{
    // The order decides the material numbers: the head is material 1 and the boots are material 5.
    // Cells 9 and 10 are missing from the lists, which leaves the sword on material 0.
    f.parts = {{{0, 1, 8}, "HeroHead.dds"},
               {{2, 3, 4}, "HeroBody.dds"},
               {{6}, "HeroLegs.dds"},
               {{5}, "HeroGloves.dds"},
               {{7}, "HeroBoots.dds"}};
    f.partFrames = {"Body", "Legs", "Gloves", "Boots"};
}

// The two-legged figures: skeleton proportions, parts, and how far the
// weapon arm swings.
struct BipedSpec
{
    // `parts` must be set, while `finish` may be null. The chief reuses the goblin's proportions
    // with a scale of 1.5, so its nominal height of 1.2 becomes 1.8 and its shadow radius 0.6.
    const char* name;
    const char* texture;
    float shadowRadius, height, width, weaponSwing;
    void (*parts)(Body& body, const Biped& b, float h);
    void (*finish)(Figure& f);
    float scale = 1.0f; // of the whole figure, motion included
};

const BipedSpec kBipeds[] = {
    {"Hero", "Hero.dds", 0.45f, 1.8f, 0.26f, 1.0f, HeroParts, HeroTextures},
    {"Goblin", "MonsterGoblin.dds", 0.4f, 1.2f, 0.2f, 1.2f, GoblinParts, nullptr},
    {"Golem", "MonsterGolem.dds", 0.65f, 1.9f, 0.4f, 0.8f, GolemParts, nullptr},
    {"Imp", "MonsterImp.dds", 0.35f, 1.0f, 0.15f, 1.0f, ImpParts, BeatWings},
    {"GoblinChief", "MonsterGoblinChief.dds", 0.4f, 1.2f, 0.2f, 1.2f, GoblinChiefParts, nullptr, 1.5f},
};

// The order of the steps matters. Parts need the skeleton, the fight sets are made from the basic
// ones, the finishing step must see all sets so that it can wrap them, and scaling comes last to
// cover everything before it.
Figure MakeBiped(const BipedSpec& spec)
{
    Figure f = NewFigure(spec.name, spec.texture, spec.shadowRadius);
    const Biped b = MakeBipedSkeleton(f.body, spec.height, spec.width);
    spec.parts(f.body, b, b.height);
    BipedMotions(f, b, spec.weaponSwing);
    FightMotions(f);
    if (spec.finish)
        spec.finish(f);
    if (spec.scale != 1.0f)
        Scale(f, spec.scale);
    return f;
}

// Four legs, a long muzzle and a tail; "RightHand" sits at the jaw, where a
// weapon glow would show on a biter.
Figure MakeWolf()
{
    // The wolf has its own skeleton and basic sets but shares bone names such as Hips, Spine, Head
    // and RightHand with the bipeds. Through those names FightMotions works on it too, while its
    // arm movements have no effect.
    Figure f = NewFigure("Wolf", "MonsterWolf.dds", 0.6f);
    Body& body = f.body;
    const float hy = 0.62f; // back height
    const int hips = body.AddBone("Hips", -1, {0, hy, 0.32f});
    const int spine = body.AddBone("Spine", hips, {0, hy + 0.02f, -0.05f});
    const int neck = body.AddBone("Neck", spine, {0, hy + 0.06f, -0.38f});
    const int head = body.AddBone("Head", neck, {0, hy + 0.2f, -0.55f});
    const int jaw = body.AddBone("RightHand", head, {0, hy + 0.12f, -0.72f});
    const int tail = body.AddBone("Tail", hips, {0, hy + 0.04f, 0.5f});
    // The front legs hang from the spine and the hind legs from the hips, so the two pairs follow
    // different halves of the trunk when it bends.
    struct Leg
    {
        const char* upper;
        const char* lower;
        float x, z;
        int parent;
    };
    const Leg legs[4] = {{"LeftFrontLeg", "LeftFrontPaw", -0.13f, -0.33f, spine},
                         {"RightFrontLeg", "RightFrontPaw", 0.13f, -0.33f, spine},
                         {"LeftBackLeg", "LeftBackPaw", -0.14f, 0.36f, hips},
                         {"RightBackLeg", "RightBackPaw", 0.14f, 0.36f, hips}};
    for (const Leg& leg : legs)
    {
        const int upper = body.AddBone(leg.upper, leg.parent, {leg.x, hy - 0.04f, leg.z});
        // The lower joint of a hind leg, recognised by its positive z, is set back by 0.05 while
        // the front legs stay straight.
        const int lower = body.AddBone(leg.lower, upper, {leg.x, 0.3f, leg.z + (leg.z > 0 ? 0.05f : 0.0f)});
        const V3 top = body.bones[size_t(upper)].position, knee = body.bones[size_t(lower)].position;
        body.Tube(top + V3{0, 0.06f, 0}, knee, 0.085f, 0.055f, 6, 2, upper, {12}, leg.parent);
        body.Tube(knee, V3{knee.x, 0.04f, knee.z - 0.02f}, 0.055f, 0.04f, 6, 2, lower, {12}, upper);
        body.Box(V3{knee.x, 0.025f, knee.z - 0.05f}, V3{0.045f, 0.025f, 0.065f}, lower, {7});
    }
    const auto p = [&](int bone) { return body.At(bone); };
    // The trunk is three tubes from rump to head, each bound to its own bone. The second and third
    // share their start with the bone before, so the back bends without breaking.
    body.Tube(p(hips) + V3{0, 0, 0.22f}, p(spine), 0.17f, 0.2f, 8, 2, hips, {12}, -1, 0.9f);
    body.Tube(p(spine), p(neck), 0.2f, 0.21f, 8, 2, spine, {12}, hips, 0.95f);
    body.Tube(p(neck) + V3{0, -0.02f, 0.04f}, p(head), 0.18f, 0.12f, 8, 2, neck, {12}, spine);
    body.Sphere(p(head) + V3{0, 0, -0.02f}, V3{0.13f, 0.12f, 0.14f}, 8, 6, head, {12});
    body.Tube(p(head) + V3{0, 0.0f, -0.1f}, p(head) + V3{0, -0.04f, -0.3f}, 0.08f, 0.04f, 6, 2, head, {13});
    body.Tube(p(head) + V3{0, -0.07f, -0.1f}, p(jaw) + V3{0, 0, -0.05f}, 0.05f, 0.025f, 6, 1, jaw, {13});
    for (float side : {-1.0f, 1.0f})
    {
        body.Tube(p(head) + V3{side * 0.07f, 0.08f, 0.02f}, p(head) + V3{side * 0.1f, 0.24f, 0.05f}, 0.05f,
                  0.005f, 4, 1, head, {11}, -1, 0.5f);
        body.Sphere(p(head) + V3{side * 0.06f, 0.04f, -0.12f}, V3{0.02f, 0.02f, 0.015f}, 6, 4, head, {15});
    }
    body.Tube(p(tail), p(tail) + V3{0, -0.1f, 0.38f}, 0.06f, 0.02f, 6, 3, tail, {14}, hips);

    f.animations.push_back({"Stand", 2.0f, true,
                            [](float t, Pose& pose)
                            {
                                const float breath = 0.5f - 0.5f * std::cos(2 * kPi * t / 2.0f);
                                pose["Spine"].scale = {1 + 0.03f * breath, 1 + 0.03f * breath, 1};
                                pose["Neck"].angles.x = 0.05f * breath;
                                pose["Tail"].angles.y = 0.25f * std::sin(2 * kPi * t / 2.0f);
                                pose["Hips"].offset.y = -0.005f * breath;
                            }});
    f.animations.push_back({"Run", 0.5f, true,
                            [=](float t, Pose& pose)
                            {
                                // One bound per 0.5 s set. The body's pitch and the legs are sine
                                // curves of this one phase, with fixed shifts between them, so
                                // they remain in step and the loop closes.
                                const float p2 = 2 * kPi * t / 0.5f;
                                pose["Hips"].offset.y = 0.04f * std::fabs(std::sin(p2)) - 0.02f;
                                pose["Hips"].angles.x = 0.08f * std::sin(p2);
                                pose["Spine"].angles.x = -0.1f * std::sin(p2);
                                pose["Neck"].angles.x = 0.1f * std::cos(p2);
                                pose["Tail"].angles.x = -0.3f - 0.15f * std::sin(p2);
                                // A bounding gallop: the front pair leads the back pair.
                                const float front = std::sin(p2), back = std::sin(p2 + 2.2f);
                                pose["LeftFrontLeg"].angles.x = 0.7f * front;
                                pose["RightFrontLeg"].angles.x = 0.7f * std::sin(p2 + 0.4f);
                                pose["LeftBackLeg"].angles.x = 0.7f * back;
                                pose["RightBackLeg"].angles.x = 0.7f * std::sin(p2 + 2.6f);
                                pose["LeftFrontPaw"].angles.x = -0.8f * std::max(0.0f, std::cos(p2));
                                pose["RightFrontPaw"].angles.x = -0.8f * std::max(0.0f, std::cos(p2 + 0.4f));
                                pose["LeftBackPaw"].angles.x = 0.8f * std::max(0.0f, std::cos(p2 + 2.2f));
                                pose["RightBackPaw"].angles.x = 0.8f * std::max(0.0f, std::cos(p2 + 2.6f));
                            }});
    f.animations.push_back({"Attack", 1.1f, false,
                            [](float t, Pose& pose)
                            {
                                // Crouch, lunge and snap, overshoot, settle back.
                                const Swing swing = AttackSwing(t, 0.75f, 1.1f);
                                const float back = swing.back, forward = swing.forward;
                                pose["Hips"].offset = {0, -0.08f * back, 0.1f * back - 0.3f * forward};
                                pose["Neck"].angles.x = -0.3f * back + 0.35f * forward;
                                pose["Head"].angles.x = -0.2f * back - 0.2f * forward;
                                // Uses windUp rather than back, which is already 0 when the blow
                                // lands: the jaw stays open through the strike and closes with the
                                // follow-through after 0.55 s.
                                pose["RightHand"].angles.x = -0.5f * swing.windUp * (1 - swing.follow);
                                pose["LeftBackLeg"].angles.x = 0.3f * back - 0.5f * forward;
                                pose["RightBackLeg"].angles.x = 0.3f * back - 0.5f * forward;
                                pose["LeftFrontLeg"].angles.x = -0.2f * back + 0.6f * forward;
                                pose["RightFrontLeg"].angles.x = -0.2f * back + 0.6f * forward;
                                pose["Tail"].angles.x = 0.4f * back - 0.3f * forward;
                            }});
    f.animations.push_back({"Hit", 0.7f, false,
                            [](float t, Pose& pose)
                            {
                                const float snap = EaseOut(Phase(t, 0.0f, 0.12f));
                                const float settle = EaseInOut(Phase(t, 0.15f, 0.7f));
                                const float k = snap * (1 - settle);
                                pose["Hips"].offset = {0, -0.03f * k, 0.12f * k};
                                pose["Neck"].angles.x = 0.45f * k;
                                pose["Spine"].angles.z = 0.15f * k;
                                pose["Tail"].angles.x = 0.5f * k;
                            }});
    f.animations.push_back(
        {"Die", 1.5f, false,
         [](float t, Pose& pose)
         {
             const float sag = EaseInOut(Phase(t, 0.0f, 0.4f));
             const float fall = EaseIn(Phase(t, 0.3f, 1.0f));
             const float bounce = std::sin(kPi * Phase(t, 1.0f, 1.3f)) * 0.1f;
             // The wolf rolls onto its side, about z, where the bipeds tip over about x. The hips
             // sink by 0.45 from a height of 0.62 and end at 0.17.
             pose["Hips"].angles.z = 1.45f * fall - bounce * 0.3f;
             pose["Hips"].offset.y = -0.05f * sag - 0.4f * fall + bounce * 0.05f;
             pose["Neck"].angles.x = -0.3f * sag + 0.4f * fall;
             for (const char* leg : {"LeftFrontLeg", "RightFrontLeg", "LeftBackLeg", "RightBackLeg"})
                 pose[leg].angles.x = 0.3f * sag * (1 - fall) + 0.2f * fall;
             pose["Tail"].angles.x = 0.3f * fall;
         }});
    FightMotions(f);
    return f;
}

// The smallest skinned figure: two boxes on two bones, one set.
Figure MakeFixture()
{
    Figure f = NewFigure("TestRig", "TestRig.dds", 0.3f);
    Body& body = f.body;
    const int hips = body.AddBone("Hips", -1, {0, 0.5f, 0});
    const int hand = body.AddBone("RightHand", hips, {0.3f, 0.8f, 0});
    // Four segments make a square tube. This one is rigid on the hips, while the next one blends
    // from the hips into the hand, so the small file contains both kinds of skinning.
    body.Tube({0, 0.1f, 0}, {0, 0.8f, 0}, 0.1f, 0.1f, 4, 1, hips, {2});
    body.Tube({0.1f, 0.8f, 0}, {0.5f, 0.8f, 0}, 0.05f, 0.04f, 4, 2, hand, {4}, hips);
    f.animations.push_back({"Stand", 1.0f, true, [](float t, Pose& pose) {
                                pose["RightHand"].angles.z = 0.3f * std::sin(2 * kPi * t);
                            }});
    return f;
}

// ---------------------------------------------------------------------------
// Battle scenery: static meshes under a root frame named after the level. The
// ground, lit, under the whole battle line; behind it a painted backdrop in a
// frame whose name ends with "NoFog", drawn unlit and unfogged. Fighters stand
// on y = 0 along x from -10 to 90; the camera looks along +z.

struct Quad
{
    // The order is far or top left, right, then down and back to the left. It decides both the
    // facing and the texture corners, and unlike in Body::Triangle nothing corrects it later.
    V3 corners[4]; // clockwise seen from the lit side
    V3 normal;
    float u0, v0, u1, v1;
};

std::string WriteStaticMesh(const std::string& name, const std::vector<Quad>& quads,
                            const std::string& texture)
{
    // Each quad keeps four vertices of its own even where neighbours touch, because the texture
    // starts again from u0 at each quad.
    std::string out = " Mesh " + name + " {\n  " + std::to_string(quads.size() * 4) + ";\n";
    auto list = [&](size_t count, const std::function<std::string(size_t)>& item)
    {
        for (size_t i = 0; i < count; ++i)
            out += "  " + item(i) + (i + 1 < count ? ",\n" : ";\n");
    };
    const size_t vertices = quads.size() * 4;
    list(vertices,
         [&](size_t i)
         {
             const V3& p = quads[i / 4].corners[i % 4];
             return Num(p.x) + ";" + Num(p.y) + ";" + Num(p.z) + ";";
         });
    const auto faces = [&](size_t i)
    {
        const size_t base = (i / 2) * 4;
        // Two triangles per quad, both starting at corner 0: quad 1 has base 4 and gives 4,5,6 and
        // 4,6,7. The corners' order carries over to both.
        return i % 2 == 0 ? "3;" + std::to_string(base) + "," + std::to_string(base + 1) + "," +
                                std::to_string(base + 2) + ";"
                          : "3;" + std::to_string(base) + "," + std::to_string(base + 2) + "," +
                                std::to_string(base + 3) + ";";
    };
    out += "  " + std::to_string(quads.size() * 2) + ";\n";
    list(quads.size() * 2, faces);
    out += "  MeshNormals {\n  " + std::to_string(vertices) + ";\n";
    list(vertices,
         [&](size_t i)
         {
             const V3& n = quads[i / 4].normal;
             return Num(n.x) + ";" + Num(n.y) + ";" + Num(n.z) + ";";
         });
    out += "  " + std::to_string(quads.size() * 2) + ";\n";
    list(quads.size() * 2, faces);
    out += "  }\n  MeshTextureCoords {\n  " + std::to_string(vertices) + ";\n";
    list(vertices,
         [&](size_t i)
         {
             const Quad& q = quads[i / 4];
             const size_t k = i % 4;
             // Corner 0 gets (u0, v0), corner 1 (u1, v0), corner 2 (u1, v1) and corner 3 (u0, v1),
             // so the texture's top edge lies on the first two corners.
             const float u = (k == 1 || k == 2) ? q.u1 : q.u0, v = k >= 2 ? q.v1 : q.v0;
             return Num(u) + ";" + Num(v) + ";";
         });
    out += "  }\n  MeshMaterialList {\n  1;\n  " + std::to_string(quads.size() * 2) + ";\n";
    list(quads.size() * 2, [](size_t) { return std::string("0"); });
    WriteMaterial(out, "1;1;1;1", texture);
    out += "  }\n }\n";
    return out;
}

std::string WriteScenery(const std::string& level)
{
    // The ground is laid in strips of 6 from -40 until 130 is covered: 29 quads, the last one
    // ending at 134. The backdrop takes 9 quads of 20 and ends at 140, so both reach past the
    // battle line on either side.
    constexpr float kLeft = -40.0f, kRight = 130.0f, kNear = -4.0f, kFar = 30.0f;
    // Textures are clamped at their edges, so every quad holds its texture
    // once: the ground's tile (which repeats without a seam) once per quad
    // across and once from front to back, as a finer repeat would shimmer
    // at this grazing angle.
    constexpr float kSpan = 6.0f;
    std::vector<Quad> ground;
    for (float x = kLeft; x < kRight; x += kSpan)
        // Seen from above, clockwise: far-left, far-right, near-right, near-left.
        ground.push_back({{{x, 0, kFar}, {x + kSpan, 0, kFar}, {x + kSpan, 0, kNear}, {x, 0, kNear}},
                          {0, 1, 0},
                          0.0f,
                          0.0f,
                          1.0f,
                          1.0f});
    // The backdrop repeats every 20 units across, 5 high, its foot below the
    // ground's far edge so no seam shows.
    constexpr float kRepeat = 20.0f, kBottom = -0.6f, kTop = 4.4f;
    std::vector<Quad> backdrop;
    for (float x = kLeft; x < kRight; x += kRepeat)
        backdrop.push_back(
            {{{x, kTop, kFar}, {x + kRepeat, kTop, kFar}, {x + kRepeat, kBottom, kFar}, {x, kBottom, kFar}},
             {0, 0, -1},
             0.0f,
             0.0f,
             1.0f,
             1.0f});
    std::string out = "xof 0303txt 0032\nFrame " + level + " {\n FrameTransformMatrix {\n";
    WriteMatrix(out, V3{}, "  ");
    out += " }\n Frame Ground {\n  FrameTransformMatrix {\n";
    WriteMatrix(out, V3{}, "   ");
    out += "  }\n" + WriteStaticMesh("GroundStrip", ground, level + "Ground.dds") + " }\n";
    out += " Frame BackdropNoFog {\n  FrameTransformMatrix {\n";
    WriteMatrix(out, V3{}, "   ");
    out += "  }\n" + WriteStaticMesh("BackdropWall", backdrop, level + "Backdrop.dds") + " }\n}\n";
    return out;
}

// Writes to a temporary file beside the target and renames it at the end, so an interrupted or
// failed write leaves an existing file as it was. Returns false if the text cannot be written or
// the rename fails.
bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::error_code error;
    // The result is not checked here: if the folder could not be made, opening the temporary file
    // fails and is reported below.
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        // Binary mode keeps the line ends as they are, so the bytes are the same on every
        // platform. The inner block closes the stream before the rename, which Windows would
        // refuse on an open file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        if (!out.good())
            return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for a wrong call or an unknown mode, 1 when a file cannot be written, 0 for
    // success.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: meshgen figures|fixtures|scenery <folder>\n");
        return 2;
    }
    const std::string mode = argv[1];
    // Scenery is handled apart because it is written directly as text from the level's name and
    // needs no Figure.
    if (mode == "scenery")
    {
        for (const char* level : {"Level1", "Level2"})
        {
            const std::filesystem::path path =
                std::filesystem::path(argv[2]) / "Objects" / (std::string(level) + ".x");
            if (!WriteFile(path, WriteScenery(level)))
            {
                std::fprintf(stderr, "meshgen: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
        return 0;
    }
    std::vector<Figure> figures;
    if (mode == "figures")
    {
        for (const BipedSpec& spec : kBipeds)
            figures.push_back(MakeBiped(spec));
        figures.push_back(MakeWolf());
    }
    else if (mode == "fixtures")
        figures.push_back(MakeFixture());
    else
    {
        std::fprintf(stderr, "meshgen: unknown mode %s\n", mode.c_str());
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / "Objects";
    // The figures have all been built before the first is written. The first failure ends the run,
    // and files written before it remain.
    for (const Figure& figure : figures)
    {
        const std::filesystem::path path = folder / (figure.name + ".x");
        if (!WriteFile(path, WriteFigure(figure)))
        {
            std::fprintf(stderr, "meshgen: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%s: %zu triangles, %zu bones\n", path.string().c_str(), figure.body.indices.size() / 3,
                    figure.body.bones.size());
    }
    return 0;
}
