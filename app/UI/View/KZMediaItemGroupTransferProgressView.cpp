/*
 * Ties a collection's bar to the shared controller: setting another group takes back the old
 * registration and makes a new one, and registered_ records whether there is one to take back.
 * Without a controller the group is stored but the bar stays unregistered.
 */
#include "app/UI/View/KZMediaItemGroupTransferProgressView.h"

#include "app/AssetLibrary/KZMediaItemGroup.h"

namespace {
std::shared_ptr<KZMediaItemGroupTransferProgressViewController>& installedGroupBarController() {
    static std::shared_ptr<KZMediaItemGroupTransferProgressViewController> controller;
    return controller;
}

// The same object, or two objects of one stored collection.
bool sameStoredGroup(const std::shared_ptr<KZMediaItemGroup>& a, const std::shared_ptr<KZMediaItemGroup>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const Value id = a->persistentId();
    // Only a non-empty string counts as an id, so two distinct groups without one are not taken
    // for the same. Equal ids on different devices stay apart too.
    return id.isString() && !id.asString()->empty() && id == b->persistentId() && a->deviceId() == b->deviceId();
}
}  // namespace

std::shared_ptr<KZMediaItemGroupTransferProgressViewController> KZMediaItemGroupTransferProgressView::sharedController() {
    return installedGroupBarController();
}

void KZMediaItemGroupTransferProgressView::setSharedController(
    std::shared_ptr<KZMediaItemGroupTransferProgressViewController> controller) {
    installedGroupBarController() = std::move(controller);
}

KZMediaItemGroupTransferProgressView::~KZMediaItemGroupTransferProgressView() {
    // No group is passed because the weakly held one may be gone by now.
    if (auto controller = sharedController(); controller && registered_) controller->removeView(*this, nullptr);
}

void KZMediaItemGroupTransferProgressView::setGroup(const std::shared_ptr<KZMediaItemGroup>& group) {
    auto current = group_.lock();
    // An equal group is skipped only while the bar is registered, so setting it again after a
    // controller was installed still registers the bar.
    if (sameStoredGroup(current, group) && (registered_ || !group)) return;
    auto controller = sharedController();
    if (controller && registered_) controller->removeView(*this, current);
    registered_ = false;
    group_ = group;
    if (controller && group) {
        controller->addView(*this, group);
        registered_ = true;
    }
}
