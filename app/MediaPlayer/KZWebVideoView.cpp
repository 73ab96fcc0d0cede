/*
 * Fits the view to the video's picture and scales the content to spill over the bounds where the
 * two shapes differ. setContentView records the content's size, setNaturalVideoSize derives the
 * frame from that record and asks for layout, and layoutSubviews places the content.
 */
#include "app/MediaPlayer/KZWebVideoView.h"

void KZWebVideoView::setContentView(const UIViewPtr& view) {
    if (view == contentView_) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = view;
    if (!view) return;
    // Recorded before layoutSubviews rescales the view, whose frame no longer tells its natural
    // size afterwards.
    naturalContentViewSize_ = view->frame().size;
    addSubview(view);
}

void KZWebVideoView::setNaturalVideoSize(const CGSize& size) {
    if (size == naturalVideoSize_) return;
    naturalVideoSize_ = size;
    CGRect frame = this->frame();
    const CGSize content = naturalContentViewSize_;
    if (size.width < 1 || size.height < 1 || content.width <= 0 || content.height <= 0) {
        frame.size = CGSize{};
    } else if (size.width / size.height > content.width / content.height) {
        // Content of 1024x768 with a 1920x1080 video comes here: 1024 wide and 1024 * 1080 / 1920
        // = 576 high.
        frame.size = {content.width, content.width * size.height / size.width};
    } else {
        frame.size = {content.height * size.width / size.height, content.height};
    }
    setFrame(frame);
    setNeedsLayout();
}

void KZWebVideoView::layoutSubviews() {
    if (!contentView_) return;
    const CGRect bounds = this->bounds();
    const CGPoint centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    const CGSize content = naturalContentViewSize_;
    CGSize size{};
    if (naturalVideoSize_.width >= 1 && naturalVideoSize_.height >= 1 && content.width > 0 && content.height > 0 &&
        bounds.size.width > 0 && bounds.size.height > 0) {
        // Bounds of 1024x576 give that content its 1024x768 back, at y = 288 - 384 = -96, so 96
        // points overhang at top and bottom.
        if (bounds.size.width / bounds.size.height > content.width / content.height)
            size = {bounds.size.width, bounds.size.width * content.height / content.width};
        else
            size = {bounds.size.height * content.width / content.height, bounds.size.height};
    }
    contentView_->setFrame({{centre.x - size.width / 2, centre.y - size.height / 2}, size});
}

void KZWebVideoView::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    if (!hidden) setNeedsLayout();
}
