#include "app/UI/ViewController/KZAlertView.h"

#include "app/UI/ViewController/KZUserPresentable.h"

KZAlertView::~KZAlertView() {
    if (alert_) alert_->setDelegate({});
}

void KZAlertView::show() {
    if (alert_) return;
    auto self = std::static_pointer_cast<KZAlertView>(shared_from_this());
    alert_ = std::make_shared<UIAlertView>(title_, message_, std::weak_ptr<UIAlertViewDelegate>(self), "",
                                           std::vector<std::string>{});
    shownObjects_ = objects_;
    shownCancelObject_ = cancelObject_;
    for (const auto& object : shownObjects_) alert_->addButtonWithTitle(KZUserPresentableTitleFromObject(object));
    if (shownCancelObject_)
        alert_->setCancelButtonIndex(alert_->addButtonWithTitle(KZUserPresentableTitleFromObject(shownCancelObject_)));
    alert_->show();
}

Value KZAlertView::objectFromButtonIndex(long buttonIndex) const {
    if (shownCancelObject_ && buttonIndex == static_cast<long>(shownObjects_.size())) return shownCancelObject_;
    if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= shownObjects_.size()) return Value();
    return shownObjects_[static_cast<std::size_t>(buttonIndex)];
}

void KZAlertView::alertViewDidDismissWithButtonIndex(UIAlertView& alert, long buttonIndex) {
    if (&alert != alert_.get()) return;
    auto keep = std::static_pointer_cast<KZAlertView>(shared_from_this());
    const Value item = objectFromButtonIndex(buttonIndex);
    if (auto delegate = delegate_.lock()) delegate->alertViewDidSelectItem(*this, item);
    alert_.reset();
}
