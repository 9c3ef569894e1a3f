/*
 * Looks up one value in an INI file by reading it line by line, and works out that file's path
 * from the executable's path. Each lookup opens and scans the file again, so nothing is cached and
 * an edit shows at the next call.
 */
#include "platform/system/Ini.h"

#include "platform/system/FileSystem.h"

#include <fstream>

namespace platform
{

std::string IniPathForExecutable(const std::string& executablePath)
{
    size_t slash = executablePath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = executablePath.rfind('.');
    // Only a dot inside the file name, and not its first character, starts an
    // extension: Linux executables usually have none.
    if (dot != std::string::npos && dot > nameStart)
        return executablePath.substr(0, dot) + ".ini";
    // "/opt/v1.2/korvanta" lands here, since its last dot lies in a folder name; ".game" does too
    // and gives ".game.ini".
    return executablePath + ".ini";
}

std::string ProgramIniPath()
{
    std::string exe = ExecutablePath();
    if (exe.empty())
        return ProgramFolder() + "korvanta.ini";
    return IniPathForExecutable(exe);
}

static std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

static std::string Cut(std::string text, size_t bufferSize)
{
    // Size 0 must be caught first, as bufferSize - 1 would wrap around to a huge limit.
    if (bufferSize == 0)
        return {};
    if (text.size() > bufferSize - 1)
        text.resize(bufferSize - 1);
    return text;
}

std::string ReadProfileString(const std::string& iniPath, const std::string& section, const std::string& key,
                              const std::string& defaultValue, size_t bufferSize)
{
    std::ifstream file(ResolvePath(iniPath), std::ios::binary);
    if (!file)
        return Cut(defaultValue, bufferSize);

    bool inSection = false;
    std::string line;
    while (std::getline(file, line))
    {
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[')
        {
            // A header without ']' takes the rest of the line as its name.
            size_t close = text.find(']');
            std::string name =
                Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = SameNameNoCase(name, section);
            continue;
        }
        if (!inSection)
            continue;
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = Trim(text.substr(0, equals));
        if (!SameNameNoCase(name, key))
            continue;
        std::string value = Trim(text.substr(equals + 1));
        // Unquoting comes after trimming, so blanks inside the quotes survive.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first match wins; a section that appears twice is searched in both places.
        return Cut(value, bufferSize);
    }
    return Cut(defaultValue, bufferSize);
}

} // namespace platform
