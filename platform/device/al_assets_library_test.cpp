/*
 * Runs the library on real folder trees under the test temp directory, filled with copied media
 * fixtures. Answers come through the main queue, so a test starts a request and then pumps the
 * main run loop until a block has set its flag. The helpers build on each other: enumerate
 * collects the groups, assetsOf the assets of a group and fileNamesOf their names. The tests cover
 * grouping and filtering, asset values, look-up by URL, folder errors and change notifications.
 */
#include "platform/device/al_assets_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/device/library_item_files.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/camera_roll_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh, empty folder of its own and removes it afterwards.
class ALAssetsLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // The blocks under test check isMainThread, so the thread that runs the test has to be
        // marked before a library queues anything.
        DispatchQueue::markMainThread();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's trees.
        folder_ = fs::path(testing::TempDir()) /
                  ("camera-roll-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // A tree left under the same name would add files and change the expected groups.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot disturb the
        // result of the test.
        fs::remove_all(folder_, ignored);
    }

    // What one enumeration delivered: endCalls is 1 after a full run and stays 0 after a stop or a
    // failure.
    struct Enumeration {
        std::vector<ALAssetsGroupPtr> groups;
        int endCalls = 0;
        NSErrorPtr error;
    };

    // Enumerates and waits for the end call (or the failure), pumping the main run loop.
    static Enumeration enumerate(ALAssetsLibrary& library, ALAssetsGroupType types, bool stopAtFirst = false) {
        Enumeration result;
        bool done = false;
        library.enumerateGroupsWithTypes(
            types,
            [&](const ALAssetsGroupPtr& group, bool* stop) {
                EXPECT_TRUE(DispatchQueue::isMainThread());
                if (group) {
                    result.groups.push_back(group);
                    if (stopAtFirst) {
                        *stop = true;
                        // A stopped enumeration gets no end call, so the wait has to be ended
                        // here.
                        done = true;
                    }
                } else {
                    ++result.endCalls;
                    done = true;
                }
            },
            [&](const NSErrorPtr& error) {
                result.error = error;
                done = true;
            });
        // The blocks refer to the locals above, so the helper waits for the last call before it
        // returns them.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return result;
    }

    static std::vector<ALAssetPtr> assetsOf(const ALAssetsGroupPtr& group) {
        std::vector<ALAssetPtr> assets;
        // Sets the filter on the group itself, so it replaces one set earlier by the test and
        // stays in force afterwards.
        group->setAssetsFilter(ALAssetsFilter::allVideos());
        group->enumerateAssetsUsingBlock([&](const ALAssetPtr& asset, std::size_t index, bool*) {
            if (asset) {
                // Indexes count up from 0 without gaps, so each one equals the number of assets
                // collected so far.
                EXPECT_EQ(index, assets.size());
                assets.push_back(asset);
            } else {
                EXPECT_EQ(index, ALAssetsGroupEnumerationEndIndex);
            }
        });
        return assets;
    }

    static std::vector<std::string> fileNamesOf(const ALAssetsGroupPtr& group) {
        std::vector<std::string> names;
        for (const auto& asset : assetsOf(group)) names.push_back(asset->defaultRepresentation()->filename());
        return names;
    }

    std::string path(const std::string& relative) const { return (folder_ / relative).string(); }

    fs::path folder_;
};

TEST_F(ALAssetsLibraryTest, AlbumsAreTheSubFoldersAndSavedPhotosTheWholeTree) {
    copyMediaFixtureTo(MediaFixture::MOV, path("IMG_0001.MOV"));
    copyMediaFixtureTo(MediaFixture::MOV, path("Trip/clip.mp4"));
    // Nested folders make no album of their own: "Trip/day2/turned.m4v" is cut at its first slash
    // and goes to "Trip".
    copyMediaFixtureTo(MediaFixture::RotatedMP4, path("Trip/day2/turned.m4v"));
    // The file's own name is not hidden; it is left out because the walk does not enter a hidden
    // folder. The next line covers a hidden file in a visible one.
    copyMediaFixtureTo(MediaFixture::MOV, path(".hidden/secret.mov"));
    copyMediaFixtureTo(MediaFixture::MOV, path("Trip/.secret.mov"));
    copyMediaFixtureTo(MediaFixture::WAV, path("song.mp4"));  // no video track
    copyMediaFixtureTo(MediaFixture::MOV, path("movie.mkv"));  // not a camera-roll extension
    // A sub-folder without videos is still an album, with an empty list.
    fs::create_directories(path("Empty"));
    // Has an accepted extension but no content that FFmpeg can open as a movie, so the probe drops
    // it.
    std::ofstream(path("notes.mov")) << "not a movie";

    ALAssetsLibrary library(folder_.string());
    Enumeration all = enumerate(library, ALAssetsGroupAlbum | ALAssetsGroupSavedPhotos);
    ASSERT_FALSE(all.error);
    EXPECT_EQ(all.endCalls, 1);
    // The albums "Empty" and "Trip" in name order, then saved photos; ".hidden" makes no album.
    ASSERT_EQ(all.groups.size(), 3u);
    EXPECT_EQ(all.groups[0]->valueForProperty(ALAssetsGroupPropertyName).stringValue(), "Empty");
    EXPECT_EQ(fileNamesOf(all.groups[0]), std::vector<std::string>{});
    EXPECT_EQ(all.groups[1]->valueForProperty(ALAssetsGroupPropertyName).stringValue(), "Trip");
    EXPECT_EQ(all.groups[1]->valueForProperty(ALAssetsGroupPropertyType).integerValue(), ALAssetsGroupAlbum);
    EXPECT_EQ(fileNamesOf(all.groups[1]), (std::vector<std::string>{"clip.mp4", "turned.m4v"}));
    EXPECT_EQ(all.groups[2]->valueForProperty(ALAssetsGroupPropertyType).integerValue(), ALAssetsGroupSavedPhotos);
    // Ordered by relative path and not by file name: "IMG_0001.MOV", "Trip/clip.mp4",
    // "Trip/day2/turned.m4v".
    EXPECT_EQ(fileNamesOf(all.groups[2]), (std::vector<std::string>{"IMG_0001.MOV", "clip.mp4", "turned.m4v"}));
    EXPECT_EQ(all.groups[2]->numberOfAssets(), 3);
    // The filter acts on the list the group already holds, so the count falls from 3 to 0 without
    // another read.
    all.groups[2]->setAssetsFilter(ALAssetsFilter::allPhotos());
    EXPECT_EQ(all.groups[2]->numberOfAssets(), 0);

    Enumeration saved = enumerate(library, ALAssetsGroupSavedPhotos);
    ASSERT_EQ(saved.groups.size(), 1u);
    EXPECT_EQ(saved.groups[0]->valueForProperty(ALAssetsGroupPropertyType).integerValue(), ALAssetsGroupSavedPhotos);

    // The first group stops the run, so neither the other two groups nor the end call may arrive.
    Enumeration stopped = enumerate(library, ALAssetsGroupAll, true);
    EXPECT_EQ(stopped.groups.size(), 1u);
    EXPECT_EQ(stopped.endCalls, 0);
}

TEST_F(ALAssetsLibraryTest, AssetValuesRepresentationAndPictures) {
    const std::string plain = copyMediaFixtureTo(MediaFixture::MOV, path("IMG_0001.MOV"));
    copyMediaFixtureTo(MediaFixture::RotatedMP4, path("Album/turned.mp4"));
    writeMovieWithCreationTime(path("dated.mov"), "2013-05-04T15:07:00Z");
    // 24 * 400 hours is 400 days back, far enough from now that the time of copying cannot pass
    // for the expected date.
    const auto modified = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(plain, modified);
    // The file clock may count from another epoch than 1970, so the time is converted to the
    // system clock first.
    const double modifiedSecs =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();

    ALAssetsLibrary library(folder_.string());
    Enumeration saved = enumerate(library, ALAssetsGroupSavedPhotos);
    ASSERT_EQ(saved.groups.size(), 1u);
    const auto assets = assetsOf(saved.groups[0]);
    ASSERT_EQ(assets.size(), 3u);
    // Keyed by file name, so the checks below do not depend on the order of the assets.
    std::map<std::string, ALAssetPtr> byName;
    for (const auto& asset : assets) byName[asset->defaultRepresentation()->filename()] = asset;

    const auto& movie = byName.at("IMG_0001.MOV");
    const std::string id = ALAssetIdentifierForRelativePath("IMG_0001.MOV");
    EXPECT_EQ(id.size(), 36u);
    // The identifier comes from the whole relative path, so the same file name in another folder
    // gives a different one.
    EXPECT_NE(id, ALAssetIdentifierForRelativePath("Album/IMG_0001.MOV"));
    const NSURL url = NSURL::URLWithString("assets-library://asset/asset.MOV?id=" + id + "&ext=MOV");
    EXPECT_EQ(movie->valueForProperty(ALAssetPropertyType).stringValue(), ALAssetTypeVideo);
    EXPECT_NEAR(movie->valueForProperty(ALAssetPropertyDuration).doubleValue(), kMediaFixtureDuration, 0.1);
    ASSERT_TRUE(movie->valueForProperty(ALAssetPropertyDate).isDate());
    // This movie's date is expected to be the file's modification time, which the scanner uses
    // when it finds no creation time it can parse.
    EXPECT_NEAR(movie->valueForProperty(ALAssetPropertyDate).asDate()->timeIntervalSince1970(), modifiedSecs, 1e-3);
    EXPECT_EQ(*movie->valueForProperty(ALAssetPropertyAssetURL).asURL(), url);
    auto representation = movie->defaultRepresentation();
    EXPECT_EQ(representation->url(), url);
    EXPECT_EQ(representation->size(), static_cast<std::int64_t>(fs::file_size(plain)));
    EXPECT_EQ(representation->orientation(), ALAssetOrientationUp);
    // The enumeration registered the URL, so it leads back to the file on disk.
    EXPECT_EQ(LibraryItemFiles::fileURLForItemURL(url), NSURL::fileURLWithPath(plain));
    auto full = representation->fullResolutionImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), static_cast<std::size_t>(kMediaFixtureWidth));
    EXPECT_EQ(full->height(), static_cast<std::size_t>(kMediaFixtureHeight));

    const auto& dated = byName.at("dated.mov");
    // 15829 days * 86400 + 15 h * 3600 + 7 min * 60 = 1367680020. Whole seconds of this size are
    // exact in a double, so no tolerance is needed.
    EXPECT_EQ(dated->valueForProperty(ALAssetPropertyDate).asDate()->timeIntervalSince1970(), 1367680020.0);

    // The stored picture stays as recorded; the orientation tells how to show it, and the thumbnail is upright.
    // The fixture's "rotate" tag is written by FFmpeg's command line as a quarter turn counter-clockwise.
    const auto& turned = byName.at("turned.mp4");
    // A quarter turn counter-clockwise is 270 degrees clockwise in the scanner's terms, expected
    // here as Left.
    EXPECT_EQ(turned->defaultRepresentation()->orientation(), ALAssetOrientationLeft);
    EXPECT_EQ(turned->valueForProperty(ALAssetPropertyOrientation).integerValue(), ALAssetOrientationLeft);
    auto stored = turned->defaultRepresentation()->fullResolutionImage();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), static_cast<std::size_t>(kMediaFixtureWidth));
    auto thumbnail = turned->aspectRatioThumbnail();
    ASSERT_TRUE(thumbnail);
    // Upright means turned by a quarter, so the fixture's width and height change places.
    EXPECT_EQ(thumbnail->width(), static_cast<std::size_t>(kMediaFixtureHeight));
    EXPECT_EQ(thumbnail->height(), static_cast<std::size_t>(kMediaFixtureWidth));
}

TEST_F(ALAssetsLibraryTest, AssetForURLFindsTheFileOrNothing) {
    const std::string file = copyMediaFixtureTo(MediaFixture::MOV, path("Album/IMG_0002.MOV"));
    ALAssetsLibrary library(folder_.string());
    // The extension is given in lower case while the URL is expected with MOV in capitals.
    const NSURL url = ALAssetURLForIdentifier(ALAssetIdentifierForRelativePath("Album/IMG_0002.MOV"), "mov");
    EXPECT_EQ(url.absoluteString().find("assets-library://asset/asset.MOV?id="), 0u);
    // A stored URL resolves to its file before anything was read.
    EXPECT_EQ(LibraryItemFiles::fileURLForItemURL(url), NSURL::fileURLWithPath(file));
    // An identifier that no file has gives no URL, even after the scan.
    EXPECT_FALSE(LibraryItemFiles::fileURLForItemURL(ALAssetURLForIdentifier("0000", "MOV")));

    struct Case {
        NSURL url;
        bool found;
    };
    // The last URL has no query and so no id; it has to answer a null asset, not an error.
    for (const Case& c : {Case{url, true}, Case{ALAssetURLForIdentifier("0000", "MOV"), false},
                          Case{NSURL::URLWithString("assets-library://asset/asset.MOV"), false}}) {
        SCOPED_TRACE(c.url.absoluteString());
        // Kept apart from the asset, because a null asset is an answer too and must end the wait.
        bool done = false;
        ALAssetPtr found;
        library.assetForURL(
            c.url,
            [&](const ALAssetPtr& asset) {
                EXPECT_TRUE(DispatchQueue::isMainThread());
                found = asset;
                done = true;
            },
            [&](const NSErrorPtr&) { ADD_FAILURE() << "no failure expected"; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
        EXPECT_EQ(found != nullptr, c.found);
        if (found) {
            EXPECT_EQ(found->defaultRepresentation()->url(), url);
        }
    }
}

TEST_F(ALAssetsLibraryTest, FolderErrors) {
    // The path exists but is not a folder, which counts as unavailable just like a missing one.
    std::ofstream(path("plain-file")) << "x";
    fs::create_directories(path("locked"));
    // The folder can still be seen through its parent, so it is not reported as missing; listing
    // it is what fails.
    fs::permissions(path("locked"), fs::perms::none);
    struct Case {
        std::string folder;
        long code;
    };
    std::vector<Case> cases{{path("missing"), ALAssetsLibraryDataUnavailableError},
                            {path("plain-file"), ALAssetsLibraryDataUnavailableError}};
    // Permissions do not hold back the superuser.
    if (geteuid() != 0) cases.push_back({path("locked"), ALAssetsLibraryAccessUserDeniedError});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ALAssetsLibrary library(c.folder);
        Enumeration result = enumerate(library, ALAssetsGroupAll);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain(), ALAssetsLibraryErrorDomain);
        EXPECT_EQ(result.error->code(), c.code);
        // Of the codes used here only the user-denied one may count as access denied.
        EXPECT_EQ(ALAssetsLibraryIsAccessDeniedError(result.error), c.code == ALAssetsLibraryAccessUserDeniedError);
        EXPECT_TRUE(result.groups.empty());

        NSErrorPtr assetError;
        // The folder is checked before the identifier, so the folder's error arrives although no
        // file has the id "X".
        library.assetForURL(
            ALAssetURLForIdentifier("X", "MOV"), [](const ALAssetPtr&) { ADD_FAILURE() << "no asset expected"; },
            [&](const NSErrorPtr& error) { assetError = error; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return assetError != nullptr; }));
        EXPECT_EQ(assetError->code(), c.code);
    }
    // Gives the permissions back so that TearDown can list and remove the folder.
    fs::permissions(path("locked"), fs::perms::owner_all);
}

TEST_F(ALAssetsLibraryTest, ChangesOfTheTreeAreAnnouncedOnTheMainQueue) {
    // Held by a shared pointer because the library finds itself through a weak one when it posts;
    // one on the stack would announce nothing.
    auto library = std::make_shared<ALAssetsLibrary>(folder_.string());
    // Watches a different path, so its observer shows that a change is announced for the library
    // concerned and not for others.
    auto other = std::make_shared<ALAssetsLibrary>(folder_.string() + "-elsewhere");
    int changes = 0;
    int othersChanges = 0;
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, ALAssetsLibraryChangedNotification, Value(library), [&](const NSNotification&) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        ++changes;
    });
    center.addObserver(this, ALAssetsLibraryChangedNotification, Value(other), [&](const NSNotification&) {
        ++othersChanges;
    });
    // Reads run after the watching has begun.
    enumerate(*library, ALAssetsGroupSavedPhotos);

    copyMediaFixtureTo(MediaFixture::MOV, path("IMG_0001.MOV"));
    // Waits for at least one notification and not an exact number, as one copied file can cause
    // several changes.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return changes > 0; }));

    // A new album is watched once its creation has been announced.
    fs::create_directories(path("Album"));
    // The counter goes up in main queue blocks, which run while the loop is pumped, so a reset
    // after the folder is made does not lose its notification.
    changes = 0;
    EXPECT_TRUE(runMainRunLoopUntil([&] { return changes > 0; }));
    changes = 0;
    copyMediaFixtureTo(MediaFixture::MOV, path("Album/IMG_0002.MOV"));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return changes > 0; }));
    EXPECT_EQ(othersChanges, 0);

    // The observer blocks refer to the local counters and must be gone before those are.
    center.removeObserver(this);
}

}  // namespace
