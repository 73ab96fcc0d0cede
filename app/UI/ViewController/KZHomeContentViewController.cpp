/*
 * Links a tab screen to the container that is its parent: the container is looked up once at view
 * load, given this screen as delegate on appearing, and released from it on disappearing.
 */
#include "app/UI/ViewController/KZHomeContentViewController.h"

#include "app/UI/ViewController/KZHomeViewController.h"

void KZHomeContentViewController::performAction(const std::string&, const std::optional<ValueDictionary>&) {}

void KZHomeContentViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    homeViewController_ = std::dynamic_pointer_cast<KZHomeViewController>(parentViewController());
}

void KZHomeContentViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    if (auto home = homeViewController()) home->setDelegate(std::static_pointer_cast<KZHomeContentViewController>(shared_from_this()));
}

void KZHomeContentViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    auto home = homeViewController();
    // Only the current delegate may clear itself; otherwise a tab that disappears late would
    // remove the one its successor has already set.
    if (home && home->delegate().get() == this) home->setDelegate({});
}
