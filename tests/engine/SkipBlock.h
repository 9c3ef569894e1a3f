#pragma once
// Passes over one braced definition token by token, as a stand-in for a
// form's own reader; notes the first word inside when asked.

#include "common/Stream.h"

#include <string>

namespace engine_test
{

inline bool SkipBlock(Stream& stream, std::string* firstWord = nullptr)
{
    if (!stream.ReadBlockBegin())
        return false;
    char token[Stream::kStringTokenLimit + 1];
    for (int depth = 1; depth > 0;)
    {
        if (stream.ReadBlockBegin())
            ++depth;
        else if (stream.ReadBlockEnd())
            --depth;
        else if (!stream.ReadToken(token, sizeof token))
            return false;
        else if (firstWord && firstWord->empty())
            *firstWord = token;
    }
    return true;
}

} // namespace engine_test
