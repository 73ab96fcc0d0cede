/*
 * Plays a queue of items whose front is the current one, and publishes that item's newest picture
 * to observers. Volume, rate and largest picture size are kept here as well as passed to the
 * current item, so each item that reaches the front starts with the latest values. Pictures come
 * in through a callback, are stored under the mutex and then announced; an observer gets no
 * picture, only the news, and reads the current one itself. Changes to the queue drop the stored
 * picture whenever the front is taken away, so a draw in between shows black.
 */
#include "platform/avfoundation/av_queue_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dispatch/queue.h"

namespace {

// Turns a tolerance into seconds for the item's seek. Infinite, invalid or NaN input means no
// limit, and negative input is clamped: 500/1000 gives 0.5, while -1 s gives 0.
double toleranceSeconds(CMTime tolerance) {
    if (CMTIME_IS_POSITIVE_INFINITY(tolerance) || CMTIME_IS_INVALID(tolerance)) return std::numeric_limits<double>::infinity();
    const double seconds = CMTimeGetSeconds(tolerance);
    return std::isnan(seconds) ? std::numeric_limits<double>::infinity() : std::max(0.0, seconds);
}

}  // namespace

AVQueuePlayer::AVQueuePlayer(std::vector<AVPlayerItemPtr> items) : items_(std::move(items)) {}

// Starting needs shared_from_this, which works only once a shared_ptr owns the player, so it
// happens here and not in the constructor.
std::shared_ptr<AVQueuePlayer> AVQueuePlayer::queuePlayerWithItems(std::vector<AVPlayerItemPtr> items) {
    auto player = std::make_shared<AVQueuePlayer>(std::move(items));
    player->startCurrentItem();
    return player;
}

// Others may still hold the items, so they are stopped rather than left running without a player.
AVQueuePlayer::~AVQueuePlayer() {
    for (const auto& item : items_) item->setRate(0);
}

AVPlayerItemPtr AVQueuePlayer::currentItem() const {
    std::lock_guard lock(mutex_);
    return items_.empty() ? nullptr : items_.front();
}

std::vector<AVPlayerItemPtr> AVQueuePlayer::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

// Drops the whole queue, not just its front; null leaves it empty.
void AVQueuePlayer::replaceCurrentItemWithPlayerItem(const AVPlayerItemPtr& item) {
    std::vector<AVPlayerItemPtr> previous;
    {
        std::lock_guard lock(mutex_);
        previous.swap(items_);
        if (item) items_.push_back(item);
        picture_.reset();
    }
    notePictureChanged();
    for (const auto& old : previous)
        if (old != item) old->setRate(0);
    startCurrentItem();
}

void AVQueuePlayer::insertItem(const AVPlayerItemPtr& item, const AVPlayerItemPtr& afterItem) {
    if (!item) return;
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = items_.empty();
        // With A, B queued, inserting C after A gives A, C, B; an afterItem that is not queued
        // puts C at the end.
        auto after = std::find(items_.begin(), items_.end(), afterItem);
        items_.insert(after == items_.end() ? items_.end() : after + 1, item);
    }
    if (wasEmpty) startCurrentItem();
}

void AVQueuePlayer::advanceToNextItem() {
    AVPlayerItemPtr finished;
    {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return;
        finished = items_.front();
        items_.erase(items_.begin());
        picture_.reset();
    }
    notePictureChanged();
    finished->setRate(0);
    startCurrentItem();
}

void AVQueuePlayer::removeAllItems() { replaceCurrentItemWithPlayerItem(nullptr); }

// The callbacks hold weak pointers, so an attached item does not keep its player alive.
void AVQueuePlayer::startCurrentItem() {
    AVPlayerItemPtr item = currentItem();
    if (!item) return;
    std::weak_ptr<AVQueuePlayer> weakSelf = std::static_pointer_cast<AVQueuePlayer>(shared_from_this());
    std::weak_ptr<AVPlayerItem> weakItem = item;
    item->setVolume(volume());
    {
        std::lock_guard lock(mutex_);
        item->setLargestPictureSize(largestPictureWidth_, largestPictureHeight_);
    }
    item->setRate(rate());
    item->attach(
        [weakSelf, weakItem](const CVPixelBufferRef& picture) {
            auto self = weakSelf.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                // A late picture of an item that has left the front is dropped, or it would
                // replace the new item's picture.
                if (self->items_.empty() || self->items_.front() != weakItem.lock()) return;
                self->picture_ = picture;
            }
            self->notePictureChanged();
        },
        nullptr,
        [weakSelf, weakItem] {
            // The end arrives on the item's thread; what follows it is done on the main queue.
            DispatchQueue::main()->async([weakSelf, weakItem] {
                auto self = weakSelf.lock();
                auto item = weakItem.lock();
                if (self && item) self->itemDidEnd(item);
            });
        });
}

void AVQueuePlayer::itemDidEnd(const AVPlayerItemPtr& item) {
    // The queue may have moved on while the end waited on the main queue; without this check the
    // wrong item would be skipped.
    if (currentItem() != item) return;
    switch (actionAtItemEnd_) {
    case AVPlayerActionAtItemEndAdvance:
        advanceToNextItem();
        break;
    case AVPlayerActionAtItemEndPause:
        setRate(0);
        break;
    default:
        break;
    }
}

float AVQueuePlayer::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

// With an empty queue the rate is still remembered and applied to the next item started.
void AVQueuePlayer::setRate(float rate) {
    AVPlayerItemPtr item;
    {
        std::lock_guard lock(mutex_);
        rate_ = rate;
        if (!items_.empty()) item = items_.front();
    }
    if (item) item->setRate(rate);
}

float AVQueuePlayer::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void AVQueuePlayer::setVolume(float volume) {
    AVPlayerItemPtr item;
    {
        std::lock_guard lock(mutex_);
        volume_ = std::clamp(volume, 0.0f, 1.0f);
        if (!items_.empty()) item = items_.front();
    }
    if (item) item->setVolume(volume_);
}

CMTime AVQueuePlayer::currentTime() const {
    AVPlayerItemPtr item = currentItem();
    return item ? CMTimeMakeWithSeconds(item->currentTime(), 1000) : kCMTimeZero;
}

void AVQueuePlayer::seekToTime(CMTime time) {
    seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, nullptr);
}

void AVQueuePlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                               std::function<void(bool)> completionHandler) {
    AVPlayerItemPtr item = currentItem();
    // The handler runs asynchronously on the main queue in every case, even when the seek is
    // refused below with false.
    auto onMain = [completionHandler](bool finished) {
        if (completionHandler) DispatchQueue::main()->async([completionHandler, finished] { completionHandler(finished); });
    };
    if (!item || !CMTIME_IS_NUMERIC(time)) {
        onMain(false);
        return;
    }
    item->seek(CMTimeGetSeconds(time), toleranceSeconds(toleranceBefore), toleranceSeconds(toleranceAfter), onMain);
}

CVPixelBufferRef AVQueuePlayer::currentPixelBuffer() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

int AVQueuePlayer::addPictureObserver(PictureObserver observer) {
    std::lock_guard lock(mutex_);
    const int token = nextObserverToken_++;
    pictureObservers_.emplace(token, std::move(observer));
    return token;
}

void AVQueuePlayer::removePictureObserver(int token) {
    std::lock_guard lock(mutex_);
    pictureObservers_.erase(token);
}

// Observers are called from a copy with the mutex released, so they may call back into the player.
// One removed during the round can still be called once more.
void AVQueuePlayer::notePictureChanged() const {
    std::vector<PictureObserver> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : pictureObservers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer();
}

void AVQueuePlayer::setLargestPictureSize(std::size_t width, std::size_t height) {
    AVPlayerItemPtr item;
    {
        std::lock_guard lock(mutex_);
        largestPictureWidth_ = width;
        largestPictureHeight_ = height;
        if (!items_.empty()) item = items_.front();
    }
    if (item) item->setLargestPictureSize(width, height);
}
