#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temporary_home.h"

namespace {

// The app folders are computed once per process, so every test of this executable shares one home.
class CategoriesHome : public testing::Environment {
public:
    void SetUp() override { home_ = std::make_unique<TemporaryHome>("categories"); }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TemporaryHome> home_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CategoriesHome);

}  // namespace
