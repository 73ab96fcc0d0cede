/*
 * Builds the tablet's top bar, with a child navigation screen centred in its slot, and opens the
 * display options in a popover. showTopBarContentView owns that child's whole life, from adding it
 * to the home to taking it out again. The group and cast button updates then hide the header or
 * change the widths of the bar's parts, each after the shared grid has done its own update.
 */
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"

#include <algorithm>

#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"

UIViewPtr KZMediaItemsContentCollectionViewController_iPad::topBarContentView() {
    return KZNibUtils::topLevelViewFromNib(KZTopBarContentViewPadLayoutName, self());
}

void KZMediaItemsContentCollectionViewController_iPad::showOptions(const UIViewPtr& sender) {
    presentPopoverFromView(sender, mediaItemsDisplayOptionsViewController());
}

void KZMediaItemsContentCollectionViewController_iPad::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(
    KZMediaItemsDisplayOptionsViewController& screen, const KZMediaItemsQueryDescriptorPtr& descriptor) {
    // The new descriptor is handled by the shared grid before the popover that it came from is
    // closed.
    KZMediaItemsContentCollectionViewController::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, descriptor);
    dismissPopover();
}

void KZMediaItemsContentCollectionViewController_iPad::showTopBarContentView(bool show) {
    if (!show) {
        // The exchange empties the member before the teardown, so a hide without a child does
        // nothing here and a later show makes a new one.
        if (auto navigation = std::exchange(topBarNavigationViewController_, nullptr)) {
            // UIKit's order for taking out a child: announce the move to no parent, remove the
            // view, then break the link.
            navigation->willMoveToParentViewController(nullptr);
            navigation->view()->removeFromSuperview();
            navigation->removeFromParentViewController();
        }
        KZMediaItemsContentCollectionViewController::showTopBarContentView(false);
        return;
    }
    KZMediaItemsContentCollectionViewController::showTopBarContentView(true);
    // A repeated show keeps the present child instead of adding a second one to the home.
    if (topBarNavigationViewController_) return;
    auto navigation = newTopBarNavigationViewController();
    auto home = homeViewController();
    if (!navigation || !home) return;
    topBarNavigationViewController_ = navigation;
    home->addChildViewController(navigation);
    if (topBarNavigationContainerView) topBarNavigationContainerView->addSubview(navigation->view());
    // Adding a child announces the coming move by itself, but the end of the move has to be
    // reported by the container, once the view is in place.
    navigation->didMoveToParentViewController(home.get());
    if (!topBarNavigationContainerView) return;
    // As large as it is, within the slot, centred in it.
    const CGSize own = navigation->view()->frame().size, slot = topBarNavigationContainerView->frame().size;
    // A screen of 300 by 44 in a slot of 400 by 40 becomes 300 by 40, placed at x = (400 - 300) /
    // 2 = 50 and y = 0.
    const double width = std::min(own.width, slot.width), height = std::min(own.height, slot.height);
    navigation->view()->setFrame(CGRectMake((slot.width - width) / 2, (slot.height - height) / 2, width, height));
}

void KZMediaItemsContentCollectionViewController_iPad::updateUIForGroupChange() {
    KZMediaItemsContentCollectionViewController::updateUIForGroupChange();
    auto descriptor = selectedQueryDescriptor();
    // The header is hidden while a group is open. Without a descriptor, or with one that has no
    // group, it shows.
    if (topBarContentHeaderView) topBarContentHeaderView->setHidden(descriptor && descriptor->group());
}

void KZMediaItemsContentCollectionViewController_iPad::updateUIForChomeCastViewHidden(bool hidden) {
    KZMediaItemsContentCollectionViewController::updateUIForChomeCastViewHidden(hidden);
    updateContainerViewFrameForChomeCastViewHidden(topBarContentHeaderView, hidden);
    updateContainerViewFrameForChomeCastViewHidden(topBarCollectionNavigationContainerView(), hidden);
}

void KZMediaItemsContentCollectionViewController_iPad::updateContainerViewFrameForChomeCastViewHidden(const UIViewPtr& view,
                                                                                                      bool hidden) {
    if (!view) return;
    // The conditional yields a temporary pointer, and binding it to the const reference keeps it
    // alive to the end of the method.
    const UIViewPtr& end = hidden || !chromeCastView() ? UIViewPtr(showOptionsButton) : chromeCastView();
    if (!end) return;
    CGRect frame = view->frame();
    // Keeps the left edge and moves the right edge to the button: a view at x = 60 with the button
    // at x = 700 becomes 640 wide. The two origins are subtracted without conversion, so both must
    // be in the same coordinates.
    frame.size.width = end->frame().origin.x - frame.origin.x;
    view->setFrame(frame);
}

void KZMediaItemsContentCollectionViewController_iPad::viewDidUnload() {
    showOptionsButton = nullptr;
    topBarContentHeaderView = topBarNavigationContainerView = nullptr;
    KZMediaItemsContentCollectionViewController::viewDidUnload();
}
