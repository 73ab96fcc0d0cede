/*
 * Lays out the phone grid's top bar, the bar below it and the bar shown for an open group, and
 * runs the options popover. The title is shown by either a label or a button, and showTitleLabel
 * makes that choice for the methods that show or hide it. Button actions are attached while the
 * screen shows and taken off when it goes. The bottom bar is placed under the top bar, and its
 * height then goes into the grid's top inset.
 */
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"

#include <algorithm>
#include <cmath>

#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/uikit/ui_image_view.h"

namespace {

constexpr double kDisplayOptionsPopoverWidth = 190;

// Attaches or detaches one button action. Any earlier action of the owner is removed first, so
// attaching twice still gives one call for a touch. The action may be null when attach is false,
// since the method returns before using it.
void showControlled(const UIButtonPtr& button, const std::shared_ptr<NSObject>& owner, bool attach,
                    void (KZMediaItemsContentCollectionViewController_iPhone::*action)(const UIViewPtr&),
                    KZMediaItemsContentCollectionViewController_iPhone* target) {
    if (!button) return;
    button->removeTarget(owner.get(), UIControlEventTouchUpInside);
    if (!attach) return;
    std::weak_ptr<UIButton> weak = button;
    // The button holds this closure, so a strong pointer back to the button would keep it alive
    // for good. target is a raw pointer, so the closure must not run after the controller is gone;
    // viewWillDisappear takes it off the button.
    button->addTarget(owner, [target, action, weak](UIControl&, UIEvent*) { (target->*action)(weak.lock()); },
                      UIControlEventTouchUpInside);
}

}  // namespace

UIViewPtr KZMediaItemsContentCollectionViewController_iPhone::topBarContentView() {
    return KZNibUtils::topLevelViewFromNib(KZTopBarContentViewPhoneLayoutName, self());
}

// An empty title counts as no title, and the button is then used in place of the label.
bool KZMediaItemsContentCollectionViewController_iPhone::showTitleLabel() const { return titleLabel && !title().empty(); }

void KZMediaItemsContentCollectionViewController_iPhone::showTopBarContentView(bool show) {
    KZMediaItemsContentCollectionViewController::showTopBarContentView(show);
    if (!show) return;
    if (showTitleLabel()) {
        titleLabel->setText(title());
        // Label and button stand for the same title, so whichever is not in use is hidden.
        if (titleBtn) titleBtn->setHidden(true);
    } else if (titleLabel) {
        titleLabel->setHidden(true);
    }
    // The member is set once the bar has been made, which keeps a repeated show from adding a
    // second one.
    if (!bottomBarContentView_) showBottomBarContentView();
    // The top bar may be made after the screen appeared: its buttons act while the screen shows.
    if (view()->window()) {
        showControlled(actionBtn, self(), true, &KZMediaItemsContentCollectionViewController_iPhone::actionBtnPressed, this);
        showControlled(titleBtn, self(), true, &KZMediaItemsContentCollectionViewController_iPhone::titleBtnPressed, this);
    }
}

void KZMediaItemsContentCollectionViewController_iPhone::viewDidAppear(bool animated) {
    KZMediaItemsContentCollectionViewController::viewDidAppear(animated);
    // showTopBarContentView may have attached these already, if the view was in a window by then;
    // showControlled replaces the action rather than doubling it.
    showControlled(actionBtn, self(), true, &KZMediaItemsContentCollectionViewController_iPhone::actionBtnPressed, this);
    showControlled(titleBtn, self(), true, &KZMediaItemsContentCollectionViewController_iPhone::titleBtnPressed, this);
}

void KZMediaItemsContentCollectionViewController_iPhone::viewWillDisappear(bool animated) {
    KZMediaItemsContentCollectionViewController::viewWillDisappear(animated);
    showControlled(actionBtn, self(), false, nullptr, this);
    showControlled(titleBtn, self(), false, nullptr, this);
}

void KZMediaItemsContentCollectionViewController_iPhone::showBottomBarContentView() {
    auto bar = bottomBarContentView();
    if (!bar) return;
    bottomBarContentView_ = bar;
    const CGRect own = view()->frame();
    double y = 0;
    if (auto top = currentTopBarContentView(); top && top->superview())
        y = CGRectGetMaxY(top->superview()->convertRectToView(top->frame(), view().get()));
    bar->setFrame(CGRectMake(own.origin.x, y, own.size.width, bar->frame().size.height));
    view()->addSubview(bar);
}

void KZMediaItemsContentCollectionViewController_iPhone::configureCollectionViewProperties() {
    KZMediaItemsContentCollectionViewController::configureCollectionViewProperties();
    auto collection = mediaItemCollectionView();
    if (!bottomBarContentView_ || !collection) return;
    UIEdgeInsets inset = collection->contentInset();
    // Has to be read before the inset changes, because the resting offset depends on the inset.
    // With an inset of 0, an offset of 0 and a bar 40 high, the inset becomes 40 and the offset
    // -40, so the first row stays clear of the bar. A grid that is already scrolled keeps its
    // offset.
    const bool atTop = collection->contentOffset().y <= -inset.top;
    inset.top += bottomBarContentView_->frame().size.height;
    collection->setContentInset(inset);
    if (atTop) collection->setContentOffset(CGPointMake(collection->contentOffset().x, -inset.top));
    updateContentOverlayViewPosition();
}

// Makes or removes the bar just when its state changes, but sets the visibility of the home button
// and title on each call.
void KZMediaItemsContentCollectionViewController_iPhone::showTopBarCollectionView(bool show) {
    auto home = homeViewController();
    if (show && !topBarCollectionView_) {
        topBarCollectionView_ = KZNibUtils::topLevelViewFromNib(KZTopBarCollectionViewLayoutName, self());
        if (topBarCollectionView_ && home && home->topBarView) {
            home->topBarView->addSubview(topBarCollectionView_);
            // The new bar still has its layout's width, so the cast button's present state is
            // applied at once. No cast button counts as a hidden one.
            updateUIForChomeCastViewHidden(chromeCastView() ? chromeCastView()->isHidden() : true);
        }
    } else if (!show && topBarCollectionView_) {
        topBarCollectionView_->removeFromSuperview();
        topBarCollectionView_.reset();
    }
    // Judged by the bar that exists and not by the request: if its layout gives no view, the home
    // button and title stay visible.
    const bool shown = topBarCollectionView_ != nullptr;
    if (home && home->homeButton) home->homeButton->setHidden(shown);
    if (showTitleLabel()) titleLabel->setHidden(shown);
    else if (titleBtn) titleBtn->setHidden(shown);
}

void KZMediaItemsContentCollectionViewController_iPhone::updateUIForGroupChange() {
    auto descriptor = selectedQueryDescriptor();
    // A screen without a parent does not put its bar into the home's top bar, even with a group
    // selected.
    showTopBarCollectionView(parentViewController() && descriptor && descriptor->group());
    KZMediaItemsContentCollectionViewController::updateUIForGroupChange();
}

void KZMediaItemsContentCollectionViewController_iPhone::updateUIForSelectionModeStateChange() {
    KZMediaItemsContentCollectionViewController::updateUIForSelectionModeStateChange();
    toggleGestureRecognizersBasedOnSelectionMode(selectionMode());
}

void KZMediaItemsContentCollectionViewController_iPhone::toggleGestureRecognizersBasedOnSelectionMode(bool on) {
    auto home = std::dynamic_pointer_cast<KZHomeViewController_iPhone>(homeViewController());
    if (!home || !home->contentSubview()) return;
    // This covers the swipes that the phone home adds to its content subview, so a sideways drag
    // during selection does not move the menu. A home of another type is left alone by the cast
    // above.
    for (const auto& recognizer : home->contentSubview()->gestureRecognizers()) recognizer->setEnabled(!on);
}

void KZMediaItemsContentCollectionViewController_iPhone::updateUIForChomeCastViewHidden(bool hidden) {
    KZMediaItemsContentCollectionViewController::updateUIForChomeCastViewHidden(hidden);
    // Drops the fraction so that the title starts on a whole point: 58.7 becomes 58.
    const double x = std::trunc(hidden ? originXChromeCastHidden : originXChromeCastVisible);
    for (const UIViewPtr& title : {UIViewPtr(titleBtn), UIViewPtr(titleLabel)}) {
        if (!title) continue;
        CGRect frame = title->frame();
        frame.origin.x = x;
        title->setFrame(frame);
    }
    const UIViewPtr end = hidden || !chromeCastView() ? UIViewPtr(actionBtn) : chromeCastView();
    if (!topBarCollectionView_ || !end || !end->superview() || !topBarCollectionView_->superview()) return;
    // The end button and the collection bar may have different superviews, so the button's origin
    // is brought into the bar's coordinates before the widths are worked out. A converted x of 270
    // and a bar at x = 10 give a width of 260.
    const CGPoint origin = end->superview()->convertPointToView(end->frame().origin, topBarCollectionView_->superview().get());
    CGRect frame = topBarCollectionView_->frame();
    frame.size.width = origin.x - frame.origin.x;
    topBarCollectionView_->setFrame(frame);
}

void KZMediaItemsContentCollectionViewController_iPhone::actionBtnPressed(const UIViewPtr&) {
    auto options = mediaItemsDisplayOptionsViewController();
    if (!options || !actionBtn) return;
    // Called for its effect: UIKit loads a view on first access, and the screen can then set the
    // content size that is read next.
    options->view();
    double height = options->contentSizeForViewInPopover().height;
    auto home = homeViewController();
    if (auto collection = mediaItemCollectionView()) {
        const double menu = home && home->menuView ? home->menuView->frame().size.height / 2 : 0;
        // The popover may reach past the grid by half the menu's height. With content 400 high, a
        // grid of 300 and a menu of 100, the height is min(400, 300 + 50) = 350.
        height = std::min(height, collection->frame().size.height + menu);
    }
    // From the button's image within the button.
    presentPopoverWithViewController(self(), options, actionBtn->imageView()->frame(), actionBtn, CGSizeMake(kDisplayOptionsPopoverWidth, height), true);
    // Stays selected while the popover is open; popoverRemoved clears it.
    actionBtn->setSelected(true);
}

void KZMediaItemsContentCollectionViewController_iPhone::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(
    KZMediaItemsDisplayOptionsViewController& screen, const KZMediaItemsQueryDescriptorPtr& descriptor) {
    KZMediaItemsContentCollectionViewController::mediaItemsDisplayOptionsViewControllerDidChangeQueryDescriptor(screen, descriptor);
    // The popover is found by the screen it contains, so the delegate's argument is cast back to a
    // view controller pointer.
    removePopoverContainingViewController(self(), std::dynamic_pointer_cast<UIViewController>(screen.shared_from_this()), true);
}

void KZMediaItemsContentCollectionViewController_iPhone::popoverRemoved() {
    if (actionBtn) actionBtn->setSelected(false);
}

void KZMediaItemsContentCollectionViewController_iPhone::viewDidUnload() {
    titleLabel = nullptr;
    // Clearing this lets the next showTopBarContentView build a new bottom bar, since that method
    // makes one just when the member is empty.
    bottomBarContentView_ = nullptr;
    titleBtn = actionBtn = nullptr;
    KZMediaItemsContentCollectionViewController::viewDidUnload();
}
