// The packed mode: BRF packs read into slices, fetched from the download
// server when missing or of another version.

#include "common/ResourceSystem.h"

#include "common/ResourceNames.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Ini.h"

#include <cstring>
#include <vector>

using resource_names::IsSafeComponent;

namespace
{

// A pack entry is text when its name carries the prefix of a text kind.
bool IsTextEntry(const char* name)
{
    for (const ResourceKind* kind :
         {&ResDef, &ResFongDef, &ResObjDef, &ResObj, &ResTex, &ResTexTer, &ResSnd, &ResMap})
        if (kind->textMode && std::strncmp(name, kind->prefix, std::strlen(kind->prefix)) == 0)
            return true;
    return false;
}

} // namespace

String ResourceSystem::GetPackFolder() const
{
    if (root.IsEmpty())
        return String();
    return root + "Resources/";
}

void ResourceSystem::SetHttpTransportFactory(HttpClient::TransportFactory factory)
{
    transportFactory = std::move(factory);
}

String ResourceSystem::GetDownloadServer()
{
    return String(platform::ReadProfileString(platform::ProgramIniPath(), "Korvanta", kDownloadServerKey,
                                              kDefaultDownloadServer, 1024)
                      .c_str());
}

bool ResourceSystem::DownloadPack(const String& localPath, const String& packName)
{
    String url = GetDownloadServer() + packName + ".bc";
    std::unique_ptr<HttpClient> client =
        transportFactory ? std::make_unique<HttpClient>(transportFactory) : std::make_unique<HttpClient>();
    return client->DownloadToFile(localPath, url, true, false);
}

static bool PackHeaderMatches(FileStream& stream, const String& path, const String& version)
{
    return stream.OpenWithMode(path, true, false) && stream.MatchLiteral("BRF_101", 7, false) &&
           stream.MatchLiteral(version.c_str(), 7, false);
}

bool ResourceSystem::OpenPack(FileStream& stream, const String& packName, const String& version)
{
    String folder = GetPackFolder();
    // The version field is 7 bytes; a pack name is one file of that folder.
    if (folder.IsEmpty() || version.GetLength() != 7 || !IsSafeComponent(packName.c_str()))
        return false;
    if (!platform::CreateFolder(folder.c_str()))
        return false;
    String path = folder + packName;
    if (platform::FileExists(path.c_str()) && PackHeaderMatches(stream, path, version))
        return true;
    stream.Close();
    if (!DownloadPack(path, packName))
        return false;
    if (PackHeaderMatches(stream, path, version))
        return true;
    stream.Close();
    return false;
}

bool ResourceSystem::LoadPack(const String& packName, const String& version)
{
    packed = true;
    FileStream stream;
    if (!OpenPack(stream, packName, version))
        return false;

    const int packSize = stream.GetSize();
    std::vector<String> added;
    auto refuse = [&]
    {
        for (const String& key : added)
        {
            if (ResourceFile** file = cache.Find(key))
                delete *file;
            cache.Remove(key);
        }
        stream.Close();
        return false;
    };

    // Every size and offset comes from the file: each is checked before use,
    // and every table must lie beyond the one before, so reading always ends.
    int position = 14;
    int entryCount = 0;
    for (;;)
    {
        if (stream.MatchLiteral("BRF_END", 7, false))
            break;
        if (!stream.MatchLiteral("BRF_RES_TBL", 11, false))
            return refuse();
        position += 11;
        int64_t next = -1;
        bool shortBlock = false;
        for (int i = 0; i < 10; ++i)
        {
            unsigned char entry[72];
            if (stream.ReadBytes(entry, 72) != 72)
                return refuse();
            position += 72;
            if (entry[0] == 0)
            {
                shortBlock = true;
                break;
            }
            int32_t offset = int32_t(platform::ReadLittle32(entry + 64));
            int32_t size = int32_t(platform::ReadLittle32(entry + 68));
            if (offset < 0 || size < 0 || int64_t(offset) + size > packSize || ++entryCount > kMaxPackEntries)
                return refuse();
            String name(reinterpret_cast<const char*>(entry),
                        int(strnlen(reinterpret_cast<const char*>(entry), 64)));
            // The first entry of a name wins, as in the cache of loose files.
            if (!cache.Contains(name))
            {
                cache.Set(name, new ResourceFile(stream.GetPath(), offset, size, IsTextEntry(name.c_str()), name));
                added.push_back(name);
            }
            next = int64_t(offset) + size;
        }
        if (next < 0)
            next = position; // a block without entries: the tag follows it
        if (next < position || next > packSize || !stream.Seek(int(next)))
            return refuse();
        position = int(next);
        if (shortBlock)
        {
            if (!stream.MatchLiteral("BRF_END", 7, false))
                return refuse();
            break;
        }
    }
    stream.Close();
    return true;
}
