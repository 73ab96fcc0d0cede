#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/graphics/cg_image.h"

// Errors of picture generation besides those of av_error.h.
inline constexpr long AVErrorDecodeFailed = -11821;
inline constexpr long AVErrorOperationNotSupportedForAsset = -11838;

// Which optional classes the media framework offers. Each is present on this system; tests switch one
// off to exercise the paths of a system without it.
struct AVFoundationCapabilities {
    // Whether the player-item output class exists.
    static bool hasPlayerItemOutput();
    static void setHasPlayerItemOutput(bool present);

private:
    static std::atomic<bool> playerItemOutput_;
};

enum AVAssetImageGeneratorResult : int {
    AVAssetImageGeneratorSucceeded = 0,
    AVAssetImageGeneratorFailed = 1,
    AVAssetImageGeneratorCancelled = 2,
};

// Pictures of an asset's first video track at given times, decoded from the asset's URL. It opens only what
// the asset itself has read (file and http(s) URLs and the library item URLs standing for files) and keeps
// the input open for later requests. Pictures are 32-bit, premultiplied alpha first, little-endian.
class AVAssetImageGenerator : public NSObject {
public:
    // Requested time, the picture (none unless succeeded), its time, the result and the error of a failure.
    using CompletionHandler = std::function<void(CMTime requestedTime, const CGImageRef& image, CMTime actualTime,
                                                 AVAssetImageGeneratorResult result, const NSErrorPtr& error)>;

    static std::shared_ptr<AVAssetImageGenerator> assetImageGeneratorWithAsset(AVAssetPtr asset);
    explicit AVAssetImageGenerator(AVAssetPtr asset);
    ~AVAssetImageGenerator() override;

    const AVAssetPtr& asset() const { return asset_; }
    // When set, pictures are turned as the track's preferred transform says.
    bool appliesPreferredTrackTransform() const;
    void setAppliesPreferredTrackTransform(bool applies);
    // The largest picture wanted; the picture keeps its aspect ratio and is never enlarged. A side of zero
    // leaves that side free; zero in both gives the video's own size.
    CGSize maximumSize() const;
    void setMaximumSize(const CGSize& size);
    // How far from the requested time a picture may lie; positive infinity (the initial value) allows any
    // time, and a request allowing any time takes the first picture near it.
    CMTime requestedTimeToleranceBefore() const;
    void setRequestedTimeToleranceBefore(CMTime tolerance);
    CMTime requestedTimeToleranceAfter() const;
    void setRequestedTimeToleranceAfter(CMTime tolerance);

    // A movie whose track refers to the samples of this one file (a prepared shadow movie) is read
    // through it; no other data reference is followed. Set before the first request.
    void setAllowedDataReferencePath(std::string path);

    // The picture at `requestedTime` on the calling thread, with the current settings.
    CGImageRef copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, NSErrorPtr* error);
    // One answer per time, in order, on the generator's own queue; the settings are taken now.
    void generateCGImagesAsynchronouslyForTimes(const std::vector<CMTime>& requestedTimes, CompletionHandler handler);
    // Requests not yet answered end with the cancelled result; the one being decoded stops.
    void cancelAllCGImageGeneration();

private:
    struct Settings {
        bool appliesTransform = false;
        CGSize maximumSize;
        CMTime toleranceBefore = kCMTimePositiveInfinity;
        CMTime toleranceAfter = kCMTimePositiveInfinity;
    };
    class Decoder;

    Settings settings() const;
    // Decodes under the decoding lock; a request whose generation is cancelled stops.
    CGImageRef generate(CMTime requestedTime, const Settings& settings, std::uint64_t generation, CMTime* actualTime,
                        NSErrorPtr* error);
    bool isCancelled(std::uint64_t generation) const;

    const AVAssetPtr asset_;
    mutable std::mutex settingsMutex_;
    Settings settings_;
    std::mutex decoderMutex_;
    std::unique_ptr<Decoder> decoder_;
    std::string allowedDataReferencePath_;  // under decoderMutex_
    DispatchQueuePtr queue_;
    // Requests remember the count at their making; cancelling raises the floor to the count.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> cancelledBelow_{0};
};

using AVAssetImageGeneratorPtr = std::shared_ptr<AVAssetImageGenerator>;
