#pragma once
// A test that cannot do its work (no GL context, no audio driver, a tool not
// built) skips when run by hand; under ./test.sh, which sets
// KORVANTA_FAIL_ON_SKIP=1, it fails instead, so a green run means every test ran.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_support
{

inline bool FailOnSkip()
{
    const char* flag = std::getenv("KORVANTA_FAIL_ON_SKIP");
    return flag && *flag && std::strcmp(flag, "0") != 0;
}

} // namespace test_support

// In a test body or in SetUp: KORVANTA_SKIP_OR_FAIL("no GL context: " << why);
#define KORVANTA_SKIP_OR_FAIL(message)                                                             \
    do                                                                                             \
    {                                                                                              \
        if (::test_support::FailOnSkip())                                                          \
            GTEST_FAIL() << "cannot run here: " << message;                                        \
        else                                                                                       \
            GTEST_SKIP() << message;                                                               \
    } while (false)
