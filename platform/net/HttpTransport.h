#pragma once
// A small synchronous HTTP transport: GET with its status and length and a body
// read in pieces as it arrives, and a form POST. The download code talks only
// to this interface, so tests can put an in-memory transport in its place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform
{

struct HttpOptions
{
    std::string userAgent;
    // Time allowed to establish a connection (including TLS).
    long connectTimeoutMs = 10000;
    // Longest silence tolerated while waiting for headers or body bytes.
    long readTimeoutMs = 30000;
    // Redirects followed by a GET before it fails; https never leads to http.
    int maxRedirects = 5;
};

// The response to a GET, after its headers (and any redirects) have arrived.
class HttpResponse
{
  public:
    virtual ~HttpResponse() = default;

    virtual int GetStatus() const = 0;
    // The announced "Content-Length", or -1 when the response has none.
    virtual int64_t GetContentLength() const = 0;
    // Copies up to `size` bytes of the body (fewer when fewer have arrived).
    // Returns the count (> 0), 0 at the complete end of the body, or -1 on a
    // failure: a time-out, a body cut short before its length or its final
    // chunk, or a broken connection. After 0 or -1 every further read gives
    // the same answer.
    virtual int64_t Read(void* destination, size_t size) = 0;
};

class HttpTransport
{
  public:
    virtual ~HttpTransport() = default;

    // Sends a GET for an http or https address and waits for the final
    // response's headers. Null when the address is refused (other schemes,
    // credentials in the address), the server cannot be reached, the headers
    // do not arrive in time or the redirects break the rules of HttpOptions.
    // Any status is returned; the caller decides what it accepts.
    virtual std::unique_ptr<HttpResponse> Get(const std::string& url) = 0;

    // Sends one HTTP/1.0 POST of `body` with the given content type, without
    // following redirects, and reads the whole response. Returns its status,
    // or -1 when no complete response arrived.
    virtual int Post(const std::string& url, const std::string& contentType, const std::string& body) = 0;
};

// Whether a GET of `from` may follow a redirect to `to`: both absolute http or
// https addresses without credentials, and never from https to http.
bool IsRedirectAllowed(const std::string& from, const std::string& to);

// The libcurl transport: direct connections only (no proxy from the
// environment), no cookies, no credentials, no content encoding requested,
// certificate and host-name verification for https. Null when libcurl cannot
// be set up.
std::unique_ptr<HttpTransport> CreateCurlTransport(const HttpOptions& options);

} // namespace platform
