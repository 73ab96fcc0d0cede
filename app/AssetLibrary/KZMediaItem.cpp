/*
 * Answers questions about one media item from a bag of properties and offers typed getters,
 * setters and matching tests on top of it. A read goes through valueForProperty, which fetches the
 * stored value or builds an artwork from its URL and then passes the result through
 * filteredValueForProperty, where URLs of moved sandbox files are replaced. Snapshots of all
 * properties take a shorter way for objects whose exact type is KZMediaItem and look up key by key
 * for derived ones. The device, the collection key and the two artworks are found on first use and
 * kept in members, so const methods change state, and resetCachedArtworkForProperty has to follow
 * a change of an artwork URL.
 */
#include "app/AssetLibrary/KZMediaItem.h"

#include <algorithm>
#include <array>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZTessolanWebVideoDevice.h"

namespace {

// Persistent-id and title keys by grouping type.
const std::array<std::pair<const char*, const char*>, 8> kGroupingProperties{{
    {KZMediaItemPropertyPersistentID, KZMediaItemPropertyTitle},
    {KZMediaItemPropertyAlbumPersistentID, KZMediaItemPropertyAlbumTitle},
    {KZMediaItemPropertyArtistPersistentID, KZMediaItemPropertyArtist},
    {KZMediaItemPropertyAlbumArtistPersistentID, KZMediaItemPropertyAlbumArtist},
    {KZMediaItemPropertyComposerPersistentID, KZMediaItemPropertyComposer},
    {KZMediaItemPropertyGenrePersistentID, KZMediaItemPropertyGenre},
    {KZMediaItemGroupPropertyPersistentID, KZMediaItemGroupPropertyName},
    {KZMediaItemPropertyPodcastPersistentID, KZMediaItemPropertyPodcastTitle},
}};

// Stands in for both the item's and the artist's artwork.
constexpr const char* kPlaceholderImageName = "tile-empty-video";

std::optional<std::string> stringOf(const Value& value) {
    if (const std::string* text = value.asString()) return *text;
    return std::nullopt;
}

std::optional<NSDate> dateOf(const Value& value) {
    if (const NSDate* date = value.asDate()) return *date;
    return std::nullopt;
}

// A missing date becomes an empty Value, which is what the date setters then pass to setValue.
Value valueOfDate(const std::optional<NSDate>& date) {
    return date ? Value(*date) : Value();
}

// Gives an empty NSURL when the value holds no URL, so callers get an object and not a null
// pointer.
NSURL urlOf(const Value& value) {
    const NSURL* url = value.asURL();
    return url ? *url : NSURL();
}

template <class Event>
std::optional<std::vector<std::shared_ptr<Event>>> eventsOf(const Value& value) {
    const ValueArray* array = value.asArray();
    // No array means nullopt, while an array without a matching event gives an empty list.
    // sharedTo and sharedFrom pass this difference on.
    if (!array) return std::nullopt;
    std::vector<std::shared_ptr<Event>> events;
    for (const Value& element : *array) {
        // Elements of another type are skipped, so the result can be shorter than the array.
        if (auto event = element.asObjectOf<Event>()) events.push_back(std::move(event));
    }
    return events;
}

// The events' participants in event order, each once; events without a participant are skipped.
template <class Event>
std::optional<std::vector<KZMediaShareParticipantPtr>> participantsOf(
    const std::optional<std::vector<std::shared_ptr<Event>>>& events) {
    if (!events) return std::nullopt;
    std::vector<KZMediaShareParticipantPtr> participants;
    for (const auto& event : *events) {
        KZMediaShareParticipantPtr participant = event->shareParticipant();
        if (!participant) continue;
        // A linear search keeps the order of first appearance: A, B, A gives A, B. The cost grows
        // with the square of the number of participants.
        if (std::find(participants.begin(), participants.end(), participant) == participants.end()) {
            participants.push_back(std::move(participant));
        }
    }
    return participants;
}

}  // namespace

// Hands over the bag alone, so the kept device, collection key and artworks are not passed to the
// copy. The result is a KZMediaItem as written here, even when this body runs for a derived
// object.
KZMediaEntityPtr KZMediaItem::copy() const {
    return std::make_shared<KZMediaItem>(bag());
}

// A plain item answers from its bag, so the bag less the artworks, the keys no property names and
// missing values, with its URLs filtered, is the same snapshot as a lookup per key.
KZMediaAdjustedProperties KZMediaItem::plainItemStoreProperties() const {
    // Built once, on the first call, and shared by all items; it turns the list of keys into a
    // quick membership test.
    static const std::unordered_set<std::string> keys(allPropertyKeys().begin(), allPropertyKeys().end());
    KZMediaAdjustedProperties properties(bag());
    // The loop walks the bag while the edits go to properties, so erasing a key does not disturb
    // the iteration.
    for (const auto& [key, stored] : bag()) {
        if (key == KZMediaItemPropertyArtwork || key == KZMediaItemPropertyArtistArtwork || !keys.count(key) ||
            stored.isNone()) {
            // Empty values are left out to agree with properties(), which skips them as well.
            properties.erase(key);
        } else if (stored.isURL()) {
            Value filtered = filteredValueForProperty(key, stored);
            if (filtered.isNone()) {
                properties.erase(key);
            } else if (!(filtered == stored)) {
                // Set only when the filter changed the URL; an unmoved one stays as it came from
                // the bag.
                properties.set(key, std::move(filtered));
            }
        }
    }
    return properties;
}

ValueDictionary KZMediaItem::plainItemPropertiesWithoutArtworks() const {
    return plainItemStoreProperties().dictionary();
}

std::optional<KZMediaAdjustedProperties> KZMediaItem::storeProperties() const {
    // typeid compares the exact dynamic type. An object of a derived class may answer differently
    // from its bag, so it gets nullopt and the caller has to use a snapshot made by key lookups.
    if (typeid(*this) != typeid(KZMediaItem)) return std::nullopt;
    return plainItemStoreProperties();
}

ValueDictionary KZMediaItem::propertiesWithoutArtworks() const {
    // The plain case never calls properties(), and properties() never calls this method, so the
    // two cannot recurse into each other. For derived types the full snapshot is made first and
    // the artworks are removed from it.
    if (typeid(*this) == typeid(KZMediaItem)) return plainItemPropertiesWithoutArtworks();
    ValueDictionary snapshot = properties();
    snapshot.erase(KZMediaItemPropertyArtwork);
    snapshot.erase(KZMediaItemPropertyArtistArtwork);
    return snapshot;
}

// Holds only keys listed in allPropertyKeys that have a value; an absent key means that the
// property is missing.
ValueDictionary KZMediaItem::properties() const {
    ValueDictionary snapshot;
    if (typeid(*this) == typeid(KZMediaItem)) {
        // Only the artworks are made from their URLs.
        snapshot = plainItemPropertiesWithoutArtworks();
        for (const char* key : {KZMediaItemPropertyArtwork, KZMediaItemPropertyArtistArtwork}) {
            Value value = valueForProperty(key);
            // emplace does not overwrite, but the snapshot has no artwork keys at this point, so
            // the value is inserted.
            if (!value.isNone()) snapshot.emplace(key, std::move(value));
        }
        return snapshot;
    }
    for (const std::string& key : allPropertyKeys()) {
        Value value = valueForProperty(key);
        if (!value.isNone()) snapshot.emplace(key, std::move(value));
    }
    return snapshot;
}

// The two artwork keys are never read from the bag: their values are made from the matching URL
// property on each call. Other keys return the stored value. The filter at the end changes nothing
// but the asset and artwork URLs.
Value KZMediaItem::valueForProperty(const std::string& key) const {
    Value value;
    if (key == KZMediaItemPropertyArtwork) {
        value = Value(artworkForURLProperty(KZMediaItemPropertyArtworkURL));
    } else if (key == KZMediaItemPropertyArtistArtwork) {
        value = Value(artworkForURLProperty(KZMediaItemPropertyArtistArtworkURL));
    } else {
        value = storedValueForProperty(key);
    }
    return filteredValueForProperty(key, value);
}

// The URL is filtered here before use, because the caller filters under the artwork key, which the
// filter lets through unchanged. A stored value that is no URL becomes an empty NSURL and is still
// passed on with the placeholder.
KZArtworkPtr KZMediaItem::artworkForURLProperty(const std::string& urlKey) const {
    NSURL url = urlOf(filteredValueForProperty(urlKey, storedValueForProperty(urlKey)));
    return KZArtwork::initByReferencingURL(url, KZMediaLibrary::placeholderImageNamed(kPlaceholderImageName));
}

// Left as a Value, with no conversion to text or number; uniqueKeyForCollection takes its string
// form.
Value KZMediaItem::persistentId() const { return valueForProperty(KZMediaItemPropertyPersistentID); }

std::int64_t KZMediaItem::mediaType() const { return valueForProperty(KZMediaItemPropertyMediaType).integerValue(); }
std::optional<std::string> KZMediaItem::title() const { return stringOf(valueForProperty(KZMediaItemPropertyTitle)); }
std::optional<std::string> KZMediaItem::artist() const { return stringOf(valueForProperty(KZMediaItemPropertyArtist)); }
std::optional<std::string> KZMediaItem::album() const { return stringOf(valueForProperty(KZMediaItemPropertyAlbumTitle)); }
std::optional<std::string> KZMediaItem::albumArtist() const {
    return stringOf(valueForProperty(KZMediaItemPropertyAlbumArtist));
}
std::optional<std::string> KZMediaItem::genre() const { return stringOf(valueForProperty(KZMediaItemPropertyGenre)); }
NSURL KZMediaItem::assetURL() const { return urlOf(valueForProperty(KZMediaItemPropertyAssetURL)); }
NSURL KZMediaItem::artworkURL() const { return urlOf(valueForProperty(KZMediaItemPropertyArtworkURL)); }
// Goes through valueForProperty and so asks for a new artwork each time. posterImageForSize keeps
// one in artwork_ instead.
KZArtworkPtr KZMediaItem::artwork() const {
    return valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>();
}
KZArtworkPtr KZMediaItem::artistArtwork() const {
    return valueForProperty(KZMediaItemPropertyArtistArtwork).asObjectOf<KZArtwork>();
}
double KZMediaItem::playbackDuration() const {
    return valueForProperty(KZMediaItemPropertyPlaybackDuration).doubleValue();
}
std::optional<std::string> KZMediaItem::assetFileName() const {
    return stringOf(valueForProperty(KZMediaItemPropertyAssetFileName));
}
std::uint64_t KZMediaItem::assetFileSize() const {
    std::int64_t size = valueForProperty(KZMediaItemPropertyAssetFileSize).integerValue();
    // -1 is reported as 0; cast directly to unsigned it would read as 18446744073709551615 bytes.
    return size == -1 ? 0 : static_cast<std::uint64_t>(size);
}

// Defines getters that differ only in name and key. The macro is undefined after the last one, so
// a new getter has to go before the #undef.
#define KZ_INTEGER_ACCESSOR(name, key) \
    std::int64_t KZMediaItem::name() const { return valueForProperty(key).integerValue(); }
KZ_INTEGER_ACCESSOR(containerFileType, KZMediaItemPropertyContainerFileType)
KZ_INTEGER_ACCESSOR(containerBitRate, KZMediaItemPropertyContainerBitRate)
KZ_INTEGER_ACCESSOR(videoCodecs, KZMediaItemPropertyVideoCodecs)
KZ_INTEGER_ACCESSOR(videoProfile, KZMediaItemPropertyVideoProfile)
KZ_INTEGER_ACCESSOR(videoProfileLevel, KZMediaItemPropertyVideoProfileLevel)
KZ_INTEGER_ACCESSOR(videoBFrameLevel, KZMediaItemPropertyVideoBFrameLevel)
KZ_INTEGER_ACCESSOR(videoBitRate, KZMediaItemPropertyVideoBitRate)
KZ_INTEGER_ACCESSOR(audioCodecs, KZMediaItemPropertyAudioCodecs)
KZ_INTEGER_ACCESSOR(audioProfile, KZMediaItemPropertyAudioProfile)
KZ_INTEGER_ACCESSOR(audioProfileLevel, KZMediaItemPropertyAudioProfileLevel)
KZ_INTEGER_ACCESSOR(audioBitRate, KZMediaItemPropertyAudioBitRate)
KZ_INTEGER_ACCESSOR(audioChannelCount, KZMediaItemPropertyAudioChannelCount)
KZ_INTEGER_ACCESSOR(audioSampleRate, KZMediaItemPropertyAudioSampleRate)
KZ_INTEGER_ACCESSOR(audioSampleFormat, KZMediaItemPropertyAudioSampleFormat)
KZ_INTEGER_ACCESSOR(shareState, KZMediaItemPropertyShareState)
KZ_INTEGER_ACCESSOR(flags, KZMediaItemPropertyFlags)
KZ_INTEGER_ACCESSOR(playCount, KZMediaItemPropertyPlayCount)
#undef KZ_INTEGER_ACCESSOR

std::int64_t KZMediaItem::containerFamily() const { return KZContainerFamilyFromContainerFileType(containerFileType()); }

// Both sides pass through float, which holds whole numbers exactly only up to 16777216.
CGSize KZMediaItem::videoSize() const {
    float width = static_cast<float>(valueForProperty(KZMediaItemPropertyVideoWidth).doubleValue());
    float height = static_cast<float>(valueForProperty(KZMediaItemPropertyVideoHeight).doubleValue());
    return CGSize{width, height};
}

float KZMediaItem::videoFrameRate() const {
    return static_cast<float>(valueForProperty(KZMediaItemPropertyVideoFrameRate).doubleValue());
}

std::optional<std::string> KZMediaItem::globalPersistentId() const {
    return stringOf(valueForProperty(KZMediaItemPropertyGlobalPersistentID));
}
std::optional<std::string> KZMediaItem::deviceId() const { return stringOf(valueForProperty(KZMediaItemPropertyDeviceID)); }
std::optional<std::string> KZMediaItem::mediaSource() const {
    return stringOf(valueForProperty(KZMediaItemPropertyMediaSource));
}

// The setters write under the same key that their getter reads, and leave the storing to setValue.
void KZMediaItem::setFlags(std::int64_t flags) { setValue(Value(flags), KZMediaItemPropertyFlags); }
void KZMediaItem::setPlayCount(std::int64_t playCount) { setValue(Value(playCount), KZMediaItemPropertyPlayCount); }
double KZMediaItem::lastPlayedPosition() const {
    return valueForProperty(KZMediaItemPropertyLastPlayedPosition).doubleValue();
}
void KZMediaItem::setLastPlayedPosition(double seconds) {
    setValue(Value(seconds), KZMediaItemPropertyLastPlayedPosition);
}

// Defines a getter and a setter on the same key. Setting nullopt passes an empty Value to
// setValue, and reading a value that is not a date gives nullopt.
#define KZ_DATE_ACCESSORS(getter, setter, key)                                                  \
    std::optional<NSDate> KZMediaItem::getter() const { return dateOf(valueForProperty(key)); } \
    void KZMediaItem::setter(const std::optional<NSDate>& date) { setValue(valueOfDate(date), key); }
KZ_DATE_ACCESSORS(lastPlayedDate, setLastPlayedDate, KZMediaItemPropertyLastPlayedDate)
KZ_DATE_ACCESSORS(lastModificationDate, setLastModificationDate, KZMediaItemPropertyLastModificationDate)
KZ_DATE_ACCESSORS(libraryInsertionDate, setLibraryInsertionDate, KZMediaItemPropertyLibraryInsertionDate)
KZ_DATE_ACCESSORS(lastSharedToDate, setLastSharedToDate, KZMediaItemPropertyLastSharedToDate)
KZ_DATE_ACCESSORS(lastSharedFromDate, setLastSharedFromDate, KZMediaItemPropertyLastSharedFromDate)
#undef KZ_DATE_ACCESSORS

std::optional<std::vector<KZMediaShareToEventPtr>> KZMediaItem::shareToEvents() const {
    return eventsOf<KZMediaShareToEvent>(valueForProperty(KZMediaItemPropertyShareToEvents));
}

std::optional<std::vector<KZMediaShareFromEventPtr>> KZMediaItem::shareFromEvents() const {
    return eventsOf<KZMediaShareFromEvent>(valueForProperty(KZMediaItemPropertyShareFromEvents));
}

// Nullopt when there is no array of events, and an empty list when no event names a participant.
std::optional<std::vector<KZMediaShareParticipantPtr>> KZMediaItem::sharedTo() const {
    return participantsOf(shareToEvents());
}

std::optional<std::vector<KZMediaShareParticipantPtr>> KZMediaItem::sharedFrom() const {
    return participantsOf(shareFromEvents());
}

// Returns the first match in event order, so with two participants of the same type the one from
// the earlier event wins. Null covers both no events and no match.
KZMediaShareParticipantPtr KZMediaItem::shareRecipientForType(int shareIDType) const {
    auto participants = sharedTo();
    if (!participants) return nullptr;
    for (const auto& participant : *participants) {
        if (participant->shareIDType() == shareIDType) return participant;
    }
    return nullptr;
}

KZDevicePtr KZMediaItem::device() const {
    // Once found, the device is returned without reading the device id again.
    if (device_) return device_;
    auto identifier = deviceId();
    // A null answer is not remembered as such: device_ stays empty and the next call asks the
    // manager again.
    if (identifier) device_ = KZDeviceManager::deviceManager()->deviceForIdentifier(*identifier);
    return device_;
}

// Holds exactly one device or is nullopt; it is never an empty list.
std::optional<std::vector<KZDevicePtr>> KZMediaItem::devices() const {
    KZDevicePtr itemDevice = device();
    if (!itemDevice) return std::nullopt;
    return std::vector<KZDevicePtr>{itemDevice};
}

unsigned KZMediaItem::deviceTypeMask() const {
    KZDevicePtr itemDevice = device();
    // Reads as (device present and connected) ? type : 0. A known but disconnected device
    // therefore gives 0, and every mask test on the result fails.
    return itemDevice && itemDevice->state() == KZDeviceState_Connected ? itemDevice->type() : 0;
}

// Picks the device by the form of the asset URL: Facebook is asked first, then web video, then
// cloud, and the first to recognise it wins. Only when none does is the item's own device
// returned, which can be null.
KZDevicePtr KZMediaItem::resolvingDevice() const {
    NSURL url = assetURL();
    auto manager = KZDeviceManager::deviceManager();
    // The cast gives null when the manager has no such device or one of another class, and the
    // test after the semicolon then moves on to the next candidate.
    if (auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice());
        facebook && facebook->isFacebookAssetURL(url)) {
        return facebook;
    }
    if (auto webVideo = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice());
        webVideo && webVideo->isWebVideoURL(url)) {
        return webVideo;
    }
    if (auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(manager->cloudDevice()); cloud && cloud->isCloudAssetURL(url)) {
        return cloud;
    }
    return device();
}

std::optional<std::string> KZMediaItem::uniqueKeyForCollection() const {
    // Kept after the first success, so the key stays the same for this object even if its ids
    // change later.
    if (uniqueKeyForCollection_) return uniqueKeyForCollection_;
    Value pid = valueForProperty(KZMediaItemPropertyPersistentID);
    // Without a persistent id there is nothing to tell items apart, so no key is made and nothing
    // is kept; a later call tries again.
    if (pid.stringValue().empty()) return std::nullopt;
    auto identifier = deviceId();
    // Device "A" with id 42 gives "devid[A],pid[42]". A missing device id is written as "(null)",
    // so such items still get a key.
    uniqueKeyForCollection_ = "devid[" + identifier.value_or("(null)") + "],pid[" + pid.stringValue() + "]";
    return uniqueKeyForCollection_;
}

UIImagePtr KZMediaItem::posterImageForSize(const CGSize& size) const {
    // Keeps the artwork object and not the image, so each call can ask for a different size.
    if (!artwork_) artwork_ = artwork();
    return artwork_ ? artwork_->imageWithSize(size) : nullptr;
}

UIImagePtr KZMediaItem::artistImageForSize(const CGSize& size) const {
    if (!artistArtwork_) artistArtwork_ = artistArtwork();
    return artistArtwork_ ? artistArtwork_->imageWithSize(size) : nullptr;
}

// Expects the key of the URL property, not that of the artwork itself. Without this call after a
// URL change, posterImageForSize and artistImageForSize would go on using the artwork made from
// the old URL.
void KZMediaItem::resetCachedArtworkForProperty(const std::string& key) {
    if (key == KZMediaItemPropertyArtworkURL) artwork_.reset();
    if (key == KZMediaItemPropertyArtistArtworkURL) artistArtwork_.reset();
}

// The container must be equal, but one shared codec bit is enough: an item with AAC and AC3 (0x5)
// matches the mask 0x4 and not 0x2. An item with no audio codec bits fails even against
// KZAudioCodecAny.
bool KZMediaItem::matchesContainerTypeAndAudioCodecs(std::int64_t containerType, std::int64_t codecs) const {
    return containerFileType() == containerType && (audioCodecs() & codecs) != 0;
}

// Video and audio must each share at least one bit with their mask, so an item without sound never
// matches here.
bool KZMediaItem::matchesVideoCodecsAndAudioCodecs(std::int64_t video, std::int64_t audio) const {
    return (videoCodecs() & video) != 0 && (audioCodecs() & audio) != 0;
}

bool KZMediaItem::matchesContainerTypeAndVideoCodecsAndAudioCodecs(std::int64_t containerType, std::int64_t video,
                                                                   std::int64_t audio) const {
    return containerFileType() == containerType && matchesVideoCodecsAndAudioCodecs(video, audio);
}

// Wider than the test by container type: for KZContainerFamilyISOBase both MP4 and MOV pass.
bool KZMediaItem::matchesContainerFamilyAndVideoCodecsAndAudioCodecs(std::int64_t family, std::int64_t video,
                                                                     std::int64_t audio) const {
    return containerFamily() == family && matchesVideoCodecsAndAudioCodecs(video, audio);
}

// Decides what a snapshot can contain: a stored key that is not listed here is dropped by
// plainItemStoreProperties and never looked up by properties(). A new property has to be added to
// this list to appear in copies made by mediaItemWithMediaItem.
const std::vector<std::string>& KZMediaItem::allPropertyKeys() {
    static const std::vector<std::string> keys{
        KZMediaItemPropertyPersistentID, KZMediaItemPropertyGlobalPersistentID, KZMediaItemPropertyMediaType,
        KZMediaItemPropertyTitle, KZMediaItemPropertyAlbumTitle, KZMediaItemPropertyAlbumPersistentID,
        KZMediaItemPropertyArtist, KZMediaItemPropertyArtistPersistentID, KZMediaItemPropertyAlbumArtist,
        KZMediaItemPropertyAlbumArtistPersistentID, KZMediaItemPropertyGenre, KZMediaItemPropertyGenrePersistentID,
        KZMediaItemPropertyComposer, KZMediaItemPropertyComposerPersistentID, KZMediaItemPropertyPlaybackDuration,
        KZMediaItemPropertyAlbumTrackNumber, KZMediaItemPropertyAlbumTrackCount, KZMediaItemPropertyDiscNumber,
        KZMediaItemPropertyDiscCount, KZMediaItemPropertyArtwork, KZMediaItemPropertyArtistArtwork,
        KZMediaItemPropertyArtworkURL, KZMediaItemPropertyArtistArtworkURL, KZMediaItemPropertyIsCompilation,
        KZMediaItemPropertyReleaseDate, KZMediaItemPropertyAssetURL, KZMediaItemPropertyDeviceID,
        KZMediaItemPropertyAssetFileName, KZMediaItemPropertyAssetFileSize, KZMediaItemPropertyPodcastTitle,
        KZMediaItemPropertyPodcastPersistentID, KZMediaItemPropertyPlayCount, KZMediaItemPropertyLastPlayedDate,
        KZMediaItemPropertyLastPlayedPosition, KZMediaItemPropertyLocalFileLocation,
        KZMediaItemPropertyLocalFileOrigin, KZMediaItemPropertyLastModificationDate,
        KZMediaItemPropertyLastSharedToDate, KZMediaItemPropertyLastSharedFromDate,
        KZMediaItemPropertyLibraryInsertionDate, KZMediaItemPropertyGroupNames, KZMediaItemPropertyContainerFileType,
        KZMediaItemPropertyAudioCodecs, KZMediaItemPropertyVideoCodecs, KZMediaItemPropertyDescription,
        KZMediaItemPropertyContainerBitRate, KZMediaItemPropertyAudioBitRate, KZMediaItemPropertyVideoBitRate,
        KZMediaItemPropertyVideoProfile, KZMediaItemPropertyVideoProfileLevel, KZMediaItemPropertyVideoBFrameLevel,
        KZMediaItemPropertyVideoWidth, KZMediaItemPropertyVideoHeight, KZMediaItemPropertyVideoFrameRate,
        KZMediaItemPropertyAudioProfile, KZMediaItemPropertyAudioProfileLevel, KZMediaItemPropertyAudioChannelCount,
        KZMediaItemPropertyAudioSampleRate, KZMediaItemPropertyAudioSampleFormat, KZMediaItemPropertyShareURL,
        KZMediaItemPropertyShareState, KZMediaItemPropertySharedMaster, KZMediaItemPropertyFlags,
        KZMediaItemPropertyMediaSource,
    };
    return keys;
}

// A subset of allPropertyKeys that describes the container and its streams; it holds no title, id
// or URL.
const std::vector<std::string>& KZMediaItem::playbackPipelinePropertyKeys() {
    static const std::vector<std::string> keys{
        KZMediaItemPropertyContainerFileType, KZMediaItemPropertyContainerBitRate, KZMediaItemPropertyVideoCodecs,
        KZMediaItemPropertyVideoProfile, KZMediaItemPropertyVideoProfileLevel, KZMediaItemPropertyVideoBFrameLevel,
        KZMediaItemPropertyVideoBitRate, KZMediaItemPropertyVideoWidth, KZMediaItemPropertyVideoHeight,
        KZMediaItemPropertyVideoFrameRate, KZMediaItemPropertyAudioCodecs, KZMediaItemPropertyAudioProfile,
        KZMediaItemPropertyAudioProfileLevel, KZMediaItemPropertyAudioBitRate, KZMediaItemPropertyAudioChannelCount,
        KZMediaItemPropertyAudioSampleRate, KZMediaItemPropertyAudioSampleFormat,
    };
    return keys;
}

KZMediaItemPtr KZMediaItem::mediaItemWithProperties(const ValueDictionary& properties) {
    return std::make_shared<KZMediaItem>(properties);
}

std::vector<KZMediaItemPtr> KZMediaItem::mediaItemsWithProperties(const std::vector<ValueDictionary>& properties) {
    std::vector<KZMediaItemPtr> items;
    items.reserve(properties.size());
    for (const auto& dictionary : properties) items.push_back(mediaItemWithProperties(dictionary));
    return items;
}

// Copies what the item answers and not its bag, unlike copy(): moved URLs are already replaced and
// artworks are included. The result is a plain KZMediaItem even for a derived source.
KZMediaItemPtr KZMediaItem::mediaItemWithMediaItem(const KZMediaItem& item) {
    return mediaItemWithProperties(item.properties());
}

std::vector<KZMediaItemPtr> KZMediaItem::mediaItemsWithMediaItems(const std::vector<KZMediaItemPtr>& items) {
    std::vector<KZMediaItemPtr> copies;
    copies.reserve(items.size());
    // Each pointer is dereferenced without a check, so the list must not contain null entries.
    for (const auto& item : items) copies.push_back(mediaItemWithMediaItem(*item));
    return copies;
}

// The grouping type is the row in kGroupingProperties: 1 gives the album title key. Valid types
// are 0 to 7, and others give nullopt.
std::optional<std::string> KZMediaItem::titlePropertyForGroupingType(int groupingType) {
    if (groupingType < 0 || groupingType >= static_cast<int>(kGroupingProperties.size())) return std::nullopt;
    return kGroupingProperties[static_cast<std::size_t>(groupingType)].second;
}

// Uses the same row as titlePropertyForGroupingType, so the id and title keys of one type belong
// together.
std::optional<std::string> KZMediaItem::persistentIDPropertyForGroupingType(int groupingType) {
    if (groupingType < 0 || groupingType >= static_cast<int>(kGroupingProperties.size())) return std::nullopt;
    return kGroupingProperties[static_cast<std::size_t>(groupingType)].first;
}

void KZMediaItem::insertPlaybackPipelinePropertiesFromMediaItem(const KZMediaItem& item, ValueDictionary& dictionary) {
    for (const std::string& key : playbackPipelinePropertyKeys()) {
        Value value = item.valueForProperty(key);
        // Values the item has overwrite those in the dictionary; for a missing value the existing
        // entry stays.
        if (!value.isNone()) dictionary[key] = std::move(value);
    }
}

// Acts only on the asset and artwork URL keys and returns any other value unchanged, so it can be
// applied to every key.
Value KZMediaItem::filteredValueForProperty(const std::string& key, const Value& value) {
    if (key != KZMediaItemPropertyAssetURL && key != KZMediaItemPropertyArtworkURL) return value;
    const NSURL* url = value.asURL();
    // An empty value or one of another type passes through as it is, so a missing URL stays
    // missing.
    if (!url) return value;
    // A URL that stays where it is stays the value it is.
    std::optional<NSURL> moved = movedSandboxFileURL(*url);
    return moved ? Value(*moved) : value;
}

// Relies on deviceTypeMask, so an item is local only while its device is connected.
bool KZMediaItem::isLocalItem(const KZMediaItem& item) {
    return (item.deviceTypeMask() & KZDeviceType_Local) != 0;
}

// Tests the type of the device directly, whatever its state, so a disconnected cloud device still
// counts.
bool KZMediaItem::isCloudItem(const KZMediaItem& item) {
    KZDevicePtr itemDevice = item.device();
    return itemDevice && (itemDevice->type() & KZDeviceType_Cloud) != 0;
}

bool KZMediaItem::isLocalITunesMediaItem(const KZMediaItem& item) {
    KZDevicePtr itemDevice = item.device();
    std::int64_t location = item.valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    // Needs both a local device and the iTunes bit. The bit test also accepts
    // KZMediaLocalFileLocationAny (255), but not AppSandboxAny, as 19 & 4 is 0.
    return itemDevice && (itemDevice->type() & KZDeviceType_Local) != 0 && (location & KZMediaLocalFileLocationITunes) != 0;
}

// Looks at the location alone; neither a device nor a connection is needed.
bool KZMediaItem::isCameraRollItem(const KZMediaItem& item) {
    std::int64_t location = item.valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    return (location & KZMediaLocalFileLocationCameraRoll) != 0;
}

bool KZMediaItem::isCameraRollSourceItem(const KZMediaItem& item) {
    auto source = item.mediaSource();
    // The comparison is exact and case-sensitive, and an item without a media source is not a
    // camera roll source.
    return source && (*source == "ios_camera" || *source == "android_camera");
}

bool KZMediaItem::isLocalItemOriginatingFromCameraRoll(const KZMediaItem& item) {
    // A camera roll location is enough by itself and saves the device lookup. Otherwise the media
    // source must name a camera and the device must be local, connected or not.
    if (isCameraRollItem(item)) return true;
    KZDevicePtr itemDevice = item.device();
    return isCameraRollSourceItem(item) && itemDevice && (itemDevice->type() & KZDeviceType_Local) != 0;
}
