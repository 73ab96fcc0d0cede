#pragma once

#include <memory>

#include "app/UI/Player/KZNonForwardingView.h"
#include "app/UI/Player/KZSeekbar.h"
#include "platform/uikit/ui_button.h"

// The bar under the video: play/pause at the left, the volume button at the right and the seek bar
// between them. The platform offers no wireless route button, so the seek bar takes its room as when
// no routes exist. Touches on the bar's background go nowhere.
class KZVideoPlaybackControlView : public KZNonForwardingView {
public:
    explicit KZVideoPlaybackControlView(const CGRect& frame = CGRectZero);

    const UIButtonPtr& playPauseButton() const { return playPauseButton_; }
    const KZSeekbarPtr& seekbar() const { return seekbar_; }
    const UIButtonPtr& volumeButton() const { return volumeButton_; }

    double playbackTime() const { return seekbar_->currentTime(); }
    void setPlaybackTime(double time) { seekbar_->setCurrentTime(time); }
    double duration() const { return seekbar_->duration(); }
    void setDuration(double duration) { seekbar_->setDuration(duration); }
    double availableDuration() const { return seekbar_->availableDuration(); }
    void setAvailableDuration(double duration) { seekbar_->setAvailableDuration(duration); }
    bool playPauseButtonShowsPause() const { return playPauseButton_->isSelected(); }
    void setPlayPauseButtonShowsPause(bool showsPause) { playPauseButton_->setSelected(showsPause); }
    const UIEdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentEdgeInsets_ = insets; }

    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    UIButtonPtr playPauseButton_;
    KZSeekbarPtr seekbar_;
    UIButtonPtr volumeButton_;
    UIEdgeInsets contentEdgeInsets_ = UIEdgeInsetsMake(0, 10, 0, 10);
    bool isPhone_;
};

using KZVideoPlaybackControlViewPtr = std::shared_ptr<KZVideoPlaybackControlView>;
