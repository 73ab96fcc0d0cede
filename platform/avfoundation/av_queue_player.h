#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/foundation/ns_object.h"

// What the player does when its item has played to the end.
enum AVPlayerActionAtItemEnd : int {
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2,
};

// Plays a queue of items, one at a time: the current item plays at the player's rate (0 pauses) and
// volume; its pictures become the player's current picture, which the player's layers show.
// Main thread for the controls; the time and the picture may be read from any thread.
class AVQueuePlayer : public NSObject {
public:
    AVQueuePlayer() = default;
    explicit AVQueuePlayer(std::vector<AVPlayerItemPtr> items);
    static std::shared_ptr<AVQueuePlayer> queuePlayerWithItems(std::vector<AVPlayerItemPtr> items);
    ~AVQueuePlayer() override;

    AVPlayerItemPtr currentItem() const;
    std::vector<AVPlayerItemPtr> items() const;
    // The queue becomes this item alone (none: empty).
    void replaceCurrentItemWithPlayerItem(const AVPlayerItemPtr& item);
    // After the given item, or at the end without one.
    void insertItem(const AVPlayerItemPtr& item, const AVPlayerItemPtr& afterItem);
    void advanceToNextItem();
    void removeAllItems();

    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    float volume() const;
    void setVolume(float volume);

    CMTime currentTime() const;
    void seekToTime(CMTime time);
    // The handler, on the main queue, gets false when a later seek or a new item replaced the seek.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                    std::function<void(bool finished)> completionHandler = nullptr);

    int actionAtItemEnd() const { return actionAtItemEnd_; }
    void setActionAtItemEnd(int action) { actionAtItemEnd_ = action; }
    bool allowsAirPlayVideo() const { return allowsAirPlayVideo_; }
    void setAllowsAirPlayVideo(bool allows) { allowsAirPlayVideo_ = allows; }
    bool allowsExternalPlayback() const { return allowsAirPlayVideo_; }
    void setAllowsExternalPlayback(bool allows) { allowsAirPlayVideo_ = allows; }
    // No external screen is ever attached here.
    bool isAirPlayVideoActive() const { return false; }
    bool isExternalPlaybackActive() const { return false; }

    // The picture due now of the current item; none before its first.
    CVPixelBufferRef currentPixelBuffer() const;
    // The pixel size the layer showing the player covers: pictures are converted no larger than needed.
    void setLargestPictureSize(std::size_t width, std::size_t height);
    // Called, on the thread that decodes, whenever the current picture changes (a new one is due, or the
    // item is replaced); the layers that show the player draw it. Answers a token for removing it.
    using PictureObserver = std::function<void()>;
    int addPictureObserver(PictureObserver observer);
    void removePictureObserver(int token);

private:
    void startCurrentItem();
    void itemDidEnd(const AVPlayerItemPtr& item);
    void notePictureChanged() const;

    mutable std::mutex mutex_;
    std::vector<AVPlayerItemPtr> items_;
    CVPixelBufferRef picture_;
    std::map<int, PictureObserver> pictureObservers_;
    int nextObserverToken_ = 1;
    std::size_t largestPictureWidth_ = 0;
    std::size_t largestPictureHeight_ = 0;
    float rate_ = 0;
    float volume_ = 1;
    int actionAtItemEnd_ = AVPlayerActionAtItemEndAdvance;
    bool allowsAirPlayVideo_ = true;
};

using AVQueuePlayerPtr = std::shared_ptr<AVQueuePlayer>;
