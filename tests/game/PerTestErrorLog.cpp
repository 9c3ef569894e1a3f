/*
 * Turns on the per-test error log through a static initializer.
 */
#include "tests/PerTestErrorLog.h"

namespace
{
const bool registered = test_support::RegisterPerTestErrorLog();
}
