#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Loading states of an asset's values.
enum KZAssetValueStatus : int {
    KZAssetValueStatusUnknown = 0,
    KZAssetValueStatusLoading = 1,
    KZAssetValueStatusLoaded = 2,
    KZAssetValueStatusFailed = 3,
};

// Which engine plays an asset's content; 0: none can.
using KZPlaybackPipeline = int;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineUnknown = 0;

// How the player reaches an asset's content.
class KZAssetContentAccess : public NSObject {
public:
    virtual KZPlaybackPipeline playbackPipeline() const = 0;
};

// The player's asset: a URL with metadata values (keyed by the asset metadata keys) that tell the
// player which playback method to use. The asset classes of the playback subsystem derive from it and
// install the factory that picks one for a URL.
class KZAsset : public NSObject {
public:
    using Factory = std::function<std::shared_ptr<KZAsset>(const NSURL& url, const ValueDictionary& metadata,
                                                           bool allowProbing, const NSObjectPtr& chromeCastDevice)>;

    // A new asset of the class chosen for the URL and metadata, probing the URL only when allowed; null
    // when no asset class accepts the URL (also while no factory is installed).
    static std::shared_ptr<KZAsset> assetWithURL(const NSURL& url, const ValueDictionary& metadata, bool allowProbing,
                                                 const NSObjectPtr& chromeCastDevice);
    // Installs the factory behind assetWithURL; an empty function removes it.
    static void setAssetFactory(Factory factory);

    virtual const NSURL& URL() const = 0;
    // The loading state of one value, with its load error when it failed.
    virtual int statusOfValueForKey(const std::string& key, NSErrorPtr* error) const = 0;
    // Loads the values (all when null) on the asset's own queue, then calls the handler once, also when
    // they were loaded before.
    virtual void loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>& keys,
                                                 std::function<void()> handler) = 0;
    // How the content is reached, or null.
    virtual std::shared_ptr<KZAssetContentAccess> assetContentAccess() const = 0;
};

using KZAssetPtr = std::shared_ptr<KZAsset>;
