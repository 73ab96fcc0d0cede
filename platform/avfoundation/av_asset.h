#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avfoundation/av_asset_track.h"
#include "platform/avfoundation/av_metadata_item.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_affine_transform.h"

// Loading states of an asset's keys.
enum AVKeyValueStatus : int {
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
};

// Everything an asset knows once read: duration, transform, tracks, and the tags of each metadata
// format in the order the formats were found.
struct AVAssetContents {
    CMTime duration = kCMTimeInvalid;
    CGAffineTransform preferredTransform;
    std::vector<AVAssetTrackPtr> tracks;
    AVMetadataByFormat metadataByFormat;
    // The names of the container format that read the media ("mov,mp4,m4a,3gp,3g2,mj2"); empty for
    // contents made in memory.
    std::string containerFormatName;
};

// A piece of timed media: its tracks, duration and tags. Its keys ("tracks", "duration",
// "preferredTransform", "commonMetadata", "availableMetadataFormats") load together, once, either
// asynchronously or on first use of a getter, which then waits for them.
class AVAsset : public NSObject {
public:
    // An asset whose contents are known already (made in memory); every key is loaded.
    static std::shared_ptr<AVAsset> assetWithContents(AVAssetContents contents);

    // Invalid when the contents could not be read.
    CMTime duration() const;
    CGAffineTransform preferredTransform() const;
    std::vector<AVAssetTrackPtr> tracks() const;
    std::vector<AVAssetTrackPtr> tracksWithMediaType(const std::string& mediaType) const;
    std::vector<AVAssetTrackPtr> tracksWithMediaCharacteristic(const std::string& characteristic) const;
    // The items of every format that stand for a common key, in their own key spaces.
    std::vector<AVMetadataItemPtr> commonMetadata() const;
    std::vector<std::string> availableMetadataFormats() const;
    std::vector<AVMetadataItemPtr> metadataForFormat(const std::string& format) const;
    // What the media was found to be by its content, whatever its name says.
    std::string containerFormatName() const;

    // Starts the load unless it has run or runs, and calls the handler on a background queue once it
    // has finished (also when it had finished before).
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> handler);
    // The state of a key's load, with the error of a failed one.
    int statusOfValueForKey(const std::string& key, NSErrorPtr* error) const;

    AVAsset() = default;

protected:
    // Reads the contents; the base has nothing more to read.
    virtual AVAssetContents readContents(NSErrorPtr* error) const;

private:
    enum class State { NotLoaded, Loading, Loaded, Failed };
    const AVAssetContents& loadedContents() const;
    void runLoad() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable loaded_;
    mutable State state_ = State::NotLoaded;
    mutable AVAssetContents contents_;
    mutable NSErrorPtr error_;
    mutable std::vector<std::function<void()>> handlers_;
};

using AVAssetPtr = std::shared_ptr<AVAsset>;

// An asset read from a URL: file and http(s) URLs, and the music library's and camera roll's item
// URLs ("ipod-library", "assets-library") through the files they stand for. It opens only the
// containers the device's player plays (MPEG-4 and QuickTime movies, MPEG-4 audio, MP3, ADTS AAC,
// WAV, AIFF, CAF, AMR and HLS playlists); any other fails its keys with
// AVFoundationErrorDomain/AVErrorFileFormatNotRecognized.
class AVURLAsset : public AVAsset {
public:
    explicit AVURLAsset(NSURL url) : url_(std::move(url)) {}
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL& url) { return std::make_shared<AVURLAsset>(url); }
    const NSURL& URL() const { return url_; }

protected:
    AVAssetContents readContents(NSErrorPtr* error) const override;

private:
    NSURL url_;
};

using AVURLAssetPtr = std::shared_ptr<AVURLAsset>;
