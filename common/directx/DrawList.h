#pragma once
// The deferred draw lists of Graphics: while recording, the device-facing
// operations of Graphics store into the current draw item of a list instead
// of executing; a list replays its items later, in the order they were added
// or, for a sorted list, by descending key.

#include "common/Array.h"
#include "common/HashMap.h"
#include "common/String.h"
#include "common/ValueTypes.h"
#include "common/directx/RenderBuffers.h"
#include "common/directx/TextureRef.h"

#include <cstdint>
#include <memory>

class MeshFile;
class MeshInstance;
class MeshNode;
// Texture name to the texture shown in its place (a HashMap<TextureRef> converts to it).
using TextureSubstitutionMap = HashMap<String, TextureRef>;

namespace platform::d3dx
{
class Font;
}

struct DrawItem
{
    float key = 0.0f;
    SharedMatrix world;
    // Held, so that the cache releasing them before the replay frees nothing bound.
    TextureRef texture0;
    TextureRef texture1;
    bool vertexBound = false;
    bool vertexUnbound = false;
    VertexAllocationRef vertexRange;
    bool indexed = false;
    bool plain = false;
    const PrimitiveDesc* primitive = nullptr;
    int32_t minIndex = 0;
    int32_t maxIndex = 0;
    int32_t start = 0;
    int32_t primitiveCount = 0;
    IndexAllocationRef indexRange;
    VertexAllocationRef plainRange;
    Color colour{0};
    uint8_t pass = 0;
    MeshNode* node = nullptr;
    MeshInstance* instance = nullptr;
    TextureSubstitutionMap* substitutions = nullptr;
    MeshFile* mesh = nullptr;
    // A text in a system font (no font: none), drawn after the buffer and mesh draws.
    std::shared_ptr<platform::d3dx::Font> textFont;
    WString text;
    platform::d3d::Rect textRect{0, 0, 0, 0};
    Color textColour{0};
    uint32_t textFlags = 0;

    // Back to a fresh item; the buffer references go back to their pools.
    void Reset();
    // Asks for the memory that Reset releases.
    void PrefetchHeld() const;
};

// An item of a sorted list with its key, kept apart from the items so that
// ordering them reads none.
struct DrawSortEntry
{
    float key;
    uint32_t index;
};

struct DrawList
{
    bool sorted = false;
    Array<DrawItem> items{256, 64};
    int32_t used = 0;
    // Replay order of a sorted list (descending key; equal keys as added).
    // Read through Graphics, which brings it up to date first.
    Array<uint32_t> order{256, 64};
    // The items added while sorted; from `settled` on not yet in `order`.
    Array<DrawSortEntry> entries{256, 64};
    int32_t settled = 0;
    // A key that compares with nothing (NaN) was added: the later ones are
    // placed one by one among those before them, as a search would.
    bool unordered = false;
};

// Stand-ins for the mesh draws (tests); an empty entry draws through the
// mesh file on the device.
struct MeshDrawFunctions
{
    void (*draw)(MeshFile* mesh, const SharedMatrix& world, int pass, Color colour, MeshInstance* instance,
                 TextureSubstitutionMap* substitutions) = nullptr;
    void (*drawNode)(MeshFile* mesh, MeshNode* node, Color colour, MeshInstance* instance,
                     TextureSubstitutionMap* substitutions) = nullptr;
};
