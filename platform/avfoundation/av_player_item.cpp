/*
 * Carries one asset from unopened to playing: attach asks the asset for its tracks, open turns it
 * into sources and a pipeline, and changeStatus reports the outcome. Until the pipeline exists,
 * rate, volume, picture size and the latest seek wait in fields, and open hands them over in one
 * locked step. The pipeline's events come back through deliverPicture and didEnd. One mutex guards
 * the changing state; the item's handlers, observers and notifications are called with it
 * released, so they can call back into the item.
 */
#include "platform/avfoundation/av_player_item.h"

#include <algorithm>
#include <tuple>

#include "platform/avfoundation/av_error.h"
#include "platform/avfoundation/av_mutable_composition.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

AVPlayerItem::AVPlayerItem(AVAssetPtr asset) : asset_(std::move(asset)) {}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const AVAssetPtr& asset) {
    return std::make_shared<AVPlayerItem>(asset);
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const NSURL& url) {
    return std::make_shared<AVPlayerItem>(AVURLAsset::URLAssetWithURL(url));
}

AVPlayerItem::~AVPlayerItem() = default;

int AVPlayerItem::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

NSErrorPtr AVPlayerItem::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

CMTime AVPlayerItem::duration() const {
    std::lock_guard lock(mutex_);
    // open fills info_ before the status turns ready, so a caller in between still gets the
    // invalid time.
    return status_ == AVPlayerItemStatusReadyToPlay ? info_.duration : kCMTimeInvalid;
}

std::vector<CMTimeRange> AVPlayerItem::loadedTimeRanges() const {
    std::lock_guard lock(mutex_);
    // An indefinite duration is not numeric and gives no range; a ready item of 10 seconds gives
    // the single range from 0 to 10.
    if (status_ != AVPlayerItemStatusReadyToPlay || !CMTIME_IS_NUMERIC(info_.duration)) return {};
    return {CMTimeRangeMake(kCMTimeZero, info_.duration)};
}

std::vector<CMTimeRange> AVPlayerItem::seekableTimeRanges() const { return loadedTimeRanges(); }

CGSize AVPlayerItem::presentationSize() const {
    std::lock_guard lock(mutex_);
    return status_ == AVPlayerItemStatusReadyToPlay ? info_.presentationSize : CGSize{};
}

std::vector<AVAssetTrackPtr> AVPlayerItem::tracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

void AVPlayerItem::addOutput(const std::shared_ptr<AVPlayerItemOutput>& output) {
    std::lock_guard lock(mutex_);
    // An output added twice is listed once, so it gets each picture once.
    if (output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) outputs_.push_back(output);
}

void AVPlayerItem::removeOutput(const std::shared_ptr<AVPlayerItemOutput>& output) {
    std::lock_guard lock(mutex_);
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), output), outputs_.end());
}

std::vector<std::shared_ptr<AVPlayerItemOutput>> AVPlayerItem::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void AVPlayerItem::addObserver(const void* observer, const std::string& keyPath, const std::string& context,
                               Observation block) {
    std::lock_guard lock(mutex_);
    // The block is shared so that changeStatus can copy the pointer and call it unlocked; it stays
    // alive even if its observer is removed meanwhile.
    observers_.push_back({observer, keyPath, context, std::make_shared<Observation>(std::move(block))});
}

void AVPlayerItem::removeObserver(const void* observer, const std::string& keyPath, const std::string& context) {
    std::lock_guard lock(mutex_);
    // Only the first match goes: an observer added twice with the same three values has to be
    // removed twice.
    auto found = std::find_if(observers_.begin(), observers_.end(), [&](const Observer& entry) {
        return entry.owner == observer && entry.keyPath == keyPath && entry.context == context;
    });
    if (found != observers_.end()) observers_.erase(found);
}

void AVPlayerItem::attach(PictureHandler pictureHandler, std::function<void()> readyHandler,
                          std::function<void()> endHandler) {
    {
        std::lock_guard lock(mutex_);
        pictureHandler_ = std::move(pictureHandler);
        readyHandler_ = std::move(readyHandler);
        endHandler_ = std::move(endHandler);
        // The handlers above are replaced on every call, but the media is loaded once. A ready
        // handler given after the item became ready is stored and not called, as the status does
        // not change again.
        if (attached_) return;
        attached_ = true;
    }
    // Held weakly, so a pending load does not keep a dropped item alive. shared_from_this needs
    // the item to be owned by a shared_ptr, as the factory methods make it.
    std::weak_ptr<AVPlayerItem> weakSelf = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    asset_->loadValuesAsynchronouslyForKeys({"tracks"}, [weakSelf] {
        if (auto self = weakSelf.lock()) self->open();
    });
}

void AVPlayerItem::open() {
    NSErrorPtr error;
    if (asset_->statusOfValueForKey("tracks", &error) != AVKeyValueStatusLoaded) {
        changeStatus(AVPlayerItemStatusFailed, error);
        return;
    }
    std::vector<AVPlaybackSource> sources;
    // A URL asset is one source and a composition lists its own; any other kind of asset leaves
    // the list empty and fails below.
    if (auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(asset_))
        sources.push_back({urlAsset->URL(), {}, 0, {}});
    else if (auto composition = std::dynamic_pointer_cast<AVMutableComposition>(asset_))
        sources = composition->playbackSources();
    if (sources.empty()) {
        changeStatus(AVPlayerItemStatusFailed,
                     NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorUnknown,
                                              {{NSLocalizedFailureReasonErrorKey, Value("The asset has no media to open")}}));
        return;
    }
    // The item owns the pipeline, so events holding the item strongly would form a cycle that
    // keeps both alive.
    std::weak_ptr<AVPlayerItem> weakSelf = std::static_pointer_cast<AVPlayerItem>(shared_from_this());
    AVPlaybackPipelineEvents events;
    events.pictureDue = [weakSelf](const CVPixelBufferRef& picture) {
        if (auto self = weakSelf.lock()) self->deliverPicture(picture);
    };
    events.playedToEnd = [weakSelf] {
        if (auto self = weakSelf.lock()) self->didEnd(nullptr);
    };
    events.failedToPlayToEnd = [weakSelf](const NSErrorPtr& failure) {
        if (auto self = weakSelf.lock()) self->didEnd(failure);
    };
    // Opened without the mutex, so getters and setters are not held up; what is set meanwhile
    // lands in the fields read below.
    auto pipeline = AVPlaybackPipeline::open(sources, std::move(events), &error);
    if (!pipeline) {
        changeStatus(AVPlayerItemStatusFailed, error);
        return;
    }
    std::optional<std::tuple<double, double, double, std::function<void(bool)>>> seek;
    {
        // Applying the stored values and publishing the pipeline under one lock loses no setting:
        // a concurrent setRate either stores its value before this block or finds pipeline_ after
        // it.
        std::lock_guard lock(mutex_);
        info_ = pipeline->info();
        tracks_ = asset_->tracks();
        pipeline->setVolume(volume_);
        pipeline->setLargestPictureSize(largestPictureWidth_, largestPictureHeight_);
        seek.swap(pendingSeek_);
        // The seek goes before the rate, so after a seek to 5 and a rate of 1 made while opening,
        // the pipeline knows its target before it is told to play.
        if (seek) pipeline->seek(std::get<0>(*seek), std::get<1>(*seek), std::get<2>(*seek), std::get<3>(*seek));
        pipeline->setRate(rate_);
        pipeline_ = std::move(pipeline);
    }
    // Outside the block above because changeStatus takes the same mutex, which is not recursive.
    changeStatus(AVPlayerItemStatusReadyToPlay, nullptr);
}

void AVPlayerItem::changeStatus(int status, NSErrorPtr error) {
    std::vector<std::shared_ptr<Observation>> blocks;
    std::vector<std::string> contexts;
    std::function<void()> ready;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        error_ = std::move(error);
        for (const auto& observer : observers_) {
            if (observer.keyPath != AVPlayerItemStatusKey) continue;
            // Blocks and contexts are filled in step and paired by index when called.
            blocks.push_back(observer.block);
            contexts.push_back(observer.context);
        }
        if (status == AVPlayerItemStatusReadyToPlay) ready = readyHandler_;
    }
    // The player's handler runs before the observers, and only for the ready status, not for a
    // failure.
    if (ready) ready();
    for (std::size_t i = 0; i < blocks.size(); ++i) (*blocks[i])(AVPlayerItemStatusKey, contexts[i]);
}

void AVPlayerItem::deliverPicture(const CVPixelBufferRef& picture) {
    PictureHandler handler;
    std::vector<std::shared_ptr<AVPlayerItemOutput>> outputs;
    {
        // Copies are taken so that a handler or output may add or remove outputs during delivery
        // without a deadlock or a broken loop.
        std::lock_guard lock(mutex_);
        handler = pictureHandler_;
        outputs = outputs_;
    }
    if (handler) handler(picture);
    for (const auto& output : outputs) output->pictureDidArrive(picture);
}

void AVPlayerItem::didEnd(const NSErrorPtr& error) {
    auto self = shared_from_this();
    if (error) {
        NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemFailedToPlayToEndTimeNotification, Value(self),
                                                                   {{AVPlayerItemFailedToPlayToEndTimeErrorKey, Value(error)}});
        // A failure posts its notification only; the end handler is kept for a proper end.
        return;
    }
    NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification, Value(self));
    std::function<void()> endHandler;
    {
        std::lock_guard lock(mutex_);
        // Read after the notification is posted, so a handler replaced by then is the one that
        // runs.
        endHandler = endHandler_;
    }
    if (endHandler) endHandler();
}

void AVPlayerItem::setRate(float rate) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    if (pipeline_) pipeline_->setRate(rate);
}

void AVPlayerItem::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
    if (pipeline_) pipeline_->setVolume(volume);
}

void AVPlayerItem::setLargestPictureSize(std::size_t width, std::size_t height) {
    std::lock_guard lock(mutex_);
    largestPictureWidth_ = width;
    largestPictureHeight_ = height;
    if (pipeline_) pipeline_->setLargestPictureSize(width, height);
}

double AVPlayerItem::currentTime() const {
    std::lock_guard lock(mutex_);
    if (pipeline_) return pipeline_->currentTime();
    // Before the pipeline exists, the waiting target counts as the current time: 5 after a seek to
    // 5, 0 without one.
    return pendingSeek_ ? std::get<0>(*pendingSeek_) : 0.0;
}

void AVPlayerItem::seek(double target, double toleranceBefore, double toleranceAfter, std::function<void(bool)> handler) {
    std::function<void(bool)> replaced;
    {
        std::lock_guard lock(mutex_);
        if (pipeline_) {
            pipeline_->seek(target, toleranceBefore, toleranceAfter, std::move(handler));
            return;
        }
        // Only the latest seek waits for the pipeline. With seeks to 3 and then 7 before opening
        // ends, the first handler gets false and open seeks to 7.
        if (pendingSeek_) replaced = std::move(std::get<3>(*pendingSeek_));
        pendingSeek_.emplace(target, toleranceBefore, toleranceAfter, std::move(handler));
    }
    // Called unlocked, so the handler may itself seek again.
    if (replaced) replaced(false);
}
