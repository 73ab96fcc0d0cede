#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_playback_pipeline.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"

enum AVPlayerItemStatus : int {
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

// Posted with the item as object, on the item's own thread, when it has played to its end.
inline const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
// Posted likewise when playback failed before the end; the error is under the error key.
inline const char* const AVPlayerItemFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
inline const char* const AVPlayerItemFailedToPlayToEndTimeErrorKey = "AVPlayerItemFailedToPlayToEndTimeErrorKey";

// The key of an item's status for observation.
inline const char* const AVPlayerItemStatusKey = "status";

class AVPlayerItemOutput;

// One asset as the player plays it. It opens its media when a player takes it: status becomes ready
// (duration, ranges, presentation size and tracks known) or failed (with the error), reported to the
// observers of "status" on a background thread. Only assets whose "tracks" load are opened.
class AVPlayerItem : public NSObject {
public:
    using Observation = std::function<void(const std::string& keyPath, const std::string& context)>;

    explicit AVPlayerItem(AVAssetPtr asset);
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const AVAssetPtr& asset);
    static std::shared_ptr<AVPlayerItem> playerItemWithURL(const NSURL& url);
    ~AVPlayerItem() override;

    const AVAssetPtr& asset() const { return asset_; }
    int status() const;
    NSErrorPtr error() const;
    // Invalid until ready; indefinite for a stream without an end.
    CMTime duration() const;
    std::vector<CMTimeRange> loadedTimeRanges() const;
    std::vector<CMTimeRange> seekableTimeRanges() const;
    // The picture size with its pixel aspect ratio applied; zero without pictures or until ready. An item
    // whose pictures are shown by someone else (a web page's video) answers their size.
    virtual CGSize presentationSize() const;
    // The asset's tracks once ready.
    std::vector<AVAssetTrackPtr> tracks() const;

    void addOutput(const std::shared_ptr<AVPlayerItemOutput>& output);
    void removeOutput(const std::shared_ptr<AVPlayerItemOutput>& output);
    std::vector<std::shared_ptr<AVPlayerItemOutput>> outputs() const;

    // Key-value style observation: the block is called with the key path and the context it was added
    // with whenever the value changes. Removal matches the observer, the key path and the context.
    void addObserver(const void* observer, const std::string& keyPath, const std::string& context, Observation block);
    void removeObserver(const void* observer, const std::string& keyPath, const std::string& context);

    // For the player: opens the media once (asynchronously), then applies rate and volume and hands
    // out the pictures as they fall due.
    using PictureHandler = std::function<void(const CVPixelBufferRef&)>;
    void attach(PictureHandler pictureHandler, std::function<void()> readyHandler, std::function<void()> endHandler);
    void setRate(float rate);
    void setVolume(float volume);
    // The size its pictures need to cover at most (see AVPlaybackPipeline); zero: the decoded size.
    void setLargestPictureSize(std::size_t width, std::size_t height);
    double currentTime() const;
    void seek(double target, double toleranceBefore, double toleranceAfter, std::function<void(bool)> handler);

private:
    void open();
    void changeStatus(int status, NSErrorPtr error);
    void deliverPicture(const CVPixelBufferRef& picture);
    void didEnd(const NSErrorPtr& error);

    struct Observer {
        const void* owner;
        std::string keyPath;
        std::string context;
        std::shared_ptr<Observation> block;
    };

    const AVAssetPtr asset_;
    mutable std::mutex mutex_;
    int status_ = AVPlayerItemStatusUnknown;
    NSErrorPtr error_;
    AVPlaybackMediaInfo info_;
    std::vector<AVAssetTrackPtr> tracks_;
    std::vector<Observer> observers_;
    std::vector<std::shared_ptr<AVPlayerItemOutput>> outputs_;
    std::unique_ptr<AVPlaybackPipeline> pipeline_;
    std::size_t largestPictureWidth_ = 0;
    std::size_t largestPictureHeight_ = 0;
    bool attached_ = false;
    float rate_ = 0;
    float volume_ = 1;
    std::optional<std::tuple<double, double, double, std::function<void(bool)>>> pendingSeek_;
    PictureHandler pictureHandler_;
    std::function<void()> readyHandler_;
    std::function<void()> endHandler_;  // after a proper end only
};

using AVPlayerItemPtr = std::shared_ptr<AVPlayerItem>;

// Where an item's pictures go besides the player's layer: the item hands each one to its outputs as it falls
// due, on the item's own thread.
class AVPlayerItemOutput : public NSObject {
public:
    virtual void pictureDidArrive(const CVPixelBufferRef& picture) = 0;
};
