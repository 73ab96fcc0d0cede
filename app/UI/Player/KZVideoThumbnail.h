#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ui_image.h"

// One preview frame of a video: the picture, the time it was asked for and the time of the frame the
// decoder delivered. Immutable; shared, never copied.
class KZVideoThumbnail {
public:
    KZVideoThumbnail(UIImagePtr image, double requestedTime, double actualTime)
        : image_(std::move(image)), requestedTime_(requestedTime), actualTime_(actualTime) {}

    const UIImagePtr& image() const { return image_; }
    double requestedTime() const { return requestedTime_; }
    double actualTime() const { return actualTime_; }
    std::string description() const;

private:
    UIImagePtr image_;
    double requestedTime_;
    double actualTime_;
};

using KZVideoThumbnailPtr = std::shared_ptr<const KZVideoThumbnail>;

// A thumbnail as the cache keeps it: ordered by the frame's time, possibly holding one anchor slot.
class KZThumbnailCacheEntry {
public:
    KZThumbnailCacheEntry(double sortTime, KZVideoThumbnailPtr thumbnail)
        : sortTime_(sortTime), thumbnail_(std::move(thumbnail)) {}

    double sortTime() const { return sortTime_; }
    const KZVideoThumbnailPtr& thumbnail() const { return thumbnail_; }
    bool isAnchor() const { return anchor_; }
    void setAnchor(bool anchor) { anchor_ = anchor; }
    double anchorReferenceTime() const { return anchorReferenceTime_; }
    void setAnchorReferenceTime(double time) { anchorReferenceTime_ = time; }
    std::string description() const;

private:
    double sortTime_;
    KZVideoThumbnailPtr thumbnail_;
    bool anchor_ = false;
    double anchorReferenceTime_ = -1;
};

using KZThumbnailCacheEntryPtr = std::shared_ptr<KZThumbnailCacheEntry>;
