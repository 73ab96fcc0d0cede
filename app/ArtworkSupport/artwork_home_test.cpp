#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temporary_home.h"

namespace {

// The app folders are computed once per process, so every test of this executable shares one home.
class ArtworkHome : public testing::Environment {
public:
    void SetUp() override { home_ = std::make_unique<TemporaryHome>("artwork"); }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TemporaryHome> home_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ArtworkHome);

}  // namespace
