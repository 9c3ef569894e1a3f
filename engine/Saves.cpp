/*
 * Writes a file by collecting its whole content in memory before the target is replaced, and reads
 * one through a file stream. WriteFileWith and ReadFileWith open and close the stream around the
 * caller's body, which only has to handle the content.
 */
#include "engine/Saves.h"

#include "common/FileStream.h"
#include "platform/system/FileSystem.h"

const char kSaveVersion[] = "0.3";

CollectingStream::CollectingStream(bool textMode, bool enciphered)
    : Stream(String("memory"), textMode, true, enciphered)
{
}

CollectingStream::~CollectingStream()
{
    // A virtual call from the base destructor would no longer reach this class's RawClose, so the
    // stream is closed here.
    Close();
}

bool CollectingStream::RawOpenWrite()
{
    // Opening again starts an empty file; earlier bytes are not kept.
    bytes.clear();
    open = true;
    return true;
}

bool CollectingStream::RawClose()
{
    open = false;
    return true;
}

bool CollectingStream::RawWrite(const void* source, int count)
{
    bytes.append(static_cast<const char*>(source), size_t(count));
    return true;
}

bool WriteFileWith(const String& path, bool enciphered, const std::function<bool(Stream&)>& body,
                   const FileReplacer& replace)
{
    if (path.IsEmpty())
        return false;
    CollectingStream stream(true, enciphered);
    if (!stream.OpenWrite())
        return false;
    const bool written = body(stream);
    // Close flushes the last block; a body that failed halfway writes nothing.
    if (!stream.Close() || !written)
        return false;
    const std::string& bytes = stream.GetBytes();
    if (replace)
        return replace(path.c_str(), bytes);
    return platform::WriteFileReplacing(path.c_str(), bytes.data(), bytes.size());
}

bool ReadFileWith(const String& path, bool enciphered, const std::function<bool(Stream&)>& body)
{
    if (path.IsEmpty())
        return false;
    FileStream stream(path, true, true, enciphered);
    if (!stream.OpenRead())
        return false;
    const bool ok = body(stream);
    // The result of closing is not used: after reading, the body's answer alone decides.
    stream.Close();
    return ok;
}

bool WriteSaveHeader(Stream& stream, const String& levelName)
{
    return stream.WriteCString("Version", kSaveVersion) && stream.WriteString("Level", levelName);
}

bool ReadSaveHeader(Stream& stream, String& levelName)
{
    String version;
    // Cleared before the version check, so a refused file doesn't leave the caller with an earlier
    // level name.
    levelName.Clear();
    if (!stream.ReadString("Version", version) || version != kSaveVersion)
        return false;
    return stream.ReadString("Level", levelName);
}
