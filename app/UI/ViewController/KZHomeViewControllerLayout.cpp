// The container's own layout: a top bar (home button, the tabs' top-bar content, camera and search
// buttons) over the content view, the row of tab buttons at the bottom and the account panel's place
// (hidden: the idiom screens show it).
#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"

namespace {

// Makes one bar button and hands it to its parent, which keeps it on screen; the returned pointer
// is for the controller's outlet. The two title colours let the container mark the current tab by
// selection alone, white to blue, without touching the button's look again.
std::shared_ptr<KZUIButton> homeButton(const UIViewPtr& parent, const CGRect& frame, const std::string& title, UIViewAutoresizing mask) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateSelected);
    button->setFontStyle("bold");
    button->setAutoresizingMask(mask);
    parent->addSubview(button);
    return button;
}

// Builder for the registered nib name: it makes the view tree in code, fills the owner's outlets,
// wires the buttons and returns the root as the single top-level object. Frames are for a 320 by
// 568 screen, and the autoresizing masks carry them to other sizes.
std::vector<NSObjectPtr> buildHome(const NSObjectPtr& owner, const ValueDictionary&) {
    // The top bar reaches under the status bar; its buttons sit below it.
    constexpr double width = 320, height = 568, status = 20, bar = 44, top = status + bar;
    auto root = std::make_shared<UIView>(NSCoder());
    root->setFrame(CGRectMake(0, 0, width, height));
    root->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto home = std::dynamic_pointer_cast<KZHomeViewController>(owner);
    // An owner of another class gets the bare root view; without the home controller there are no
    // outlets to fill and no actions to wire.
    if (!home) return {root};

    // The content fills the screen above the tab bar; the top bar lies over it (the grids inset their
    // content by its height).
    auto background = std::make_shared<UIImageView>(CGRectMake(0, 0, width, height - bar));
    background->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(background);
    // Added after the background, so it lies above it. Both are 568 - 44 = 524 points high and end
    // where the tab buttons begin.
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, width, height - bar));
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Clipping keeps a tab's view from drawing over the row of tab buttons below.
    content->setClipsToBounds(true);
    root->addSubview(content);

    auto topBar = std::make_shared<UIView>(CGRectMake(0, 0, width, top));
    topBar->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    topBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(topBar);
    const auto flexibleWidth = UIViewAutoresizingFlexibleWidth;
    home->homeButton = homeButton(topBar, CGRectMake(4, status, bar, bar), "\u2261", UIViewAutoresizingFlexibleRightMargin);
    // Fills the gap between the buttons: it starts at 44 + 8 = 52 and is 320 - 132 - 16 = 172
    // wide, so it ends at 224, 4 points before the camera button at 228. Its flexible width takes
    // up the extra room on a wider screen while the side buttons keep their size.
    auto topContent = std::make_shared<UIView>(CGRectMake(bar + 8, status, width - 3 * bar - 16, bar));
    topContent->setAutoresizingMask(flexibleWidth);
    topBar->addSubview(topContent);
    home->topBarContentView = topContent;
    home->cameraButton = homeButton(topBar, CGRectMake(width - 2 * bar - 4, status, bar, bar), NSLocalizedString("HVC_CAMERA"),
                                    UIViewAutoresizingFlexibleLeftMargin);
    home->searchButton = homeButton(topBar, CGRectMake(width - bar - 4, status, bar, bar), "\u2315", UIViewAutoresizingFlexibleLeftMargin);

    auto menu = std::make_shared<UIView>(CGRectMake(0, height - bar, width, bar));
    menu->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    // The flexible top margin holds the row at the bottom edge with its height of 44 when the root
    // grows.
    menu->setAutoresizingMask(flexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(menu);
    const char* titles[] = {"HVC_RECENT", "HVC_VIDEOS", "HVC_COLLECTIONS", "HVC_WEB_VIDEOS", "HVC_SHARED"};
    // Addresses of the controller's outlets, in the same order as the titles; the loop pairs them
    // by index, so a change to one list needs the same change to the other.
    UIButtonPtr* outlets[] = {&home->recentContentViewControllerButton, &home->videosContentViewControllerButton,
                              &home->collectionsContentViewControllerButton, &home->webVideosContentViewControllerButton,
                              &home->sharedContentViewControllerButton};
    const double tab = width / 5;
    // Five tabs of 320 / 5 = 64 points, at 0, 64, 128, 192 and 256. Width and both side margins
    // are flexible, so the tabs spread with the row instead of staying at the left.
    for (int i = 0; i < 5; ++i)
        *outlets[i] = homeButton(menu, CGRectMake(i * tab, 0, tab, bar), NSLocalizedString(titles[i]),
                                 UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);

    // Covers the space between the two bars: from 64 down 460 points, to 524.
    auto account = std::make_shared<UIView>(CGRectMake(0, top, width, height - top - bar));
    account->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    account->setHidden(true);
    root->addSubview(account);

    home->topBarView = topBar;
    home->menuView = menu;
    home->contentView = content;
    home->accountSettingsContainer = account;
    home->contentBackgroundImageView = background;

    KZHomeViewController* target = home.get();
    // The action holds the controller as a raw pointer and the button weakly. Strong pointers here
    // would close a ring, controller to view to button to action and back, and none of them would
    // be freed.
    auto wire = [&](const UIButtonPtr& button, void (KZHomeViewController::*action)(const UIViewPtr&)) {
        std::weak_ptr<UIButton> weakButton = button;
        button->addTarget(home, [target, action, weakButton](UIControl&, UIEvent*) { (target->*action)(weakButton.lock()); },
                          UIControlEventTouchUpInside);
    };
    wire(home->recentContentViewControllerButton, &KZHomeViewController::showRecentContent);
    wire(home->videosContentViewControllerButton, &KZHomeViewController::showVideoContent);
    wire(home->collectionsContentViewControllerButton, &KZHomeViewController::showCollectionsContent);
    wire(home->webVideosContentViewControllerButton, &KZHomeViewController::showWebVideosContent);
    wire(home->sharedContentViewControllerButton, &KZHomeViewController::showSharedContent);
    wire(home->cameraButton, &KZHomeViewController::cameraBtnPressed);
    // Set last, so that the outlets and actions are complete by the time the controller gets its
    // view.
    home->setView(root);
    return {root};
}

// The initializer runs before main and registers the builder under the layout's name. The comma
// expression drops the result of the call and yields true, which gives the registration a constant
// to hang on.
[[maybe_unused]] const bool homeRegistered = (UINib::registerNib(KZHomeViewControllerLayoutName, buildHome), true);

}  // namespace
