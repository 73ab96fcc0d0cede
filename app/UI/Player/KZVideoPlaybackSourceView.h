#pragma once

#include <functional>
#include <memory>

#include "app/UI/Player/KZIconTextView.h"
#include "platform/uikit/ui_attributed_label.h"

// The notice above the video's centre telling where the media plays from, with the optimised-playback
// label under it when that applies; the notice is as wide as the wider line, both centred in it.
class KZVideoPlaybackSourceView : public UIView {
public:
    explicit KZVideoPlaybackSourceView(const CGRect& frame = CGRectZero);

    const KZIconTextViewPtr& iconTextView() const { return iconTextView_; }
    void setIconTextView(KZIconTextViewPtr view);
    const std::shared_ptr<UIAttributedLabel>& optimoLabel() const { return optimoLbl_; }
    bool optimoOptimizedVisible() const { return !optimoLbl_->isHidden(); }
    void setOptimoOptimizedVisible(bool visible);
    // Fades the whole view: hiding over 0.5 s, showing over 0.25 s, the completion after.
    void setHiddenAnimated(bool hidden, bool animated, std::function<void()> completion);

    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    std::shared_ptr<UIAttributedLabel> optimoLbl_;
    KZIconTextViewPtr iconTextView_;
};

using KZVideoPlaybackSourceViewPtr = std::shared_ptr<KZVideoPlaybackSourceView>;
