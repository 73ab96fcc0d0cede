/*
 * Exercises a single media item as a bag of properties read through typed accessors. Most tests
 * build an item with itemWith and compare reads with what was stored, because the two can differ:
 * artworks are made on reading, file URLs move to the current home and unknown sizes become zero.
 * Tests that depend on devices register scripted ones first, with id prefixes of their own, and
 * the item finds its device by the id in the bag. The remaining tests cover snapshots, share
 * lists, descriptive texts, codec matching and copies.
 */
#include "app/AssetLibrary/KZMediaItem.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace media_test;

KZMediaItemPtr itemWith(ValueDictionary properties) { return KZMediaItem::mediaItemWithProperties(properties); }

TEST(KZMediaItem, AssetFileSizeReadsZeroForUnknownAndMissing) {
    EXPECT_EQ(itemWith({})->assetFileSize(), 0u);
    // The accessor returns an unsigned number, so a stored -1 has to be caught; converted directly
    // it would read as an enormous size.
    EXPECT_EQ(itemWith({{KZMediaItemPropertyAssetFileSize, -1}})->assetFileSize(), 0u);
    // This size is above 4294967295, so it would be cut short if the value passed through 32 bits
    // anywhere.
    EXPECT_EQ(itemWith({{KZMediaItemPropertyAssetFileSize, 5000000000LL}})->assetFileSize(), 5000000000ull);
}

// One bag feeds all the typed reads, with whole and fractional numbers mixed: width is stored as
// 1280 and height as 720.5, and both come back in one CGSize.
TEST(KZMediaItem, TypedAccessorsReadThroughTheBag) {
    auto item = itemWith({{KZMediaItemPropertyMediaType, 0x100},
                          {KZMediaItemPropertyTitle, "Clip"},
                          {KZMediaItemPropertyVideoWidth, 1280},
                          {KZMediaItemPropertyVideoHeight, 720.5},
                          {KZMediaItemPropertyContainerFileType, 5},
                          {KZMediaItemPropertyFlags, 3},
                          {KZMediaItemPropertyShareState, 4}});
    EXPECT_EQ(item->mediaType(), 0x100);
    EXPECT_EQ(item->title(), "Clip");
    // Missing values differ by kind: a missing text is nullopt, whereas a missing duration reads
    // as 0.
    EXPECT_EQ(item->artist(), std::nullopt);
    EXPECT_EQ(item->videoSize(), (CGSize{1280, 720.5}));
    // The family is derived from the stored file type and not stored itself: type 5 belongs to
    // family 3.
    EXPECT_EQ(item->containerFamily(), 3);
    EXPECT_EQ(item->playbackDuration(), 0);
    // Flags 3 has the two lowest bits set, which is why bookmarked and new are both true.
    EXPECT_TRUE(item->isBookmarked());
    EXPECT_TRUE(item->isNew());
    // Having a share state does not make an item shared: 4 does, 1 does not.
    EXPECT_TRUE(item->isShared());
    EXPECT_FALSE(itemWith({{KZMediaItemPropertyShareState, 1}})->isShared());
    EXPECT_FALSE(item->isVirtual());
    EXPECT_TRUE(item->isValid());

    item->setPlayCount(4);
    item->setLastPlayedPosition(12.5);
    item->setLastPlayedDate(NSDate::dateWithTimeIntervalSince1970(100));
    EXPECT_EQ(item->playCount(), 4);
    EXPECT_EQ(item->lastPlayedPosition(), 12.5);
    EXPECT_EQ(item->lastPlayedDate(), NSDate::dateWithTimeIntervalSince1970(100));
    // Writing nullopt clears the date, so a later read finds no date instead of the old one.
    item->setLastPlayedDate(std::nullopt);
    EXPECT_EQ(item->lastPlayedDate(), std::nullopt);
}

// The key joins device id and persistent id. Until there is a persistent id nothing is kept, so a
// later call can still build the key.
TEST(KZMediaItem, UniqueKeyForCollectionWaitsForAPersistentIdAndIsKept) {
    auto item = itemWith({{KZMediaItemPropertyDeviceID, "dev1"}});
    EXPECT_EQ(item->uniqueKeyForCollection(), std::nullopt);
    item->setValue("", KZMediaItemPropertyPersistentID);
    EXPECT_EQ(item->uniqueKeyForCollection(), std::nullopt);
    item->setValue("p9", KZMediaItemPropertyPersistentID);
    EXPECT_EQ(item->uniqueKeyForCollection(), "devid[dev1],pid[p9]");
    // Once built, the key stays: the new id p10 does not change it. A collection that filed the
    // item under its key could otherwise no longer find it.
    item->setValue("p10", KZMediaItemPropertyPersistentID);
    EXPECT_EQ(item->uniqueKeyForCollection(), "devid[dev1],pid[p9]");
    // Persistent ids may repeat across devices, so p9 on dev2 must give another key than p9 on
    // dev1.
    EXPECT_NE(itemWith({{KZMediaItemPropertyDeviceID, "dev2"}, {KZMediaItemPropertyPersistentID, "p9"}})->uniqueKeyForCollection(),
              item->uniqueKeyForCollection());
}

// Maps a grouping type to the names of the title and persistent id properties that describe the
// group.
TEST(KZMediaItem, GroupingTable) {
    EXPECT_EQ(KZMediaItem::titlePropertyForGroupingType(6), "name");
    EXPECT_EQ(KZMediaItem::persistentIDPropertyForGroupingType(6), "playlistPersistentID");
    EXPECT_EQ(KZMediaItem::titlePropertyForGroupingType(1), "albumTitle");
    EXPECT_EQ(KZMediaItem::persistentIDPropertyForGroupingType(7), "podcastPID");
    // Both sides of the range are tried: 8 is just past the last type used above and -1 is below
    // zero. They give nullopt, so no index outside the table may be read.
    EXPECT_EQ(KZMediaItem::titlePropertyForGroupingType(8), std::nullopt);
    EXPECT_EQ(KZMediaItem::titlePropertyForGroupingType(-1), std::nullopt);
    EXPECT_EQ(KZMediaItem::persistentIDPropertyForGroupingType(8), std::nullopt);
}

TEST(KZMediaItem, DeviceTypeMaskCountsOnlyAConnectedDevice) {
    DeviceRegistration devices;
    // Registered as Reachable, so the item can find its device while the device does not yet count
    // for the mask.
    auto local = devices.add(std::make_shared<ScriptedDevice>("mask.local", KZDeviceType_Local), KZDeviceState_Reachable);
    auto item = itemWith({{KZMediaItemPropertyDeviceID, "mask.local"}});
    // Finding a device and counting it are separate: device() and devices() answer in any state,
    // but the mask stays 0 and the item is not local until the device is connected.
    EXPECT_EQ(item->device(), local);
    EXPECT_EQ(item->deviceTypeMask(), 0u);
    EXPECT_FALSE(KZMediaItem::isLocalItem(*item));
    ASSERT_TRUE(item->devices());
    EXPECT_EQ(item->devices()->size(), 1u);

    // The same item gives a new answer after the state change, so the mask must not be stored on
    // first read.
    local->setState(KZDeviceState_Connected);
    EXPECT_EQ(item->deviceTypeMask(), KZDeviceType_Local);
    EXPECT_TRUE(KZMediaItem::isLocalItem(*item));

    auto orphan = itemWith({{KZMediaItemPropertyDeviceID, "mask.nowhere"}});
    EXPECT_EQ(orphan->device(), nullptr);
    // Without a device the list is nullopt and not an empty list, so callers have to check it
    // before use.
    EXPECT_EQ(orphan->devices(), std::nullopt);
    EXPECT_EQ(orphan->deviceTypeMask(), 0u);
}

TEST(KZMediaItem, TheDeviceOnceFoundIsKeptAfterItLeavesTheRegistry) {
    auto item = itemWith({{KZMediaItemPropertyDeviceID, "kept.cloud"}});
    {
        DeviceRegistration devices;
        // This failed lookup must not be remembered, or the device added on the next line would
        // never be found.
        EXPECT_EQ(item->device(), nullptr);
        devices.add(std::make_shared<ScriptedDevice>("kept.cloud", KZDeviceType_Cloud));
        EXPECT_TRUE(item->device());
    }
    // The registration has gone out of scope by now. The item still answers because it kept the
    // device it found inside the block; an item that had not looked by then would find nothing.
    EXPECT_TRUE(item->device());
    EXPECT_TRUE(KZMediaItem::isCloudItem(*item));
}

// Three special devices are asked in turn whether they accept the asset URL, and the item's own
// device is the fallback when none does.
TEST(KZMediaItem, ResolvingDevicePrefersFacebookThenWebVideoThenCloud) {
    DeviceRegistration devices;
    auto own = devices.add(std::make_shared<ScriptedDevice>("resolve.own", KZDeviceType_PC));
    auto facebook = devices.add(std::make_shared<StandInFacebookDevice>("resolve.facebook"));
    auto web = devices.add(std::make_shared<StandInWebVideoDevice>("resolve.web"));
    auto cloud = devices.add(std::make_shared<StandInCloudDevice>("resolve.cloud"));
    auto item = itemWith({{KZMediaItemPropertyDeviceID, "resolve.own"},
                          {KZMediaItemPropertyAssetURL, NSURL::URLWithString("http://127.0.0.1/v")}});
    auto all = [](const NSURL&) { return true; };

    EXPECT_EQ(item->resolvingDevice(), own);
    // Acceptance is switched on from the lowest preference to the highest. Each new device takes
    // over while the earlier ones still accept, which proves the order; the other way round, only
    // the first step would show a change.
    cloud->accepts = all;
    EXPECT_EQ(item->resolvingDevice(), cloud);
    web->accepts = all;
    EXPECT_EQ(item->resolvingDevice(), web);
    facebook->accepts = all;
    EXPECT_EQ(item->resolvingDevice(), facebook);
}

TEST(KZMediaItem, PropertiesHoldDerivedArtworkAndOnlyListedKeys) {
    NSURL art = NSURL::URLWithString("http://127.0.0.1/poster.jpg");
    // The last three entries are stored in the bag but are not among the keys a snapshot lists, so
    // they must be absent from it.
    auto item = itemWith({{KZMediaItemPropertyTitle, "T"},
                          {KZMediaItemPropertyArtworkURL, art},
                          {KZMediaItemPropertyGroupIDs, ValueArray{"g1"}},
                          {KZMediaItemPropertyShareToEvents, ValueArray{}},
                          {KZMediaItemPropertySharedToIDs, "x"}});
    ValueDictionary properties = item->properties();
    // No artwork object was stored. The snapshot holds one made from the artwork URL, with the
    // URL's absolute string as its cache key and a placeholder image already in place.
    auto artwork = properties[KZMediaItemPropertyArtwork].asObjectOf<KZArtwork>();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->URL(), art);
    EXPECT_EQ(artwork->imageCacheKey(), art.absoluteString());
    ASSERT_TRUE(artwork->placeholderImage());
    EXPECT_EQ(artwork->placeholderImage(), KZMediaLibrary::placeholderImageNamed("tile-empty-video"));
    // An artist artwork object exists even without an artist artwork URL.
    auto artistArtwork = properties[KZMediaItemPropertyArtistArtwork].asObjectOf<KZArtwork>();
    ASSERT_TRUE(artistArtwork);
    EXPECT_TRUE(artistArtwork->URL().isNull());
    EXPECT_EQ(properties.count(KZMediaItemPropertyGroupIDs), 0u);
    EXPECT_EQ(properties.count(KZMediaItemPropertyShareToEvents), 0u);
    EXPECT_EQ(properties.count(KZMediaItemPropertySharedToIDs), 0u);
    EXPECT_EQ(properties.size(), 4u);  // title, artwork URL and the two artworks
    // Each read makes a new artwork object.
    EXPECT_NE(item->artwork(), item->artwork());
}

// An item class that answers reads itself; its snapshot must come from those reads, not the bag.
class OwnReadsItem : public KZMediaItem {
public:
    explicit OwnReadsItem(ValueDictionary properties) : KZMediaItem(properties) {}
    // Covers three cases: the title is replaced, the genre is hidden by an empty value, and other
    // keys fall through to the base class and so to the bag.
    Value valueForProperty(const std::string& key) const override {
        if (key == KZMediaItemPropertyTitle) return Value("read");
        if (key == KZMediaItemPropertyGenre) return Value();
        return KZMediaItem::valueForProperty(key);
    }
};

TEST(KZMediaItem, PropertiesOfAnItemClassComeFromItsOwnReads) {
    // The bag disagrees with the overridden reads on purpose: a title of "read" and a missing
    // genre can only come from valueForProperty.
    OwnReadsItem item({{KZMediaItemPropertyTitle, "bag"}, {KZMediaItemPropertyGenre, "Jazz"}, {KZMediaItemPropertyPlayCount, 3}});
    ValueDictionary properties = item.properties();
    EXPECT_EQ(properties[KZMediaItemPropertyTitle], Value("read"));
    // An empty read leaves the key out altogether instead of storing an empty value, although the
    // bag holds "Jazz".
    EXPECT_EQ(properties.count(KZMediaItemPropertyGenre), 0u);
    EXPECT_EQ(properties[KZMediaItemPropertyPlayCount], Value(3));
    EXPECT_EQ(properties.size(), 4u);  // title, play count and the two artworks
}

// The snapshot for the store is the full snapshot less the two artworks, for a plain item (read from
// its bag) and for an item class with reads of its own alike.
TEST(KZMediaItem, PropertiesWithoutArtworksAreTheSnapshotLessTheArtworks) {
    // Works on its own copy of the snapshot. Each erase must return 1, which also proves that the
    // full snapshot held both artworks before they were taken out.
    auto lessArtworks = [](ValueDictionary properties) {
        EXPECT_EQ(properties.erase(KZMediaItemPropertyArtwork), 1u);
        EXPECT_EQ(properties.erase(KZMediaItemPropertyArtistArtwork), 1u);
        return properties;
    };
    // The text stored under the artwork key must not leak into the snapshot just because it is in
    // the bag. Title and artwork URL are the two entries that remain.
    auto plain = itemWith({{KZMediaItemPropertyTitle, "T"},
                           {KZMediaItemPropertyArtworkURL, NSURL::URLWithString("http://127.0.0.1/poster.jpg")},
                           {KZMediaItemPropertyArtwork, "kept out"},
                           {KZMediaItemPropertySharedToIDs, "x"}});
    EXPECT_EQ(plain->propertiesWithoutArtworks(), lessArtworks(plain->properties()));
    EXPECT_EQ(plain->propertiesWithoutArtworks().size(), 2u);
    // Read from the bag in one pass, it holds what a lookup of each key answers: re-rooted file URLs,
    // URLs that stay as they are, no missing values.
    TemporaryHome home("media_item_snapshot");
    // Each entry takes another way through: a file URL of another container, one already under the
    // current home, a web URL, an empty value and a plain number. Only the empty one is dropped,
    // which leaves 4 of 5.
    auto moved = itemWith({{KZMediaItemPropertyAssetURL, NSURL::URLWithString("file:///var/mobile/Containers/OLD/Documents/a.mp4")},
                           {KZMediaItemPropertyArtworkURL, NSURL::fileURLWithPath(NSHomeDirectory() + "/Documents/b.jpg")},
                           {KZMediaItemPropertyArtistArtworkURL, NSURL::URLWithString("http://127.0.0.1/c.jpg")},
                           {KZMediaItemPropertyGenre, Value()},
                           {KZMediaItemPropertyPlayCount, 2}});
    ValueDictionary looked;
    // Builds the expected snapshot the slow way, one lookup per known key, so the single pass over
    // the bag is held to the same filtering.
    for (const std::string& key : KZMediaItem::allPropertyKeys()) {
        // Artworks are skipped because they are not part of this snapshot, and because each read
        // makes a new object.
        if (key == KZMediaItemPropertyArtwork || key == KZMediaItemPropertyArtistArtwork) continue;
        Value value = moved->valueForProperty(key);
        if (!value.isNone()) looked.emplace(key, std::move(value));
    }
    EXPECT_EQ(moved->propertiesWithoutArtworks(), looked);
    EXPECT_EQ(moved->propertiesWithoutArtworks().size(), 4u);
    EXPECT_EQ(moved->propertiesWithoutArtworks()[KZMediaItemPropertyAssetURL].asURL()->path(), NSHomeDirectory() + "/Documents/a.mp4");
    OwnReadsItem own({{KZMediaItemPropertyTitle, "bag"}, {KZMediaItemPropertyPlayCount, 3}});
    // For a class with its own reads the snapshot cannot be taken straight from the bag; that
    // would give "bag" as the title where the class answers "read".
    EXPECT_EQ(own.propertiesWithoutArtworks(), lessArtworks(own.properties()));
    EXPECT_EQ(own.propertiesWithoutArtworks()[KZMediaItemPropertyTitle], Value("read"));
}

TEST(KZMediaItem, PosterImageKeepsItsArtworkUntilReset) {
    auto item = itemWith({{KZMediaItemPropertyArtworkURL, NSURL::URLWithString("http://127.0.0.1/a.jpg")}});
    UIImagePtr placeholder = KZMediaLibrary::placeholderImageNamed("tile-empty-video");
    // No image has been loaded for the URL, so the placeholder stands in. The artist image does
    // the same although the item has no artist artwork URL at all.
    EXPECT_EQ(item->posterImageForSize({100, 100}), placeholder);
    EXPECT_EQ(item->artistImageForSize({100, 100}), placeholder);
    EXPECT_FALSE(KZMediaLibrary::placeholderImageNamed("other"));
    // One reset names a property that has a cached artwork and the other names the title, which
    // has none. Both must be accepted, and the next request must build the artwork afresh.
    item->resetCachedArtworkForProperty(KZMediaItemPropertyArtworkURL);
    item->resetCachedArtworkForProperty(KZMediaItemPropertyTitle);
    EXPECT_EQ(item->posterImageForSize({}), placeholder);
}

TEST(KZMediaItem, StoredFileURLsOfAnEarlierContainerReadReRooted) {
    // The expected path is built from NSHomeDirectory() when the test runs, so the temporary home
    // has to be in place before that and stay until the last read.
    TemporaryHome home("media_item_reroot");
    // The part from Documents onward is kept and placed under the current home. The escaped space
    // checks that the path is decoded once: a%20b.mp4 must come out as "a b.mp4".
    NSURL old = NSURL::URLWithString("file:///var/mobile/Containers/OLD-UUID/Documents/Downloads/a%20b.mp4");
    // This path also contains Documents, but the URL is not a file URL, so it must come back
    // unchanged.
    NSURL web = NSURL::URLWithString("http://127.0.0.1/Documents/x.mp4");
    auto item = itemWith({{KZMediaItemPropertyAssetURL, old},
                          {KZMediaItemPropertyArtworkURL, old},
                          {KZMediaItemPropertyShareURL, old},
                          {KZMediaItemPropertyArtistArtworkURL, web}});
    NSURL expected = NSURL::fileURLWithPath(NSHomeDirectory() + "/Documents/Downloads/a b.mp4");
    EXPECT_EQ(item->assetURL().path(), expected.path());
    EXPECT_EQ(item->artworkURL().path(), expected.path());
    // Re-rooting applies to certain keys only. The share URL holds the very same old file URL and
    // still reads as stored.
    EXPECT_EQ(*item->valueForProperty(KZMediaItemPropertyShareURL).asURL(), old);
    EXPECT_EQ(*item->valueForProperty(KZMediaItemPropertyArtistArtworkURL).asURL(), web);
    // The snapshot and the artwork object have to go through the same filtering as the accessors,
    // or they would point into a container that is gone.
    EXPECT_EQ(item->properties()[KZMediaItemPropertyAssetURL].asURL()->path(), expected.path());
    EXPECT_EQ(item->artwork()->URL().path(), expected.path());
    // A non-URL value under a filtered key passes unchanged.
    EXPECT_EQ(KZMediaItem::filteredValueForProperty(KZMediaItemPropertyAssetURL, Value("text")), Value("text"));
}

TEST(KZMediaItem, SharedToListsEachParticipantOnceInEventOrder) {
    auto a = KZMediaShareParticipant::mediaShareParticipantWithProperties({{KZMediaShareParticipantPropertyIDType, 1}});
    auto b = KZMediaShareParticipant::mediaShareParticipantWithProperties({{KZMediaShareParticipantPropertyIDType, 2}});
    // A null participant leaves the key out of the event, giving an event that names nobody.
    auto event = [](const KZMediaShareParticipantPtr& participant) {
        ValueDictionary properties;
        if (participant) properties[KZMediaShareToEventPropertyShareParticipant] = Value(participant);
        return Value(KZMediaShareToEvent::mediaShareToEventWithProperties(properties));
    };
    // Four events in the order b, nobody, a, b. The participant list skips the empty one and drops
    // the repeated b, which leaves b then a, in order of first appearance.
    auto item = itemWith({{KZMediaItemPropertyShareToEvents, ValueArray{event(b), event(nullptr), event(a), event(b)}}});
    ASSERT_TRUE(item->shareToEvents());
    // The events themselves are not reduced: all four stay, and only the list derived from them
    // loses entries.
    EXPECT_EQ(item->shareToEvents()->size(), 4u);
    auto sharedTo = item->sharedTo();
    ASSERT_TRUE(sharedTo);
    ASSERT_EQ(sharedTo->size(), 2u);
    EXPECT_EQ((*sharedTo)[0], b);
    EXPECT_EQ((*sharedTo)[1], a);
    // Participants are looked up by id type: 1 belongs to a and 2 to b. Nobody has type 3, so
    // there is nothing to unshare for it.
    EXPECT_EQ(item->shareRecipientForType(1), a);
    EXPECT_TRUE(item->canUnshareForShareIDType(2));
    EXPECT_FALSE(item->canUnshareForShareIDType(3));
    // There are no events of the other direction, so the result is nullopt and not an empty list.
    EXPECT_EQ(item->sharedFrom(), std::nullopt);
    EXPECT_EQ(itemWith({})->sharedTo(), std::nullopt);
}

TEST(KZMediaItem, DescriptionsNameTheValues) {
    auto item = itemWith({{KZMediaItemPropertyTitle, "Clip"},
                          {KZMediaItemPropertyDeviceID, "dev"},
                          {KZMediaItemPropertyMediaType, 0x100},
                          {KZMediaItemPropertyContainerFileType, 1},
                          {KZMediaItemPropertyVideoCodecs, 0x1},
                          {KZMediaItemPropertyLocalFileLocation, 77}});
    std::string description = item->description();
    // The text contains the object's address, which differs from run to run, so the start and the
    // rest are checked apart. rfind with position 0 matches only at the very beginning.
    EXPECT_EQ(description.rfind("KZMediaItem[0x", 0), 0u) << description;
    // The missing modification date is printed as (null) rather than left out, so the fields keep
    // their places.
    EXPECT_NE(description.find("] lastModDate=(null) deviceId=dev title=Clip"), std::string::npos) << description;

    std::string debug = item->debugDescription();
    EXPECT_EQ(debug.rfind("<KZMediaItem 0x", 0), 0u) << debug;
    EXPECT_NE(debug.find(": properties={\n"), std::string::npos);
    EXPECT_NE(debug.find("\ttitle = Clip\n"), std::string::npos) << debug;
    // The debug text shows the raw number first and its readable form in brackets: 0x100 is
    // printed as 256 and then Movie.
    EXPECT_NE(debug.find("\tmediaType = 256 (Movie)\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\tKZContainerFileType = 1 (ISOBase family / MP4 type)\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\tKZVideoCodecs = 1 (H264)\n"), std::string::npos) << debug;
    // A location outside the table has no text.
    EXPECT_NE(debug.find("\tKZLocalFileLocation = 77\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.substr(debug.size() - 3), "}>\n");
}

TEST(KZMediaItem, HumanReadableValues) {
    struct Case {
        const char* key;
        Value value;
        Value expected;
    };
    // Location and origin have tables of their own: CameraRoll is 8 in one and 16 in the other. A
    // location without a name gives an empty value, and keys without a table return the value
    // unchanged.
    const Case cases[] = {
        {KZMediaItemPropertyMediaType, 0x100, "Movie"},
        {KZMediaItemPropertyLocalFileLocation, 8, "CameraRoll"},
        {KZMediaItemPropertyLocalFileLocation, 3, Value()},
        {KZMediaItemPropertyLocalFileOrigin, 16, "CameraRoll"},
        {KZMediaItemPropertyAudioCodecs, 0x3, "AAC,MP3"},
        {KZMediaItemPropertyVideoProfile, 1, "H264-Baseline"},
        {KZMediaItemPropertyContainerFileType, 99, "Unknown family / (null) type"},
        {KZMediaItemPropertyContainerFileType, 9, "Kaldor family / KD type"},
        {KZMediaItemPropertyTitle, "Clip", "Clip"},
        {KZMediaItemPropertyPlayCount, 3, 3},
    };
    for (const Case& c : cases) {
        // Key and value are added to the message because all rows share this one line, and a
        // failing row does not stop the others.
        EXPECT_EQ(KZMediaItem::humanReadableValue(c.value, c.key), c.expected) << c.key << " " << c.value;
    }
}

TEST(KZMediaItem, PlaybackPipelinePropertiesCopyOnlyPresentKeys) {
    auto item = itemWith({{KZMediaItemPropertyContainerFileType, 1},
                          {KZMediaItemPropertyAudioSampleFormat, 2},
                          {KZMediaItemPropertyTitle, "not copied"}});
    // The target starts with a video codec the item lacks. It must survive, so absent keys are
    // skipped and never written as empty values over existing ones.
    ValueDictionary target{{KZMediaItemPropertyVideoCodecs, 8}};
    KZMediaItem::insertPlaybackPipelinePropertiesFromMediaItem(*item, target);
    EXPECT_EQ(target, (ValueDictionary{{KZMediaItemPropertyContainerFileType, 1},
                                       {KZMediaItemPropertyAudioSampleFormat, 2},
                                       {KZMediaItemPropertyVideoCodecs, 8}}));
    // The counts pin both key lists: adding or removing a property key means changing these
    // numbers as well.
    EXPECT_EQ(KZMediaItem::playbackPipelinePropertyKeys().size(), 17u);
    EXPECT_EQ(KZMediaItem::allPropertyKeys().size(), 64u);
}

// Container types must be equal, while codecs are bit masks that need only one bit in common.
TEST(KZMediaItem, CodecAndContainerMatches) {
    auto item = itemWith({{KZMediaItemPropertyContainerFileType, 2},
                          {KZMediaItemPropertyVideoCodecs, 0x1},
                          {KZMediaItemPropertyAudioCodecs, 0x3}});
    // The item's audio mask 0x3 shares bit 0x2 with the request, so it matches; with 0x4 below
    // there is no common bit and it fails.
    EXPECT_TRUE(item->matchesContainerTypeAndAudioCodecs(2, 0x2));
    EXPECT_FALSE(item->matchesContainerTypeAndAudioCodecs(1, 0x2));
    EXPECT_FALSE(item->matchesContainerTypeAndAudioCodecs(2, 0x4));
    // The request allows more video codecs than the item has: 0x1 and 0x3 overlap, and that is
    // enough.
    EXPECT_TRUE(item->matchesVideoCodecsAndAudioCodecs(0x3, 0x1));
    EXPECT_FALSE(item->matchesVideoCodecsAndAudioCodecs(0x2, 0x1));
    EXPECT_TRUE(item->matchesContainerTypeAndVideoCodecsAndAudioCodecs(2, 0x1, 0x1));
    // An empty request mask matches nothing. It does not mean that any codec will do.
    EXPECT_FALSE(item->matchesContainerTypeAndVideoCodecsAndAudioCodecs(2, 0x1, 0));
    // Here the first argument is a family, not a type: the item's type 2 belongs to family 1, so 1
    // matches and 2 does not.
    EXPECT_TRUE(item->matchesContainerFamilyAndVideoCodecsAndAudioCodecs(1, 0x1, 0x2));
    EXPECT_FALSE(item->matchesContainerFamilyAndVideoCodecsAndAudioCodecs(2, 0x1, 0x2));
}

TEST(KZMediaItem, ClassifiersByDeviceLocationAndSource) {
    DeviceRegistration devices;
    // Disconnected on purpose: the classifiers below go by the device's type and must still
    // recognise its items as local, although the type mask would be 0.
    devices.add(std::make_shared<ScriptedDevice>("class.local", KZDeviceType_Local), KZDeviceState_Disconnected);
    auto onLocal = [](ValueDictionary properties) {
        properties[KZMediaItemPropertyDeviceID] = "class.local";
        return itemWith(properties);
    };
    // Location 4 alone is not enough; the item must also be on a local device, so the same
    // location without a device fails.
    EXPECT_TRUE(KZMediaItem::isLocalITunesMediaItem(*onLocal({{KZMediaItemPropertyLocalFileLocation, 4}})));
    EXPECT_FALSE(KZMediaItem::isLocalITunesMediaItem(*itemWith({{KZMediaItemPropertyLocalFileLocation, 4}})));
    EXPECT_TRUE(KZMediaItem::isCameraRollItem(*itemWith({{KZMediaItemPropertyLocalFileLocation, 8}})));
    EXPECT_TRUE(KZMediaItem::isCameraRollSourceItem(*itemWith({{KZMediaItemPropertyMediaSource, "android_camera"}})));
    EXPECT_FALSE(KZMediaItem::isCameraRollSourceItem(*itemWith({{KZMediaItemPropertyMediaSource, "web"}})));
    // A camera source counts only together with a local device, since a copy elsewhere can carry
    // the same source. Location 8 is enough without one.
    EXPECT_TRUE(KZMediaItem::isLocalItemOriginatingFromCameraRoll(*onLocal({{KZMediaItemPropertyMediaSource, "ios_camera"}})));
    EXPECT_FALSE(KZMediaItem::isLocalItemOriginatingFromCameraRoll(*itemWith({{KZMediaItemPropertyMediaSource, "ios_camera"}})));
    EXPECT_TRUE(KZMediaItem::isLocalItemOriginatingFromCameraRoll(*itemWith({{KZMediaItemPropertyLocalFileLocation, 8}})));
}

TEST(KZMediaItem, CopiesAreDetachedItemsOfTheBag) {
    auto item = itemWith({{KZMediaItemPropertyTitle, "A"}});
    // copy() returns a more general type, so the result is cast back before its title can be read.
    auto copy = std::dynamic_pointer_cast<KZMediaItem>(item->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), "A");
    // The copy has a bag of its own: writing "B" to it must leave the first item at "A".
    copy->setValue("B", KZMediaItemPropertyTitle);
    EXPECT_EQ(item->title(), "A");
    // Copies come back in the order given and hold the current values, so the second one has the
    // "B" written just above.
    auto copies = KZMediaItem::mediaItemsWithMediaItems({item, copy});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1]->title(), "B");
    EXPECT_TRUE(copies[0]->valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>());
}

}  // namespace
