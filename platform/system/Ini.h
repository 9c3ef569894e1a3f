#pragma once
// Reading of the program's INI file with profile-string semantics: section and
// key names compared without case, values trimmed and unquoted, the default when
// the file, the section or the key is missing.

#include <cstddef>
#include <string>

namespace platform
{

// The INI file beside the executable: its name with the extension replaced by
// ".ini" ("korvanta" -> "korvanta.ini", "game.bin" -> "game.ini").
std::string ProgramIniPath();

// The INI path for an executable path, by the rule above (for tests).
std::string IniPathForExecutable(const std::string& executablePath);

// The value of `key` in `[section]` of the file at `iniPath`, or `defaultValue`
// when there is none; cut to `bufferSize - 1` characters, as a fixed buffer of
// `bufferSize` characters holds (the default value is cut the same way).
std::string ReadProfileString(const std::string& iniPath, const std::string& section, const std::string& key,
                              const std::string& defaultValue, size_t bufferSize = 32);

} // namespace platform
