#pragma once

#include <memory>

#include "platform/uikit/ui_view.h"

// The web engine's view: holds the web view and crops it to the video's picture. Its own size is the
// largest of the picture's aspect within the content's natural size; the content covers it, centred,
// and stays invisible until the picture size is known.
class KZWebVideoView : public UIView {
public:
    using UIView::UIView;

    const UIViewPtr& contentView() const { return contentView_; }
    // A different view replaces the old one; its frame size at this moment is its natural size.
    void setContentView(const UIViewPtr& view);
    CGSize naturalContentViewSize() const { return naturalContentViewSize_; }
    CGSize naturalVideoSize() const { return naturalVideoSize_; }
    void setNaturalVideoSize(const CGSize& size);

    void layoutSubviews() override;
    void setHidden(bool hidden) override;

private:
    UIViewPtr contentView_;
    CGSize naturalContentViewSize_{};
    CGSize naturalVideoSize_{};
};

using KZWebVideoViewPtr = std::shared_ptr<KZWebVideoView>;
