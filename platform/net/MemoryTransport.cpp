/*
 * Plays the part of a server from a table of prepared responses and records what is posted. Each
 * GET gets its own copy of the entry with its own read position, so responses to the same address
 * do not disturb each other.
 */
#include "platform/net/MemoryTransport.h"

#include <algorithm>
#include <cstring>

namespace platform
{
namespace
{

class MemoryBody : public HttpResponse
{
  public:
    explicit MemoryBody(const MemoryResponse& served) : response(served) {}

    int GetStatus() const override { return response.status; }
    int64_t GetContentLength() const override { return response.contentLength; }

    int64_t Read(void* destination, size_t size) override
    {
        if (position >= response.body.size())
            return response.failAtEnd ? -1 : 0;
        // A piece size of 0 counts as 1 so that reads still advance. A body of 10 bytes with
        // pieces of 4 gives 4, 4, 2 and then the end result.
        size_t count = std::min(
            {size, response.pieceSize ? response.pieceSize : size_t(1), response.body.size() - position});
        std::memcpy(destination, response.body.data() + position, count);
        position += count;
        return int64_t(count);
    }

  private:
    MemoryResponse response;
    size_t position = 0;
};

} // namespace

void MemoryTransport::Add(const std::string& url, const MemoryResponse& response)
{
    // A second response for the same address replaces the first.
    responses[url] = response;
}

std::unique_ptr<HttpResponse> MemoryTransport::Get(const std::string& url)
{
    // Counted before the lookup, so requests for unknown addresses count too.
    ++requests;
    auto found = responses.find(url);
    if (found == responses.end())
        return nullptr;
    return MakeMemoryResponse(found->second);
}

int MemoryTransport::Post(const std::string& url, const std::string& contentType, const std::string& body)
{
    ++requests;
    posts.push_back({url, contentType, body});
    return postStatus;
}

std::unique_ptr<HttpResponse> MakeMemoryResponse(const MemoryResponse& response)
{
    return std::make_unique<MemoryBody>(response);
}

} // namespace platform
