// The document folder's main road: with the importer running on a stepped clock, a media file
// copied into the folder is noticed by the folder monitor, becomes one library item once it has
// settled, and leaves the library when it is deleted; a complete AVI is stored with the shadow
// files it plays from.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AssetLibrary/sandbox_importer_test_support.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace sandbox_importer_test;

class ImporterSandboxRoad : public SandboxImporterTest {
protected:
    // Waits until the monitor's event has queued an update, then steps until the folder settled.
    void settleAfterChange() {
        ASSERT_TRUE(runMainRunLoopUntil([&] { return clock_->pendingCount() > 0; }));
        runUntilIdle();
    }
};

TEST_F(ImporterSandboxRoad, ACopiedFileBecomesOneItemOnceSettledAndLeavesWhenDeleted) {
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    importer_->preparation = SteeredImporter::Preparation::Real;
    importer_->start();
    settle();
    runUntilIdle();
    EXPECT_TRUE(items().empty());

    const std::string source = mediaFixturePath(MediaFixture::MP4WithTags);
    std::filesystem::copy_file(source, file("holiday.mp4"));
    settleAfterChange();
    const auto imported = items();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0]->valueForProperty(KZMediaItemPropertyAssetFileName), Value("holiday.mp4"));
    EXPECT_EQ(imported[0]->valueForProperty(KZMediaItemPropertyAssetFileSize),
              Value(static_cast<long long>(std::filesystem::file_size(source))));
    // The store gives file URLs back under the current home, from "Documents/" on.
    const std::string stored = imported[0]->assetURL().path();
    EXPECT_EQ(stored.substr(stored.rfind("/Documents/")), "/Documents/holiday.mp4");
    EXPECT_EQ(importer_->recordedSandboxModDate(), folderDate());

    std::filesystem::remove(file("holiday.mp4"));
    settleAfterChange();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(importer_->recordedSandboxModDate(), folderDate());
}

TEST_F(ImporterSandboxRoad, ACompleteAVIIsStoredWithTheShadowFilesItPlaysFrom) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "movie.avi");
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    importer_->preparation = SteeredImporter::Preparation::Real;
    importer_->start();
    settle();
    runUntilIdle();
    const auto imported = items();
    ASSERT_EQ(imported.size(), 1u);
    const NSURL sbs = imported[0]->assetURL();
    EXPECT_EQ(sbs.scheme(), "sbs");
    EXPECT_TRUE(std::filesystem::exists(sbsMp4URL(sbs).path()));
    EXPECT_TRUE(std::filesystem::exists(sbsMp3URL(sbs).path()));
}

}  // namespace
