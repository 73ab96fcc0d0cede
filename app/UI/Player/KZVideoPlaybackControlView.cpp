#include "app/UI/Player/KZVideoPlaybackControlView.h"

#include "app/UI/Player/KZVideoTopBarView.h"

KZVideoPlaybackControlView::KZVideoPlaybackControlView(const CGRect& frame)
    : KZNonForwardingView(frame), isPhone_(KZPlayerIsPhoneIdiom()) {
    setOpaque(false);
    setBackgroundColor(UIColor::colorWithWhite(0.066, 0.7));
    playPauseButton_ = std::make_shared<UIButton>();
    playPauseButton_->setImage(UIImage::imageNamed("icon-video-play.png"), UIControlStateNormal);
    playPauseButton_->setImage(UIImage::imageNamed("icon-video-pause.png"), UIControlStateSelected);
    playPauseButton_->setContentEdgeInsets(UIEdgeInsetsMake(4, 4, 4, 4));
    seekbar_ = std::make_shared<KZSeekbar>();
    seekbar_->setContentEdgeInsets(UIEdgeInsetsMake(0, 16, 0, 16));
    volumeButton_ = std::make_shared<UIButton>();
    volumeButton_->setImage(UIImage::imageNamed("icon-video-volume.png"), UIControlStateNormal);
    volumeButton_->setContentEdgeInsets(UIEdgeInsetsMake(4, 4, 4, 4));
    addSubview(playPauseButton_);
    addSubview(seekbar_);
    addSubview(volumeButton_);
}

CGSize KZVideoPlaybackControlView::sizeThatFits(const CGSize& size) const {
    return CGSizeMake(size.width, isPhone_ ? 65 : 95);
}

void KZVideoPlaybackControlView::layoutSubviews() {
    const CGRect b = bounds();
    const UIEdgeInsets& in = contentEdgeInsets_;
    const double inner = b.size.height - in.top - in.bottom;
    const double middle = in.top + inner / 2;
    const CGSize play = playPauseButton_->sizeThatFits(b.size), volume = volumeButton_->sizeThatFits(b.size);
    playPauseButton_->setFrame(CGRectMake(in.left, middle - play.height / 2, play.width, play.height));
    volumeButton_->setFrame(CGRectMake(b.size.width - in.right - volume.width, middle - volume.height / 2, volume.width, volume.height));
    const double left = CGRectGetMaxX(playPauseButton_->frame());
    seekbar_->setFrame(CGRectMake(left, in.top, volumeButton_->frame().origin.x - left, inner));
}
