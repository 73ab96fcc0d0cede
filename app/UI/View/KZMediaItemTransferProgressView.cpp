#include "app/UI/View/KZMediaItemTransferProgressView.h"

#include "platform/uikit/ui_font.h"

namespace {
constexpr double kTransferBarHeight = 6;
constexpr double kTransferStatusHeight = 20;

KZMediaItemTransferProgressView::TransferRegistration& transferRegistration() {
    static KZMediaItemTransferProgressView::TransferRegistration registration;
    return registration;
}
}  // namespace

void KZMediaItemTransferProgressView::setTransferRegistration(TransferRegistration registration) {
    transferRegistration() = std::move(registration);
}

void KZMediaItemTransferProgressView::setMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    mediaItem_ = item;
    if (transferRegistration()) transferRegistration()(*this, item);
}

KZMediaItemTransferProgressView::KZMediaItemTransferProgressView() {
    progressView_ = std::make_shared<UIProgressView>();
    statusLabel_ = std::make_shared<UILabel>();
    statusLabel_->setFont(UIFont::systemFontOfSize(12));
    statusLabel_->setTextColor(UIColor::colorWithWhite(0.9, 1));
    statusLabel_->setBackgroundColor(UIColor::clearColor());
    statusLabel_->setTextAlignment(NSTextAlignmentCenter);
    statusLabel_->setHidden(true);
    addSubview(progressView_);
    addSubview(statusLabel_);
    setBackgroundColor(UIColor::colorWithWhite(0.06, 0.7));
}

void KZMediaItemTransferProgressView::setShowsStatusMessage(bool shows) {
    showsStatusMessage_ = shows;
    statusLabel_->setHidden(!shows);
    setNeedsLayout();
}

void KZMediaItemTransferProgressView::setHidden(bool hidden) {
    const bool changed = hidden != isHidden();
    UIView::setHidden(hidden);
    if (changed && hiddenObserver_) hiddenObserver_(hidden);
}

CGSize KZMediaItemTransferProgressView::sizeThatFits(const CGSize& size) const {
    return CGSizeMake(size.width, kTransferBarHeight + (showsStatusMessage_ ? kTransferStatusHeight : 0));
}

void KZMediaItemTransferProgressView::layoutSubviews() {
    const CGRect b = bounds();
    statusLabel_->setFrame(CGRectMake(0, 0, b.size.width, showsStatusMessage_ ? kTransferStatusHeight : 0));
    progressView_->setFrame(CGRectMake(10, b.size.height - kTransferBarHeight + 1, b.size.width - 20, kTransferBarHeight - 2));
}
