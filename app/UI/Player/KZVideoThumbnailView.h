/*
 * Keeps the state of the bubble and overrides the two content hooks of the popover base, one to
 * measure and one to place. The label and the picture view are created in the constructor, so the
 * accessors that go through them need no null check.
 */
#pragma once

#include <memory>
#include <string>

#include "app/UI/Player/KZVideoThumbnail.h"
#include "app/UI/View/KZPopoverBackgroundView.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"

// The scrub preview bubble: one thumbnail over its time, in a popover panel with an arrow.
class KZVideoThumbnailView : public KZPopoverBackgroundView {
public:
    KZVideoThumbnailView();

    const CGSize& thumbnailSize() const { return thumbnailSize_; }
    // A zero size hides the picture.
    void setThumbnailSize(const CGSize& size);
    const KZVideoThumbnailPtr& videoThumbnail() const { return videoThumbnail_; }
    void setVideoThumbnail(KZVideoThumbnailPtr thumbnail);
    // The label is the sole store of the text; no copy is kept here.
    const std::string& labelText() const { return labelView_->text(); }
    void setLabelText(const std::string& text);
    const CGSize& minimumContentSize() const { return minimumContentSize_; }
    void setMinimumContentSize(const CGSize& size) { minimumContentSize_ = size; setNeedsLayout(); }
    bool animatesThumbnailChanges() const { return animatesThumbnailChanges_; }
    // Takes effect with the next new picture; a fade already running is left alone.
    void setAnimatesThumbnailChanges(bool animates) { animatesThumbnailChanges_ = animates; }
    // Fades over 0.25 s.
    void setHiddenAnimated(bool hidden, bool animated);

    const UIImageViewPtr& imageView() const { return imageLayer_; }
    const UILabelPtr& labelView() const { return labelView_; }

    CGSize contentSizeThatFits(const CGSize& size) const override;
    void layoutContentSubviewsRect(const CGRect& rect) override;

private:
    CGSize thumbnailSize_;
    // Applied to width and height separately. The height equals the label's, so a bubble without a
    // picture is just one line high.
    CGSize minimumContentSize_ = CGSizeMake(90, 18);
    UIImageViewPtr imageLayer_;
    UILabelPtr labelView_;
    KZVideoThumbnailPtr videoThumbnail_;
    bool animatesThumbnailChanges_ = true;
};

using KZVideoThumbnailViewPtr = std::shared_ptr<KZVideoThumbnailView>;
