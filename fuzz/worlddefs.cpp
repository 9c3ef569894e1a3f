// The readers of object, texture-animation, emitter, mesh and particle
// definitions over arbitrary text, then the frame stepping of whatever
// animation was read.

#include "tests/common/MemoryStream.h"
#include "world/EmitterDef.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/TexAnimationDef.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void CheckFrame(const TexAnimationDef& def, int frame)
{
    const int listed = def.fragments ? def.frames.GetCount() : def.frameCount;
    if (def.frames.IsEmpty() ? frame != 0 : (frame < 0 || frame >= listed))
        std::abort();
}

void StepFrames(TexAnimationDef& def, const uint8_t* data, size_t size)
{
    // Frames from pixels to fractions as a resolve over a 256 x 256 texture would.
    for (FrameRect& f : def.frames)
    {
        f.left /= 256.0f;
        f.top /= 256.0f;
        f.width /= 256.0f;
        f.height /= 256.0f;
    }
    if (def.fragments)
        def.frameCount = def.frames.GetCount();
    def.rate = size > 0 ? float(data[0]) / 16.0f : 1.0f;
    Point2F topLeft(0, 0), bottomRight(0, 0);
    int frame = -1;
    for (size_t i = 1; i < size && i < 64; ++i)
    {
        // Indices stay moderate: a grid steps to its cell one cell at a time.
        int asked = int(int8_t(data[i])) * 3;
        def.FrameRect(asked, topLeft, bottomRight);
        CheckFrame(def, asked);
        const float time = float(data[i]) / 8.0f;
        def.IsLastFrame(time, frame);
        if (def.Advance(time, frame, topLeft, bottomRight))
            CheckFrame(def, frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t kind = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    MemoryStream stream(text, true, (kind & 8) == 0);
    switch (kind % 8)
    {
    case 0:
    {
        ObjectItemDef def;
        if (def.ReadHeader(stream))
            def.Read(stream);
        break;
    }
    case 1:
    {
        TexAnimationDef def;
        if (def.Read(stream))
        {
            if (def.frameCount < 1)
                std::abort();
            // Grids of many cells are stepped only up to the indices asked.
            StepFrames(def, data + 1, std::min<size_t>(size - 1, 64));
        }
        break;
    }
    case 2:
    {
        EmitterDef def;
        def.Read(stream);
        break;
    }
    case 3:
    {
        MeshItemDef def;
        def.Read(stream);
        break;
    }
    case 4:
    {
        ParticleItemDef def;
        def.Read(stream);
        break;
    }
    default:
    {
        ObjectItemDef def;
        def.Read(stream);
        break;
    }
    }
    return 0;
}
