#pragma once
// The resource locator: content files are opened by kind and name from the
// kind's folder beside the executable (a copy in "Languages/<language>/" wins
// for definitions, fonts and textures), one ResourceFile per name for the
// system's life; or, in packed mode, slices of pack files. The same object runs
// the event-wait thread, which runs registered handlers when their events are
// signalled. Sources: ResourceLocator.cpp, ResourcePack.cpp and
// EventWaitThread.cpp.

#include "common/HashMap.h"
#include "common/HttpClient.h"
#include "common/ResourceFile.h"
#include "common/String.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

class ResourceSystem;

// One row of the kinds table.
struct ResourceKind
{
    const char* prefix;    // also the kind's part of cache keys
    const char* folder;    // relative to the program folder, trailing '\'
    const char* extension; // with its dot; added to names that hold no dot
    bool textMode;
    bool languageOverride; // the copy in the language's folder wins
};

extern const ResourceKind ResDef;     // "Defs\" ".def"
extern const ResourceKind ResFongDef; // "Defs\" ".fnt" (font files)
extern const ResourceKind ResObjDef;  // "Objects\Defs\" ".def"
extern const ResourceKind ResObj;     // "Objects\" ".x"
extern const ResourceKind ResTex;     // "Textures\" ".dds"
extern const ResourceKind ResTexTer;  // "Textures\Terrain\" ".dds"
extern const ResourceKind ResSnd;     // "Sounds\" ".ogg"
extern const ResourceKind ResMap;     // "Maps\" ".map"

// A handler of the event-wait thread: OnSignal runs on that thread whenever
// the handler's event is signalled. A derived class must unregister in its
// own destructor, before its members go: the base destructor unregisters too,
// but a call running then would meet a half-destroyed object.
class SoundNotifyHandler
{
  public:
    SoundNotifyHandler();
    virtual ~SoundNotifyHandler(); // unregisters when still registered
    SoundNotifyHandler(const SoundNotifyHandler&) = delete;
    SoundNotifyHandler& operator=(const SoundNotifyHandler&) = delete;

    // Runs on the event-wait thread, without the thread's lock.
    virtual void OnSignal() {}

    ResourceSystem* GetOwner() const { return owner; }
    // The event to signal; null while not registered.
    platform::Event* GetEvent() const { return event.get(); }

  private:
    friend class ResourceSystem;
    ResourceSystem* owner = nullptr;
    std::shared_ptr<platform::Event> event;
};

class ResourceSystem
{
  public:
    // One wait covers at most 64 events, the first being the wake event.
    static constexpr int kMaxWaitHandlers = 63;
    // Most entries a pack may hold.
    static constexpr int kMaxPackEntries = 65536;
    // The download server of packs: key of section "Korvanta" in the INI file.
    static constexpr const char* kDownloadServerKey = "DownloadServer";
    static constexpr const char* kDefaultDownloadServer = "https://downloads.brellin.example/korvanta/";

    // An empty language is read from the INI file ("Language" of section
    // "Korvanta", default "ENU"). An empty root folder is the program folder.
    // Starts the event-wait thread.
    explicit ResourceSystem(const String& language = String(), bool packed = false,
                            const String& rootFolder = String());
    virtual ~ResourceSystem();
    ResourceSystem(const ResourceSystem&) = delete;
    ResourceSystem& operator=(const ResourceSystem&) = delete;

    // The file for the kind and name, owned by the system and not opened.
    // Never null in loose mode (a name that would leave its folder gives a
    // file that never opens); null in packed mode when the pack lacks it.
    ResourceFile* OpenResource(const ResourceKind& kind, const String& name);
    ResourceFile* OpenResource(const ResourceKind& kind, const char* name)
    {
        return OpenResource(kind, String(name));
    }

    const String& GetLanguage() const { return language; }
    const String& GetRootFolder() const { return root; }
    bool IsPacked() const { return packed; }

    // ---- packed mode
    // Switches to packed mode and registers every entry of the pack as a slice.
    // False for a pack that is missing, of another version (after a failed
    // download) or malformed; the entries of a refused pack are dropped.
    bool LoadPack(const String& packName, const String& version);
    // Opens the pack in `stream` (binary) past its 14-byte header, downloading
    // it first when it is missing or of another version.
    bool OpenPack(FileStream& stream, const String& packName, const String& version);
    // Fetches `packName` + ".bc" from the download server into `localPath`.
    bool DownloadPack(const String& localPath, const String& packName);
    // "Resources/" in the root folder, beside the content folders. A folder
    // that happens to be named "bin" never sends packs to its parent (such as
    // "/usr/Resources/").
    String GetPackFolder() const;
    // The transport that DownloadPack's client uses (default: libcurl).
    void SetHttpTransportFactory(HttpClient::TransportFactory factory);
    // The download server's base address from the INI file.
    static String GetDownloadServer();

    // A cached file by its path among textures (".dds", ".jpg"), meshes
    // (".x") and sounds (".ogg"), without regard to case; null when none.
    ResourceFile* FindTextureByPath(const String& path) const;
    ResourceFile* FindMeshByPath(const String& path) const;
    ResourceFile* FindSoundByPath(const String& path) const;

    // ---- event-wait thread
    // Creates the handler's event and lets the thread wait on it. False, with
    // a note in "Errors.txt", beyond kMaxWaitHandlers; false for a handler of
    // another system.
    bool RegisterWaitHandler(SoundNotifyHandler* handler);
    // Stops waiting on the handler's event and frees it. Returns only after a
    // call of the handler running on the thread has ended (unless called from
    // that call itself); the handler never runs afterwards.
    void UnregisterWaitHandler(SoundNotifyHandler* handler);
    void StartWaitThread();
    // Asks the thread to end after its current handler call and joins it.
    void StopWaitThread();
    int GetWaitHandlerCount() const;

    // Errors raised by handlers on the event-wait thread wait for the main
    // thread: the first one whole, the later ones counted. This raises the
    // first again on the calling thread, after a note in "Errors.txt" of how
    // many came after it, and forgets them all. The frame loop calls it.
    void RethrowWaitThreadError();
    bool HasWaitThreadError() const;
    // Errors raised on the thread since the last RethrowWaitThreadError.
    int GetWaitThreadErrorCount() const;

  private:
    void EventWaitThreadProc();
    void ReleaseWaitHandlers();
    ResourceFile* FindByPath(const String& path, const char* const* extensions, int count) const;

    bool packed = false;
    String language;
    String root;
    HashMap<String, ResourceFile*> cache{17};
    HttpClient::TransportFactory transportFactory;

    platform::Thread waitThread;
    mutable std::mutex waitLock;
    std::condition_variable waitIdle; // a handler call has ended
    platform::Event wakeEvent;
    std::vector<SoundNotifyHandler*> waitHandlers; // in registration order
    SoundNotifyHandler* runningHandler = nullptr;
    bool stopWaitThread = false;
    std::exception_ptr waitThreadError;
    int waitThreadErrorCount = 0;
};
