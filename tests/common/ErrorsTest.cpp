/*
 * Checks how errors are raised, logged and shown. A fatal error appends an entry to a log kept in
 * memory and throws a RaisedError carrying the whole log; a load error throws too but stays out of
 * that log. A definition error shows a message box and ends the process, which a DialogCapture
 * turns into a recorded box and an ExitCalled exception. Notes go to a file. The log and the last
 * error text are shared by the whole process, so expected texts build on what was there before or
 * is set first.
 */
#include "common/Errors.h"
#include "platform/system/Dialogs.h"
#include "tests/common/MemoryStream.h"
#include "tests/DialogCapture.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using test_support::DialogCapture;
using test_support::ExitCalled;

// Runs raise and returns the text of the RaisedError it throws, after checking its kind. If
// nothing is thrown, the test is marked as failed but goes on with an empty text; other exceptions
// pass through.
std::string CatchText(const std::function<void()>& raise, RaisedError::Kind kind)
{
    try
    {
        raise();
    }
    catch (const RaisedError& e)
    {
        EXPECT_EQ(e.GetKind(), kind);
        return e.GetText();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

} // namespace

// The fatal log lives for the whole process and is never cleared: each entry
// is checked against what the log held before, so the test passes in any
// order and when repeated.
TEST(Errors, FatalErrorsAccumulateAndLoadErrorsStandApart)
{
    const std::string before = GetFatalErrorLogText().c_str();
    // Entries are separated by a blank line, but an empty log gets no separator in front of its
    // first entry.
    const std::string lead = before.empty() ? "" : before + "\r\n\r\n";
    std::string first = CatchText([] { RaiseFatalError(String("D3DERR_INVALIDCALL"), "Graphics", 120); },
                                  RaisedError::Kind::Fatal);
    EXPECT_EQ(first, lead + "Fatal Error: 'D3DERR_INVALIDCALL' in source file "
                            "'Graphics' at line 120");
    EXPECT_STREQ(GetLastErrorText().c_str(), "D3DERR_INVALIDCALL");

    std::string second =
        CatchText([] { RaiseFatalError(String("E_OUTOFMEMORY"), "Mesh", 7); }, RaisedError::Kind::Fatal);
    EXPECT_EQ(second, first + "\r\n\r\nFatal Error: 'E_OUTOFMEMORY' in source "
                              "file 'Mesh' at line 7");

    std::string load = CatchText([] { RaiseLoadError(String("Texture"), String("Textures\\Sky.dds")); },
                                 RaisedError::Kind::Load);
    EXPECT_EQ(load, "Error: Can't load Texture from file: Textures\\Sky.dds");
    EXPECT_STREQ(GetLoadErrorText().c_str(), load.c_str());
    // The load error left both the fatal log and the last error text as the fatal error before it
    // had set them.
    EXPECT_EQ(GetFatalErrorLogText().c_str(), second);
    EXPECT_STREQ(GetLastErrorText().c_str(), "E_OUTOFMEMORY");

    std::string required =
        CatchText([] { RequiredConditionFailed("pVB", "RenderBuffers", 88); }, RaisedError::Kind::Fatal);
    std::string message = "Sorry! Required condition check (pVB) failed in "
                          "source file 'RenderBuffers' at line "
                          "88.\n\n Have to abort...";
    // The condition and its place, RenderBuffers at 88, go into a message that is then raised as
    // an ordinary fatal error, so the outer place reads Common and not the caller.
    EXPECT_EQ(required, second + "\r\n\r\nFatal Error: '" + message + "' in source file 'Common' at line 75");
    EXPECT_EQ(GetLastErrorText().c_str(), message);
}

// The first fatal error of a process throws its entry alone: checked in a
// process of its own, whose log is still empty.
TEST(Errors, FirstFatalErrorOfAProcessThrowsItsEntryAlone)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // entries logged earlier in this process are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string thrown;
            try
            {
                RaiseFatalError(String("D3DERR_INVALIDCALL"), "Graphics", 120);
            }
            catch (const RaisedError& e)
            {
                thrown = e.GetText();
            }
            const std::string expected = "Fatal Error: 'D3DERR_INVALIDCALL' in source file 'Graphics' at line 120";
            std::fprintf(stderr, "thrown: [%s]\n", thrown.c_str());
            std::exit(thrown == expected && GetFatalErrorLogText().c_str() == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A handler's fatal error can be raised on the event-wait thread while the
// main thread reports: no entry is lost or torn, and the sanitizer stays quiet.
TEST(Errors, TwoThreadsRaiseAndReportAtOnce)
{
    // Removes the notes of earlier tests, since the lines of the file are counted at the end.
    DeleteErrorLog();
    const std::string before = GetFatalErrorLogText().c_str();
    constexpr int kRaises = 60;
    auto raiser = [](const char* source)
    {
        for (int i = 0; i < kRaises; ++i)
        {
            try
            {
                RaiseFatalError(String("E_FAIL"), source, i);
            }
            catch (const RaisedError& e)
            {
                std::string text = e.GetText();
                std::string own = std::string("Fatal Error: 'E_FAIL' in source file '") + source +
                                  "' at line " + std::to_string(i);
                // The other thread may add entries ahead of this one, so just the end is fixed.
                // The check fails if an entry slips in between appending and taking the text.
                EXPECT_TRUE(text.ends_with(own));
            }
            SetLastErrorText(String(source));
            // The other thread may already have replaced the text, so its value cannot be
            // predicted here.
            EXPECT_FALSE(GetLastErrorText().IsEmpty());
            AppendErrorLog(String(source));
        }
    };
    std::thread waitThread(raiser, "Wait");
    raiser("Main");
    waitThread.join();

    std::string log = GetFatalErrorLogText().c_str();
    ASSERT_TRUE(log.starts_with(before));
    int entries = 0;
    // Starts behind the older log, so entries from a repeated run are not counted again; 2 * 60 =
    // 120 remain.
    for (size_t at = log.find("Fatal Error: 'E_FAIL'", before.size()); at != std::string::npos;
         at = log.find("Fatal Error: 'E_FAIL'", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2 * kRaises);

    std::ifstream in(GetErrorLogPath().c_str(), std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
    {
        // A line mixed from the notes of both threads would match neither word.
        EXPECT_TRUE(line == "Wait" || line == "Main") << line;
        ++lines;
    }
    EXPECT_EQ(lines, 2 * kRaises);
    DeleteErrorLog();
}

TEST(Errors, DefinitionErrorShowsWhereReadingStoppedAndExits)
{
    DialogCapture capture;
    SetLastErrorText(String("Unknown key"));
    MemoryStream s("Width = 1 ab}");
    int w = 0;
    ASSERT_TRUE(s.ReadInt("Width", w));
    // Moves past the space after the 1, so the excerpt starts at ab}.
    s.SkipWhitespace();
    try
    {
        // The stream's own name, memory, is shown instead of the file name passed. The exit
        // arrives as ExitCalled, so getting past this call is a failure.
        ReportDefinitionError(String("Unable to read Game Definition from"), &s, "ignored.def");
        FAIL() << "returned";
    }
    catch (const ExitCalled& e)
    {
        EXPECT_EQ(e.code, -1);
    }
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].title, "Error");
    EXPECT_EQ(capture.boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(capture.boxes[0].text, "Unable to read Game Definition from memory "
                                     "- error Unknown key at: \nab}");

    // Without a stream the file name stands in and no excerpt follows; a binary
    // stream shows none either.
    EXPECT_THROW(ReportDefinitionError(String("Bad map"), nullptr, "Maps\\One.map"), ExitCalled);
    EXPECT_EQ(capture.boxes[1].text, "Bad map Maps\\One.map - error Unknown key");
    MemoryStream binary("xyz", false, true, false);
    EXPECT_THROW(ReportDefinitionError(String("Bad"), &binary, nullptr), ExitCalled);
    EXPECT_EQ(capture.boxes[2].text, "Bad memory - error Unknown key");

    // The excerpt is at most 255 bytes.
    MemoryStream longRest(std::string(400, 'z'));
    // With no last error its place in the text stays empty, which leaves two spaces before "at:".
    ClearLastErrorText();
    EXPECT_THROW(ReportDefinitionError(String("Long"), &longRest, nullptr), ExitCalled);
    EXPECT_EQ(capture.boxes[3].text, "Long memory - error  at: \n" + std::string(255, 'z'));
}

TEST(Errors, DefinitionErrorEndsTheProcessWithMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The real exit is tested here, without a DialogCapture. The handler answers the box so that
    // the child does not wait for a user, and the parent sees -1 as 255, since an exit status
    // keeps 8 bits.
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&)
                                           { return platform::MessageBoxResult::Ok; });
            ReportDefinitionError(String("Unable to read"), nullptr, "World.def");
        },
        ::testing::ExitedWithCode(255), "");
}

TEST(Errors, NotesAppendToTheLogInOrder)
{
    const String path = GetErrorLogPath();
    ASSERT_FALSE(path.IsEmpty());
    // An empty path selects the default file, Errors.txt; the earlier path is put back before
    // anything is written.
    SetErrorLogPath(String());
    EXPECT_TRUE(std::string(GetErrorLogPath().c_str()).ends_with("/Errors.txt"));
    SetErrorLogPath(path);
    {
        std::ofstream(path.c_str(), std::ios::binary) << "earlier\n";
    }
    AppendErrorLog(String("Glyph 0x263A missing from font Small"));
    AppendErrorLog(String("second"));
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "earlier\nGlyph 0x263A missing from font Small\nsecond\n");
    DeleteErrorLog();
    EXPECT_FALSE(std::ifstream(path.c_str()).good());
    // Appending creates the file again after it was deleted.
    AppendErrorLog(String("fresh"));
    std::ifstream again(path.c_str(), std::ios::binary);
    std::string fresh((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(fresh, "fresh\n");
    DeleteErrorLog();
}

TEST(Errors, FlagsThreadsAndTheAssertionBox)
{
    EXPECT_FALSE(IsModalBoxUp());
    SetModalBoxFlag(true);
    EXPECT_TRUE(IsModalBoxUp());
    SetModalBoxFlag(false);

    MarkMainThread();
    EXPECT_TRUE(IsMainThread());
    // Starts as true, so only the answer from the other thread can make it false.
    bool other = true;
    std::thread([&other] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);

    DialogCapture capture;
    bool flagDuringBox = false;
    // Set after the capture was created, to read the flag while the box is up; it therefore
    // records the box itself.
    platform::SetMessageBoxHandler(
        [&](const platform::MessageBoxRequest& r)
        {
            capture.boxes.push_back(r);
            flagDuringBox = IsModalBoxUp();
            return capture.answer;
        });
    // Yes, to ignore and continue, returns false and No returns true, so the result says whether
    // to stop.
    capture.answer = platform::MessageBoxResult::Yes;
    EXPECT_FALSE(AssertDialog("count > 0", "Board", 12));
    capture.answer = platform::MessageBoxResult::No;
    EXPECT_TRUE(AssertDialog("count > 0", "Board", 12));
    EXPECT_TRUE(flagDuringBox);
    EXPECT_FALSE(IsModalBoxUp());
    ASSERT_EQ(capture.boxes.size(), 2u);
    EXPECT_EQ(capture.boxes[0].title, "Assertion Failed!");
    EXPECT_EQ(capture.boxes[0].buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(capture.boxes[0].icon, platform::MessageBoxIcon::Warning);
    EXPECT_EQ(capture.boxes[0].text, "Assertion (count > 0) failed in source file 'Board' at line "
                                     "12.\n\n Ignore and continue?");
}

TEST(Dialogs, WithoutADisplayTheBoxGoesToStandardError)
{
    ::testing::internal::CaptureStderr();
    platform::MessageBoxRequest request;
    request.title = "Error";
    request.text = "headless";
    request.buttons = platform::MessageBoxButtons::YesNo;
    // With no display nobody can press a button, so the box returns this fallback.
    request.fallback = platform::MessageBoxResult::No;
    // Only meaningful where no display can be opened (the test machines).
    platform::MessageBoxResult result = platform::DefaultMessageBox(request);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Nothing on standard error means that a real box was shown and answered.
    if (err.empty())
        KORVANTA_SKIP_OR_FAIL("a display answered the box");
    EXPECT_EQ(result, platform::MessageBoxResult::No);
    EXPECT_EQ(err, "Error: headless\n");
}
