/*
 * Applies the choice made in a row of the display options and reports it. An overriding
 * didSelectRow first writes its value into the screen's query descriptor or into the screen
 * itself, and then calls the base method, which tells the delegate and ends the filter event. That
 * order matters, because the delegate is handed the descriptor and has to find the new value in
 * it.
 */
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsRows.h"

#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"

void KZMediaItemsDisplayOptionsRow::setImage(UIImagePtr image, int state) {
    // The map is created with the first image, so a row without images answers null for any state.
    if (!images_) images_.emplace();
    (*images_)[state] = std::move(image);
}

UIImagePtr KZMediaItemsDisplayOptionsRow::imageForState(int state) const {
    if (!images_) return nullptr;
    auto found = images_->find(state);
    return found == images_->end() ? nullptr : found->second;
}

void KZMediaItemsDisplayOptionsRow::didChangeQueryDescriptor(KZMediaItemsDisplayOptionsViewController& screen) {
    // Holds the screen until the tracker has been called, as the delegate may let go of its last
    // reference. The screen must already be owned by a shared pointer.
    auto keep = screen.shared_from_this();
    if (auto d = screen.delegate()) d->mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, screen.queryDescriptor());
    KZEventTracker::sharedTracker()->endFilterWithDisplayOptionsViewController(std::static_pointer_cast<UIViewController>(keep), name());
}

bool KZMediaItemsDisplayOptionsSortRow::shouldSelectRow(const KZMediaItemsQueryDescriptorPtr& descriptor) const {
    const auto& sort = descriptor ? descriptor->sortDescriptor() : nullptr;
    return sort && sort->itemSortKey() == itemSortKey && sort->itemSortingOrder() == itemSortingOrder;
}

void KZMediaItemsDisplayOptionsSortRow::didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) {
    // Without a descriptor nothing is stored, yet the base method still reports the choice.
    if (const auto& descriptor = screen.queryDescriptor()) {
        // An existing sort object is changed in place, so others holding it see the new order.
        if (!descriptor->sortDescriptor()) descriptor->setSortDescriptor(std::make_shared<KZMediaItemsQuerySortDescriptor>());
        const auto& sort = descriptor->sortDescriptor();
        sort->setItemSortKey(itemSortKey);
        sort->setItemSortingOrder(itemSortingOrder);
        sort->setCollectionSortKey(collectionSortKey);
        sort->setCollecitionSortingOrder(collectionSortingOrder);
    }
    KZMediaItemsDisplayOptionsRow::didSelectRow(screen);
}

bool KZMediaItemsDisplayOptionsGroupRow::shouldSelectRow(const KZMediaItemsQueryDescriptorPtr& descriptor) const {
    // No group name and an empty one are different values here.
    return descriptor && descriptor->groupName() == groupName;
}

void KZMediaItemsDisplayOptionsGroupRow::didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) {
    if (const auto& descriptor = screen.queryDescriptor()) descriptor->setGroupName(groupName);
    KZMediaItemsDisplayOptionsRow::didSelectRow(screen);
}

bool KZMediaItemsDisplayOptionsContentViewModeRow::shouldSelectRowInMediaItemsDisplayOptionsViewController(
    const KZMediaItemsDisplayOptionsViewController& screen) const {
    return screen.contentViewMode() == contentViewMode;
}

void KZMediaItemsDisplayOptionsContentViewModeRow::didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) {
    screen.setContentViewMode(contentViewMode);
    KZMediaItemsDisplayOptionsRow::didSelectRow(screen);
}

void KZMediaItemsDisplayOptionsActionRow::didSelectRow(KZMediaItemsDisplayOptionsViewController& screen) {
    screen.setActions(actions);
    KZMediaItemsDisplayOptionsRow::didSelectRow(screen);
}
