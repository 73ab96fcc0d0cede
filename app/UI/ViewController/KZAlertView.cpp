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
    for (const auto& object : objects_) alert_->addButtonWithTitle(KZUserPresentableTitleFromObject(object));
    if (cancelObject_) alert_->addButtonWithTitle(KZUserPresentableTitleFromObject(cancelObject_));
    alert_->show();
}

Value KZAlertView::objectFromButtonIndex(long buttonIndex) const {
    if (cancelObject_ && buttonIndex == static_cast<long>(objects_.size())) return cancelObject_;
    if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= objects_.size()) return Value();
    return objects_[static_cast<std::size_t>(buttonIndex)];
}

void KZAlertView::alertViewDidDismissWithButtonIndex(UIAlertView& alert, long buttonIndex) {
    if (&alert != alert_.get()) return;
    auto keep = std::static_pointer_cast<KZAlertView>(shared_from_this());
    const Value item = objectFromButtonIndex(buttonIndex);
    if (auto delegate = delegate_.lock()) delegate->alertViewDidSelectItem(*this, item);
    alert_.reset();
}
