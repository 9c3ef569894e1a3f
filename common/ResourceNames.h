#pragma once
// Checks of names that reach the resource system from content, saves and
// settings (internal to the resource system's sources).

#include <string>

namespace resource_names
{

// A name may not leave its folder: no "..", no absolute path, no drive.
inline bool IsSafeRelativeName(const std::string& mapped)
{
    if (mapped.empty())
        return true;
    return mapped[0] != '/' && mapped.find(':') == std::string::npos && mapped.find("..") == std::string::npos;
}

// A name that becomes one path component (a language, a pack).
inline bool IsSafeComponent(const std::string& text)
{
    return !text.empty() && IsSafeRelativeName(text) && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos;
}

} // namespace resource_names
