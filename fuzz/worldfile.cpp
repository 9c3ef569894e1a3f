// The outer readers of World.def and Strings.def over arbitrary text: the
// sections with their entries, or the text entries, on a World without an
// engine (so no object file is opened and nothing resolves).

#include "tests/common/MemoryStream.h"
#include "world/World.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    MemoryStream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1), true,
                        (mode & 2) == 0);
    World world;
    if (mode & 1)
    {
        const String language("ENU");
        String id;
        String text;
        while (!stream.AtEnd() && world.ReadStringEntry(id, text, stream, language))
        {
        }
    }
    else if (world.ReadSection(stream, "Objects", WorldDefType::Object))
    {
        world.ReadDefinitionSections(stream);
    }
    return 0;
}
