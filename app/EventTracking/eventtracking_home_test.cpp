#include <gtest/gtest.h>

#include <memory>

#include "platform/dispatch/queue.h"
#include "tests/support/temporary_home.h"

namespace {

// The settings object and the app folders are made once per process, so every test of this executable
// shares one home.
class EventTrackingHome : public testing::Environment {
public:
    void SetUp() override {
        DispatchQueue::markMainThread();
        home_ = std::make_unique<TemporaryHome>("eventtracking");
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TemporaryHome> home_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new EventTrackingHome);

}  // namespace
