#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

/// Ends the running test as skipped unless it runs in the network sandbox, whose servers and
/// addresses it needs. For a fixture's SetUp or a test's body.
#define VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX()                                                      \
    do {                                                                                           \
        if (!std::getenv("VELMOR_SANDBOX"))                                                        \
            GTEST_SKIP() << "runs only in the network sandbox";                                    \
    } while (false)
