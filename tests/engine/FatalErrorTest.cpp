/*
 * Checks how the program ends when it cannot go on: an entry is added to FatalErrors.log, the
 * window is hidden, a message box appears and the process exits with the fatal code. The tests of
 * ReportFatalError stay in this process, where the exit arrives as an ExitCalled exception. The
 * handlers for signals and uncaught exceptions really end their process, so they run in a child,
 * and the parent then reads the log the child left in the shared temporary folder.
 */
#include "engine/FatalError.h"

#include "common/Errors.h"
#include "platform/system/FatalSignals.h"
#include "tests/DialogCapture.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{

// The end of an entry without fault code or address. Entries are parted by the semicolon alone.
constexpr const char* kNullSuffix = " (eCode: 0 eAddr:0000000000000000) in v1.8.1;";

class FatalErrorTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        SetModalBoxFlag(false);
        // The hider set by a test refers to that test's local variables, so it must not outlast
        // it.
        SetFatalErrorWindowHider(nullptr);
    }

    fs::path LogPath() const { return scope.folder / "FatalErrors.log"; }

    // Runs ReportFatalError and answers the exit code it ended with.
    int Report(const char* message, uint32_t code, const void* address)
    {
        try
        {
            ReportFatalError(message, code, address);
        }
        catch (const test_support::ExitCalled& exit)
        {
            return exit.code;
        }
        ADD_FAILURE() << "ReportFatalError returned";
        return -999;
    }

    ProgramFolderScope scope;
    test_support::DialogCapture dialogs;
};

} // namespace

TEST_F(FatalErrorTest, ARaisedErrorIsAppendedThenTheBoxShownAndTheProcessFails)
{
    // Earlier text in the log shows that the new entry is appended and does not replace it.
    WriteAll(LogPath(), "earlier;");
    std::string raised;
    try
    {
        // Raising only throws. The log is later found to hold this text once, so the writing is
        // left to ReportFatalError.
        RaiseFatalError("Unable to create Window!!!", "GameEngine", 328);
    }
    catch (const RaisedError& error)
    {
        raised = error.GetText();
    }
    ASSERT_FALSE(raised.empty());

    std::vector<std::string> order;
    SetFatalErrorWindowHider(
        [&]
        {
            order.push_back("hide");
            // The flag goes up after the window has been hidden, and it is still up once the exit
            // has been called.
            EXPECT_FALSE(IsModalBoxUp());
            EXPECT_EQ(ReadAll(LogPath()), "earlier;" + raised + kNullSuffix); // the log comes first
        });

    EXPECT_EQ(Report(raised.c_str(), 0, nullptr), kFatalExitCode);
    EXPECT_NE(kFatalExitCode, 0);
    EXPECT_EQ(ReadAll(LogPath()), "earlier;" + raised + kNullSuffix); // no line break added
    EXPECT_EQ(order, std::vector<std::string>{"hide"});
    EXPECT_TRUE(IsModalBoxUp());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Unexpected error! Please restart.");
    EXPECT_EQ(dialogs.boxes[0].title, "Error");
    EXPECT_EQ(dialogs.boxes[0].icon, platform::MessageBoxIcon::Error);
}

TEST_F(FatalErrorTest, AFaultLogsOnlyItsCodeAndAddress)
{
    // Without a message the entry is the suffix alone. The code is in lower-case hex, the address
    // in upper case and filled up to 16 digits: 0x7ffe12ab becomes 000000007FFE12AB.
    EXPECT_EQ(Report(nullptr, 0xC0000005u, reinterpret_cast<const void*>(uintptr_t(0x7ffe12ab))), kFatalExitCode);
    EXPECT_EQ(ReadAll(LogPath()), " (eCode: c0000005 eAddr:000000007FFE12AB) in v1.8.1;");
}

TEST_F(FatalErrorTest, AnUnwritableLogStillShowsTheBox)
{
    // Points at a folder that does not exist. The failed write must neither create it nor hold
    // back the box and the exit code.
    SetProgramFolder(String((scope.folder.Text() + "missing/").c_str()));
    EXPECT_EQ(Report("x", 0, nullptr), kFatalExitCode);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(scope.folder / "missing"));
}

TEST(FatalErrorSuffix, FitsWhatItIsGiven)
{
    char text[128];
    EXPECT_EQ(platform::FormatFatalErrorSuffix(text, sizeof text, 0, nullptr, "1.8.1"),
              std::string(kNullSuffix).size());
    EXPECT_STREQ(text, kNullSuffix);
    // Room for nine characters and the terminator: the text is cut after " (eCode: " and the
    // result is the 9 characters written, not the full length.
    char small[10];
    EXPECT_EQ(platform::FormatFatalErrorSuffix(small, sizeof small, 0xFFFFFFFFu, nullptr, "1.8.1"), 9u);
    EXPECT_STREQ(small, " (eCode: ");
}

// The handlers end the process, so each runs in a child of its own.
class FatalHandlersDeathTest : public ::testing::Test
{
  protected:
    // The fast style forks the running test, so the child writes to the folder this fixture made.
    // The threadsafe style would start the test anew, with another folder, and the parent would
    // find no log.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    fs::path LogPath() const { return scope.folder / "FatalErrors.log"; }
    ProgramFolderScope scope;
};

TEST_F(FatalHandlersDeathTest, AFaultSignalLogsItsEntryAndFails)
{
    EXPECT_EXIT(
        {
            InstallFatalErrorHandlers();
            std::raise(SIGFPE);
        },
        ::testing::ExitedWithCode(kFatalExitCode), "");
    const std::string logged = ReadAll(LogPath());
    // The code is the signal's number, 8 for SIGFPE, and no message stands before it. The address
    // varies from run to run, so its value is not compared.
    EXPECT_TRUE(logged.starts_with(" (eCode: 8 eAddr:")) << logged;
    EXPECT_TRUE(logged.ends_with(") in v1.8.1;")) << logged;
}

TEST_F(FatalHandlersDeathTest, AnUncaughtExceptionEndsInTheBoxWithNoExceptionInfo)
{
    // The child has no one to close a box, so its handler prints the text to the error output,
    // where EXPECT_EXIT looks for it, and answers Ok.
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler(
                [](const platform::MessageBoxRequest& request)
                {
                    std::fprintf(stderr, "box: %s\n", request.text.c_str());
                    return platform::MessageBoxResult::Ok;
                });
            InstallFatalErrorHandlers();
            std::terminate();
        },
        ::testing::ExitedWithCode(kFatalExitCode), "box: Unexpected error! Please restart.");
    // std::terminate is called with no exception in flight, so there is no text to log and this
    // fixed word takes its place.
    EXPECT_EQ(ReadAll(LogPath()), std::string("NoExceptionInfo") + kNullSuffix);
}
