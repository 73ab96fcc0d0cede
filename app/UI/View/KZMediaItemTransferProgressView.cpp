/*
 * Keeps a media item's bar registered with the shared controller for one item at a time. The old
 * registration goes before the new one is made, and the destructor takes back the last one.
 */
#include "app/UI/View/KZMediaItemTransferProgressView.h"

namespace {
std::shared_ptr<KZMediaItemTransferProgressViewController>& installedItemBarController() {
    static std::shared_ptr<KZMediaItemTransferProgressViewController> controller;
    return controller;
}
}  // namespace

std::shared_ptr<KZMediaItemTransferProgressViewController> KZMediaItemTransferProgressView::sharedMediaItemTransferController() {
    return installedItemBarController();
}

void KZMediaItemTransferProgressView::setSharedMediaItemTransferController(
    std::shared_ptr<KZMediaItemTransferProgressViewController> controller) {
    installedItemBarController() = std::move(controller);
}

KZMediaItemTransferProgressView::~KZMediaItemTransferProgressView() {
    if (auto controller = sharedMediaItemTransferController(); controller && registered_) controller->removeView(*this, nullptr);
}

void KZMediaItemTransferProgressView::setMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    auto current = mediaItem_.lock();
    // Items are the same only when they are the same object. An unregistered bar goes on even
    // then, so it can register once a controller is installed.
    if (current == item && (registered_ || !item)) return;
    auto controller = sharedMediaItemTransferController();
    // When the old item no longer exists, current is null, which asks for every registration of
    // the bar to be removed.
    if (controller && registered_) controller->removeView(*this, current);
    registered_ = false;
    mediaItem_ = item;
    if (controller && item) {
        controller->addView(*this, item);
        registered_ = true;
    }
}
