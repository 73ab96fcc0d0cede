/*
 * Runs the artwork file cache against real folders, user defaults and a media library. The
 * fixtures set the stored state first and then create a manager, because the map and the repair
 * decision are dealt with at launch. Results arrive asynchronously, so the tests run the main run
 * loop until a flag or a file shows the outcome, and then look at the map, the defaults and the
 * folders. Downloads are not carried out: a test writes the destination file and sets the state
 * itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

#include "app/ArtworkSupport/artwork_test_support.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSString+KZ.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace artwork_test;

// A library on a fresh store file of the shared home.
std::shared_ptr<KZMediaLibrary> freshLibrary() {
    // The test's thread has to count as the main thread, as later checks expect completions there.
    DispatchQueue::markMainThread();
    const std::string store = KZMediaLibrary::persistentStoreURL(false).path();
    // SQLite keeps recent changes in the "-wal" and "-shm" files beside the store, so they go too;
    // otherwise items of an earlier test could come back.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store + suffix);
    return KZMediaLibrary::init();
}

std::string cacheFolder() { return sandboxLibraryCachesImagesDirectoryURL().path(); }
std::string keptFolder() { return sandboxLibraryApplicationSupportImagesDirectoryURL().path(); }

// Writes one byte, which is enough for tests that look at a file's existence. Those that decode
// images use writeTestImage.
void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

// ---- File names ----

TEST_F(ArtworkManagerTest, ReaderImageNamesCarryTheDigestTheSizeAndAJPEGOrPNGExtension) {
    struct Case {
        const char* url;
        CGSize size;
        const char* suffix;
    };
    // ".JPG" shows that case is ignored, 200.7 that fractions are cut, "b.mkv" that other types
    // become PNG, and "00ff" that a source without an extension does too. An empty size adds
    // nothing to the name.
    for (const Case& c : {Case{"file:///a/b.JPG", {}, ".jpg"}, Case{"file:///a/b.jpeg", {200.7, 100}, "_200x100.jpg"},
                          Case{"sbx://localhost/a/b.mkv", {64, 64}, "_64x64.png"}, Case{"ipod-lib://00ff", {}, ".png"}}) {
        const NSURL url = NSURL::URLWithString(c.url);
        const NSURL file = KZArtworkManager::persistentCacheImageURLForSourceURL(url, c.size);
        EXPECT_EQ(file.path(), cacheFolder() + "/rdr_" + md5Hash(url.absoluteString()) + c.suffix) << c.url;
    }
    // Clearing a source's reader images takes every size of it and nothing else.
    const NSURL source = NSURL::URLWithString("file:///a/b.png");
    const NSURL other = NSURL::URLWithString("file:///a/c.png");
    // The empty size gives the plain name and the others add "_10x10" and "_20x20", so all three
    // begin with the same digest.
    for (const CGSize& size : {CGSize{}, CGSize{10, 10}, CGSize{20, 20}})
        touch(KZArtworkManager::persistentCacheImageURLForSourceURL(source, size).path());
    touch(KZArtworkManager::persistentCacheImageURLForSourceURL(other, {10, 10}).path());
    KZArtworkManager::clearPersistentCacheReaderImagesForSourceURL(source);
    // Compares the complete listing, so an image of the first source left behind would fail the
    // test just as the loss of the other one would.
    EXPECT_EQ(KZArtworkManager::allPersistentCacheImagePaths(),
              std::vector<std::string>{KZArtworkManager::persistentCacheImageURLForSourceURL(other, {10, 10}).path()});
}

// ---- Launch: the map, the folders and the repair decision ----

struct Launch {
    // True stores an empty dictionary, which is enough for the cache folder to be kept; false
    // leaves the key unset.
    bool mapStored;
    bool firstRunPassed;
    int version;
    bool forceFixup;
    bool forceCleanup;
    // After the launch:
    bool leftoverKept;
    // Compared after the launch has settled. It is 2 in each row, whether the repair, the
    // fresh-install rule or the stored value put it there.
    int versionAfter;
};

// Each parameter describes the state stored before a launch and what should be left after it. The
// launch happens during set-up, so the test body just waits and compares.
class ArtworkLaunch : public ArtworkManagerTest, public testing::WithParamInterface<Launch> {
protected:
    void prepareDefaults() override {
        const Launch& launch = GetParam();
        // The leftover is put in place before the launch, so its presence afterwards tells whether
        // the cache folder was cleared.
        touch(leftover());
        if (launch.mapStored) defaults_->setObject(Value(ValueDictionary{}), KZArtworkPersistentImageMapKey);
        settings_->setFirstRunSequencePassed(launch.firstRunPassed);
        settings_->setArtworkCacheFixupVersion(static_cast<unsigned>(launch.version));
        settings_->setForceArtworkCacheFixup(launch.forceFixup);
        settings_->setForceArtworkCacheCleanup(launch.forceCleanup);
    }
    KZArtworkManager::Environment environment() override {
        auto environment = ArtworkManagerTest::environment();
        environment.mediaLibrary = library_;
        return environment;
    }
    void SetUp() override {
        // Created ahead of the base set-up, so that library_ is filled when environment() passes
        // it on.
        library_ = freshLibrary();
        ArtworkManagerTest::SetUp();
    }
    static std::string leftover() { return cacheFolder() + "/dnl_old_picture.jpg"; }

    std::shared_ptr<KZMediaLibrary> library_;
};

TEST_P(ArtworkLaunch, MapFoldersAndRepairAsTheStoredStateSays) {
    const Launch& launch = GetParam();
    // A repair raises the version asynchronously, so this is waited for first. Rows that start at
    // 2 pass at once and depend on settle() to let other work finish.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return settings_->artworkCacheFixupVersion() == 2u; }));
    settle();
    // Files are deleted on a low-priority queue after the map is cleared, so their disappearance
    // needs a wait of its own.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fs::exists(leftover()) == launch.leftoverKept; }));
    EXPECT_EQ(static_cast<int>(settings_->artworkCacheFixupVersion()), launch.versionAfter);
    EXPECT_FALSE(settings_->forceArtworkCacheFixup());
    EXPECT_FALSE(settings_->forceArtworkCacheCleanup());
    EXPECT_TRUE(fs::is_directory(cacheFolder()));
    EXPECT_TRUE(fs::is_directory(keptFolder()));
    // Holds for the row without a stored map too, because set-up then writes an empty one.
    EXPECT_TRUE(defaults_->dictionaryForKey(KZArtworkPersistentImageMapKey).isDictionary());
}

// Rows three and four differ in their input by the first-run flag alone: at version 0 a fresh
// install is marked current and keeps its file, while an existing one is repaired and cleared. The
// last row reaches the cleanup because its version is current and no repair is forced.
INSTANTIATE_TEST_SUITE_P(
    States, ArtworkLaunch,
    testing::Values(Launch{false, true, 2, false, false, false, 2},  // no map: the folder's files go
                    Launch{true, true, 2, false, false, true, 2},    // up to date: nothing happens
                    Launch{true, false, 0, false, false, true, 2},   // fresh install: no repair
                    Launch{true, true, 0, false, false, false, 2},   // from 0: repair, then clear
                    Launch{true, true, 1, false, false, true, 2},    // from 1: repair only
                    Launch{true, true, 2, true, false, true, 2},     // forced repair
                    Launch{true, true, 2, false, true, false, 2}));  // forced cleanup

// ---- The repair of downloaded items ----

class ArtworkRepair : public ArtworkManagerTest {
protected:
    void SetUp() override {
        // The library comes first here as well, since environment() hands it to each manager that
        // is created.
        library_ = freshLibrary();
        ArtworkManagerTest::SetUp();
    }
    void prepareDefaults() override {
        // With the first run passed and the version current, creating the manager starts no
        // repair. The tests call repair() once their items are in place.
        settings_->setFirstRunSequencePassed(true);
        settings_->setArtworkCacheFixupVersion(2);
    }
    // A launch with the map as stored.
    void relaunch() {
        // A manager takes over the stored map when it is created, so changes to map_ have no
        // effect until a new one is built here.
        defaults_->setObject(Value(map_), KZArtworkPersistentImageMapKey);
        manager_ = KZArtworkManager::managerWithEnvironment(environment());
        // Code that reaches the manager through the shared instance must see the new one, not the
        // one from set-up.
        KZArtworkManager::setSharedManager(manager_);
    }
    KZArtworkManager::Environment environment() override {
        auto environment = ArtworkManagerTest::environment();
        environment.mediaLibrary = library_;
        return environment;
    }

    // A video downloaded to the phone, with a copy of it in the cloud.
    void insertDownloadedVideo(const std::string& id, const std::string& artworkURL) {
        // Both items share the global ID and the artwork URL but have their own persistent IDs:
        // "a" followed by the local device's identifier, and "acloud-device".
        for (const char* device : {KZLocalDeviceIdentifier, "cloud-device"}) {
            ValueDictionary properties{
                {KZMediaItemPropertyPersistentID, Value(id + device)},
                {KZMediaItemPropertyGlobalPersistentID, Value("global-" + id)},
                {KZMediaItemPropertyDeviceID, Value(device)},
                {KZMediaItemPropertyMediaType, Value(static_cast<long long>(KZMediaTypeMovie))},
                {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString(artworkURL))},
                {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(NSHomeDirectory() + "/Documents/Downloads/" + id + ".mp4"))},
            };
            // Just the phone's item is marked as a downloaded file in the app's folders.
            if (std::string(device) == KZLocalDeviceIdentifier)
                properties[KZMediaItemPropertyLocalFileLocation] = Value(static_cast<long long>(KZMediaLocalFileLocationAppSandboxDownloads));
            bool done = false;
            library_->insertItemWithProperties(properties, [&](const KZMediaItemPtr&, const NSErrorPtr& error) {
                EXPECT_FALSE(error);
                done = true;
            });
            // Waited for inside the loop, because the callback writes to a local flag that must
            // still exist when it runs.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
        }
        bool saved = false;
        library_->saveWithCompletion([&](const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            saved = true;
        });
        // Waiting for the save lets the repair start from stored items.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return saved; }));
    }
    // Looks for the phone's copy by its combined ID, so the cloud item with the same global ID is
    // not mistaken for it. An empty string means that the query failed or found no such item.
    std::string storedArtworkURL(const std::string& id) {
        auto query = KZMediaQuery::queryForAllItemsFromDevice(KZLocalDeviceIdentifier, KZMediaItemPropertyPersistentID);
        NSErrorPtr error;
        for (const auto& entity : library_->executeQuery(*query, &error).value_or(std::vector<KZMediaEntityPtr>{}))
            if (entity->valueForProperty(KZMediaItemPropertyPersistentID) == Value(id + KZLocalDeviceIdentifier))
                return std::dynamic_pointer_cast<KZMediaItem>(entity)->artworkURL().absoluteString();
        return {};
    }
    // Compares by path because a URL string is percent-encoded: "Application%20Support" in the URL
    // is "Application Support" in the folder's path.
    std::string storedArtworkPath(const std::string& id) { return NSURL::URLWithString(storedArtworkURL(id)).path();
    }
    // Returns after the repair has reported its end, so checks may follow directly.
    void repair() {
        bool done = false;
        manager_->fixBrokenArtworkURLsForDownloadedMediaItems([&] { done = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    }

    std::shared_ptr<KZMediaLibrary> library_;
    // Filled by a test before relaunch() stores it.
    ValueDictionary map_;
};

TEST_F(ArtworkRepair, ArtworkKeptInAnOlderHomeIsFoundInTheCurrentOne) {
    writeTestImage(keptFolder() + "/kept.jpg", 8, 8);
    // The mapped path belongs to another home folder and does not exist here. What links it to the
    // current kept folder is its file name, kept.jpg.
    const std::string old = "file:///var/mobile/Applications/OLD-UUID/Library/Application%20Support/Images/kept.jpg";
    map_["http://127.0.0.1/art/kept.jpg"] = Value(old);
    relaunch();
    insertDownloadedVideo("a", "http://127.0.0.1/art/kept.jpg");
    repair();
    EXPECT_EQ(storedArtworkPath("a"), keptFolder() + "/kept.jpg");
}

TEST_F(ArtworkRepair, ArtworkOnlyInTheCacheFolderMovesIntoTheKeptFolder) {
    writeTestImage(cacheFolder() + "/dnl_1_cached.jpg", 8, 8);
    // The item still names the web address, so the repair has to go through the map to find the
    // file in the cache folder.
    map_["http://127.0.0.1/art/cached.jpg"] = Value(NSURL::fileURLWithPath(cacheFolder() + "/dnl_1_cached.jpg").absoluteString());
    relaunch();
    insertDownloadedVideo("b", "http://127.0.0.1/art/cached.jpg");
    // An item whose artwork is in place already stays as it is.
    writeTestImage(keptFolder() + "/fine.jpg", 8, 8);
    insertDownloadedVideo("c", NSURL::fileURLWithPath(keptFolder() + "/fine.jpg").absoluteString());
    repair();
    EXPECT_EQ(storedArtworkPath("b"), keptFolder() + "/dnl_1_cached.jpg");
    EXPECT_TRUE(fs::exists(keptFolder() + "/dnl_1_cached.jpg"));
    // Shows that the file was moved rather than copied.
    EXPECT_FALSE(fs::exists(cacheFolder() + "/dnl_1_cached.jpg"));
    EXPECT_EQ(storedArtworkPath("c"), keptFolder() + "/fine.jpg");
}

TEST_F(ArtworkRepair, KeptAndCacheFoldersAreComparedByWholeResolvedComponents) {
    // A folder whose name only begins like the kept folder's, and a link out of the cache folder.
    const std::string lookalike = keptFolder() + "-elsewhere/evil.jpg";
    // A plain comparison of text would take this folder for the kept one, because its path begins
    // with the same characters.
    writeTestImage(lookalike, 8, 8);
    const std::string outside = processTemporaryPath("artwork-outside", ".jpg").string();
    writeTestImage(outside, 8, 8);
    fs::create_directories(cacheFolder());
    // The link's own path lies in the cache folder while its target does not, so it is told apart
    // only by resolving it.
    fs::create_symlink(outside, cacheFolder() + "/dnl_link.jpg");
    map_["http://127.0.0.1/art/evil.jpg"] = Value(NSURL::fileURLWithPath(lookalike).absoluteString());
    map_["http://127.0.0.1/art/link.jpg"] = Value(NSURL::fileURLWithPath(cacheFolder() + "/dnl_link.jpg").absoluteString());
    relaunch();
    insertDownloadedVideo("d", "http://127.0.0.1/art/evil.jpg");
    insertDownloadedVideo("e", "http://127.0.0.1/art/link.jpg");
    repair();
    // Neither counts as kept or cached: the items get their document-folder artwork URLs instead.
    EXPECT_EQ(NSURL::URLWithString(storedArtworkURL("d")).scheme(), "sbx");
    EXPECT_EQ(NSURL::URLWithString(storedArtworkURL("e")).scheme(), "sbx");
    // Neither file may be moved or deleted by the repair, since both lie outside the two folders.
    EXPECT_TRUE(fs::exists(lookalike));
    EXPECT_TRUE(fs::exists(outside));
    fs::remove_all(keptFolder() + "-elsewhere");
    fs::remove(outside);
}

// ---- Services ----

class ArtworkFileCache : public ArtworkManagerTest {
protected:
    // Maps the artwork URL to a new image file in the folder.
    NSURL mapImage(const std::string& artworkURL, const std::string& folder, const std::string& name) {
        // The image is 20 pixels wide and 10 high, and a later check of the width relies on that.
        const NSURL file = NSURL::fileURLWithPath(writeTestImage(folder + "/" + name, 20, 10));
        // Goes through the manager, so the map in memory and its copy in the defaults are both
        // updated.
        manager_->updateImageURLToFilePathMappingWithKey(artworkURL, file.absoluteString());
        return file;
    }
    // Called on the main thread, so the completion is expected back there. If none arrives, the
    // wait fails the test and an empty pair is returned.
    std::pair<NSURL, NSErrorPtr> localFileFor(const std::string& url) {
        std::pair<NSURL, NSErrorPtr> result;
        bool done = false;
        manager_->addImageToPersistentCacheForURL(NSURL::URLWithString(url), {10, 10}, [&](const NSURL& file, const NSErrorPtr& error) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            result = {file, error};
            done = true;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return result;
    }
};

TEST_F(ArtworkFileCache, ALocalFileForEverySchemeThatHasOne) {
    const NSURL mapped = mapImage("cloud://c/art", cacheFolder(), "dnl_x_art.jpg");
    EXPECT_EQ(localFileFor("cloud://c/art").first, mapped);
    // This file lies in the app's home and is not mapped; it is answered with its own URL and not
    // copied.
    const std::string inside = writeTestImage(NSHomeDirectory() + "/Pictures/own.png", 8, 8);
    EXPECT_EQ(localFileFor(NSURL::fileURLWithPath(inside).absoluteString()).first, NSURL::fileURLWithPath(inside));
    // A file outside the app's folders, as another device may report, is not handed on.
    const auto outside = localFileFor("file:///etc/hostname");
    EXPECT_FALSE(outside.first);
    EXPECT_EQ(outside.second->code(), -1102);
    for (const char* unsupported : {"pchub://hub/art", "sbs://item/a.avi", "cloud://c/other", "gopher://x/y"}) {
        const auto answer = localFileFor(unsupported);
        EXPECT_FALSE(answer.first) << unsupported;
        ASSERT_TRUE(answer.second) << unsupported;
        EXPECT_EQ(answer.second->domain(), NSURLErrorDomain);
        EXPECT_EQ(answer.second->code(), -1002);
    }
    // A web image is downloaded first.
    std::pair<NSURL, NSErrorPtr> web;
    bool done = false;
    manager_->addImageToPersistentCacheForURL(NSURL::URLWithString("http://127.0.0.1:9/w.png"), {10, 10},
                                              [&](const NSURL& file, const NSErrorPtr& error) {
                                                  web = {file, error};
                                                  done = true;
                                              });
    settle();
    // One download is queued and the completion is still waiting for it.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_FALSE(done);
    // The file has to exist before the state changes: the mapping made on finishing is dropped by
    // the next lookup if its file is missing.
    writeTestImage(queued().front()->destinationURL().path(), 8, 8);
    queued().front()->setState(KZDownloadStateFinished);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    EXPECT_TRUE(fs::exists(web.first.path()));
    EXPECT_FALSE(web.second);
    // The second request finds the mapping made by the finished download and gets the same file.
    EXPECT_EQ(localFileFor("http://127.0.0.1:9/w.png").first, web.first);
}

TEST_F(ArtworkFileCache, AMappedFileThatIsGoneCountsAsUnmapped) {
    const NSURL file = mapImage("http://127.0.0.1:9/gone.png", cacheFolder(), "dnl_y_gone.png");
    // Both lookups work while the file exists, which ties the empty results below to its removal.
    EXPECT_EQ(manager_->imageFilenameForURLIfAvailable(NSURL::URLWithString("http://127.0.0.1:9/gone.png")), "dnl_y_gone.png");
    EXPECT_EQ(manager_->originalImageForURLIfAvailable(NSURL::URLWithString("http://127.0.0.1:9/gone.png"))->pixelWidth(), 20u);
    fs::remove(file.path());
    EXPECT_EQ(manager_->imageFilenameForURLIfAvailable(NSURL::URLWithString("http://127.0.0.1:9/gone.png")), "");
    // The failed lookup has erased the entry from memory, and the next check shows that the stored
    // copy was rewritten too.
    EXPECT_TRUE(manager_->persistentImageMap().empty());
    EXPECT_FALSE(defaults_->dictionaryForKey(KZArtworkPersistentImageMapKey)["http://127.0.0.1:9/gone.png"]);
    // An artwork of it downloads again instead of waiting for a file that is not there.
    mapImage("http://127.0.0.1:9/gone2.png", cacheFolder(), "dnl_z_gone2.png");
    fs::remove(cacheFolder() + "/dnl_z_gone2.png");
    // Asking for an image is what starts the download here; a stale mapping taken at its word
    // would leave the queue empty.
    KZArtwork::initByReferencingURL(NSURL::URLWithString("http://127.0.0.1:9/gone2.png"), nullptr)->imageWithSize({10, 10});
    settle();
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_FALSE(manager_->originalImageForURLIfAvailable(NSURL::URLWithString("http://127.0.0.1:9/none.png")));
}

TEST_F(ArtworkFileCache, ClearingEmptiesMapAndCacheFolderKeepsTheKeptFolderAndReportsTheLastFailure) {
    mapImage("http://127.0.0.1:9/1.png", cacheFolder(), "dnl_1.png");
    const NSURL kept = mapImage("http://127.0.0.1:9/2.png", keptFolder(), "kept.png");
    // Sits in a subfolder, so the clearing has to go below the top level and then remove the
    // emptied folder.
    touch(cacheFolder() + "/sub/rdr_nested.png");
    // A file that cannot be deleted: immutable for the superuser, in a read-only folder for others.
    const std::string stuck = cacheFolder() + "/stuck/rdr_stuck.png";
    touch(stuck);
    bool immutable = false;
    // Permission bits do not stop the superuser, so the immutable attribute is set instead,
    // through flags read from the file and written back with one bit added.
    if (::geteuid() == 0) {
        const int fd = ::open(stuck.c_str(), O_RDONLY);
        int flags = 0;
        // Stays false where the file system does not support the attribute. The file can then be
        // deleted, and the checks for a reported error are skipped.
        immutable = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) ::close(fd);
    } else {
        // Without write permission on the folder its entries can be listed but not removed.
        fs::permissions(cacheFolder() + "/stuck", fs::perms::owner_read | fs::perms::owner_exec);
        immutable = true;
    }
    NSErrorPtr reported;
    bool done = false;
    manager_->clearPersistentCacheWithCompletionHandler([&](const NSErrorPtr& error) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        reported = error;
        done = true;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    EXPECT_TRUE(manager_->persistentImageMap().empty());
    EXPECT_FALSE(fs::exists(cacheFolder() + "/dnl_1.png"));
    EXPECT_FALSE(fs::exists(cacheFolder() + "/sub"));
    // The file survives although its mapping was cleared with the others, because the clearing
    // deletes from the cache folder alone.
    EXPECT_TRUE(fs::exists(kept.path()));
    if (immutable) {
        ASSERT_TRUE(reported);
        // Two removals fail. Children come first, so the file fails before its folder, which then
        // cannot be removed because it is not empty; the folder's error is the last and the one
        // reported.
        EXPECT_EQ(reported->userInfo().at(NSFilePathErrorKey), Value(cacheFolder() + "/stuck"));
        if (::geteuid() == 0) {
            // The attribute is taken off again, since the file could not be deleted by later tests
            // or runs otherwise.
            const int fd = ::open(stuck.c_str(), O_RDONLY);
            int flags = 0;
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
        } else {
            fs::permissions(cacheFolder() + "/stuck", fs::perms::owner_all);
        }
    }
}

TEST_F(ArtworkFileCache, ADownloadedItemsArtworkMovesIntoTheKeptFolder) {
    // Waits for one save and returns its three results; the flag and the tuple are locals that the
    // completion writes to.
    auto save = [&](const std::string& url, bool remove) {
        std::tuple<bool, NSURL, NSErrorPtr> result;
        bool done = false;
        manager_->saveImageOfDownloadedItemWithArtworkURL(NSURL::URLWithString(url), remove,
                                                          [&](bool found, const NSURL& file, const NSErrorPtr& error) {
                                                              // This completion runs on the manager's own queue,
                                                              // unlike those of the other services tested here.
                                                              EXPECT_TRUE(manager_->ioQueue()->isCurrent());
                                                              result = {found, file, error};
                                                              done = true;
                                                          });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return result;
    };
    // An unmapped URL is reported as not found, with no file moved.
    EXPECT_EQ(std::get<0>(save("http://127.0.0.1:9/none.png", false)), false);

    const NSURL first = mapImage("http://127.0.0.1:9/a.png", cacheFolder(), "dnl_a.png");
    // A reader image made from the cached file, there to show that it goes when its source moves.
    touch(KZArtworkManager::persistentCacheImageURLForSourceURL(first, {10, 10}).path());
    auto [found, moved, error] = save("http://127.0.0.1:9/a.png", false);
    EXPECT_TRUE(found);
    EXPECT_FALSE(error);
    EXPECT_EQ(moved.path(), keptFolder() + "/dnl_a.png");
    EXPECT_FALSE(fs::exists(first.path()));
    EXPECT_FALSE(fs::exists(KZArtworkManager::persistentCacheImageURLForSourceURL(first, {10, 10}).path()));
    // With remove set to false the entry stays and now names the file in the kept folder.
    EXPECT_EQ(manager_->persistentImageMap()["http://127.0.0.1:9/a.png"], Value(moved.absoluteString()));
    // Already kept: answered as it is.
    EXPECT_EQ(std::get<1>(save("http://127.0.0.1:9/a.png", true)), moved);

    mapImage("http://127.0.0.1:9/b.png", cacheFolder(), "dnl_b.png");
    // With remove set to true the file moves just the same, but its entry leaves the map, so the
    // caller has to hold on to the returned URL.
    auto removed = save("http://127.0.0.1:9/b.png", true);
    EXPECT_EQ(std::get<1>(removed).path(), keptFolder() + "/dnl_b.png");
    EXPECT_FALSE(manager_->persistentImageMap()["http://127.0.0.1:9/b.png"]);
}

}  // namespace
