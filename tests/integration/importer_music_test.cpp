// The music library's road: a music folder read into the library at the first sync, then a video
// copied into the folder reaches the library through the folder's change notification alone, with an
// asset URL the playback layer resolves to the copied file; removing the file removes the item.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZiTunesImporter.h"
#include "platform/avfoundation/av_library_item_urls.h"
#include "platform/device/mp_media_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/tagged_media_files.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

class ImporterMusicTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        MPMediaLibrary::setDefaultMediaLibrary(std::make_shared<MPMediaLibrary>(folder_));
    }
    void TearDown() override {
        importer_.reset();
        MPMediaLibrary::setDefaultMediaLibrary(nullptr);
        fs::remove_all(folder_);
        fs::remove_all(source_);
    }
    // The titles of the imported items with their asset URLs.
    std::map<std::string, std::string> imported() {
        NSErrorPtr error;
        auto results = library_->executeQuery(
            *KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID), &error);
        std::map<std::string, std::string> items;
        for (const auto& entity : results.value_or(std::vector<KZMediaEntityPtr>{})) {
            items[entity->valueForProperty(KZMediaItemPropertyTitle).stringValue()] =
                entity->valueForProperty(KZMediaItemPropertyAssetURL).stringValue();
        }
        return items;
    }

    TemporaryHome home_{"importer-music"};
    const std::string folder_ = processTemporaryPath("mirovo-road-music").string();
    const std::string source_ = processTemporaryPath("mirovo-road-music-source").string();
    std::shared_ptr<KZMediaLibrary> library_;
    std::shared_ptr<KZiTunesImporter> importer_;
};

TEST_F(ImporterMusicTest, AVideoAddedToTheMusicFolderAppearsAfterTheChangeNotification) {
    ASSERT_TRUE(writeTaggedMediaFiles({
        {folder_ + "/Artist/clip.m4v", TaggedMediaKind::Video, {{"media_type", "6"}, {"title", "Clip"}}},
        {folder_ + "/song.m4a", TaggedMediaKind::Sound, {}},
        {source_ + "/concert.m4v", TaggedMediaKind::Video, {{"media_type", "6"}, {"title", "Concert"}}},
    }));
    importer_ = KZiTunesImporter::importerWithLibrary(library_);
    // The local device's refresh starts the first sync.
    ASSERT_TRUE(importer_->startSync(false));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return imported().count("Clip") == 1; }));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !importer_->syncInProgress(); }));
    EXPECT_EQ(imported().size(), 1u);

    // Copied into a new folder of the tree: nothing but the folder's change notification syncs.
    fs::create_directories(folder_ + "/Live");
    fs::copy_file(source_ + "/concert.m4v", folder_ + "/Live/concert.m4v");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return imported().count("Concert") == 1; }));
    const NSURL assetURL = NSURL::URLWithString(imported().at("Concert"));
    EXPECT_EQ(assetURL.scheme(), "ipod-library");
    EXPECT_EQ(AVLibraryItemURLs::fileURLForItemURL(assetURL), NSURL::fileURLWithPath(folder_ + "/Live/concert.m4v"));

    fs::remove(folder_ + "/Artist/clip.m4v");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return imported().count("Clip") == 0; }));
    EXPECT_EQ(imported().size(), 1u);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !importer_->syncInProgress(); }));
}

}  // namespace
