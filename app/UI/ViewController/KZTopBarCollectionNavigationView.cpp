/*
 * Keeps the title label in step with the open collection and hands back-button moves to the
 * delegate.
 */
#include "app/UI/ViewController/KZTopBarCollectionNavigationView.h"

void KZTopBarCollectionNavigationView::setGroup(const KZMediaItemGroupPtr& group) {
    group_ = group;
    if (titleLabel) titleLabel->setText(group ? group->name().value_or("") : "");
}

void KZTopBarCollectionNavigationView::updateGroup(const KZMediaItemGroupPtr& group) {
    // The delegate may release the view's last other owner during the call.
    auto keep = shared_from_this();
    setGroup(group);
    if (auto d = delegate()) d->topBarCollectionNavigationViewGroupDidChange(*this, group);
}

void KZTopBarCollectionNavigationView::touchedBackButton(const UIButtonPtr&) {
    updateGroup(group_ ? group_->parentGroup() : nullptr);
}
