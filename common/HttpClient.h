#pragma once
// HTTP client of the download facility: GETs into memory, text or a file
// (raw, or unpacked from the chunked BCF download format with CRC-32 or skip
// chunks) and form posts. Synchronous, on the calling thread. Every request
// opens the session itself when none is open and closes it again afterwards.

#include "common/String.h"
#include "platform/net/HttpTransport.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HttpClient
{
  public:
    // Makes the session's transport; null when none can be made.
    using TransportFactory = std::function<std::unique_ptr<platform::HttpTransport>(const char* userAgent)>;

    static constexpr const char* kUserAgent = "Brellin Game";
    // Largest raw size, packed size and skip count of one BCF chunk.
    static constexpr uint32_t kMaxChunkSize = 0x80000;
    // Names of a BCF header are shorter than this.
    static constexpr uint32_t kMaxNameLength = 260;
    // Largest file a download may produce (raw or unpacked).
    static constexpr uint64_t kMaxFileSize = uint64_t(512) << 20;
    // Largest Content-Length accepted by DownloadToMemory.
    static constexpr uint64_t kMaxMemorySize = uint64_t(64) << 20;
    // Settings of the program's INI file, section "Korvanta".
    static constexpr const char* kErrorReportKey = "ErrorReportServer";
    static constexpr const char* kDefaultErrorReportServer = "https://reports.brellin.example";

    // Uses the libcurl transport.
    HttpClient() : HttpClient(DefaultTransportFactory(), false) {}
    explicit HttpClient(std::same_as<bool> auto openNow) : HttpClient(DefaultTransportFactory(), openNow) {}
    explicit HttpClient(TransportFactory transportFactory, bool openNow = false);
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool Open();
    bool IsOpen() const;
    void Close();

    // The response when the request got the status 200; null otherwise. The
    // response stays readable after the session is closed.
    std::unique_ptr<platform::HttpResponse> OpenUrl(const String& url);

    // The whole body, whose "Content-Length" must be announced and at most
    // kMaxMemorySize; null when it is missing, too large or not all of it
    // arrives.
    std::unique_ptr<uint8_t[]> DownloadToMemory(const String& url, size_t& length);

    // The body as text. Fails (and clears `text`) as DownloadToMemory does,
    // and for a body longer than a String holds.
    bool DownloadText(const String& url, String& text);

    // Stores the body at `localPath`. Packed: the body is a BCF download whose
    // name must equal the local path's file name (without regard to case);
    // the chunks carry CRC-32s, or in skip mode padding to drop. The file is
    // written beside the target under a temporary name and replaces the
    // target only when complete, so a failed download leaves no file behind.
    bool DownloadToFile(const String& localPath, const String& url, bool packed, bool skipMode);

    // Copies the rest of the body to `file` until its end; false on a
    // failed read or write, or a body above kMaxFileSize.
    bool CopyBodyToFile(platform::HttpResponse& body, std::FILE* file);
    // Unpacks BCF chunks from the body (after its header) into `file` up to
    // the end marker; false on any bad size, CRC, inflate error, short read,
    // short write, or an output above kMaxFileSize.
    bool UnpackBodyToFile(platform::HttpResponse& body, std::FILE* file, bool skipMode);

    // Posts a form body with the content type "application/x-www-form-urlencoded"
    // to `path` (beginning with '/') on `server`: a host name (http, port 80), or
    // "http://host[:port]" or "https://host[:port]". Success is a 2xx status;
    // the status (or -1 without a response) goes to `status` when given.
    bool PostForm(const String& server, const String& path, const std::string& body, int* status = nullptr);
    bool PostForm(const String& server, const String& path, const String& body, int* status = nullptr);
    bool PostForm(const String& server, const String& path, const char* body, int* status = nullptr);

    // A form body of URL-encoded name=value pairs joined by '&'.
    static std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

    // The error report's server ("ErrorReportServer" of section "Korvanta" in
    // the program's INI file, else kDefaultErrorReportServer).
    static String GetErrorReportServer();

    // The process-wide abort flag, tested before every read and write of the
    // downloads: while it is set they fail.
    static void SetAbort(bool abort);
    static bool IsAborted();

    static TransportFactory DefaultTransportFactory();

  private:
    class SessionScope;

    TransportFactory factory;
    std::unique_ptr<platform::HttpTransport> session;
};
