/*
 * Reads the frames of a texture animation in pixels, turns them into fractions of the texture, and
 * answers which rectangle belongs to a given time. Read must come first, then Resolve, which needs
 * the texture's size; the frame methods work on the fractions and the rate that Resolve leaves.
 * They are const and keep no playing position, so the caller holds the frame number and one
 * definition can serve many items.
 */
#include "world/TexAnimationDef.h"

#include "common/Stream.h"
#include "common/directx/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// index modulo count, into 0 .. count - 1 (count >= 1).
int Reduce(int index, int count)
{
    // The remainder takes the sign of the index: -1 with 4 frames gives -1, which becomes 3.
    const int r = index % count;
    return r < 0 ? r + count : r;
}

// The integer part of rate x time, kept inside the int range.
int FrameOfTime(float rate, float time)
{
    // Cuts toward zero: rate 10 at time 0.35 is frame 3.
    const double n = std::trunc(double(rate) * double(time));
    if (std::isnan(n))
        return 0;
    // Converting a double outside the int range is undefined, so both ends are clamped before the
    // cast.
    if (n <= double(INT32_MIN))
        return INT32_MIN;
    return n >= double(INT32_MAX) ? INT32_MAX : int(n);
}

} // namespace

TexAnimationDef::TexAnimationDef() : WorldItemDef(WorldDefType::TextureAnimation) {}

bool TexAnimationDef::Read(Stream& stream)
{
    timeInterval = 0.0f;
    frameCount = 1;
    frames.Clear(true);
    if (!stream.ReadBlockBegin())
        return false;
    // The texture is the one required key; interval, type and frames may be missing.
    if (!stream.ReadString("Texture", texture))
        return false;
    stream.ReadFloat("TimeInterval", timeInterval);
    String kind;
    stream.ReadString("Type", kind);
    if (stream.MatchKeyword("Frames") && stream.ReadBlockBegin())
    {
        stream.ReadInt("Count", frameCount);
        // An entry is a corner, the letter x and a size. The comma after it is optional, as its
        // match is not tested.
        while (!stream.ReadBlockEnd())
        {
            Point2F corner(0.0f, 0.0f);
            Vec2 size(0.0f, 0.0f);
            if (!corner.ReadValue(stream) || !stream.MatchKeyword("x") || !size.ReadValue(stream))
                return false;
            frames.Add(::FrameRect{corner.x, corner.y, size.x, size.y});
            stream.MatchKeyword(",");
        }
    }
    if (!stream.ReadBlockEnd())
        return false;
    fragments = kind.CompareNoCase("Fragments") == 0;
    // A grid of no cells has nothing to step through.
    if (frameCount < 1)
        frameCount = 1;
    return true;
}

// Converts the frames in place, so it must run once per Read: a second run would divide the
// fractions again.
bool TexAnimationDef::Resolve(WorldDefLookup& world)
{
    TextureManager* textures = world.GetTextureManager();
    const TextureRef found = textures != nullptr ? textures->GetTextureByName(texture) : nullptr;
    if (found == nullptr)
    {
        ReportItemLoadError(String("TexAnimation"), name, String("invalid texture"), texture);
        return false;
    }
    if (frames.IsEmpty())
    {
        ReportItemLoadError(String("TexAnimation"), name, String("invalid frames"), String());
        return false;
    }
    textureWidth = found->GetWidth();
    textureHeight = found->GetHeight();
    const float w = float(textureWidth);
    const float h = float(textureHeight);
    // A cell 64 pixels wide in a texture of 256 becomes 0.25.
    for (::FrameRect& frame : frames)
    {
        frame.left /= w;
        frame.width /= w;
        frame.top /= h;
        frame.height /= h;
    }
    // A list has as many frames as it has entries, whatever Count said.
    if (fragments)
        frameCount = frames.GetCount();
    // An interval of 0 means a still picture and avoids the division; 0.1 gives a rate of 10.
    rate = timeInterval == 0.0f ? 0.0f : 1.0f / timeInterval;
    return true;
}

void TexAnimationDef::FrameRect(int& frame, Point2F& topLeft, Point2F& bottomRight) const
{
    if (frames.IsEmpty())
    {
        frame = 0;
        topLeft = bottomRight = Point2F(0.0f, 0.0f);
        return;
    }
    if (fragments)
    {
        frame = Reduce(frame, frames.GetCount());
        const ::FrameRect& r = frames[frame];
        topLeft = Point2F(r.left, r.top);
        bottomRight = Point2F(r.left + r.width, r.top + r.height);
        return;
    }
    const ::FrameRect& cell = frames[0];
    frame = Reduce(frame, frameCount < 1 ? 1 : frameCount);
    // Cells run left to right and wrap to the next row when the next cell would
    // pass the right edge. Worked out directly: a grid may have millions of cells.
    double perRow = double(frame) + 1.0;
    // With left 0, width 0.25 and frame 5, the smaller of 6 and 4 is 4 cells per row, so the frame
    // lies in row 1, column 1. The cap at frame + 1 keeps the later casts in the int range for
    // tiny cells, and the floor of 1 prevents a division by zero for a cell wider than the
    // texture.
    if (cell.width > 0.0f)
        perRow = std::min(perRow, std::max(1.0, std::floor((1.0 - double(cell.left)) / double(cell.width))));
    const int row = int(double(frame) / perRow);
    const int column = frame - int(double(row) * perRow);
    const float x = cell.left + float(column) * cell.width;
    const float y = cell.top + float(row) * cell.height;
    topLeft = Point2F(x, y);
    bottomRight = Point2F(x + cell.width, y + cell.height);
}

bool TexAnimationDef::IsLastFrame(float time, int frame) const
{
    if (frames.IsEmpty())
        return false;
    // A grid lists only its first cell: its last frame is the last cell.
    const int listed = fragments ? frames.GetCount() : frameCount;
    const int cycle = listed < 1 ? 1 : listed;
    const int reduced = Reduce(frame, cycle);
    if (reduced != cycle - 1)
        return false;
    // With 4 frames at rate 10, frame 3 gives false at time 0.35 and true at 0.45.
    return FrameOfTime(rate, time) != reduced;
}

bool TexAnimationDef::Advance(float time, int& frame, Point2F& topLeft, Point2F& bottomRight) const
{
    // A still picture at frame 0 has nothing to change. A caller that starts at -1 still gets its
    // rectangle once.
    if (frames.IsEmpty() || (rate == 0.0f && frame == 0))
        return false;
    int n = FrameOfTime(rate, time);
    // On false the caller's rectangle is left as it was.
    if (n == frame)
        return false;
    // Reduces n as well: frame 5 of 4 is stored as 1.
    FrameRect(n, topLeft, bottomRight);
    frame = n;
    return true;
}
