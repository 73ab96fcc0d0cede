#include <gtest/gtest.h>

#include "tests/support/temporary_home.h"

namespace {

// The app folders are computed once per process, so every test of this executable shares one home.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new TemporaryHomeEnvironment("chromecast"));

}  // namespace
