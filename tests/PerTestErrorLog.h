#pragma once
// ctest runs every test in its own process, side by side in one folder: each
// test writes its "Errors.txt" notes to a file of its own, removed afterwards,
// so that a test reading the log sees only its own lines.

#include "common/Errors.h"
#include "common/String.h"
#include "platform/system/FileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support
{

class PerTestErrorLog : public ::testing::EmptyTestEventListener
{
  public:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::string name = std::string("Errors-") + info.test_suite_name() + "." + info.name() + ".txt";
        for (char& c : name)
            if (c == '/')
                c = '_';
        path = platform::ProgramFolder() + name;
        platform::RemoveFile(path);
        SetErrorLogPath(String(path.c_str()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        platform::RemoveFile(path);
        SetErrorLogPath(String());
    }

  private:
    std::string path;
};

inline bool RegisterPerTestErrorLog()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestErrorLog);
    return true;
}

} // namespace test_support
