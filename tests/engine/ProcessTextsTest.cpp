/*
 * Checks the texts that identify a program run and an installation, the text files in the program
 * folder, and the error report built from them. Program folder, installation identifier,
 * statistics and hardware texts are shared by the whole process, so the tests work in a folder of
 * their own and put back what they set. The run identifier is made once and stays the same for all
 * tests here. The report is sent through a transport that only records it.
 */
#include "engine/ErrorReport.h"
#include "engine/ProcessTexts.h"

#include "common/HttpClient.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

// Fills the last eight bytes in the order given. The list must not be longer than eight, the size
// of data4.
platform::Guid MakeGuid(uint32_t a, uint16_t b, uint16_t c, std::initializer_list<uint8_t> last)
{
    platform::Guid guid;
    guid.data1 = a;
    guid.data2 = b;
    guid.data3 = c;
    int i = 0;
    for (uint8_t byte : last)
        guid.data4[i++] = byte;
    return guid;
}

} // namespace

// Each byte of the last group is written on its own without a leading zero: 0A, 00, FF, 01 to 05
// become a, 0, ff, 1 to 5, together "a0ff12345". That group is therefore 8 to 16 digits long, and
// the bytes cannot be told apart again from the text.
TEST(GuidText, NoGroupHasLeadingZeros)
{
    struct Case
    {
        platform::Guid guid;
        const char* text;
    } cases[] = {
        {MakeGuid(0x12345678, 0x9ABC, 0xDEF0, {0x0A, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05}),
         "{12345678-9abc-def0-a0ff12345}"},
        {MakeGuid(0x0000ABCD, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}), "{abcd-1-0-00000000}"},
        {MakeGuid(0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "{ffffffff-ffff-ffff-ffffffffffffffff}"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatGuid(c.guid).c_str(), c.text);
}

TEST(GuidText, TheRunIdentifierIsMadeOnceAndIsRandom)
{
    const std::string first = MakeSessionGuid().c_str();
    EXPECT_EQ(first, MakeSessionGuid().c_str());
    // Lengths vary because leading zeros are dropped, hence the ranges in the pattern.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\{[0-9a-f]{1,8}-[0-9a-f]{1,4}-[0-9a-f]{1,4}-[0-9a-f]{8,16}\})")))
        << first;
    platform::Guid a, b;
    ASSERT_TRUE(platform::CreateGuid(a));
    ASSERT_TRUE(platform::CreateGuid(b));
    EXPECT_NE(FormatGuid(a), FormatGuid(b));
    // The version of a GUID is the top four bits of data3.
    EXPECT_EQ(a.data3 >> 12, 4); // version 4
}

TEST(InstallationId, FirstStartWritesTheRunIdentifierAndTheNextReadsIt)
{
    // Points the program folder at a temporary one, so no real Guid.txt is read or replaced.
    ProgramFolderScope scope;
    const fs::path file = scope.folder / "Guid.txt";
    LoadInstallationId();
    EXPECT_EQ(GetInstallationId(), MakeSessionGuid());
    EXPECT_EQ(ReadAll(file), MakeSessionGuid().c_str()); // braces, no line break

    // Whatever the file holds is taken as it is, and the file is left alone.
    for (const char* held : {"abc", "abc\n", " {x} "})
    {
        WriteAll(file, held);
        LoadInstallationId();
        EXPECT_STREQ(GetInstallationId().c_str(), held);
        EXPECT_EQ(ReadAll(file), held);
    }
    // An empty file counts as a first start.
    WriteAll(file, "");
    LoadInstallationId();
    EXPECT_EQ(ReadAll(file), MakeSessionGuid().c_str());
}

TEST(InstallationId, AFolderThatCannotBeWrittenStillGivesAnIdentifier)
{
    TempFolder folder;
    // A folder below one that does not exist: writing there fails, and loading must not create it.
    // The run identifier serves instead.
    SetProgramFolder(String((folder.Text() + "missing/deeper").c_str()));
    LoadInstallationId();
    EXPECT_EQ(GetInstallationId(), MakeSessionGuid());
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // Set back by hand, since no ProgramFolderScope does it in this test.
    SetProgramFolder(String());
}

TEST(ProgramFiles, TextFilesAreReadWholeAndWrittenExactly)
{
    ProgramFolderScope scope;
    EXPECT_TRUE(ReadTextFile("Absent.txt").IsEmpty());
    // 1005 bytes with a carriage return and line feed near the end show that long files are not
    // cut short and line ends not converted.
    std::string long_text;
    for (int i = 0; i < 1000; ++i)
        long_text += char('a' + i % 26);
    long_text += "\r\nend";
    WriteAll(scope.folder / "Long.txt", long_text);
    EXPECT_EQ(ReadTextFile("Long.txt").c_str(), long_text);

    ASSERT_TRUE(WriteTextFile("Out.txt", "first"));
    // Shorter than the first text: if the file were not emptied before writing, "xirst" would
    // remain.
    ASSERT_TRUE(WriteTextFile("Out.txt", "x"));
    EXPECT_EQ(ReadAll(scope.folder / "Out.txt"), "x");
    EXPECT_STREQ(GetProgramFilePath("Out.txt").c_str(), (scope.folder.Text() + "Out.txt").c_str());
}

TEST(ProgramFiles, TheTitleNamesTheVersion)
{
    // Only the start is fixed; what follows the version is left open.
    EXPECT_TRUE(BuildWindowTitle().StartsWith("Korvanta v1.8.1"));
}

namespace
{

struct SentPost
{
    std::string url, contentType, body;
};

// Records the posts into a list the test keeps.
class RecordingTransport : public platform::HttpTransport
{
  public:
    // Keeps a reference, so the list must outlive the transport and the client that owns it.
    explicit RecordingTransport(std::vector<SentPost>& list) : posts(list) {}
    std::unique_ptr<platform::HttpResponse> Get(const std::string&) override { return nullptr; }
    int Post(const std::string& url, const std::string& contentType, const std::string& body) override
    {
        posts.push_back({url, contentType, body});
        // The HTTP status for success, on which SendErrorReport answers true.
        return 200;
    }

  private:
    std::vector<SentPost>& posts;
};

} // namespace

TEST(ErrorReport, EveryValueIsEncodedSoNoTextBreaksTheFields)
{
    ProgramFolderScope scope;
    // An identifier with & and = in it would add a field of its own if it went in unencoded.
    WriteAll(scope.folder / "Guid.txt", "inst&hw_guid=x");
    LoadInstallationId();
    SetStatisticsText("PlayTime=5&Form=2");
    SetHardwareSpecsText("CPU 100%\r\n");
    const std::string body = BuildErrorReportBody("Fatal Error: 'a=b' &c");
    std::string runId = MakeSessionGuid().c_str();
    // Only the braces of the run identifier need encoding: the substring drops the first and last
    // character, and digits, letters a to f and dashes stay as they are.
    runId = "%7B" + runId.substr(1, runId.size() - 2) + "%7D";
    EXPECT_EQ(body, "version=1.8&guid=" + runId +
                        "&hw_guid=inst%26hw_guid%3Dx&errors=Fatal+Error%3A+%27a%3Db%27+%26c"
                        "&stats=PlayTime%3D5%26Form%3D2&hw_specs=CPU+100%25%0D%0A");

    // The errors field of a sent report comes from this log.
    WriteAll(scope.folder / "FatalErrors.log", "boom");
    std::vector<SentPost> posts;
    HttpClient client([&](const char*) { return std::make_unique<RecordingTransport>(posts); });
    EXPECT_TRUE(SendErrorReport(client));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, std::string(HttpClient::GetErrorReportServer().c_str()) + kErrorReportPath);
    EXPECT_NE(posts[0].body.find("&errors=boom&"), std::string::npos);
    // Both texts outlive the test, so they are emptied for whatever runs next.
    SetStatisticsText(String());
    SetHardwareSpecsText(String());
}
