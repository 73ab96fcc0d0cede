#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "app/MediaPlayer/KZImageGenerator.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_image_generator.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/av_player_item_video_output.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/graphics/cg_affine_transform.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "platform/graphics/cg_image.h"

// The phone platform's POSIX codes (the host's own numbers differ).
inline constexpr long KZPOSIXErrorInputOutput = 5;
inline constexpr long KZPOSIXErrorTimedOut = 60;

// Pictures of a video through the media framework, for the platform player engine. Files and camera-roll
// items go through an asset image generator that applies the track's turn. Streams go through a player that
// is only ever sought, its pictures pulled from a video output and turned back by the track's turn, one
// request at a time on the generator's queue; without the player-item output class every request fails with
// POSIX 45.
class KZAVImageGenerator : public KZImageGenerator,
                           public AVPlayerItemOutputPullDelegate,
                           public std::enable_shared_from_this<KZAVImageGenerator> {
public:
    static std::shared_ptr<KZAVImageGenerator> create(NSURL contentURL);
    explicit KZAVImageGenerator(NSURL contentURL);
    ~KZAVImageGenerator() override;

    CGImageRef copyPosterCGImage() override;
    CGImageRef copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) override;
    // The handler runs on the framework's threads; a cancelled request gets no picture and POSIX error 89.
    void generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) override;
    void cancelAllCGImageGeneration() override;

    // On the output queue: takes the current output's picture at the player's time and wakes the request
    // waiting for it; a picture whose memory cannot be locked fails with POSIX 5. Earlier outputs are ignored.
    void outputMediaDataWillChange(const std::shared_ptr<AVPlayerItemOutput>& sender) override;

    // A picture of the same size as `image`, squeezed horizontally by its height over its width (not when
    // the angle is within 0.1 of a half turn) and turned by `angle` radians (anticlockwise on screen) about
    // its centre. The drawing context is kept while the picture size and the angle stay the same; when none
    // can be made, the picture itself is answered.
    CGImageRef newImageByApplyingRotation(double angle, const CGImageRef& image);

    // The player path's request: the picture's size (zero: the video's own), the time and the tolerances;
    // the handler runs on the generator's queue. No picture within the wait fails with POSIX 60.
    void generateCGImageWithMaxSize(CGSize maximumSize, double time, double toleranceBefore, double toleranceAfter,
                                    CompletionHandler completionHandler);
    // A prepared shadow movie's pictures come from the one file its track refers to (file path only).
    void setAllowedDataReferencePath(const std::string& path);
    // How long the player path waits for the asset's tracks and for a picture; 10 s unless set.
    void setPictureWaitTimeout(std::chrono::milliseconds timeout) { pictureWaitTimeout_ = timeout; }

    // Media times of tolerances (timescale 1000; the unlimited tolerance is positive infinity).
    CMTime requestedCMTimeToleranceBefore() const;
    CMTime requestedCMTimeToleranceAfter() const;

private:
    // Runs one player-path request on the generator's queue.
    void runPlayerRequest(CGSize maximumSize, double time, double toleranceBefore, double toleranceAfter,
                          const CompletionHandler& completionHandler);
    // Learns once whether the video track is turned; false when the tracks do not load in time.
    bool loadCounterRotation(std::chrono::steady_clock::time_point deadline);
    CGImageRef waitForPlayerPicture(CGSize maximumSize, double time, double toleranceBefore, double toleranceAfter,
                                    double* actualTime, std::shared_ptr<NSError>* error);
    // The player-path request made and waited for on the calling thread.
    CGImageRef copyThroughPlayer(double time, double toleranceBefore, double toleranceAfter, double* actualTime,
                                 std::shared_ptr<NSError>* error);
    // Hands the current settings to the asset image generator.
    void configureGenerator();

    const AVURLAssetPtr asset_;
    AVAssetImageGeneratorPtr avImageGenerator_;
    DispatchQueuePtr ioQueue_;
    std::shared_ptr<AVQueuePlayer> avPlayer_;
    AVPlayerItemPtr avPlayerItem_;
    DispatchQueuePtr avPlayerVideoOutputQueue_;
    DispatchSemaphorePtr avPlayerVideoOutputSemaphore_;
    CGColorSpaceRef avPlayerVideoOutputColorSpace_;
    // The current output and what its delegate call took, guarded by outputMutex_.
    std::mutex outputMutex_;
    AVPlayerItemVideoOutputPtr avPlayerVideoOutput_;
    CGImageRef avPlayerVideoOutputImage_;
    CMTime avPlayerVideoOutputImageTime_ = kCMTimeInvalid;
    std::shared_ptr<NSError> lastError_;
    bool needsCounterRotation_ = false;
    double counterRotationAngle_ = 0;
    std::atomic<bool> isCanceled_{false};
    std::atomic<std::chrono::milliseconds> pictureWaitTimeout_{std::chrono::seconds(10)};
    std::mutex rotationMutex_;
    CGContextRef rotationContext_;
    double rotationAngle_ = 0;
    CGAffineTransform rotationTransform_;
};
