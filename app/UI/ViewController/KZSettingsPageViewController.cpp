/*
 * Fits a settings page to its idiom once the layout has filled its outlets. On the phone the page
 * relies on the settings stack's bar and puts Done there. On the tablet it gets a fixed width and
 * a bar of its own, and the content moves down to make room. The view's width must be set before
 * the bar is made, since the bar copies it.
 */
#include "app/UI/ViewController/KZSettingsPageViewController.h"

#include "platform/uikit/ui_device.h"

namespace {
bool settingsPageOnTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }
}  // namespace

KZSettingsPageViewController::KZSettingsPageViewController(std::string nibName) : KZViewController(std::move(nibName)) {
    // A pushed page begins below the settings stack's bar.
    setEdgesForExtendedLayout(UIRectEdgeNone);
    // Made on both idioms but put into the navigation item only on the phone.
    doneBtn_ = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, [this](UIBarButtonItem&) { doneBtnPressed(); });
}

void KZSettingsPageViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    if (settingsPageOnTablet()) {
        CGRect frame = view()->frame();
        frame.size.width = kPadPageWidth;
        view()->setFrame(frame);
        loadNavigationBar();
        return;
    }
    navigationItem()->setRightBarButtonItem(doneBtn_);
    if (scrollView && contentView) scrollView->setContentSize(contentView->frame().size);
}

void KZSettingsPageViewController::loadNavigationBar() {
    // The bar goes on the page's view and not into the scroll view, so it stays put while the
    // content scrolls.
    navigationBar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, view()->frame().size.width, kPadBarHeight));
    auto item = std::make_shared<UINavigationItem>();
    item->setTitle(title());
    navigationBar_->setTopItem(item);
    navigationBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(navigationBar_);
    if (!contentView) return;
    CGRect content = contentView->frame();
    content.origin.y = kPadBarHeight;
    contentView->setFrame(content);
    CGRect frame = view()->frame();
    // Content of 744 points gives a view of 788, the bar's 44 included.
    frame.size.height = content.size.height + kPadBarHeight;
    view()->setFrame(frame);
    if (scrollView) scrollView->setContentSize(CGSize{content.size.width, content.size.height + kPadBarHeight});
}

void KZSettingsPageViewController::dismissController() {
    if (settingsPageOnTablet()) return;
    // A pushed page is not presented itself: the stack holding it is.
    UIViewControllerPtr presented = navigationController();
    // A page that sits in no stack was presented by itself and is dismissed directly.
    if (!presented) presented = std::static_pointer_cast<UIViewController>(shared_from_this());
    presented->dismissViewControllerAnimated(true);
}

void KZSettingsPageViewController::selectCheckmarkButton(const KZButtonWithCheckmarkPtr& button,
                                                         const std::vector<KZButtonWithCheckmarkPtr>& collection) {
    // Null entries are skipped. A button that is not in the collection leaves everything
    // unchecked, just as a null one does.
    for (const auto& candidate : collection) {
        if (!candidate) continue;
        if (button && candidate == button) candidate->check();
        else candidate->uncheck();
    }
}
