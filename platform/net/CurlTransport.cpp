/*
 * Carries out HTTP requests with libcurl while keeping the caller in control of the pace. Each
 * request is a Transfer that makes progress only inside Pump(), on the calling thread; libcurl's
 * callbacks run there and fill a buffer, mark the end of the headers and note activity for the
 * time-out. Get() pumps until the headers are in, follows redirects with a fresh Transfer per hop
 * and hands the last one to a CurlResponse, whose Read() pumps on for the body. Post() pumps one
 * Transfer to its end. libcurl must be initialised first, which the two public functions see to.
 */
#include "platform/net/HttpTransport.h"

#include "platform/system/Ascii.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{

using Clock = std::chrono::steady_clock;

// Runs the global set-up once, even with several threads calling, and remembers the outcome: a
// failure is not retried.
bool InitCurl()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// The lower-case scheme of an absolute http or https address, or empty when
// the address does not parse, has another scheme or carries credentials.
std::string AllowedScheme(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (!parsed)
        return {};
    std::string scheme;
    // Without flags libcurl neither guesses nor supplies a scheme, so a relative address such as
    // "/file" fails here.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* part = nullptr;
        char* user = nullptr;
        char* password = nullptr;
        bool hasUser = curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_OK;
        bool hasPassword = curl_url_get(parsed, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK;
        if (!hasUser && !hasPassword && curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK)
        {
            scheme = part;
            for (char& c : scheme)
                c = AsciiLower(c);
            if (scheme != "http" && scheme != "https")
                scheme.clear();
        }
        // All three pointers start as null and curl_free ignores null, so no branch needs its own
        // clean-up.
        curl_free(part);
        curl_free(user);
        curl_free(password);
    }
    curl_url_cleanup(parsed);
    return scheme;
}

// One request on its own multi handle, advanced by Pump() whenever the caller
// needs more of it, so the body can be handed out as it arrives.
class Transfer
{
  public:
    explicit Transfer(const HttpOptions& settings) : options(settings) {}

    // Also cleans up after a Begin() that stopped halfway, hence the null checks. The easy handle
    // leaves the multi handle before either is destroyed, and the header list goes last because
    // libcurl uses it without copying.
    ~Transfer()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        if (headers)
            curl_slist_free_all(headers);
    }

    // libcurl holds this object's address as callback data and the handles have one owner, so a
    // copy would break both.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sets up a GET (or, with a content type, a POST of `postBody`) and starts it.
    bool Begin(const std::string& url, const std::string* contentType = nullptr,
               const std::string* postBody = nullptr)
    {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (!easy || !multi)
            return false;
        bool ok = true;
        // After the first failure the remaining options are skipped and ok stays false. The value
        // goes into a variadic function unconverted, so each argument must already have the type
        // libcurl expects, such as 1L and not 1.
        auto set = [&](CURLoption option, auto value)
        { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_USERAGENT, options.userAgent.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        // Redirects are followed by Get() itself, under its own rules.
        set(CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy keeps libcurl from taking one from the environment.
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
        set(CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        set(CURLOPT_XFERINFODATA, this);
        set(CURLOPT_NOPROGRESS, 0L);
        // libcurl keeps a pointer to the POST body, not a copy, so postBody must live until the
        // transfer ends. The response body is dropped, as Post() reports only the status.
        if (contentType && postBody)
        {
            discardBody = true;
            headers = curl_slist_append(headers, ("Content-Type: " + *contentType).c_str());
            // HTTP/1.0 has no 100-continue; make sure none is announced.
            if (headers)
                headers = curl_slist_append(headers, "Expect:");
            ok = ok && headers;
            set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
            set(CURLOPT_POSTFIELDS, postBody->data());
            set(CURLOPT_HTTPHEADER, headers);
        }
        else
        {
            set(CURLOPT_HTTPGET, 1L);
        }
        if (!ok)
            return false;
        // The silence is measured from here until something is heard.
        lastActivity = Clock::now();
        return curl_multi_add_handle(multi, easy) == CURLM_OK;
    }

    // Advances the transfer once, waiting briefly for the socket. Ends it with
    // a time-out after too long a silence.
    void Pump()
    {
        if (finished)
            return;
        int running = 0;
        // A failure of the multi handle has no transfer result of its own, so a receive error
        // stands in for it.
        if (curl_multi_perform(multi, &running) != CURLM_OK)
        {
            Finish(CURLE_RECV_ERROR);
            return;
        }
        int queued = 0;
        // A transfer's own outcome arrives as a DONE message in this queue, not as the return
        // value of curl_multi_perform.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                Finish(message->data.result);
        if (finished)
            return;
        // Returns without waiting so that fresh bytes reach the reader at once.
        if (HasDataReady())
            return;
        auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity);
        // Before the first byte the connection may still be in progress.
        long limit = options.readTimeoutMs + (heardFromServer ? 0 : options.connectTimeoutMs);
        // With the default options the limit is 40000 ms before anything is heard and 30000 ms
        // after that.
        if (silence.count() >= limit)
        {
            Finish(CURLE_OPERATION_TIMEDOUT);
            return;
        }
        // Wakes early on socket activity. The wait is capped at 200 ms and at the time left: with
        // 50 ms left it waits 50. The lower bound of 1 keeps the loop from spinning.
        int wait = int(std::clamp<long>(limit - long(silence.count()), 1, 200));
        curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }

    bool HasDataReady() const { return position < received.size(); }

    // Hands out the oldest bytes and advances position. Once all are taken both are reset, so the
    // vector's storage is used again for the next piece.
    size_t TakeData(void* destination, size_t size)
    {
        size_t count = std::min(size, received.size() - position);
        std::memcpy(destination, received.data() + position, count);
        position += count;
        if (position == received.size())
        {
            received.clear();
            position = 0;
        }
        return count;
    }

    // Gives 0 while no status line has arrived; after an interim response it gives the latest
    // status received.
    long ResponseCode() const
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    int64_t ContentLength() const
    {
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            return -1;
        return length < 0 ? -1 : int64_t(length);
    }

    // libcurl fills this in although it does not follow redirects itself, and resolves a relative
    // Location against the request's address. The string belongs to the easy handle, so it is
    // copied and not freed.
    std::string RedirectTarget() const
    {
        char* target = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
            return {};
        return target;
    }

    // Set by the callbacks once the final response's headers are complete. It can be true while
    // the transfer has already failed, since finished and result are tracked apart from it.
    bool headersDone = false;
    bool finished = false;
    CURLcode result = CURLE_OK;

  private:
    void Finish(CURLcode code)
    {
        finished = true;
        result = code;
    }

    // Must return the full byte count even when the data is dropped, because libcurl treats any
    // other count as a write error and aborts.
    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        t->headersDone = true;
        t->Heard();
        if (!t->discardBody)
            t->received.insert(t->received.end(), data, data + bytes);
        return bytes;
    }

    // libcurl calls this once for each header line, line ending included.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        t->Heard();
        bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
        // The blank line closes a header block; an interim (1xx) block is not the response.
        if (blank && t->ResponseCode() >= 200)
            t->headersDone = true;
        return bytes;
    }

    // libcurl also calls this while nothing moves, so only a changed counter counts as activity.
    // Sent bytes count too, which keeps a long upload from timing out. A non-zero return would
    // abort the transfer.
    static int OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* t = static_cast<Transfer*>(self);
        if (downloaded != t->lastDownloaded || uploaded != t->lastUploaded)
        {
            t->lastDownloaded = downloaded;
            t->lastUploaded = uploaded;
            t->Heard();
        }
        return 0;
    }

    void Heard()
    {
        heardFromServer = true;
        lastActivity = Clock::now();
    }

    const HttpOptions options;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool discardBody = false;
    bool heardFromServer = false;
    Clock::time_point lastActivity;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    // Bytes that have arrived but are not yet handed out start at position, which stays within the
    // size of received.
    std::vector<char> received;
    size_t position = 0;
};

class CurlResponse : public HttpResponse
{
  public:
    // The length is read through the member, as started is already empty by then; this relies on
    // transfer being declared before contentLength.
    CurlResponse(std::unique_ptr<Transfer> started, int finalStatus)
        : transfer(std::move(started)), status(finalStatus), contentLength(transfer->ContentLength())
    {
    }

    int GetStatus() const override { return status; }
    int64_t GetContentLength() const override { return contentLength; }

    // Buffered bytes go out before the result is looked at, so data received ahead of a failure
    // still reaches the caller and the -1 follows. A size of 0 returns 0 at once and says nothing
    // about the end of the body.
    int64_t Read(void* destination, size_t size) override
    {
        if (size == 0)
            return 0;
        for (;;)
        {
            if (transfer->HasDataReady())
                return int64_t(transfer->TakeData(destination, size));
            if (transfer->finished)
                return transfer->result == CURLE_OK ? 0 : -1;
            transfer->Pump();
        }
    }

  private:
    std::unique_ptr<Transfer> transfer;
    int status;
    int64_t contentLength;
};

// Other 3xx codes, such as 304, are handed to the caller as ordinary responses.
bool IsRedirect(long code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// A line break in the value would end the header line and start another one.
bool IsSafeHeaderValue(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

class CurlTransport : public HttpTransport
{
  public:
    explicit CurlTransport(const HttpOptions& settings) : options(settings) {}

    std::unique_ptr<HttpResponse> Get(const std::string& url) override
    {
        std::string current = url;
        if (AllowedScheme(current).empty())
            return nullptr;
        for (int redirects = 0;; ++redirects)
        {
            auto transfer = std::make_unique<Transfer>(options);
            if (!transfer->Begin(current))
                return nullptr;
            while (!transfer->headersDone && !transfer->finished)
                transfer->Pump();
            // A transfer that fails after its headers still gives its status;
            // the body reads then fail.
            if (!transfer->headersDone)
                return nullptr;
            long code = transfer->ResponseCode();
            if (code < 100)
                return nullptr;
            // A redirect without a usable Location is returned like any other response.
            std::string target = IsRedirect(code) ? transfer->RedirectTarget() : std::string();
            if (target.empty())
                return std::make_unique<CurlResponse>(std::move(transfer), int(code));
            // Checked for each hop against the address just requested. With a limit of 5, five
            // redirects are followed and a sixth makes the request fail.
            if (redirects >= options.maxRedirects || !IsRedirectAllowed(current, target))
                return nullptr;
            current = target;
        }
    }

    // Runs the transfer to its end before returning, which keeps the borrowed body valid for
    // libcurl. A transfer that breaks off gives -1 even if its status had arrived.
    int Post(const std::string& url, const std::string& contentType, const std::string& body) override
    {
        if (AllowedScheme(url).empty() || !IsSafeHeaderValue(contentType))
            return -1;
        Transfer transfer(options);
        if (!transfer.Begin(url, &contentType, &body))
            return -1;
        while (!transfer.finished)
            transfer.Pump();
        if (transfer.result != CURLE_OK)
            return -1;
        long code = transfer.ResponseCode();
        return code >= 100 ? int(code) : -1;
    }

  private:
    HttpOptions options;
};

} // namespace

// Can be called without a transport, so it initialises libcurl itself.
bool IsRedirectAllowed(const std::string& from, const std::string& to)
{
    if (!InitCurl())
        return false;
    std::string fromScheme = AllowedScheme(from);
    std::string toScheme = AllowedScheme(to);
    return !fromScheme.empty() && !toScheme.empty() && !(fromScheme == "https" && toScheme == "http");
}

std::unique_ptr<HttpTransport> CreateCurlTransport(const HttpOptions& options)
{
    if (!InitCurl())
        return nullptr;
    return std::make_unique<CurlTransport>(options);
}

} // namespace platform
