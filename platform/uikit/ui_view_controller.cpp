/*
 * Manages a screen's view, loaded on first use, and the links between screens: parents with
 * children, presenters with the screens they present. Presenting links two screens and puts the
 * presented view into the presenter's window; dismissing undoes both for the whole chain above.
 * Rotation calls pass down to the children and then to the presented screen. Setting a view,
 * adding a child and presenting use shared_from_this, so the screen must already be owned by a
 * shared_ptr. The navigation item reports changes of its title and buttons to its observer.
 */
#include "platform/uikit/ui_view_controller.h"

#include <algorithm>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace {

// Runs a completion after a transition: a later turn when animated, now otherwise.
void finishTransition(bool animated, std::function<void()> completion) {
    if (!completion) return;
    if (animated) NSRunLoop::mainRunLoop().performBlock(std::move(completion));
    else completion();
}

// How long an animated dismissal runs on the phone; touches are held meanwhile.
constexpr double kDismissalDuration = 0.4;

bool isTablet() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
}

// Whether the screen or any of its children, at any depth, presents a screen.
bool presentsInTree(const UIViewController& screen) {
    // The search follows children only. A presented screen has a tree of its own, so it can
    // present another screen in turn.
    if (screen.presentedViewController()) return true;
    for (const auto& child : screen.childViewControllers())
        if (presentsInTree(*child)) return true;
    return false;
}

}  // namespace

UIViewController::UIViewController(std::string nibName) : nibName_(std::move(nibName)) {}

UIViewController::~UIViewController() = default;

const UIViewPtr& UIViewController::view() {
    if (!view_) {
        loadView();
        // Fallback for when loadView found no nib, or no view among the nib's objects.
        if (!view_) setView(std::make_shared<UIView>(UIScreen::mainScreen()->applicationFrame()));
        // view_ is set by now, so a viewDidLoad that calls view() gets it back instead of loading
        // again.
        viewDidLoad();
    }
    return view_;
}

// Goes on from the view's superview, since the view itself already passes events to its screen.
// Asking does not load a view.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

void UIViewController::setView(UIViewPtr view) {
    if (view_ == view) return;
    // The old view's link is cleared only if it still names this screen, as another screen may
    // have taken the view over.
    if (view_ && view_->viewController_.lock().get() == this) view_->viewController_.reset();
    view_ = std::move(view);
    if (view_) view_->viewController_ = std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::unloadView() {
    if (!view_) return;
    if (view_->superview()) return;  // a view on screen stays
    setView(nullptr);
    viewDidUnload();
}

void UIViewController::loadView() {
    const std::string name = nibName_.empty() ? defaultNibName() : nibName_;
    if (name.empty()) return;
    auto nib = UINib::nibWithName(name);
    if (!nib) return;
    auto objects = nib->instantiateWithOwner(shared_from_this());
    // Instantiating may already have set the view on this owner; that one wins over the first view
    // in the list.
    if (view_) return;
    for (const auto& object : objects) {
        if (auto view = std::dynamic_pointer_cast<UIView>(object)) {
            setView(view);
            return;
        }
    }
}

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem_->setTitle(title_);
}

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    auto keep = child;
    // A child moving from another parent hears didMoveToParentViewController(nullptr) before
    // willMoveToParentViewController for this one. A child already listed here gets neither call.
    if (auto old = child->parent_.lock(); old && old.get() != this) child->removeFromParentViewController();
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last strong reference, so this one keeps the screen alive
    // through the callback below.
    auto keep = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    for (auto parent = parent_.lock(); parent; parent = parent->parent_.lock())
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(parent)) return navigation;
    return nullptr;
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    // A controller that is null, this screen itself or already presented is dropped without
    // running the completion.
    if (!controller || controller.get() == this || controller->presenting_.lock()) return;
    // The screens that share this one's place in the window (those under the topmost of its parents) show
    // one presented screen at most: while one of them presents, another presentation is dropped, as on the
    // phone, and its completion never runs.
    auto context = std::static_pointer_cast<UIViewController>(shared_from_this());
    while (auto parent = context->parentViewController()) context = parent;
    // For a screen inside a navigation controller, a presentation by a sibling or by the container
    // counts as much as its own.
    if (presentsInTree(*context)) {
        NSLog("Presentation refused: a screen embedded with the presenter already presents another");
        return;
    }
    // The presenter owns the presented screen and the link back is weak, so the two form no
    // ownership cycle. Both are set before showPresentedView, so a view loaded there can already
    // find its presenter.
    presented_ = controller;
    controller->presenting_ = std::static_pointer_cast<UIViewController>(shared_from_this());
    showPresentedView(controller);
    finishTransition(animated, std::move(completion));
}

void UIViewController::showPresentedView(const std::shared_ptr<UIViewController>& controller) {
    auto window = isViewLoaded() ? view_->window() : nullptr;
    // Without a window no container is recorded, so hidePresentedView later finds nothing to take
    // down.
    if (!window) return;
    const UIViewPtr& presentedView = controller->view();
    if (controller->modalPresentationStyle() == UIModalPresentationFormSheet && isTablet()) {
        // A dimming view over the whole window holds the sheet container, which holds the screen's view.
        auto dimming = std::make_shared<UIView>();
        dimming->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        window->addOrientedView(dimming);
        auto sheet = std::make_shared<UIView>(CGRect{CGPointZero, UIFormSheetSize});
        // The dimming view was made without a frame, so its bounds are read only after
        // addOrientedView. Bounds of 768 by 1024 at the origin put the sheet's centre at (384,
        // 512); the flexible margins then keep it centred at a fixed size.
        sheet->setCenter(CGPoint{CGRectGetMidX(dimming->bounds()), CGRectGetMidY(dimming->bounds())});
        sheet->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        presentedView->setFrame(sheet->bounds());
        presentedView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        sheet->addSubview(presentedView);
        dimming->addSubview(sheet);
        controller->presentationContainer_ = dimming;
        window->addSubview(dimming);
    } else {
        window->addOrientedView(presentedView);
        controller->presentationContainer_ = presentedView;
        window->addSubview(presentedView);
    }
}

void UIViewController::hidePresentedView(const std::shared_ptr<UIViewController>& controller) {
    auto container = std::exchange(controller->presentationContainer_, nullptr);
    if (!container) return;
    // The window has to be looked up while the container is still in it.
    if (auto window = container->window()) window->removeOrientedView(container.get());
    // For a form sheet the container is the dimming view, so the screen's own view must leave the
    // sheet separately; unloadView refuses to drop a view that still has a superview.
    if (controller->isViewLoaded() && controller->view_ != container) controller->view_->removeFromSuperview();
    container->removeFromSuperview();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // If A presents B and B presents C, calling this on A removes C and then B, calling it on
        // B removes C alone, and calling it on C passes to B with that same result.
        if (auto presenter = presenting_.lock()) presenter->dismissViewControllerAnimated(animated, std::move(completion));
        else finishTransition(animated, std::move(completion));
        return;
    }
    auto keep = shared_from_this();
    // The whole chain above this screen goes, the topmost first.
    std::vector<std::shared_ptr<UIViewController>> chain;
    // The list holds strong references, because resetting presented_ below could otherwise free a
    // screen while the loop still uses it.
    for (auto p = presented_; p; p = p->presented_) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& controller = *it;
        hidePresentedView(controller);
        if (auto presenter = controller->presenting_.lock()) presenter->presented_.reset();
        controller->presenting_.reset();
    }
    if (animated) UIApplication::sharedApplication()->ignoreTouchesFor(kDismissalDuration);
    finishTransition(animated, std::move(completion));
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() const {
    return isTablet() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskAllButUpsideDown;
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientationPortrait;
}

bool UIViewController::supportsInterfaceOrientation(UIInterfaceOrientation orientation) const {
    // Keeps values outside the range away from the shift below, where bit n of the mask stands for
    // orientation n.
    if (orientation < UIInterfaceOrientationPortrait || orientation > UIInterfaceOrientationLandscapeLeft) return false;
    return (supportedInterfaceOrientations() & (1u << orientation)) != 0;
}

UIInterfaceOrientation UIViewController::interfaceOrientation() const {
    if (view_)
        if (auto window = view_->window()) return window->interfaceOrientation();
    return UIApplication::sharedApplication()->statusBarOrientation();
}

void UIViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    // The walk uses a copy, so an override that adds or removes children does not invalidate it.
    // The local pointer to the presented screen likewise keeps it alive if it is dismissed during
    // its own call.
    const auto children = children_;
    for (const auto& child : children) child->willRotateToInterfaceOrientation(orientation, duration);
    if (auto presented = presented_) presented->willRotateToInterfaceOrientation(orientation, duration);
}

void UIViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
    const auto children = children_;
    for (const auto& child : children) child->willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (auto presented = presented_) presented->willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void UIViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
    const auto children = children_;
    for (const auto& child : children) child->didRotateFromInterfaceOrientation(fromOrientation);
    if (auto presented = presented_) presented->didRotateFromInterfaceOrientation(fromOrientation);
}

bool UIViewController::disablesAutomaticKeyboardDismissal() const {
    return modalPresentationStyle_ == UIModalPresentationFormSheet;
}

void UIViewController::viewWillMoveToWindow(bool intoWindow) {
    if (intoWindow) viewWillAppear(false);
    else viewWillDisappear(false);
}

void UIViewController::viewDidMoveToWindow(bool inWindow) {
    if (inWindow) viewDidAppear(false);
    else viewDidDisappear(false);
}

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UINavigationItem::observe(const UIBarButtonItemPtr& item) {
    if (!item) return;
    // The bar button item stores this closure and this object owns the item, so a strong capture
    // would form a cycle and keep both alive.
    std::weak_ptr<UINavigationItem> weak = std::static_pointer_cast<UINavigationItem>(shared_from_this());
    item->setChangeObserver([weak] {
        if (auto self = weak.lock()) self->changed();
    });
}

void UINavigationItem::setLeftBarButtonItem(UIBarButtonItemPtr item) {
    left_ = std::move(item);
    observe(left_);
    changed();
}

void UINavigationItem::setRightBarButtonItem(UIBarButtonItemPtr item) {
    right_ = std::move(item);
    observe(right_);
    changed();
}

// There is room for one observer, so setting another replaces the one before.
void UINavigationItem::setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }
