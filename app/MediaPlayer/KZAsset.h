#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Loading states of an asset's values (the numbers of the platform's key-value loading status).
enum KZAssetValueStatus : int {
    KZAssetValueStatusUnknown = 0,
    KZAssetValueStatusLoading = 1,
    KZAssetValueStatusLoaded = 2,
    KZAssetValueStatusFailed = 3,
};

class KZAsset;
using KZAssetPtr = std::shared_ptr<KZAsset>;

// The asset classes the factory chooses from.
enum class KZAssetClassKind { FFmpeg, AVFoundation, Vortane, Web, ChromeCast };

// One asset class as the factory sees it: its class operations and how to make an instance. Each
// subclass registers its own record.
struct KZAssetClass {
    // Whether already known values suffice for this class.
    std::function<bool(const ValueDictionary& values)> canInitWithValues;
    // Reads the values of the URL; none with no error when the class finds nothing.
    std::function<std::optional<ValueDictionary>(const NSURL& url, const std::optional<std::string>& extension,
                                                 NSErrorPtr* error)>
        loadValuesFromURL;
    std::function<KZAssetPtr(const NSURL& url, const std::optional<ValueDictionary>& values,
                             const std::optional<std::string>& extension)>
        make;
};

// One playable URL with what is known about its media, kept as metadata values under the asset
// metadata keys. The class decides which engine plays it (assetContentAccess). Values load once, on
// the serial "io.assets" queue.
class KZAsset : public NSObject {
public:
    KZAsset(NSURL url, std::optional<ValueDictionary> values, std::optional<std::string> containerFileExtension);

    // The factory: the class chosen for the URL, metadata and cast device, probing the media only when
    // allowed; none when no class takes the URL.
    static KZAssetPtr assetWithURL(const NSURL& url, const ValueDictionary& metadata, bool allowProbing,
                                   const NSObjectPtr& chromeCastDevice);
    static KZAssetPtr assetWithURL(const NSURL& url, bool allowProbing);
    // The asset of whichever class's probe recognises the media, whatever the URL's extension says (a
    // Matroska file named .mp4); none when no probe does.
    static KZAssetPtr assetByProbingURL(const NSURL& url);
    // The choice of class. `metadata` is replaced by the probed values when a probe wins; `extension`
    // receives the extension the choice went by (none after a probe).
    static std::optional<KZAssetClassKind> assetSubclassForURL(const NSURL& url, ValueDictionary& metadata,
                                                               bool allowProbing, const NSObjectPtr& chromeCastDevice,
                                                               std::optional<std::string>* extension);
    // Registers (or, with an empty record, removes) the class of a kind. The app's own classes are
    // registered when the factory is first used; a test may put stand-ins in their place.
    static void registerAssetClass(KZAssetClassKind kind, KZAssetClass assetClass);
    static std::optional<KZAssetClass> registeredAssetClass(KZAssetClassKind kind);

    static const std::vector<std::string>& allAssetValueKeys();
    // A container type for analytics from a file name, else the URL's extension or its
    // "mediaextension" parameter; 0 without a URL.
    static int inferContainerFileTypeFromFileName(const std::string& fileName, const NSURL* url);

    virtual const NSURL& URL() const { return url_; }
    const std::optional<std::string>& containerFileExtension() const { return containerFileExtension_; }
    // The metadata values as they stand (none when there are none).
    std::optional<ValueDictionary> metadata() const;
    NSErrorPtr lastError() const;

    // The value of a metadata key, loading synchronously first when it is missing and nothing has been
    // loaded nor failed; none when still missing.
    Value valueForMetadataKey(const std::string& key) const;
    // Generic key access: loads first unless loaded; none for a metadata key without a value; an
    // unknown key is reported as undefined (std::out_of_range).
    Value valueForUndefinedKey(const std::string& key) const;

    int mediaType() const;
    std::string title() const;
    std::string genre() const;
    std::string artist() const;
    std::string composer() const;
    std::string albumTitle() const;
    std::string albumArtist() const;
    unsigned albumTrackNumber() const;
    unsigned discNumber() const;
    bool isCompilation() const;
    Value releaseDate() const;
    double duration() const;
    int containerFileType() const;
    int containerBitRate() const;
    int videoCodec() const;
    int videoProfile() const;
    int videoProfileLevel() const;
    int videoBFrameLevel() const;
    int videoBitRate() const;
    int videoFrameRate() const;
    unsigned videoWidth() const;
    unsigned videoHeight() const;
    int audioCodec() const;
    int audioProfile() const;
    int audioProfileLevel() const;
    int audioBitRate() const;
    int audioChannelCount() const;
    int audioSampleRate() const;
    int audioSampleFormat() const;

    // The loading state of one value, with its load error when it failed.
    virtual int statusOfValueForKey(const std::string& key, NSErrorPtr* error) const;
    // Loads every value the class finds (the keys are ignored) on the asset queue and calls the handler
    // there, once, also when they were loaded before; no second load starts.
    virtual void loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>& keys,
                                                 std::function<void()> handler);
    // The same, waiting for the load unless called on the asset queue; the error receives lastError.
    void loadValuesSynchronouslyForKeys(const std::optional<std::vector<std::string>>& keys, NSErrorPtr* error) const;
    // A fresh record naming the pipeline; the base answers pipeline 0.
    virtual std::shared_ptr<KZAssetContentAccess> assetContentAccess() const;

protected:
    // The class's reader of the URL's values; the base finds nothing.
    virtual std::optional<ValueDictionary> loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                             NSErrorPtr* error) const;

private:
    NSURL url_;
    std::optional<std::string> containerFileExtension_;
    mutable std::mutex mutex_;
    std::optional<ValueDictionary> metadata_;
    NSErrorPtr lastError_;
    bool hasLoadedMetadata_ = false;
    bool isLoadingMetadata_ = false;
};
