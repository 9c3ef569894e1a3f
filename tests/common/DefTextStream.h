#pragma once
// A text-mode FileStream over a short text, open for reading (tests).

#include "common/FileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class DefTextStream
{
  public:
    explicit DefTextStream(const std::string& text)
    {
        static int counter = 0;
        // Each test runs in its own process; the test name keeps files apart.
        std::string name = std::string("def_") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(counter++) + ".def";
        path = (std::filesystem::path(::testing::TempDir()) / name).string();
        std::ofstream(path, std::ios::binary) << text;
        stream = std::make_unique<FileStream>(String(path.c_str()), true, true, false);
        EXPECT_TRUE(stream->OpenRead());
    }
    ~DefTextStream()
    {
        stream->Close();
        std::filesystem::remove(path);
    }
    FileStream& operator*() { return *stream; }
    FileStream* operator->() { return stream.get(); }

  private:
    std::string path;
    std::unique_ptr<FileStream> stream;
};
