#include "app/AssetLibrary/KZiTunesImporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/media_reconciliation_library_fixture.h"
#include "platform/device/mp_media_file_description.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/tagged_media_files.h"

namespace {

// Bounds each wait on another queue, so that a lost signal fails the test and doesn't hang it.
constexpr auto kDeadline = std::chrono::seconds(10);

// Builds a music item from an ID, a media type and optional extra values; ID and type overwrite
// entries of the same key in extra. Without an asset URL in extra it gets a default one that
// carries the ID in decimal, so 0x800 ends in id=2048. An asset URL given as Value::null() asks
// for an item that has none.
MPMediaItemPtr musicItem(std::uint64_t id, std::int64_t mediaType, ValueDictionary extra = {}) {
    // Value takes a signed number, so an ID from 0x8000000000000000 up is stored as a negative
    // one: 0xFFFFFFFFFFFFFFFF becomes -1.
    extra[MPMediaItemPropertyPersistentID] = Value(static_cast<long long>(id));
    extra[MPMediaItemPropertyMediaType] = Value(static_cast<long long>(mediaType));
    // Tests for the key and not for its value, so that an explicit null is kept here and reaches
    // the erase below.
    if (!extra.count(MPMediaItemPropertyAssetURL)) {
        extra[MPMediaItemPropertyAssetURL] =
            Value(NSURL::URLWithString("ipod-library://item/item.m4v?id=" + std::to_string(id)));
    }
    if (extra[MPMediaItemPropertyAssetURL].isNull()) extra.erase(MPMediaItemPropertyAssetURL);
    return std::make_shared<MPMediaItem>(extra);
}

// A music library whose items and modification date the test sets; a read may be held on the
// importer's queue until the test lets it go.
class StandInMusicLibrary : public MPMediaLibrary {
public:
    // Items and modification date come from the fields below, so the path handed to the base class
    // need not exist.
    StandInMusicLibrary() : MPMediaLibrary("/nonexistent-music-library") {}
    std::optional<std::vector<MPMediaItemPtr>> allItems() override {
        // Counted before the hold, so a test sees the read in the count while it is still blocked.
        ++reads;
        if (holdReads) {
            // The test waits for readStarted, does its work and then signals releaseRead, once for
            // each held read.
            readStarted->signal();
            EXPECT_TRUE(releaseRead->wait(kDeadline));
        }
        // The lock is taken only after the hold; setItems can therefore run while a read is held,
        // and that read returns the new items.
        std::lock_guard lock(mutex);
        return items;
    }
    NSDate lastModifiedDate() const override {
        std::lock_guard lock(mutex);
        return modified;
    }
    void beginGeneratingLibraryChangeNotifications() override { ++generating; }
    void endGeneratingLibraryChangeNotifications() override { --generating; }
    // An empty list stands for a library that was read and holds nothing, nullopt for one that
    // could not be read. The importer treats the two differently.
    void setItems(std::optional<std::vector<MPMediaItemPtr>> newItems) {
        std::lock_guard lock(mutex);
        items = std::move(newItems);
    }
    void setModified(const NSDate& date) {
        std::lock_guard lock(mutex);
        modified = date;
    }

    mutable std::mutex mutex;
    std::optional<std::vector<MPMediaItemPtr>> items = std::vector<MPMediaItemPtr>{};
    NSDate modified;
    std::atomic<int> reads{0};
    // Goes up with each begin and down with each end, so 1 means one listener and 0 means balanced
    // calls.
    std::atomic<int> generating{0};
    // Atomic because the main thread sets it while the importer's queue reads it.
    std::atomic<bool> holdReads{false};
    DispatchSemaphorePtr readStarted = DispatchSemaphore::create();
    DispatchSemaphorePtr releaseRead = DispatchSemaphore::create();
};

class KZiTunesImporterTest : public reconciliation_test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        music_ = std::make_shared<StandInMusicLibrary>();
        MPMediaLibrary::setDefaultMediaLibrary(music_);
        importer_ = KZiTunesImporter::importerWithLibrary(library_);
    }
    void TearDown() override {
        importer_.reset();
        MPMediaLibrary::setDefaultMediaLibrary(nullptr);
        LibraryTest::TearDown();
    }
    // Starts a sync and waits until it has handed over and the library has taken it in.
    void sync(bool force = true) {
        // A failed ASSERT leaves only this helper and the calling test goes on, so later checks
        // may fail as a consequence.
        ASSERT_TRUE(importer_->startSync(force));
        finish();
    }
    void finish() {
        // The end of syncInProgress marks the hand-over only. The items are stored afterwards on
        // the import queue, which is why settle() has to follow.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !importer_->syncInProgress(); }, kDeadline));
        settle();
    }
    // Returns the stored items of the local device, keyed by their sixteen-digit ID. Two items
    // with the same ID would fall into one entry, so the size counts distinct IDs.
    std::map<std::string, KZMediaItemPtr> imported() {
        std::map<std::string, KZMediaItemPtr> items;
        for (const auto& item : storedItems("KZLocalDeviceIdentifier")) {
            items[item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue()] = item;
        }
        return items;
    }

    std::shared_ptr<StandInMusicLibrary> music_;
    std::shared_ptr<KZiTunesImporter> importer_;
};

// Covers both the choice of items and the conversion of values. Of the eight items four are
// expected: movies, TV shows and plain music stay out.
TEST_F(KZiTunesImporterTest, VideosOtherThanMoviesAndTVShowsAreImportedWithTheirValues) {
    const ValueDictionary values = {
        {MPMediaItemPropertyTitle, Value("Clip")},
        {MPMediaItemPropertyAlbumTitle, Value("Live")},
        {MPMediaItemPropertyAlbumPersistentID, Value(static_cast<long long>(0x1234))},
        {MPMediaItemPropertyArtist, Value("Band")},
        {MPMediaItemPropertyPlaybackDuration, Value(61.5)},
        {MPMediaItemPropertyAlbumTrackNumber, Value(3)},
        {MPMediaItemPropertyReleaseDate, Value(NSDate::dateWithTimeIntervalSince1970(1367625600))},
        {MPMediaItemPropertyArtwork, Value("picture")},
        {MPMediaItemPropertyLyrics, Value("not read")},
    };
    // Two items have combined types. The one that is both movie and music video is left out, so
    // the movie bit outweighs the other. The one that is both iTunes U and podcast comes in with
    // iTunes U as its only type.
    music_->setItems(std::vector<MPMediaItemPtr>{
        musicItem(0x800, KZMediaTypeMusicVideo, values),
        musicItem(0x100, KZMediaTypeMovie),
        musicItem(0x200, KZMediaTypeTVShow),
        musicItem(0x300, KZMediaTypeMovie | KZMediaTypeMusicVideo),
        musicItem(0x400, KZMediaTypeVideoPodcast),
        musicItem(0x1000, KZMediaTypeVideoITunesU | KZMediaTypeVideoPodcast),
        musicItem(0x8000, KZMediaTypeVideoUnclassified),
        musicItem(0x1, KZMediaTypeMusic),
    });
    sync();
    const auto items = imported();
    std::map<std::string, std::int64_t> types;
    for (const auto& [id, item] : items) types[id] = item->valueForProperty(KZMediaItemPropertyMediaType).integerValue();
    EXPECT_EQ(types, (std::map<std::string, std::int64_t>{{"0000000000000400", KZMediaTypeVideoPodcast},
                                                          {"0000000000000800", KZMediaTypeMusicVideo},
                                                          {"0000000000001000", KZMediaTypeVideoITunesU},
                                                          {"0000000000008000", KZMediaTypeVideoUnclassified}}));
    ASSERT_TRUE(items.count("0000000000000800"));
    const KZMediaItem& clip = *items.at("0000000000000800");
    // IDs change form on the way: the album ID goes in as the number 0x1234 and comes out as a
    // string padded to sixteen hexadecimal digits. Device, file location and global ID are not
    // among the given values and are added by the import.
    const std::map<std::string, Value> expected = {
        {KZMediaItemPropertyTitle, Value("Clip")},
        {KZMediaItemPropertyAlbumTitle, Value("Live")},
        {KZMediaItemPropertyAlbumPersistentID, Value("0000000000001234")},
        {KZMediaItemPropertyArtist, Value("Band")},
        {KZMediaItemPropertyPlaybackDuration, Value(61.5)},
        {KZMediaItemPropertyAlbumTrackNumber, Value(3)},
        {KZMediaItemPropertyReleaseDate, Value(NSDate::dateWithTimeIntervalSince1970(1367625600))},
        {KZMediaItemPropertyDeviceID, Value("KZLocalDeviceIdentifier")},
        {KZMediaItemPropertyLocalFileLocation, Value(KZMediaLocalFileLocationITunes)},
        {KZMediaItemPropertyGlobalPersistentID, Value("ipod-library://0000000000000800")},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(clip.valueForProperty(key), value) << key;
    // The asset URL is taken over unchanged and keeps the decimal 2048, while the artwork URL is
    // built from the hexadecimal ID and not from the artwork value.
    EXPECT_EQ(clip.valueForProperty(KZMediaItemPropertyAssetURL).stringValue(), "ipod-library://item/item.m4v?id=2048");
    EXPECT_EQ(clip.valueForProperty(KZMediaItemPropertyArtworkURL).stringValue(), "ipod-lib://0000000000000800");
    // The music item has no artist ID, and the import must not make one up.
    EXPECT_FALSE(clip.valueForProperty(KZMediaItemPropertyArtistPersistentID));
}

TEST_F(KZiTunesImporterTest, PersistentIdsAsSixteenDigitsInUnsignedOrder) {
    // Chosen so that signed and unsigned order differ. As signed numbers they are -1, 255 and the
    // smallest 64-bit value, which would put 8000000000000000 first and 00000000000000ff last.
    music_->setItems(std::vector<MPMediaItemPtr>{musicItem(0xFFFFFFFFFFFFFFFFull, KZMediaTypeMusicVideo),
                                                 musicItem(255, KZMediaTypeMusicVideo),
                                                 musicItem(0x8000000000000000ull, KZMediaTypeMusicVideo)});
    auto items = KZiTunesImporter::kzMediaItems(false, true);
    ASSERT_TRUE(items && items->size() == 3);
    std::vector<std::string> ids;
    for (const auto& item : *items) ids.push_back(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue());
    EXPECT_EQ(ids, (std::vector<std::string>{"00000000000000ff", "8000000000000000", "ffffffffffffffff"}));
    const KZMediaItem& first = *items->front();
    EXPECT_EQ(first.valueForProperty(KZMediaItemPropertyArtworkURL).stringValue(), "ipod-lib://00000000000000ff");
    EXPECT_EQ(first.valueForProperty(KZMediaItemPropertyGlobalPersistentID), Value("ipod-library://00000000000000ff"));
    EXPECT_EQ(KZiTunesImporter::stringForPersistentIdNum(Value(255)), "00000000000000ff");
    // A null entity and a missing property both give 0, so a caller can't tell these two cases
    // apart by the result.
    EXPECT_EQ(KZiTunesImporter::persistentIdFromMediaEntity(nullptr, MPMediaItemPropertyPersistentID), 0u);
    EXPECT_EQ(KZiTunesImporter::persistentIdFromMediaEntity(music_->items->front().get(), MPMediaItemPropertyAlbumPersistentID), 0u);
}

// Needs no fixture, since it calls only static functions. Each row pairs a property's kind with
// the item property it is stored under; nullopt marks a property that has a known kind, such as
// the lyrics, but no counterpart on the item. Unknown names give PropertyTypeNone.
TEST(KZiTunesImporterPropertyTableTest, KindsAndItemPropertiesOfTheMusicLibraryProperties) {
    struct Case {
        std::string property;
        KZiTunesImporter::PropertyType type;
        std::optional<std::string> itemProperty;
    };
    const std::vector<Case> cases = {
        {MPMediaItemPropertyPersistentID, KZiTunesImporter::PropertyTypeIdentifier, KZMediaItemPropertyPersistentID},
        {MPMediaItemPropertyPodcastPersistentID, KZiTunesImporter::PropertyTypeIdentifier,
         KZMediaItemPropertyPodcastPersistentID},
        {MPMediaItemPropertyMediaType, KZiTunesImporter::PropertyTypeNumber, KZMediaItemPropertyMediaType},
        {MPMediaItemPropertyPodcastTitle, KZiTunesImporter::PropertyTypeString, KZMediaItemPropertyPodcastTitle},
        {MPMediaItemPropertyReleaseDate, KZiTunesImporter::PropertyTypeDate, KZMediaItemPropertyReleaseDate},
        {MPMediaItemPropertyAssetURL, KZiTunesImporter::PropertyTypeURL, KZMediaItemPropertyAssetURL},
        {MPMediaItemPropertyArtwork, KZiTunesImporter::PropertyTypeArtwork, KZMediaItemPropertyArtwork},
        {MPMediaItemPropertyLyrics, KZiTunesImporter::PropertyTypeString, std::nullopt},
        {"isCloudItem", KZiTunesImporter::PropertyTypeNumber, std::nullopt},
        {"bookmarkTime", KZiTunesImporter::PropertyTypeNumber, std::nullopt},
        {MPMediaItemPropertyLastPlayedDate, KZiTunesImporter::PropertyTypeDate, std::nullopt},
        {MPMediaPlaylistPropertyPersistentID, KZiTunesImporter::PropertyTypeIdentifier,
         KZMediaItemGroupPropertyPersistentID},
        {MPMediaPlaylistPropertyName, KZiTunesImporter::PropertyTypeString, KZMediaItemGroupPropertyName},
        {MPMediaPlaylistPropertySeedItems, KZiTunesImporter::PropertyTypeItemList, std::nullopt},
        {"unknown", KZiTunesImporter::PropertyTypeNone, std::nullopt},
        {"", KZiTunesImporter::PropertyTypeNone, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KZiTunesImporter::typeForProperty(c.property), c.type) << c.property;
        EXPECT_EQ(KZiTunesImporter::kzMediaItemPropertyForMPMediaItemProperty(c.property), c.itemProperty) << c.property;
    }
    // The count has to be changed together with the list of imported properties. The loop then
    // makes sure that each entry has an item property to be stored under.
    EXPECT_EQ(KZiTunesImporter::importedMediaItemProperties().size(), 23u);
    for (const auto& property : KZiTunesImporter::importedMediaItemProperties()) {
        EXPECT_TRUE(KZiTunesImporter::kzMediaItemPropertyForMPMediaItemProperty(property)) << property;
    }
    // Several type bits are reduced to one: 0x1401 becomes 0x1000. The next check passes 0x1400
    // under the track number key and gets it back whole, so the reduction applies to the media
    // type alone.
    EXPECT_EQ(KZiTunesImporter::fixedMediaItemPropertyValue(Value(0x1000 | 0x400 | 0x1), MPMediaItemPropertyMediaType),
              Value(0x1000));
    EXPECT_EQ(KZiTunesImporter::fixedMediaItemPropertyValue(Value(0x1400), MPMediaItemPropertyAlbumTrackNumber),
              Value(0x1400));
    EXPECT_EQ(KZiTunesImporter::fixedMediaItemPropertyValue(Value(0x800), MPMediaItemPropertyMediaType), Value(0x800));
}

TEST_F(KZiTunesImporterTest, CloudOnlyItemsOnlyWhenAskedFor) {
    // Item 2 is flagged as a cloud item and its null asset URL is removed by musicItem, so it has
    // no URL at all.
    music_->setItems(std::vector<MPMediaItemPtr>{
        musicItem(1, KZMediaTypeMusicVideo),
        musicItem(2, KZMediaTypeMusicVideo, {{MPMediaItemPropertyIsCloudItem, Value(1)}, {MPMediaItemPropertyAssetURL, Value::null()}}),
        musicItem(3, KZMediaTypeMusicVideo, {{MPMediaItemPropertyAssetURL, Value("")}}),
    });
    // With false as the first argument only item 1 remains; with true, as further down, all three
    // are returned.
    auto local = KZiTunesImporter::kzMediaItems(false, false);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->size(), 1u);
    EXPECT_EQ(local->front()->valueForProperty(KZMediaItemPropertyPersistentID), Value("0000000000000001"));
    auto all = KZiTunesImporter::kzMediaItems(true, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
}

TEST_F(KZiTunesImporterTest, StartRefusalsAndTheStoredDate) {
    EXPECT_TRUE(importer_->isITunesSyncNeeded());
    // Set before the start, or the read could run through before the checks that need a sync in
    // progress.
    music_->holdReads = true;
    const NSDate before = NSDate::date();
    ASSERT_TRUE(importer_->startSync(false));
    EXPECT_TRUE(importer_->syncInProgress());
    ASSERT_TRUE(music_->readStarted->wait(kDeadline));
    // The date is already stored while the read is still held, so it is written at the start of a
    // sync and not at its end.
    ASSERT_TRUE(importer_->lastSyncDate());
    const NSDate start = *importer_->lastSyncDate();
    EXPECT_GE(start, before);
    // One sync at a time, forced or not.
    EXPECT_FALSE(importer_->startSync(true));
    EXPECT_FALSE(importer_->startSync(false));
    // Cleared before the signal, so that the later syncs in this test don't stop in their reads.
    music_->holdReads = false;
    music_->releaseRead->signal();
    finish();
    // The hand-over stores the sync's start time again, not the time of the hand-over.
    EXPECT_EQ(importer_->lastSyncDate(), start);

    // Nothing changed since: only a forced sync starts.
    music_->setModified(importer_->lastSyncDate()->dateByAddingTimeInterval(-1));
    EXPECT_FALSE(importer_->isITunesSyncNeeded());
    EXPECT_FALSE(importer_->startSync(false));
    // The forced sync runs although nothing is newer, and it moves the stored date forward to its
    // own start.
    sync(true);
    // One second ahead of now, which is certain to lie after the start of the forced sync.
    music_->setModified(NSDate::date().dateByAddingTimeInterval(1));
    EXPECT_TRUE(importer_->isITunesSyncNeeded());
    sync(false);
    // The held, the forced and the last unforced sync make three reads; the refused starts read
    // nothing.
    EXPECT_EQ(music_->reads, 3);

    // Only a date counts as the stored date.
    NSUserDefaults::standardUserDefaults()->setObject(Value("yesterday"), KZiTunesImporterLastSyncDateKey);
    EXPECT_FALSE(importer_->lastSyncDate());
    EXPECT_TRUE(importer_->isITunesSyncNeeded());
}

TEST_F(KZiTunesImporterTest, AReadLibraryWithoutVideosEmptiesTheImportsAnUnreadableOneLeavesThem) {
    music_->setItems(std::vector<MPMediaItemPtr>{musicItem(7, KZMediaTypeMusicVideo)});
    sync();
    ASSERT_EQ(imported().size(), 1u);

    // A failed read says nothing about what the library holds, so item 7 has to survive this sync.
    music_->setItems(std::nullopt);
    sync();
    EXPECT_EQ(imported().size(), 1u);

    // This read succeeds but finds only music. The importer takes that as a library without videos
    // and removes item 7.
    music_->setItems(std::vector<MPMediaItemPtr>{musicItem(8, KZMediaTypeMusic)});
    sync();
    EXPECT_TRUE(imported().empty());
}

TEST_F(KZiTunesImporterTest, AChangeDuringASyncBringsOneUnforcedSyncAfterItsHandOver) {
    music_->holdReads = true;
    const NSDate before = NSDate::date();
    ASSERT_TRUE(importer_->startSync(true));
    ASSERT_TRUE(music_->readStarted->wait(kDeadline));
    const NSDate start = *importer_->lastSyncDate();
    // The change lands while the music library is read; its notifications come from another thread.
    music_->setItems(std::vector<MPMediaItemPtr>{musicItem(9, KZMediaTypeMusicVideo)});
    // Later than the stored start of the running sync, which makes the unforced follow-up sync
    // necessary.
    music_->setModified(NSDate::date());
    std::thread poster([this] {
        NSNotificationCenter::defaultCenter().postNotificationName(MPMediaLibraryDidChangeNotification, Value(music_));
        NSNotificationCenter::defaultCenter().postNotificationName(MPMediaLibraryDidChangeNotification, Value(music_));
    });
    poster.join();
    // Runs what the two notifications put on the main queue while the read is still held, so both
    // count as changes during this sync.
    ASSERT_TRUE(runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }, kDeadline));
    music_->holdReads = false;
    music_->releaseRead->signal();

    // Both conditions are needed: the count reaches 2 while the second sync is still reading, and
    // after the first hand-over a sync may have ended with only one read made.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return music_->reads == 2 && !importer_->syncInProgress(); }, kDeadline));
    settle();
    EXPECT_EQ(imported().count("0000000000000009"), 1u);
    // Two notifications lead to a single further sync. Item 9 alone would not prove that one ran,
    // because the held read already returns it on release.
    EXPECT_EQ(music_->reads, 2);
    // The second sync's start time is what is stored, never a time after a hand-over.
    ASSERT_TRUE(importer_->lastSyncDate());
    EXPECT_GE(start, before);
    EXPECT_GT(*importer_->lastSyncDate(), start);
    EXPECT_FALSE(importer_->isITunesSyncNeeded());
}

TEST_F(KZiTunesImporterTest, AChangeNotificationWhileIdleStartsAnUnforcedSync) {
    // Creating the importer in SetUp has already switched the change notifications on.
    EXPECT_EQ(music_->generating, 1);
    music_->setItems(std::vector<MPMediaItemPtr>{musicItem(5, KZMediaTypeVideoPodcast)});
    NSNotificationCenter::defaultCenter().postNotificationName(MPMediaLibraryDidChangeNotification, Value(music_));
    // Holds without a turn of the run loop: a notification posted on the main thread starts the
    // sync before the post returns.
    EXPECT_TRUE(importer_->syncInProgress());
    finish();
    EXPECT_EQ(imported().count("0000000000000005"), 1u);
    // Without a newer change the next notification starts nothing.
    music_->setModified(NSDate::dateWithTimeIntervalSince1970(0));
    NSNotificationCenter::defaultCenter().postNotificationName(MPMediaLibraryDidChangeNotification, Value(music_));
    EXPECT_FALSE(importer_->syncInProgress());
    // Releasing the importer has to switch the notifications off again, which brings the count
    // back to 0.
    importer_.reset();
    EXPECT_EQ(music_->generating, 0);
}

// The importer over a real music folder: tagged files of each kind, the videos it selects imported.
TEST_F(KZiTunesImporterTest, AMusicFolderOfTaggedFiles) {
    const std::string folder = processTemporaryPath("mirovo-itunes-folder").string();
    // Files left by an earlier run would otherwise be imported as well.
    std::filesystem::remove_all(folder);
    // Only clip.m4v and the untagged holiday.mov are expected in the library. The files tagged 9
    // and 10 and the sound file are left out.
    ASSERT_TRUE(writeTaggedMediaFiles({
        {folder + "/clip.m4v", TaggedMediaKind::Video, {{"media_type", "6"}, {"title", "Clip"}}},
        {folder + "/film.m4v", TaggedMediaKind::Video, {{"media_type", "9"}}},
        {folder + "/episode.m4v", TaggedMediaKind::Video, {{"media_type", "10"}}},
        {folder + "/Home/holiday.mov", TaggedMediaKind::Video, {}},
        {folder + "/song.m4a", TaggedMediaKind::Sound, {}},
    }));
    importer_.reset();
    MPMediaLibrary::setDefaultMediaLibrary(std::make_shared<MPMediaLibrary>(folder));
    importer_ = KZiTunesImporter::importerWithLibrary(library_);
    // Unforced works here because no sync has stored a date in this test's home yet.
    sync(false);
    std::map<std::string, std::string> titles;
    for (const auto& [id, item] : imported()) {
        titles[item->valueForProperty(KZMediaItemPropertyTitle).stringValue()] =
            item->valueForProperty(KZMediaItemPropertyAssetURL).stringValue();
    }
    // A file's ID is computed from its path relative to the music folder, subfolder included, as
    // in Home/holiday.mov.
    const auto id = [](const std::string& path) {
        return std::to_string(MPMediaFileItemProperties::persistentIDForText("item", path));
    };
    // Without a title tag the file name minus its extension becomes the title, and the URL keeps
    // the file's own extension.
    EXPECT_EQ(titles, (std::map<std::string, std::string>{
                          {"Clip", "ipod-library://item/item.m4v?id=" + id("clip.m4v")},
                          {"holiday", "ipod-library://item/item.mov?id=" + id("Home/holiday.mov")}}));
    EXPECT_FALSE(importer_->isITunesSyncNeeded());
    std::filesystem::remove_all(folder);
}

}  // namespace
