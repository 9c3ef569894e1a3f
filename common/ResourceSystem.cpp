/*
 * Turns a resource kind and name into a shared ResourceFile, fills the same cache from pack files,
 * and runs a thread that calls handlers when their events are signalled. In loose mode
 * OpenResource creates files on demand; LoadPack switches to packed mode, where only entries
 * already in the cache are found. The cache owns its files until the system is destroyed. The
 * handler list, the stop flag, the running handler and the stored error are shared with the wait
 * thread and guarded by waitLock, while wakeEvent makes that thread look at them again.
 */
#include "common/ResourceSystem.h"

#include "common/Errors.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Ini.h"

#include <algorithm>
#include <cstring>

// The prefix does double duty: it begins the cache key in OpenResource and decides in IsTextEntry
// whether a pack entry is text.
const ResourceKind ResDef = {"Def", "Defs\\", ".def", true, true};
const ResourceKind ResFongDef = {"FongDef", "Defs\\", ".fnt", true, true};
const ResourceKind ResObjDef = {"ObjDef", "Objects\\Defs\\", ".def", true, false};
const ResourceKind ResObj = {"Obj", "Objects\\", ".x", false, false};
const ResourceKind ResTex = {"Tex", "Textures\\", ".dds", false, true};
const ResourceKind ResTexTer = {"TexTer", "Textures\\Terrain\\", ".dds", false, false};
const ResourceKind ResSnd = {"Snd", "Sounds\\", ".ogg", false, false};
const ResourceKind ResMap = {"Map", "Maps\\", ".map", true, false};

namespace
{

// Names come from content and from saved files: a name may not leave its
// folder (no "..", no absolute path, no drive).
bool IsSafeRelativeName(const std::string& mapped)
{
    // An empty name cannot climb out of a folder, so it passes here; IsSafeComponent rejects it
    // separately.
    if (mapped.empty())
        return true;
    // The test for ".." is on the whole text, so a harmless name such as "a..b" is refused as
    // well.
    if (mapped[0] == '/' || mapped.find(':') != std::string::npos || mapped.find("..") != std::string::npos)
        return false;
    return true;
}

// A name that becomes one path component (a language, a pack).
bool IsSafeComponent(const std::string& text)
{
    // Backslashes are tested too, because language and pack names arrive without going through
    // MapSeparators.
    return !text.empty() && IsSafeRelativeName(text) && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos;
}

String WithTrailingSlash(const std::string& folder)
{
    // Adding a slash to an empty folder would turn relative paths into absolute ones.
    if (folder.empty() || folder.back() == '/')
        return String(folder.c_str());
    return String((folder + "/").c_str());
}

uint32_t ReadLittle32(const unsigned char* p)
{
    // Bytes 10 27 00 00 (hex) give 0x2710, which is 10000, whatever the byte order of the machine.
    // Widening to unsigned before the shift keeps a high top byte out of the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A pack entry is text when its name carries the prefix of a text kind.
bool IsTextEntry(const char* name)
{
    // Names of ObjDef entries also begin with "Obj", but kinds that are not text are passed over,
    // so the ObjDef prefix still gets its match.
    for (const ResourceKind* kind :
         {&ResDef, &ResFongDef, &ResObjDef, &ResObj, &ResTex, &ResTexTer, &ResSnd, &ResMap})
        if (kind->textMode && std::strncmp(name, kind->prefix, std::strlen(kind->prefix)) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- locator

ResourceSystem::ResourceSystem(const String& languageName, bool packedMode, const String& rootFolder)
    : packed(packedMode), language(languageName)
{
    root = WithTrailingSlash(platform::MapSeparators(rootFolder.IsEmpty() ? platform::ProgramFolder()
                                                                          : std::string(rootFolder.c_str())));
    // A language passed by the caller wins; otherwise the program's settings decide, with "ENU" as
    // the fallback.
    if (language.IsEmpty())
        language =
            String(platform::ReadProfileString(platform::ProgramIniPath(), "Korvanta", "Language", "ENU", 32)
                       .c_str());
    StartWaitThread();
}

ResourceSystem::~ResourceSystem()
{
    // Must come first: once the thread is joined, no OnSignal call can run while handlers are
    // detached and files deleted.
    StopWaitThread();
    {
        // Handlers that outlive the system must not call back into it.
        std::lock_guard<std::mutex> guard(waitLock);
        for (SoundNotifyHandler* handler : waitHandlers)
        {
            // With owner null, the handler's own destructor skips the call to
            // UnregisterWaitHandler.
            handler->owner = nullptr;
            handler->event.reset();
        }
        waitHandlers.clear();
    }
    for (auto position = cache.GetFirst(); position; cache.GetNext(position))
        delete *cache.GetValue(position);
    cache.Clear();
}

ResourceFile* ResourceSystem::OpenResource(const ResourceKind& kind, const String& name)
{
    String key = String(kind.prefix) + name;
    // Repeated requests share one object, and with it one stream position.
    if (ResourceFile** cached = cache.Find(key))
        return *cached;
    if (packed)
    {
        // Pack entries are named without their extension.
        if (key.EndsWithNoCase(kind.extension))
        {
            // Retries without the extension: "Sndhit.ogg" is 10 characters, less 4 leaves
            // "Sndhit".
            String bare(key.c_str(), key.GetLength() - int(std::strlen(kind.extension)));
            if (ResourceFile** cached = cache.Find(bare))
                return *cached;
        }
        // Packed mode never falls back to loose files, so callers must expect null here.
        return nullptr;
    }

    std::string mapped = platform::MapSeparators(name.c_str());
    std::string relative = platform::MapSeparators(kind.folder) + mapped;
    // ResMap with "town" gives "Maps/town.map"; a name that already contains a dot gets nothing
    // added.
    if (mapped.find('.') == std::string::npos)
        relative += kind.extension;
    bool refused = !IsSafeRelativeName(mapped);
    std::string path = std::string(root.c_str()) + relative;
    std::string overridePath;
    // The override repeats the relative path under the language's folder, for example
    // "Languages/ENU/Defs/x.def". An unusable language name just leaves it empty, and the plain
    // file is used.
    if (kind.languageOverride && IsSafeComponent(language.c_str()))
        overridePath = std::string(root.c_str()) + "Languages/" + language.c_str() + "/" + relative;
    ResourceFile* file =
        new ResourceFile(String(path.c_str()), String(overridePath.c_str()), kind.textMode, refused);
    // Refused names are cached like the others, so asking again returns the same object, which
    // fails to open.
    cache.Set(key, file);
    return file;
}

ResourceFile* ResourceSystem::FindByPath(const String& path, const char* const* extensions, int count) const
{
    // A linear walk over the whole cache, so the cost grows with the number of files opened so
    // far.
    for (auto position = cache.GetFirst(); position; cache.GetNext(position))
    {
        ResourceFile* file = *cache.GetValue(position);
        const String& filePath = file->GetPath();
        bool kindMatches = false;
        for (int i = 0; i < count; ++i)
            kindMatches = kindMatches || filePath.EndsWithNoCase(extensions[i]);
        // The path must match in full, ignoring case; the extension test only limits which kind of
        // file may answer.
        if (kindMatches && filePath.CompareNoCase(path) == 0)
            return file;
    }
    return nullptr;
}

ResourceFile* ResourceSystem::FindTextureByPath(const String& path) const
{
    static const char* const extensions[] = {".dds", ".jpg"};
    return FindByPath(path, extensions, 2);
}

ResourceFile* ResourceSystem::FindMeshByPath(const String& path) const
{
    static const char* const extensions[] = {".x"};
    return FindByPath(path, extensions, 1);
}

ResourceFile* ResourceSystem::FindSoundByPath(const String& path) const
{
    static const char* const extensions[] = {".ogg"};
    return FindByPath(path, extensions, 1);
}

// ---------------------------------------------------------------- packs

String ResourceSystem::GetPackFolder() const
{
    // Without a root there is no pack folder, and OpenPack takes the empty result as a failure.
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
    // The parts are joined as they are, so the server text must bring its own trailing slash. The
    // ".bc" belongs to the remote name only; the local file goes without it.
    String url = GetDownloadServer() + packName + ".bc";
    std::unique_ptr<HttpClient> client =
        transportFactory ? std::make_unique<HttpClient>(transportFactory) : std::make_unique<HttpClient>();
    return client->DownloadToFile(localPath, url, true, false);
}

static bool PackHeaderMatches(FileStream& stream, const String& path, const String& version)
{
    // The order matters: each match reads on from the one before, so success leaves the stream
    // open at byte 14, where LoadPack starts counting. A mismatch can leave it open too, so
    // callers close it.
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
    // The rejected local copy must be closed before the download writes to the same path.
    stream.Close();
    if (!DownloadPack(path, packName))
        return false;
    // The header is tested again, since the server may deliver another version or a damaged file.
    if (PackHeaderMatches(stream, path, version))
        return true;
    stream.Close();
    return false;
}

bool ResourceSystem::LoadPack(const String& packName, const String& version)
{
    // Set before the pack is opened, so even a failed load leaves the system in packed mode.
    packed = true;
    FileStream stream;
    if (!OpenPack(stream, packName, version))
        return false;

    const int packSize = stream.GetSize();
    // Holds only the names this call put in the cache, so a refusal does not remove entries of
    // packs loaded earlier.
    std::vector<String> added;
    auto refuse = [&]
    {
        for (const String& key : added)
        {
            // The file is deleted before its key is removed, because the cache holds the only
            // pointer to it.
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
    // Counts across all tables of the pack, not per table.
    int entryCount = 0;
    for (;;)
    {
        // Relies on a failed match leaving the stream where it was, as the table tag is tried next
        // at the same place.
        if (stream.MatchLiteral("BRF_END", 7, false))
            break;
        if (!stream.MatchLiteral("BRF_RES_TBL", 11, false))
            return refuse();
        // position mirrors the stream: the 14-byte header and this 11-byte tag make 25, and each
        // entry read adds 72, so a first table of ten entries ends at 745.
        position += 11;
        int64_t next = -1;
        bool shortBlock = false;
        for (int i = 0; i < 10; ++i)
        {
            unsigned char entry[72];
            if (stream.ReadBytes(entry, 72) != 72)
                return refuse();
            position += 72;
            // An empty name ends the table early. Its 72 bytes have been read and are already
            // counted in position.
            if (entry[0] == 0)
            {
                shortBlock = true;
                break;
            }
            int32_t offset = int32_t(ReadLittle32(entry + 64));
            int32_t size = int32_t(ReadLittle32(entry + 68));
            // The sum is taken in 64 bits, so two large 32-bit values cannot wrap round and pass
            // the size test. Values with the top bit set have become negative and are refused
            // first.
            if (offset < 0 || size < 0 || int64_t(offset) + size > packSize || ++entryCount > kMaxPackEntries)
                return refuse();
            // A name that fills all 64 bytes has no terminating zero, so its length is bounded
            // here.
            String name(reinterpret_cast<const char*>(entry),
                        int(strnlen(reinterpret_cast<const char*>(entry), 64)));
            // The first entry of a name wins, as in the cache of loose files.
            if (!cache.Contains(name))
            {
                // The entry's name is the cache key as it stands, so it must already have the
                // prefix + name form that OpenResource builds.
                cache.Set(name, new ResourceFile(stream.GetPath(), offset, size, IsTextEntry(name.c_str())));
                added.push_back(name);
            }
            // Overwritten by each entry, so the next tag is expected right after the data of the
            // last one listed.
            next = int64_t(offset) + size;
        }
        if (next < 0)
            next = position; // a block without entries: the tag follows it
        // next may not lie before the end of the table just read, so every round moves forward.
        // With one entry and an end mark, position is 169; an entry at offset 169 of 1000 bytes
        // puts the next tag at 1169.
        if (next < position || next > packSize || !stream.Seek(int(next)))
            return refuse();
        position = int(next);
        if (shortBlock)
        {
            // A table that ended early must be the last. After a full one, the top of the loop
            // accepts either the end tag or another table.
            if (!stream.MatchLiteral("BRF_END", 7, false))
                return refuse();
            break;
        }
    }
    // The slices keep only the pack's path and open it themselves when they are read.
    stream.Close();
    return true;
}

SoundNotifyHandler::SoundNotifyHandler() = default;

SoundNotifyHandler::~SoundNotifyHandler()
{
    // Blocks until a running OnSignal has ended, unless the wait thread itself destroys the
    // handler.
    if (owner)
        owner->UnregisterWaitHandler(this);
}

bool ResourceSystem::RegisterWaitHandler(SoundNotifyHandler* handler)
{
    if (!handler)
        return false;
    std::unique_lock<std::mutex> guard(waitLock);
    // Registering twice with the same system succeeds and changes nothing; a handler that belongs
    // to another system is turned down.
    if (handler->owner)
        return handler->owner == this;
    // The wait list also carries wakeEvent, so it is one longer than the number of handlers.
    if (int(waitHandlers.size()) >= kMaxWaitHandlers)
    {
        // Released first, so writing the log does not hold up the wait thread.
        guard.unlock();
        AppendErrorLog(String("Event-wait thread: more than 63 handlers, registration refused"));
        return false;
    }
    handler->owner = this;
    handler->event = std::make_shared<platform::Event>(false);
    waitHandlers.push_back(handler);
    guard.unlock();
    // The thread is waiting on an older list; without this wake-up it would not notice the new
    // event until some other one fired.
    wakeEvent.Set();
    return true;
}

void ResourceSystem::UnregisterWaitHandler(SoundNotifyHandler* handler)
{
    if (!handler)
        return;
    std::unique_lock<std::mutex> guard(waitLock);
    // Makes a second call, or one for a handler of another system, do nothing.
    if (handler->owner != this || !handler->event)
        return;
    // Removed before the wait below, which releases the lock: from here on the wait thread can no
    // longer pick this handler.
    waitHandlers.erase(std::remove(waitHandlers.begin(), waitHandlers.end(), handler), waitHandlers.end());
    // A call already running on the wait thread must end before the caller
    // may free the handler; the wait thread itself must not wait for itself.
    if (platform::CurrentThreadId() != waitThread.GetId())
        waitIdle.wait(guard, [&] { return runningHandler != handler; });
    handler->owner = nullptr;
    handler->event.reset();
    guard.unlock();
    // Lets the thread rebuild its list without this event.
    wakeEvent.Set();
}

void ResourceSystem::StartWaitThread()
{
    if (waitThread.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        // Cleared before the start, or a thread started again after StopWaitThread would leave its
        // loop at once.
        stopWaitThread = false;
    }
    waitThread.Start([this] { EventWaitThreadProc(); });
}

void ResourceSystem::StopWaitThread()
{
    if (!waitThread.IsRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        // Set before the wake-up, so the thread finds it when it takes the lock.
        stopWaitThread = true;
    }
    wakeEvent.Set();
    // Waits for a running OnSignal to finish, so this must not be called from inside one.
    waitThread.Join();
}

void ResourceSystem::EventWaitThreadProc()
{
    std::vector<std::shared_ptr<platform::Event>> events;
    std::vector<platform::Event*> waitList;
    for (;;)
    {
        events.clear();
        waitList.clear();
        {
            std::lock_guard<std::mutex> guard(waitLock);
            if (stopWaitThread)
                break;
            for (SoundNotifyHandler* handler : waitHandlers)
                events.push_back(handler->event);
        }
        // The snapshot keeps every event alive while it is waited on, even
        // when its handler unregisters meanwhile.
        waitList.push_back(&wakeEvent);
        for (auto& event : events)
            waitList.push_back(event.get());
        int index = platform::WaitForAnyEvent(waitList.data(), int(waitList.size()));
        // Index 0 is wakeEvent: the list or the stop flag may have changed, so start over. Handler
        // events begin at 1, hence the index - 1 below.
        if (index <= 0)
            continue;
        SoundNotifyHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> guard(waitLock);
            if (stopWaitThread)
                break;
            // The handler may have unregistered since the snapshot. Comparing events rather than
            // handlers also drops a stale signal after a new registration, because that creates a
            // new event.
            for (SoundNotifyHandler* candidate : waitHandlers)
                if (candidate->event == events[size_t(index - 1)])
                    handler = candidate;
            // Chosen and marked under one lock, so UnregisterWaitHandler either removes the
            // handler before it is picked or sees it here and waits.
            runningHandler = handler;
        }
        if (!handler)
            continue;
        std::exception_ptr error;
        try
        {
            // Called without the lock, so OnSignal can itself register or unregister handlers. The
            // handler is not dereferenced after this call.
            handler->OnSignal();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(waitLock);
            runningHandler = nullptr;
            // Only the first error is kept until RethrowWaitThreadError collects it; later ones
            // are dropped.
            if (error && !waitThreadError)
                waitThreadError = error;
        }
        // Wakes all waiters, since each checks for its own handler.
        waitIdle.notify_all();
    }
}

bool ResourceSystem::HasWaitThreadError() const
{
    std::lock_guard<std::mutex> guard(waitLock);
    // Only looks; the error stays stored for RethrowWaitThreadError.
    return bool(waitThreadError);
}

void ResourceSystem::RethrowWaitThreadError()
{
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        // Taken and cleared under the lock, so an error is raised once, on the caller's thread,
        // and the next one can be stored.
        error = waitThreadError;
        waitThreadError = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

int ResourceSystem::GetWaitHandlerCount() const
{
    std::lock_guard<std::mutex> guard(waitLock);
    return int(waitHandlers.size());
}
