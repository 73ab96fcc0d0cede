#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "platform/dispatch/queue.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

// The shared library is created once per process, so each case runs in a process of its own.
namespace {

// Exits the child process with 0 when every check held; no destructors run there.
[[noreturn]] void exitWith(bool ok) {
    removeProcessTemporaryPaths();
    std::_Exit(ok ? 0 : 1);
}

class KZMediaLibrarySharedTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DispatchQueue::markMainThread();
    }
};

TEST_F(KZMediaLibrarySharedTest, CreatedOnceAndHandedOutByBothCalls) {
    TemporaryHome home("media-library-shared");
    EXPECT_EXIT(
        {
            auto first = KZMediaLibrary::sharedMediaLibrary();
            const NSErrorPtr untouched = NSError::errorWithDomain("untouched", 1);
            NSErrorPtr error = untouched;
            auto second = KZMediaLibrary::initSharedMediaLibraryWithError(&error);
            exitWith(first && first->mainQueueContext() && second == first && error == untouched &&
                     KZMediaLibrary::sharedMediaLibrary() == first);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(KZMediaLibrarySharedTest, FailedCreationIsReportedOnceAndNeverRetried) {
    TemporaryHome home("media-library-shared-failure");
    std::filesystem::create_directories(home.path() + "/Library");
    EXPECT_EXIT(
        {
            std::ofstream(home.path() + "/Library/Application Support") << "a file where the folder belongs";
            NSErrorPtr error;
            const bool firstFailed = !KZMediaLibrary::initSharedMediaLibraryWithError(&error) && error &&
                                     error->domain() == KZMediaLibraryErrorDomain && error->code() == -1;
            // Even with the folder usable again, nothing is created and the out-parameter stays alone.
            std::filesystem::remove(home.path() + "/Library/Application Support");
            const NSErrorPtr untouched = NSError::errorWithDomain("untouched", 1);
            NSErrorPtr later = untouched;
            const bool laterNull = !KZMediaLibrary::initSharedMediaLibraryWithError(&later) && later == untouched &&
                                   !KZMediaLibrary::sharedMediaLibrary();
            exitWith(firstFailed && laterNull);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
