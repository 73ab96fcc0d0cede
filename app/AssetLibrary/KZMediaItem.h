#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/AssetLibrary/KZMediaAdjustedProperties.h"
#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_error.h"
#include "platform/graphics/cg_geometry.h"

class KZAsset;
class KZMediaItem;
class KZMediaShareToEvent;
class KZMediaShareFromEvent;
using KZMediaItemPtr = std::shared_ptr<KZMediaItem>;

// Item flags.
enum KZMediaItemFlags : std::int64_t {
    KZMediaItemFlagBookmarked = 1,
    KZMediaItemFlagNew = 2,
};

// What resolving an item into a playable asset reports: the asset exactly when there is no error.
struct KZPlayableAssetResolution {
    std::shared_ptr<KZAsset> asset;
    int deliveryType = 0;
    double position = 0;   // seconds
    int bitRate = -1;      // -1: none
    int cloudStatus = 0;
    int videoOrientation = 0;
    NSErrorPtr error;
};

// One media file or stream on one device. Every reader goes through valueForProperty, so the typed
// accessors work on detached, store-backed and virtual items alike.
class KZMediaItem : public KZMediaEntity {
public:
    using KZMediaEntity::KZMediaEntity;

    KZMediaEntityPtr copy() const override;
    // Each key of allPropertyKeys that has a value: derived artwork objects and re-rooted URLs included.
    ValueDictionary properties() const override;
    // properties() without Artwork and ArtistArtwork, which are made from their URLs and never stored;
    // a plain item makes no artwork objects for it.
    ValueDictionary propertiesWithoutArtworks() const;
    // The same snapshot read in place on a plain item's bag, which must outlive the view; none for an
    // item class with reads of its own.
    std::optional<KZMediaAdjustedProperties> storeProperties() const;
    // Artwork and ArtistArtwork are new artwork objects for their URLs; every value passes through
    // filteredValueForProperty.
    Value valueForProperty(const std::string& key) const override;
    Value persistentId() const override;

    // Typed accessors; numbers read 0 when missing.
    std::int64_t mediaType() const;
    std::optional<std::string> title() const;
    std::optional<std::string> artist() const;
    std::optional<std::string> album() const;
    std::optional<std::string> albumArtist() const;
    std::optional<std::string> genre() const;
    NSURL assetURL() const;
    NSURL artworkURL() const;
    KZArtworkPtr artwork() const;
    KZArtworkPtr artistArtwork() const;
    double playbackDuration() const;
    std::optional<std::string> assetFileName() const;
    // 0 also for a stored -1 (unknown).
    std::uint64_t assetFileSize() const;
    std::int64_t containerFileType() const;
    std::int64_t containerBitRate() const;
    std::int64_t videoCodecs() const;
    std::int64_t videoProfile() const;
    std::int64_t videoProfileLevel() const;
    std::int64_t videoBFrameLevel() const;
    std::int64_t videoBitRate() const;
    std::int64_t audioCodecs() const;
    std::int64_t audioProfile() const;
    std::int64_t audioProfileLevel() const;
    std::int64_t audioBitRate() const;
    std::int64_t audioChannelCount() const;
    std::int64_t audioSampleRate() const;
    std::int64_t audioSampleFormat() const;
    std::int64_t containerFamily() const;
    // Width and height as single-precision values.
    CGSize videoSize() const;
    float videoFrameRate() const;
    std::optional<std::string> globalPersistentId() const;
    std::optional<std::string> deviceId() const;
    std::optional<std::string> mediaSource() const;
    std::int64_t shareState() const;
    std::int64_t flags() const;
    void setFlags(std::int64_t flags);
    std::int64_t playCount() const;
    void setPlayCount(std::int64_t playCount);
    double lastPlayedPosition() const;
    void setLastPlayedPosition(double seconds);
    std::optional<NSDate> lastPlayedDate() const;
    void setLastPlayedDate(const std::optional<NSDate>& date);
    std::optional<NSDate> lastModificationDate() const;
    void setLastModificationDate(const std::optional<NSDate>& date);
    std::optional<NSDate> libraryInsertionDate() const;
    void setLibraryInsertionDate(const std::optional<NSDate>& date);
    std::optional<NSDate> lastSharedToDate() const;
    void setLastSharedToDate(const std::optional<NSDate>& date);
    std::optional<NSDate> lastSharedFromDate() const;
    void setLastSharedFromDate(const std::optional<NSDate>& date);
    // The share events; null when the item has none.
    std::optional<std::vector<std::shared_ptr<KZMediaShareToEvent>>> shareToEvents() const;
    std::optional<std::vector<std::shared_ptr<KZMediaShareFromEvent>>> shareFromEvents() const;
    std::uint64_t changedProperties() const { return changedProperties_; }
    void setChangedProperties(std::uint64_t mask) { changedProperties_ = mask; }

    bool isBookmarked() const { return (flags() & KZMediaItemFlagBookmarked) != 0; }
    bool isNew() const { return (flags() & KZMediaItemFlagNew) != 0; }
    // Shared by the user or with the user.
    bool isShared() const { return (shareState() & 6) != 0; }
    virtual bool isVirtual() const { return false; }
    virtual bool isValid() const { return true; }

    // The registered device whose identifier is the item's device id; kept once found.
    KZDevicePtr device() const;
    // The item's device, or null.
    virtual std::optional<std::vector<KZDevicePtr>> devices() const;
    // The device types that hold the item and are connected.
    virtual unsigned deviceTypeMask() const;
    // The device that turns the item into a playable URL: the Facebook, web-video or cloud device when
    // it accepts the asset URL, in that order, else the item's device.
    KZDevicePtr resolvingDevice() const;

    // The participants of the share events in event order, each once; null without events.
    std::optional<std::vector<KZMediaShareParticipantPtr>> sharedTo() const;
    std::optional<std::vector<KZMediaShareParticipantPtr>> sharedFrom() const;
    KZMediaShareParticipantPtr shareRecipientForType(int shareIDType) const;
    bool canUnshareForShareIDType(int shareIDType) const { return shareRecipientForType(shareIDType) != nullptr; }

    // "devid[<device id>],pid[<persistent id>]"; null while the persistent id is empty, kept once made.
    std::optional<std::string> uniqueKeyForCollection() const;

    UIImagePtr posterImageForSize(const CGSize& size) const;
    UIImagePtr artistImageForSize(const CGSize& size) const;
    // ArtworkURL drops the kept poster artwork, ArtistArtworkURL the artist artwork.
    void resetCachedArtworkForProperty(const std::string& key);
    // A new artwork referencing the (filtered) URL stored under the key, with the empty-video placeholder.
    KZArtworkPtr artworkForURLProperty(const std::string& urlKey) const;

    // Container type or family by equality, each codec mask by a common bit; all must hold.
    bool matchesContainerTypeAndAudioCodecs(std::int64_t containerType, std::int64_t audioCodecs) const;
    bool matchesVideoCodecsAndAudioCodecs(std::int64_t videoCodecs, std::int64_t audioCodecs) const;
    bool matchesContainerTypeAndVideoCodecsAndAudioCodecs(std::int64_t containerType, std::int64_t videoCodecs,
                                                          std::int64_t audioCodecs) const;
    bool matchesContainerFamilyAndVideoCodecsAndAudioCodecs(std::int64_t family, std::int64_t videoCodecs,
                                                            std::int64_t audioCodecs) const;

    std::string description() const override;
    std::string debugDescription() const;

    // Asks the resolving device for the URL to play and builds the asset from its answer and the item's
    // properties. Returns at once; the handler runs exactly once: on the calling queue when the item has
    // no asset URL or no resolving device, on the device's queue when the device fails, otherwise on the
    // default-priority global queue.
    using PlayableAssetHandler = std::function<void(const KZPlayableAssetResolution&)>;
    void resolvePlayableAssetForMaxBitrate(int maxBitrate, const NSObjectPtr& chromeCastDevice, unsigned options,
                                           PlayableAssetHandler handler);
    // Probing only for items resolved through a storage drive.
    static bool allowProbingForAssetURL(const NSURL& url, const ValueDictionary& metadata, const KZDevicePtr& device,
                                        const KZMediaItemPtr& item);
    // Storage-drive and web-video items whose container type is not yet loaded.
    static bool shouldLoadValuesForAsset(const KZAsset& asset, const KZDevicePtr& device, const KZMediaItemPtr& item);

    static const std::vector<std::string>& allPropertyKeys();
    // The 17 keys that describe how the media is encoded.
    static const std::vector<std::string>& playbackPipelinePropertyKeys();
    // Always a plain detached item over a copy of the dictionary.
    static KZMediaItemPtr mediaItemWithProperties(const ValueDictionary& properties);
    static std::vector<KZMediaItemPtr> mediaItemsWithProperties(const std::vector<ValueDictionary>& properties);
    static KZMediaItemPtr mediaItemWithMediaItem(const KZMediaItem& item);
    static std::vector<KZMediaItemPtr> mediaItemsWithMediaItems(const std::vector<KZMediaItemPtr>& items);
    // The title and persistent-id keys of a grouping type (0-7); null outside.
    static std::optional<std::string> titlePropertyForGroupingType(int groupingType);
    static std::optional<std::string> persistentIDPropertyForGroupingType(int groupingType);
    static void insertPlaybackPipelinePropertiesFromMediaItem(const KZMediaItem& item, ValueDictionary& dictionary);
    // AssetURL and ArtworkURL values re-rooted into the current app home; everything else unchanged.
    static Value filteredValueForProperty(const std::string& key, const Value& value);
    // The description text of a described key's value (media type, places, codecs, profiles, sample
    // format, container); the value itself for other keys.
    static Value humanReadableValue(const Value& value, const std::string& key);

    static bool isLocalItem(const KZMediaItem& item);
    static bool isCloudItem(const KZMediaItem& item);
    static bool isLocalITunesMediaItem(const KZMediaItem& item);
    static bool isCameraRollItem(const KZMediaItem& item);
    static bool isCameraRollSourceItem(const KZMediaItem& item);
    static bool isLocalItemOriginatingFromCameraRoll(const KZMediaItem& item);

protected:
    virtual std::string className() const { return "KZMediaItem"; }
    // The value as the bag holds it, before derivation and filtering.
    Value storedValueForProperty(const std::string& key) const { return KZMediaEntity::valueForProperty(key); }

private:
    KZMediaAdjustedProperties plainItemStoreProperties() const;
    ValueDictionary plainItemPropertiesWithoutArtworks() const;

    mutable KZArtworkPtr artwork_;
    mutable KZArtworkPtr artistArtwork_;
    mutable std::optional<std::string> uniqueKeyForCollection_;
    mutable KZDevicePtr device_;
    std::uint64_t changedProperties_ = 0;
};
