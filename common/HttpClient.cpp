/*
 * Downloads URLs to memory, text or files and posts forms through a replaceable transport. Each
 * request runs inside a SessionScope, which borrows an open session or opens one for the duration.
 * Downloads go through OpenUrl, which accepts status 200 alone, and then read the body themselves.
 * File downloads fill a temporary file beside the target and rename it at the end. Failures come
 * back as false or null, and one process-wide abort flag is polled while bodies are read.
 */
#include "common/HttpClient.h"

#include "platform/system/Ascii.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/FileSystem.h"
#include "platform/system/Ini.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

// Shared by all clients and polled between reads, so a read already in progress is not
// interrupted. It stays set until SetAbort(false).
std::atomic<bool> abortFlag{false};

constexpr char kBcfTag[] = "BCF_101";
// The array holds 8 bytes with its terminating zero; the body carries the 7 characters alone.
constexpr size_t kBcfTagLength = 7;
constexpr uint32_t kEndOfChunks = 0xFFFFFFFFu;
// Body pieces copied per read in raw downloads.
constexpr size_t kCopyPieceSize = 0x80000;

std::unique_ptr<platform::HttpTransport> MakeCurlTransport(const char* userAgent)
{
    platform::HttpOptions options;
    options.userAgent = userAgent;
    return platform::CreateCurlTransport(options);
}

// Reads exactly `size` bytes; false on a short body, a failure or an abort.
bool ReadFull(platform::HttpResponse& body, void* destination, size_t size)
{
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < size)
    {
        if (HttpClient::IsAborted())
            return false;
        // A read may deliver less than asked, for instance 4, 4 and 2 bytes of 10, so the loop
        // goes on until `size` is reached. An end of body before that is a failure.
        int64_t count = body.Read(out + done, size - done);
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}

bool ReadUint32(platform::HttpResponse& body, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadFull(body, bytes, 4))
        return false;
    value = platform::ReadLittle32(bytes);
    return true;
}

bool WriteAll(std::FILE* file, const void* data, size_t size)
{
    if (HttpClient::IsAborted())
        return false;
    // An empty piece counts as written, which lets a chunk of raw size 0 pass.
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// The local path's file name: what follows its last '\' or '/'.
std::string FileNameOf(const String& path)
{
    std::string text(path.c_str(), size_t(path.GetLength()));
    size_t separator = text.find_last_of("\\/");
    // A path that ends in a separator gives an empty name, which DownloadToFile refuses.
    return separator == std::string::npos ? text : text.substr(separator + 1);
}


// Reads and checks the BCF header: the tag, and a name equal to `fileName`.
// The name is only compared, never used to build a path.
bool ReadBcfHeader(platform::HttpResponse& body, const std::string& fileName)
{
    char tag[kBcfTagLength];
    if (!ReadFull(body, tag, kBcfTagLength) || std::memcmp(tag, kBcfTag, kBcfTagLength) != 0)
        return false;
    // After the tag come a 16-bit little-endian length and a name of exactly that many bytes. The
    // body then stands at the first chunk, where UnpackBodyToFile takes over.
    uint8_t lengthBytes[2];
    if (!ReadFull(body, lengthBytes, 2))
        return false;
    uint32_t length = platform::ReadLittle16(lengthBytes);
    if (length == 0 || length >= HttpClient::kMaxNameLength)
        return false;
    std::string name(length, '\0');
    if (!ReadFull(body, name.data(), length))
        return false;
    return platform::SameNameNoCase(name, fileName);
}

constexpr char kTemporarySuffix[] = ".part";

// Removes the temporary files of downloads to `target` ("<name>.part<n>",
// without regard to case) that a killed run left behind.
void RemoveLeftoverTemporaries(const std::string& target)
{
    // "data/a.bin" splits into the folder "data/" and the stem "a.bin.part"; a bare name is looked
    // for in "./".
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    std::string stem = target.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporarySuffix;
    for (const std::string& name : platform::ListFolder(folder))
    {
        if (name.size() <= stem.size() || !platform::EqualsNoCase(name.data(), stem.data(), stem.size()))
            continue;
        // The rest of the name must be digits: "a.bin.part12" is removed, "a.bin.part1x" stays.
        if (name.find_first_not_of("0123456789", stem.size()) == std::string::npos)
            platform::RemoveFile(folder + name);
    }
}

// A file beside `target` that no one else is using, opened for writing.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string& temporaryPath)
{
    // Tries the suffixes .part0 to .part99 and gives up with null and an empty path when none can
    // be created.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = target + kTemporarySuffix + std::to_string(attempt);
        // "x": fails when the name exists, so a leftover is never reused.
        if (std::FILE* file = std::fopen(temporaryPath.c_str(), "wbx"))
            return file;
    }
    temporaryPath.clear();
    return nullptr;
}

bool IsUrlSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    // The bytes are taken as unsigned because a negative char would make `c >> 4` index outside
    // kHex. "a b&c" becomes "a+b%26c".
    for (unsigned char c : text)
    {
        if (IsUrlSafe(c))
            out += char(c);
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

} // namespace

// Opens the session for one request when it is not open, and closes it again
// at the end of that request.
class HttpClient::SessionScope
{
  public:
    // Scopes nest: DownloadToMemory and DownloadToFile hold one around the call of OpenUrl, whose
    // own scope then finds the session open and leaves it. Without the outer one the session would
    // close before the body is read.
    explicit SessionScope(HttpClient& owner) : client(owner), openedHere(!owner.IsOpen())
    {
        if (openedHere)
            client.Open();
    }
    ~SessionScope()
    {
        if (openedHere)
            client.Close();
    }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

    platform::HttpTransport* Transport() const { return client.session.get(); }

  private:
    HttpClient& client;
    bool openedHere;
};

HttpClient::TransportFactory HttpClient::DefaultTransportFactory()
{
    return MakeCurlTransport;
}

HttpClient::HttpClient(TransportFactory transportFactory, bool openNow) : factory(std::move(transportFactory))
{
    if (openNow)
        Open();
}

HttpClient::~HttpClient()
{
    Close();
}

// Does nothing when a session exists. An empty factory, or one that returns null, gives false.
bool HttpClient::Open()
{
    if (!session && factory)
        session = factory(kUserAgent);
    return session != nullptr;
}

bool HttpClient::IsOpen() const
{
    return session != nullptr;
}

void HttpClient::Close()
{
    session.reset();
}

std::unique_ptr<platform::HttpResponse> HttpClient::OpenUrl(const String& url)
{
    SessionScope scope(*this);
    if (!scope.Transport())
        return nullptr;
    auto response = scope.Transport()->Get(std::string(url.c_str(), size_t(url.GetLength())));
    if (!response || response->GetStatus() != 200)
        return nullptr;
    return response;
}

std::unique_ptr<uint8_t[]> HttpClient::DownloadToMemory(const String& url, size_t& length)
{
    length = 0;
    SessionScope scope(*this);
    auto response = OpenUrl(url);
    if (!response)
        return nullptr;
    int64_t announced = response->GetContentLength();
    // The buffer is allocated in one piece, so a body of unannounced length (negative) is refused
    // along with one above the limit.
    if (announced < 0 || uint64_t(announced) > kMaxMemorySize)
        return nullptr;
    size_t size = size_t(announced);
    // An empty body is a success with a non-null buffer and length 0, so callers must test the
    // pointer. The buffer has no terminating zero.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!buffer || !ReadFull(*response, buffer.get(), size))
        return nullptr;
    length = size;
    return buffer;
}

bool HttpClient::DownloadText(const String& url, String& text)
{
    // Cleared first, so a failed download leaves an empty text and not the old one.
    text.Clear();
    size_t length = 0;
    auto buffer = DownloadToMemory(url, length);
    // A String holds at most kMaxLength characters; a longer text is refused
    // rather than cut.
    if (!buffer || length > size_t(String::kMaxLength))
        return false;
    text = String(reinterpret_cast<const char*>(buffer.get()), int(length));
    return true;
}

bool HttpClient::DownloadToFile(const String& localPath, const String& url, bool packed, bool skipMode)
{
    std::string fileName = FileNameOf(localPath);
    if (fileName.empty())
        return false;
    std::string target = platform::ResolvePath(std::string(localPath.c_str(), size_t(localPath.GetLength())));
    RemoveLeftoverTemporaries(target);
    SessionScope scope(*this);
    auto response = OpenUrl(url);
    if (!response)
        return false;
    // The header is checked before the temporary file is created, so a body with the wrong tag or
    // name writes nothing.
    if (packed && !ReadBcfHeader(*response, fileName))
        return false;

    std::string temporary;
    std::FILE* file = CreateTemporaryBeside(target, temporary);
    if (!file)
        return false;
    bool ok = packed ? UnpackBodyToFile(*response, file, skipMode) : CopyBodyToFile(*response, file);
    // The bytes are on disk before the rename makes them the target, so a
    // crash never leaves a target with a missing tail. A full disk may only
    // show when the buffered tail is written.
    ok = ok && platform::FlushToDisk(file);
    // fclose stands first so that the file is closed after a failure too; it must be closed before
    // the rename or the removal below.
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = platform::RenameReplace(temporary, target);
    // A failure before the rename leaves an existing target as it was.
    if (!ok)
        platform::RemoveFile(temporary);
    return ok;
}

// Needs no announced length: a read of 0 ends the body and a negative one is a failure. The size
// limit is tested before each write.
bool HttpClient::CopyBodyToFile(platform::HttpResponse& body, std::FILE* file)
{
    std::vector<uint8_t> piece(kCopyPieceSize);
    uint64_t total = 0;
    for (;;)
    {
        if (IsAborted())
            return false;
        int64_t count = body.Read(piece.data(), piece.size());
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        total += uint64_t(count);
        if (total > kMaxFileSize || !WriteAll(file, piece.data(), size_t(count)))
            return false;
    }
}

// Each chunk is three little-endian 32-bit values (raw size, packed size, check), then the padding
// in skip mode, then the packed data. Chunks are unpacked independently and appended in order.
bool HttpClient::UnpackBodyToFile(platform::HttpResponse& body, std::FILE* file, bool skipMode)
{
    std::vector<uint8_t> packedBytes;
    std::vector<uint8_t> rawBytes;
    uint64_t total = 0;
    for (;;)
    {
        uint32_t rawSize = 0;
        if (!ReadUint32(body, rawSize))
            return false;
        // The end marker stands where a raw size would and no other values follow it, so it is
        // tested before the next two are read and before the size limit.
        if (rawSize == kEndOfChunks)
        {
            // Bytes after the end marker are ignored, but a body that breaks
            // off before its announced end is still a failed transfer.
            uint8_t tail[64];
            return !IsAborted() && body.Read(tail, sizeof tail) >= 0;
        }
        uint32_t packedSize = 0;
        uint32_t check = 0;
        if (!ReadUint32(body, packedSize) || !ReadUint32(body, check))
            return false;
        // Both sizes come from the body, so they are limited before any buffer is resized to them.
        if (rawSize > kMaxChunkSize || packedSize > kMaxChunkSize)
            return false;
        total += rawSize;
        if (total > kMaxFileSize)
            return false;
        if (skipMode)
        {
            // `check` is the number of padding bytes before the packed data.
            if (check > kMaxChunkSize)
                return false;
            // The padding is read into the packed buffer merely to get past it; the packed data
            // then overwrites it.
            packedBytes.resize(check);
            if (!ReadFull(body, packedBytes.data(), check))
                return false;
        }
        packedBytes.resize(packedSize);
        if (!ReadFull(body, packedBytes.data(), packedSize))
            return false;
        // The checksum covers the packed bytes, so damage is found before unpacking. In skip mode
        // the field holds the padding length and there is no sum to compare.
        if (!skipMode && crc32(crc32(0, Z_NULL, 0), packedBytes.data(), packedSize) != check)
            return false;
        rawBytes.resize(std::max<uint32_t>(rawSize, 1));
        // Goes in as the room in the buffer and comes back as the bytes produced. A chunk
        // announced as 100 bytes that unpacks to 90 fails.
        uLongf inflated = rawSize;
        if (uncompress(rawBytes.data(), &inflated, packedBytes.data(), packedSize) != Z_OK ||
            inflated != rawSize)
            return false;
        if (!WriteAll(file, rawBytes.data(), rawSize))
            return false;
    }
}

// `status` may be null. It is -1 when the server or path is unusable or no session opens;
// otherwise it receives what the transport returned, also for a failed post. Any code from 200 to
// 299 counts as success.
bool HttpClient::PostForm(const String& server, const String& path, const std::string& body, int* status)
{
    if (status)
        *status = -1;
    std::string host(server.c_str(), size_t(server.GetLength()));
    std::string where(path.c_str(), size_t(path.GetLength()));
    if (host.empty() || where.empty() || where[0] != '/')
        return false;
    // A bare host name is served over http on its default port 80.
    std::string url = (host.find("://") == std::string::npos ? "http://" + host : host) + where;
    SessionScope scope(*this);
    if (!scope.Transport())
        return false;
    int code = scope.Transport()->Post(url, "application/x-www-form-urlencoded", body);
    if (status)
        *status = code;
    return code >= 200 && code < 300;
}

bool HttpClient::PostForm(const String& server, const String& path, const String& body, int* status)
{
    return PostForm(server, path, std::string(body.c_str(), size_t(body.GetLength())), status);
}

// A null body is sent as an empty one.
bool HttpClient::PostForm(const String& server, const String& path, const char* body, int* status)
{
    return PostForm(server, path, std::string(body ? body : ""), status);
}

std::string HttpClient::EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& [name, value] : fields)
    {
        // Every field adds at least '=', so a non-empty result means a field came before. Order
        // and duplicates are kept: a=1 and b="x y" give "a=1&b=x+y".
        if (!out.empty())
            out += '&';
        AppendEncoded(out, name);
        out += '=';
        AppendEncoded(out, value);
    }
    return out;
}

String HttpClient::GetErrorReportServer()
{
    std::string value = platform::ReadProfileString(platform::ProgramIniPath(), "Korvanta", kErrorReportKey,
                                                    kDefaultErrorReportServer, 256);
    return String(value.c_str());
}

// Requests do not reset the flag, so it has to be cleared before downloading again after an abort.
void HttpClient::SetAbort(bool abort)
{
    abortFlag.store(abort);
}

bool HttpClient::IsAborted()
{
    return abortFlag.load();
}
