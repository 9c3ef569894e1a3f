#pragma once
// An in-memory HttpTransport: canned responses by address, bodies handed out
// in pieces of a chosen size, optionally ending in a failure. It lets the
// download code be exercised (and fuzzed) without a network.

#include "platform/net/HttpTransport.h"

#include <map>
#include <string>
#include <vector>

namespace platform
{

struct MemoryResponse
{
    int status = 200;
    int64_t contentLength = -1; // -1: none announced
    std::string body;
    size_t pieceSize = 4096; // most bytes handed out by one read
    bool failAtEnd = false;  // the last read reports -1 instead of 0
};

struct MemoryPost
{
    std::string url;
    std::string contentType;
    std::string body;
};

class MemoryTransport : public HttpTransport
{
  public:
    // Serves `response` for GETs of `url`; other addresses get null.
    void Add(const std::string& url, const MemoryResponse& response);
    // The status every Post() returns (-1: no response).
    void SetPostStatus(int status) { postStatus = status; }
    const std::vector<MemoryPost>& GetPosts() const { return posts; }
    int GetRequestCount() const { return requests; }

    std::unique_ptr<HttpResponse> Get(const std::string& url) override;
    int Post(const std::string& url, const std::string& contentType, const std::string& body) override;

  private:
    std::map<std::string, MemoryResponse> responses;
    std::vector<MemoryPost> posts;
    int postStatus = 200;
    int requests = 0;
};

// A response over a body held in memory, for readers that take an HttpResponse.
std::unique_ptr<HttpResponse> MakeMemoryResponse(const MemoryResponse& response);

} // namespace platform
