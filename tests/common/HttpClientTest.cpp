#include "common/HttpClient.h"

#include "platform/net/HttpTransport.h"
#include "platform/net/MemoryTransport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::MemoryResponse;
using platform::MemoryTransport;

namespace
{

fs::path MakeTempFolder(const char* stem)
{
    std::random_device random;
    fs::path folder = fs::temp_directory_path() / (std::string(stem) + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

void PutUint32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

std::string Deflate(const std::string& raw)
{
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(raw.data()), raw.size()),
              Z_OK);
    packed.resize(size);
    return packed;
}

uint32_t Crc(const std::string& bytes)
{
    return uint32_t(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Builds BCF download bodies, with ways to spoil each field.
struct BcfChunk
{
    std::string raw;
    bool skipMode = false;
    uint32_t skipCount = 3;
    int64_t rawSizeOverride = -1;
    int64_t packedSizeOverride = -1;
    int64_t checkOverride = -1;
    std::string packedOverride; // used instead of the deflated raw bytes when set
};

BcfChunk Chunk(const std::string& raw)
{
    BcfChunk chunk;
    chunk.raw = raw;
    return chunk;
}

std::string BcfHeader(const std::string& name, int64_t lengthOverride = -1)
{
    std::string out = "BCF_101";
    uint32_t length = lengthOverride >= 0 ? uint32_t(lengthOverride) : uint32_t(name.size());
    out += char(length & 0xFF);
    out += char(length >> 8);
    out += name;
    return out;
}

std::string BcfChunkBytes(const BcfChunk& chunk)
{
    std::string packed = chunk.packedOverride.empty() ? Deflate(chunk.raw) : chunk.packedOverride;
    std::string out;
    PutUint32(out, chunk.rawSizeOverride >= 0 ? uint32_t(chunk.rawSizeOverride) : uint32_t(chunk.raw.size()));
    PutUint32(out,
              chunk.packedSizeOverride >= 0 ? uint32_t(chunk.packedSizeOverride) : uint32_t(packed.size()));
    if (chunk.skipMode)
    {
        PutUint32(out, chunk.checkOverride >= 0 ? uint32_t(chunk.checkOverride) : chunk.skipCount);
        out += std::string(chunk.skipCount, '\x5A');
    }
    else
    {
        PutUint32(out, chunk.checkOverride >= 0 ? uint32_t(chunk.checkOverride) : Crc(packed));
    }
    return out + packed;
}

std::string BcfEnd()
{
    std::string out;
    PutUint32(out, 0xFFFFFFFFu);
    return out;
}

std::string Pattern(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    std::mt19937 random(seed);
    for (char& c : out)
        c = char('a' + random() % 7); // compressible but not trivial
    return out;
}

HttpClient MakeFakeClient(MemoryTransport& transport)
{
    // The session borrows the test's transport.
    struct Borrowed : platform::HttpTransport
    {
        explicit Borrowed(MemoryTransport& borrowed) : inner(borrowed) {}
        std::unique_ptr<platform::HttpResponse> Get(const std::string& url) override
        {
            return inner.Get(url);
        }
        int Post(const std::string& url, const std::string& type, const std::string& body) override
        {
            return inner.Post(url, type, body);
        }
        MemoryTransport& inner;
    };
    return HttpClient([&transport](const char*) { return std::make_unique<Borrowed>(transport); });
}

class FakeDownloadTest : public ::testing::Test
{
  protected:
    void SetUp() override { folder = MakeTempFolder("korvanta-bcf-"); }
    void TearDown() override
    {
        HttpClient::SetAbort(false);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    String LocalPath(const char* name) const { return String((folder / name).string().c_str()); }

    bool Download(const std::string& body, bool packed, bool skipMode, size_t pieceSize = 4096,
                  bool failAtEnd = false, const String& localPath = String())
    {
        MemoryResponse response;
        response.body = body;
        response.pieceSize = pieceSize;
        response.failAtEnd = failAtEnd;
        transport.Add("http://packs.test/Game.bc", response);
        HttpClient client = MakeFakeClient(transport);
        return client.DownloadToFile(localPath.IsEmpty() ? LocalPath("Game.brf") : localPath,
                                     "http://packs.test/Game.bc", packed, skipMode);
    }

    fs::path folder;
    MemoryTransport transport;
};

} // namespace

TEST_F(FakeDownloadTest, GoodCrcDownloadIsUnpackedInOrder)
{
    std::string first = Pattern(524288, 1), second = Pattern(1000, 2);
    std::string body =
        BcfHeader("Game.brf") + BcfChunkBytes(Chunk(first)) + BcfChunkBytes(Chunk(second)) + BcfEnd();
    // Tiny pieces make every field straddle reads.
    ASSERT_TRUE(Download(body, true, false, 7));
    EXPECT_EQ(ReadWholeFile(folder / "Game.brf"), first + second);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Game.brf"});
}

TEST_F(FakeDownloadTest, GoodSkipDownloadDropsPadding)
{
    BcfChunk a = Chunk(Pattern(3000, 3));
    a.skipMode = true;
    a.skipCount = 17;
    BcfChunk b = Chunk(Pattern(10, 4));
    b.skipMode = true;
    b.skipCount = 0;
    std::string body = BcfHeader("GAME.BRF") + BcfChunkBytes(a) + BcfChunkBytes(b) + BcfEnd();
    // The local path may be written with backslashes, as the system's paths are.
    std::string backslashed = folder.string() + "/Game.brf";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    ASSERT_TRUE(Download(body, true, true, 4096, false, String(backslashed.c_str())));
    EXPECT_EQ(ReadWholeFile(folder / "Game.brf"), a.raw + b.raw);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Game.brf"});
}

TEST_F(FakeDownloadTest, RawDownloadCopiesTheBody)
{
    std::string body = Pattern(1200000, 5);
    ASSERT_TRUE(Download(body, false, false, 65536));
    EXPECT_EQ(ReadWholeFile(folder / "Game.brf"), body);
}

struct BadBody
{
    const char* what;
    std::string body;
    bool skipMode;
    bool failAtEnd;
};

TEST_F(FakeDownloadTest, BadDownloadsAreRefusedAndLeaveNothing)
{
    std::string good = Pattern(2000, 6);
    std::string header = BcfHeader("Game.brf");
    auto chunk = [&](auto change)
    {
        BcfChunk c = Chunk(good);
        change(c);
        return BcfChunkBytes(c);
    };
    std::string noPadding = chunk([](BcfChunk&) {});
    std::string garbage(64, '\x33');

    std::vector<BadBody> cases = {
        {"name mismatch", BcfHeader("Other.brf") + noPadding + BcfEnd(), false, false},
        {"name with a folder", BcfHeader("x/Game.brf") + noPadding + BcfEnd(), false, false},
        {"empty name", BcfHeader("") + noPadding + BcfEnd(), false, false},
        {"name length 260", BcfHeader(std::string(256, 'a') + "Game.brf", 260) + BcfEnd(), false, false},
        {"name past the body", BcfHeader("Game.brf", 200), false, false},
        {"wrong tag", "BCF_100" + header.substr(7) + noPadding + BcfEnd(), false, false},
        {"crc mismatch", header + chunk([](BcfChunk& c) { c.checkOverride = 12345; }) + BcfEnd(), false,
         false},
        {"packed size 524289", header + chunk([](BcfChunk& c) { c.packedSizeOverride = 524289; }), false,
         false},
        {"raw size 524289", header + chunk([](BcfChunk& c) { c.rawSizeOverride = 524289; }) + BcfEnd(), false,
         false},
        {"skip count 524289",
         header +
             chunk(
                 [](BcfChunk& c)
                 {
                     c.skipMode = true;
                     c.checkOverride = 524289;
                 }) +
             BcfEnd(),
         true, false},
        {"cut before the end marker", header + noPadding, false, false},
        {"cut inside a chunk", header + noPadding.substr(0, noPadding.size() / 2), false, false},
        {"cut inside the end marker", header + noPadding + BcfEnd().substr(0, 2), false, false},
        {"transport failure at the end", header + noPadding + BcfEnd(), false, true},
        {"inflate error", header + chunk([&](BcfChunk& c) { c.packedOverride = garbage; }) + BcfEnd(), false,
         false},
        {"inflates to less than the raw size",
         header + chunk([](BcfChunk& c) { c.rawSizeOverride = 2001; }) + BcfEnd(), false, false},
        {"inflates to more than the raw size",
         header + chunk([](BcfChunk& c) { c.rawSizeOverride = 1999; }) + BcfEnd(), false, false},
        {"crc chunk read in skip mode", header + noPadding + BcfEnd(), true, false},
    };
    for (const BadBody& bad : cases)
    {
        SCOPED_TRACE(bad.what);
        EXPECT_FALSE(Download(bad.body, true, bad.skipMode, 4096, bad.failAtEnd));
        EXPECT_TRUE(FolderEntries(folder).empty());
    }
}

TEST_F(FakeDownloadTest, FailedDownloadKeepsTheExistingFile)
{
    std::ofstream(folder / "Game.brf", std::ios::binary) << "old pack";
    std::string body = BcfHeader("Game.brf") + BcfChunkBytes(Chunk(Pattern(100, 7))); // no end marker
    EXPECT_FALSE(Download(body, true, false));
    EXPECT_EQ(ReadWholeFile(folder / "Game.brf"), "old pack");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Game.brf"});
}

// A run killed in the middle of a download leaves its temporary file; the
// next download to the same target removes it, whether it succeeds or not.
TEST_F(FakeDownloadTest, LeftoversOfAKilledRunAreRemoved)
{
    std::string good = BcfHeader("Game.brf") + BcfChunkBytes(Chunk(Pattern(100, 11))) + BcfEnd();
    std::string cut = BcfHeader("Game.brf") + BcfChunkBytes(Chunk(Pattern(100, 11)));
    struct Case
    {
        const char* what;
        const std::string& body;
        std::vector<std::string> after;
    } cases[] = {
        {"good download", good, {"Game.brf", "Game.brf.partial", "Other.brf.part0"}},
        {"failed download", cut, {"Game.brf.partial", "Other.brf.part0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Game.brf.part0", "Game.brf.part1", "game.BRF.part42", "Game.brf.partial",
                                 "Other.brf.part0"})
            std::ofstream(folder / name, std::ios::binary) << "left by an earlier run";
        std::error_code ignored;
        fs::remove(folder / "Game.brf", ignored);
        EXPECT_EQ(Download(c.body, true, false), &c.body == &good);
        std::vector<std::string> entries = FolderEntries(folder);
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.after);
    }
}

TEST_F(FakeDownloadTest, RawBodyCutShortIsRefused)
{
    EXPECT_FALSE(Download(Pattern(5000, 8), false, false, 1000, true));
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(FakeDownloadTest, AbortFlagStopsDownloads)
{
    std::string body = BcfHeader("Game.brf") + BcfChunkBytes(Chunk(Pattern(100, 9))) + BcfEnd();
    HttpClient::SetAbort(true);
    EXPECT_FALSE(Download(body, true, false));
    EXPECT_FALSE(Download(body, false, false));
    EXPECT_TRUE(FolderEntries(folder).empty());
    HttpClient::SetAbort(false);
    EXPECT_TRUE(Download(body, true, false));
}

TEST_F(FakeDownloadTest, NonOkStatusDownloadsNothing)
{
    MemoryResponse response;
    response.status = 404;
    response.body = BcfHeader("Game.brf") + BcfEnd();
    transport.Add("http://packs.test/Game.bc", response);
    HttpClient client = MakeFakeClient(transport);
    EXPECT_FALSE(client.DownloadToFile(LocalPath("Game.brf"), "http://packs.test/Game.bc", true, false));
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(HttpClientMemory, DownloadToMemoryNeedsTheWholeAnnouncedBody)
{
    MemoryTransport transport;
    std::string body = Pattern(10000, 10);
    auto add = [&](const char* url, int64_t length, size_t piece, bool fail)
    {
        MemoryResponse r;
        r.body = body;
        r.contentLength = length;
        r.pieceSize = piece;
        r.failAtEnd = fail;
        transport.Add(url, r);
    };
    add("http://t/pieces", 10000, 3, false);
    add("http://t/nolength", -1, 4096, false);
    add("http://t/short", 20000, 4096, false);
    add("http://t/broken", 20000, 4096, true);
    add("http://t/huge", int64_t(HttpClient::kMaxMemorySize) + 1, 4096, false);
    HttpClient client = MakeFakeClient(transport);

    size_t length = 99;
    auto data = client.DownloadToMemory("http://t/pieces", length);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), length), body);

    for (const char* url :
         {"http://t/nolength", "http://t/short", "http://t/broken", "http://t/huge", "http://t/none"})
    {
        SCOPED_TRACE(url);
        EXPECT_FALSE(client.DownloadToMemory(url, length));
        EXPECT_EQ(length, 0u);
    }
}

TEST(HttpClientMemory, DownloadTextRefusesWhatAStringCannotHold)
{
    MemoryTransport transport;
    for (size_t size : {size_t(32767), size_t(32768)})
    {
        MemoryResponse r;
        r.body = std::string(size, 'x');
        r.contentLength = int64_t(size);
        transport.Add("http://t/" + std::to_string(size), r);
    }
    HttpClient client = MakeFakeClient(transport);
    String text("previous");
    ASSERT_TRUE(client.DownloadText("http://t/32767", text));
    EXPECT_EQ(text.GetLength(), 32767);
    text = "previous";
    EXPECT_FALSE(client.DownloadText("http://t/32768", text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(HttpClientMemory, SessionIsOpenedPerRequestUnlessOpen)
{
    int made = 0;
    std::string agent;
    HttpClient client(
        [&](const char* userAgent)
        {
            ++made;
            agent = userAgent;
            return std::make_unique<MemoryTransport>();
        });
    EXPECT_FALSE(client.IsOpen());
    client.OpenUrl("http://t/a");
    client.OpenUrl("http://t/b");
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(agent, "Brellin Game");
    ASSERT_TRUE(client.Open());
    client.OpenUrl("http://t/c");
    EXPECT_TRUE(client.IsOpen());
    EXPECT_EQ(made, 3);
    client.Close();
    EXPECT_FALSE(client.IsOpen());
}

TEST(HttpClientMemory, PostFormReportsTheStatus)
{
    MemoryTransport transport;
    HttpClient client = MakeFakeClient(transport);
    int status = 0;
    EXPECT_TRUE(client.PostForm("reports.test", "/rpc.php?a=submit", "a=1", &status));
    EXPECT_EQ(status, 200);
    ASSERT_EQ(transport.GetPosts().size(), 1u);
    EXPECT_EQ(transport.GetPosts()[0].url, "http://reports.test/rpc.php?a=submit");
    EXPECT_EQ(transport.GetPosts()[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(transport.GetPosts()[0].body, "a=1");

    EXPECT_TRUE(client.PostForm("https://reports.test:8443", "/x", "", &status));
    EXPECT_EQ(transport.GetPosts().back().url, "https://reports.test:8443/x");

    for (int code : {500, 302, 404, -1})
    {
        transport.SetPostStatus(code);
        EXPECT_FALSE(client.PostForm("reports.test", "/x", "a=1", &status));
        EXPECT_EQ(status, code);
    }
    EXPECT_FALSE(client.PostForm("reports.test", "no-slash", "a=1"));
}

TEST(HttpClientMemory, EncodeFormEscapesSeparators)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string expected;
    };
    std::vector<Case> cases = {
        {{{"version", "1.8"}}, "version=1.8"},
        {{{"a", "x&y=z"}, {"b", "one two"}}, "a=x%26y%3Dz&b=one+two"},
        {{{"errors", "line1\r\nline2 100%"}}, "errors=line1%0D%0Aline2+100%25"},
        {{{"k", "\xC3\xA9+/?"}}, "k=%C3%A9%2B%2F%3F"},
        {{{"empty", ""}, {"n", "-._~"}}, "empty=&n=-._~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::EncodeForm(c.fields), c.expected);
}

// ---------------------------------------------------------------------------
// Against a real server on the loopback interface.

namespace
{

constexpr long kTestReadTimeoutMs = 1500;

class LoopbackTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        root = MakeTempFolder("korvanta-http-");
        fs::path portFile = root / "port.txt";
        std::string command = "python3 '" + std::string(KORVANTA_FIXTURES) +
                              "/http/server.py' --port-file '" + portFile.string() + "' --root '" +
                              root.string() + "' --lifetime 60 >/dev/null 2>&1 &";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (int i = 0; i < 200 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(portFile);
        in >> port >> pid;
        ASSERT_GT(port, 0) << "the test server did not start";
    }

    static void TearDownTestSuite()
    {
        if (port > 0)
        {
            String bye;
            MakeClient().DownloadText(Url("/shutdown"), bye);
        }
        if (pid > 0)
            std::system(("kill " + std::to_string(pid) + " 2>/dev/null").c_str());
        std::error_code ignored;
        fs::remove_all(root, ignored);
        port = pid = 0;
    }

    static String Url(const char* path)
    {
        return String(("http://127.0.0.1:" + std::to_string(port) + path).c_str());
    }

    static HttpClient MakeClient()
    {
        return HttpClient(
            [](const char* userAgent)
            {
                platform::HttpOptions options;
                options.userAgent = userAgent;
                options.connectTimeoutMs = 2000;
                options.readTimeoutMs = kTestReadTimeoutMs;
                return platform::CreateCurlTransport(options);
            });
    }

    void SetUp() override
    {
        folder = root / "out";
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    String LocalPath(const char* name) const { return String((folder / name).string().c_str()); }

    static fs::path root;
    static int port;
    static int pid;
    fs::path folder;
};

fs::path LoopbackTest::root;
int LoopbackTest::port = 0;
int LoopbackTest::pid = 0;

} // namespace

TEST_F(LoopbackTest, StatusMustBeOk)
{
    HttpClient client = MakeClient();
    String text;
    ASSERT_TRUE(client.DownloadText(Url("/ok"), text));
    EXPECT_EQ(text, "hello, world");
    auto response = client.OpenUrl(Url("/ok"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->GetContentLength(), 12);

    EXPECT_FALSE(client.OpenUrl(Url("/missing")));
    EXPECT_FALSE(client.DownloadText(Url("/missing"), text));
    EXPECT_FALSE(client.DownloadToFile(LocalPath("missing.bin"), Url("/missing"), false, false));
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(LoopbackTest, MissingLengthFailsMemoryButNotFile)
{
    HttpClient client = MakeClient();
    size_t length = 0;
    EXPECT_FALSE(client.DownloadToMemory(Url("/nolength"), length));
    ASSERT_TRUE(client.DownloadToFile(LocalPath("nolength.txt"), Url("/nolength"), false, false));
    EXPECT_EQ(ReadWholeFile(folder / "nolength.txt"), "no length given");
}

TEST_F(LoopbackTest, ChunkedBodyIsDecodedAndMustBeComplete)
{
    HttpClient client = MakeClient();
    ASSERT_TRUE(client.DownloadToFile(LocalPath("chunked.txt"), Url("/chunked"), false, false));
    EXPECT_EQ(ReadWholeFile(folder / "chunked.txt"), "first second third");

    EXPECT_FALSE(client.DownloadToFile(LocalPath("cut.txt"), Url("/chunked-cut"), false, false));
    EXPECT_FALSE(client.DownloadToFile(LocalPath("short.txt"), Url("/short"), false, false));
    size_t length = 0;
    EXPECT_FALSE(client.DownloadToMemory(Url("/short"), length));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"chunked.txt"});
}

TEST_F(LoopbackTest, LargeBodyArrivesWhole)
{
    HttpClient client = MakeClient();
    ASSERT_TRUE(client.DownloadToFile(LocalPath("big.bin"), Url("/big"), false, false));
    std::string expected;
    for (int i = 0; i < 8192; ++i)
        for (int b = 0; b < 256; ++b)
            expected += char(b);
    EXPECT_EQ(ReadWholeFile(folder / "big.bin"), expected);
}

TEST_F(LoopbackTest, RedirectsAreBounded)
{
    HttpClient client = MakeClient();
    String text;
    ASSERT_TRUE(client.DownloadText(Url("/redirect"), text));
    EXPECT_EQ(text, "hello, world");
    EXPECT_FALSE(client.OpenUrl(Url("/redirect-loop")));
    EXPECT_FALSE(client.OpenUrl(Url("/redirect-ftp")));
}

TEST(HttpRedirectRule, NeverDownToHttpOrOtherSchemes)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"http://a.test/x", "http://b.test/y", true},
        {"http://a.test/x", "https://a.test/x", true},
        {"https://a.test/x", "https://b.test/y", true},
        {"https://a.test/x", "http://a.test/x", false},
        {"HTTPS://a.test/x", "Http://a.test/x", false},
        {"http://a.test/x", "ftp://a.test/x", false},
        {"http://a.test/x", "file:///etc/passwd", false},
        {"http://a.test/x", "http://user:secret@a.test/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsRedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST_F(LoopbackTest, SilentServerHitsTheReadTimeout)
{
    HttpClient client = MakeClient();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.DownloadToFile(LocalPath("stall.bin"), Url("/stall"), false, false));
    EXPECT_FALSE(client.OpenUrl(Url("/stall-headers")));
    // The server stays silent for 20 s each time; ending well before proves the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(LoopbackTest, RequestsCarryNoExtras)
{
    HttpClient client = MakeClient();
    String text;
    ASSERT_TRUE(client.DownloadText(Url("/headers"), text));
    std::string headers = text.c_str();
    EXPECT_NE(headers.find("User-Agent: Brellin Game\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Accept-Encoding"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Cookie"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Authorization"), std::string::npos) << headers;

    // Credentials in an address are refused rather than sent.
    std::string withUser = "http://user:secret@127.0.0.1:" + std::to_string(port) + "/ok";
    EXPECT_FALSE(client.OpenUrl(withUser.c_str()));
    std::string otherScheme = "ftp://127.0.0.1:" + std::to_string(port) + "/ok";
    EXPECT_FALSE(client.OpenUrl(otherScheme.c_str()));
}

TEST_F(LoopbackTest, PackedDownloadOverHttp)
{
    std::string raw = Pattern(700000, 11);
    std::string body = BcfHeader("pack.brf") + BcfChunkBytes(Chunk(raw.substr(0, 524288))) +
                       BcfChunkBytes(Chunk(raw.substr(524288))) + BcfEnd();
    std::ofstream(root / "pack.bc", std::ios::binary) << body;
    HttpClient client = MakeClient();
    ASSERT_TRUE(client.DownloadToFile(LocalPath("Pack.BRF"), Url("/files/pack.bc"), true, false));
    EXPECT_EQ(ReadWholeFile(folder / "Pack.BRF"), raw);
    EXPECT_FALSE(client.DownloadToFile(LocalPath("Other.brf"), Url("/files/pack.bc"), true, false));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Pack.BRF"});
}

TEST_F(LoopbackTest, PostFormSendsAnEncodedHttp10Form)
{
    HttpClient client = MakeClient();
    String server(("127.0.0.1:" + std::to_string(port)).c_str());
    std::string body = HttpClient::EncodeForm({{"version", "1.8"}, {"errors", "a&b=c d"}});
    int status = 0;
    ASSERT_TRUE(client.PostForm(server, "/rpc.php?a=submit_kv_error", body, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(ReadWholeFile(root / "last_post.txt"),
              "HTTP/1.0\napplication/x-www-form-urlencoded\n/rpc.php?a=submit_kv_error\n" + body);

    EXPECT_FALSE(client.PostForm(server, "/fail", body, &status));
    EXPECT_EQ(status, 500);
}
