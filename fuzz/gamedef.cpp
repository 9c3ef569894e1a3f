// The readers of Game.def over arbitrary text: the keys, the "Levels" block
// and the "Forms" block (forms skipped brace by brace), then the start-up
// level choice over whatever was read.

#include "engine/GameDef.h"
#include "tests/common/MemoryStream.h"
#include "tests/engine/SkipBlock.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    GameSettings settings;
    LevelTable levels;
    settings.ResetOptionalKeys();
    if (settings.Read(stream) && levels.Read(stream))
        ReadForms(stream, [](const String&, Stream& s) { return engine_test::SkipBlock(s); });

    // Every level is found under its name, and the start-up choice is one of them.
    for (int i = 0; i < levels.GetCount(); ++i)
        if (levels.Find(levels.Get(i)->GetName()) != levels.Get(i))
            std::abort();
    if (PropertySet* startup = levels.FindStartup())
        if (levels.Find(startup->GetName()) != startup || startup->GetName() == kCommonLevelName)
            std::abort();
    if (levels.Get(levels.GetCount()) != nullptr)
        std::abort();
    return 0;
}
