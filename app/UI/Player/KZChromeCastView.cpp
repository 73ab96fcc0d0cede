#include "app/UI/Player/KZChromeCastView.h"

KZChromeCastPlayerView::KZChromeCastPlayerView() {
    contentView_ = std::make_shared<KZArtworkView>();
    contentView_->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(contentView_);
}
