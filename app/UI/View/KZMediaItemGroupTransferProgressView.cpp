#include "app/UI/View/KZMediaItemGroupTransferProgressView.h"

namespace {
KZMediaItemGroupTransferProgressView::TransferRegistration& groupTransferRegistration() {
    static KZMediaItemGroupTransferProgressView::TransferRegistration registration;
    return registration;
}
}  // namespace

void KZMediaItemGroupTransferProgressView::setTransferRegistration(TransferRegistration registration) {
    groupTransferRegistration() = std::move(registration);
}

KZMediaItemGroupTransferProgressView::KZMediaItemGroupTransferProgressView() {
    progressView_ = std::make_shared<UIProgressView>();
    addSubview(progressView_);
}

void KZMediaItemGroupTransferProgressView::setGroup(const std::shared_ptr<KZMediaItemGroup>& group) {
    group_ = group;
    if (groupTransferRegistration()) groupTransferRegistration()(*this, group);
}

void KZMediaItemGroupTransferProgressView::layoutSubviews() { progressView_->setFrame(bounds()); }
