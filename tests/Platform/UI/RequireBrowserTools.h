#pragma once

#include "tests/Platform/UI/BrowserTools.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace browsertools {

// Skips the calling test where the browser cannot be driven; fails it under
// CI, which must run every browser test. Called from a fixture's SetUp or
// first in a test, so that the test's body does not run either way.
inline void requireBrowserTools() {
    if (const auto missing = missingBrowserTools(sourceRoot())) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "browser tests cannot run: " << *missing;
        GTEST_SKIP() << *missing;
    }
}

} // namespace browsertools
