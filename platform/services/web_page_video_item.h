#pragma once

#include <mutex>

#include "platform/avfoundation/av_player_item.h"

// The player item of a web page's video: the page plays it, the item only answers its picture size
// as the page's script last reported it.
class WebPageVideoItem : public AVPlayerItem {
public:
    WebPageVideoItem() : AVPlayerItem(AVAsset::assetWithContents({})) {}

    CGSize presentationSize() const override {
        std::lock_guard lock(sizeMutex_);
        return size_;
    }
    void setPresentationSize(const CGSize& size) {
        std::lock_guard lock(sizeMutex_);
        size_ = size;
    }

private:
    mutable std::mutex sizeMutex_;
    CGSize size_{};
};
