// The layouts of the home screens of both idioms and of the idiom grids' top bars. Phone sizes are those
// of a 4-inch phone in portrait, tablet sizes of a tablet in portrait; everything stretches with its
// container.
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZVideoCategoryViewController.h"

#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPhone.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_scroll_view.h"

namespace content_tab_layouts {

std::shared_ptr<KZUIButton> barButton(const CGRect& frame, const std::string& title) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateSelected);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateHighlighted);
    button->setFontStyle("bold");
    return button;
}

UILabelPtr barLabel(const CGRect& frame, const std::string& text, double size) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(size));
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

UIViewPtr padTopBar(const std::shared_ptr<KZMediaItemsContentCollectionViewController_iPad>& grid, UIViewPtr* header) {
    constexpr double width = 600, height = 44, button = 44;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const double end = width - 2 * button;
    auto head = std::make_shared<UIView>(CGRectMake(0, 0, end, height));
    head->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(head);
    auto navigation = std::make_shared<UIView>(CGRectMake(0, 0, end, height));
    navigation->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    head->addSubview(navigation);
    auto collection = std::make_shared<UIView>(CGRectMake(0, 0, end, height));
    collection->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    collection->setHidden(true);
    root->addSubview(collection);
    auto cast = KZChromeCastView::create(CGRectMake(end, 0, button, height));
    cast->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(cast);
    auto options = barButton(CGRectMake(width - button, 0, button, height), "\u2630");
    options->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(options);
    if (grid) {
        grid->topBarContentHeaderView = head;
        grid->topBarNavigationContainerView = navigation;
        grid->showOptionsButton = options;
        grid->setTopBarCollectionNavigationContainerView(collection);
        grid->setChromeCastView(cast);
        wire<KZMediaItemsContentCollectionViewController_iPad>(options, grid, &KZMediaItemsContentCollectionViewController_iPad::showOptions);
    }
    if (header) *header = head;
    return root;
}

}  // namespace content_tab_layouts

namespace {

using namespace content_tab_layouts;
constexpr auto kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
constexpr double kStatusBar = 20, kBar = 44;

template <class Home>
void wireHome(const UIButtonPtr& button, const std::shared_ptr<Home>& home, void (KZHomeViewController::*action)(const UIViewPtr&)) {
    wire<Home>(button, home, [action](Home& target, const UIViewPtr& sender) { (target.*action)(sender); });
}

// The five tab buttons in the order of the tabs, wired to the container.
template <class Home>
std::vector<UIButtonPtr> tabButtons(const std::shared_ptr<Home>& home, const std::function<CGRect(int)>& frame, const UIViewPtr& parent) {
    const char* titles[] = {"HVC_RECENT", "HVC_VIDEOS", "HVC_COLLECTIONS", "HVC_WEB_VIDEOS", "HVC_SHARED"};
    UIButtonPtr* outlets[] = {&home->recentContentViewControllerButton, &home->videosContentViewControllerButton,
                              &home->collectionsContentViewControllerButton, &home->webVideosContentViewControllerButton,
                              &home->sharedContentViewControllerButton};
    void (KZHomeViewController::*actions[])(const UIViewPtr&) = {
        &KZHomeViewController::showRecentContent, &KZHomeViewController::showVideoContent, &KZHomeViewController::showCollectionsContent,
        &KZHomeViewController::showWebVideosContent, &KZHomeViewController::showSharedContent};
    std::vector<UIButtonPtr> buttons;
    for (int i = 0; i < 5; ++i) {
        auto button = barButton(frame(i), NSLocalizedString(titles[i]));
        parent->addSubview(button);
        *outlets[i] = button;
        wireHome(button, home, actions[i]);
        buttons.push_back(button);
    }
    return buttons;
}

std::vector<NSObjectPtr> buildPhoneHome(const NSObjectPtr& owner, const ValueDictionary&) {
    constexpr double width = 320, height = 568, top = kStatusBar + kBar, menuWidth = width - KZHomeViewController_iPhone::kContentStripWidth;
    auto root = std::make_shared<UIView>(NSCoder());
    root->setFrame(CGRectMake(0, 0, width, height));
    root->setBackgroundColor(UIColor::colorWithWhite(0.16, 1));
    root->setAutoresizingMask(kFlexibleSize);
    auto home = std::dynamic_pointer_cast<KZHomeViewController_iPhone>(owner);
    if (!home) return {root};

    // The menu underneath: search field and camera, tab buttons, settings, account panel, storage line.
    // It keeps the portrait height and scrolls where the window is lower (landscape).
    auto menu = std::make_shared<UIScrollView>(CGRectMake(0, 0, width, height));
    menu->setAutoresizingMask(kFlexibleSize);
    menu->setContentSize(CGSizeMake(width, height));
    menu->setAlwaysBounceVertical(false);
    root->addSubview(menu);
    home->menuScrollView = menu;
    auto searchRow = std::make_shared<UIView>(CGRectMake(0, kStatusBar, menuWidth, kBar));
    menu->addSubview(searchRow);
    home->searchBarContainerView = std::make_shared<UIView>(CGRectMake(0, 0, menuWidth - kBar, kBar));
    searchRow->addSubview(home->searchBarContainerView);
    home->cameraBtn = barButton(CGRectMake(menuWidth - kBar, 0, kBar, kBar), "\u25C9");
    searchRow->addSubview(home->cameraBtn);
    home->cameraButton = home->cameraBtn;
    wireHome(home->cameraBtn, home, &KZHomeViewController::cameraBtnPressed);
    for (const auto& button : tabButtons(home, [&](int i) { return CGRectMake(0, top + 8 + i * kBar, menuWidth, kBar); }, menu)) {
        button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        button->setContentEdgeInsets(UIEdgeInsetsMake(0, 20, 0, 0));
    }
    const double settingsY = top + 8 + 5 * kBar;
    auto settings = barButton(CGRectMake(0, settingsY, menuWidth, kBar), NSLocalizedString("HVC_SETTINGS"));
    settings->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    settings->setContentEdgeInsets(UIEdgeInsetsMake(0, 20, 0, 0));
    menu->addSubview(settings);
    wire<KZHomeViewController_iPhone>(settings, home, &KZHomeViewController_iPhone::settingsBtnPressed);
    auto account = std::make_shared<UIView>(CGRectMake(0, settingsY + kBar + 8, menuWidth, height - settingsY - 2 * kBar - 16));
    menu->addSubview(account);
    auto storage = std::make_shared<KZUILabel>(CGRectMake(20, height - kBar, menuWidth - 40, kBar));
    storage->setTextColor(UIColor::lightGrayColor());
    storage->setFont(KZAppearanceManager::defaultFontWithSize(12));
    storage->setBackgroundColor(UIColor::clearColor());
    menu->addSubview(storage);
    home->localAvailableStorageInfoLabel = storage;

    // The content subview over it: the tab content with the top bar over it.
    auto sliding = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    sliding->setAutoresizingMask(kFlexibleSize);
    sliding->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    root->addSubview(sliding);
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    content->setAutoresizingMask(kFlexibleSize);
    content->setClipsToBounds(true);
    sliding->addSubview(content);
    auto topBar = std::make_shared<UIView>(CGRectMake(0, 0, width, top));
    topBar->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    topBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    sliding->addSubview(topBar);
    auto homeButton = barButton(CGRectMake(4, kStatusBar, kBar, kBar), "\u2261");
    topBar->addSubview(homeButton);
    wire<KZHomeViewController_iPhone>(homeButton, home, &KZHomeViewController_iPhone::homeBtnPressed);
    home->homeButton = homeButton;
    auto topContent = std::make_shared<UIView>(CGRectMake(kBar + 8, kStatusBar, width - kBar - 12, kBar));
    topContent->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    topBar->addSubview(topContent);

    // The phone has no tab bar under the content: the menu bar outlet is an empty strip along the
    // content's bottom edge, where a grid's selection bar slides in.
    auto menuBar = std::make_shared<UIView>(CGRectMake(0, height - kBar, width, kBar));
    menuBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    menuBar->setHidden(true);
    sliding->addSubview(menuBar);

    home->setContentSubview(sliding);
    home->topBarView = topBar;
    home->topBarContentView = topContent;
    home->menuView = menuBar;
    home->contentView = content;
    home->accountSettingsContainer = account;
    home->setView(root);
    return {root};
}

std::vector<NSObjectPtr> buildPadHome(const NSObjectPtr& owner, const ValueDictionary&) {
    constexpr double width = 768, height = 1024, top = kStatusBar + kBar, panelWidth = 320;
    auto root = std::make_shared<UIView>(NSCoder());
    root->setFrame(CGRectMake(0, 0, width, height));
    root->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    root->setAutoresizingMask(kFlexibleSize);
    auto home = std::dynamic_pointer_cast<KZHomeViewController_iPad>(owner);
    if (!home) return {root};

    auto background = std::make_shared<UIImageView>(CGRectMake(0, 0, width, height - kBar));
    background->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    background->setAutoresizingMask(kFlexibleSize);
    root->addSubview(background);
    auto content = std::make_shared<UIView>(CGRectMake(0, 0, width, height - kBar));
    content->setAutoresizingMask(kFlexibleSize);
    content->setClipsToBounds(true);
    root->addSubview(content);

    auto topBar = std::make_shared<UIView>(CGRectMake(0, 0, width, top));
    topBar->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    topBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(topBar);
    auto accountButton = barButton(CGRectMake(4, kStatusBar, 2 * kBar, kBar), NSLocalizedString("HVC_ACCOUNT"));
    topBar->addSubview(accountButton);
    wire<KZHomeViewController_iPad>(accountButton, home, &KZHomeViewController_iPad::settingsBtnPressed);
    home->homeButton = accountButton;
    auto topContent = std::make_shared<UIView>(CGRectMake(2 * kBar + 12, kStatusBar, width - 4 * kBar - 24, kBar));
    topContent->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    topBar->addSubview(topContent);
    home->cameraButton = barButton(CGRectMake(width - 2 * kBar - 4, kStatusBar, kBar, kBar), "\u25C9");
    home->cameraButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    topBar->addSubview(home->cameraButton);
    wireHome(home->cameraButton, home, &KZHomeViewController::cameraBtnPressed);
    auto search = barButton(CGRectMake(width - kBar - 4, kStatusBar, kBar, kBar), "\u2315");
    search->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    topBar->addSubview(search);
    wire<KZHomeViewController_iPad>(search, home, &KZHomeViewController_iPad::showSearchController);
    home->searchButton = search;

    auto menu = std::make_shared<UIView>(CGRectMake(0, height - kBar, width, kBar));
    menu->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    menu->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(menu);
    const double tab = width / 5;
    for (const auto& button : tabButtons(home, [&](int i) { return CGRectMake(i * tab, 0, tab, kBar); }, menu))
        button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleLeftMargin |
                                    UIViewAutoresizingFlexibleRightMargin);

    // The dimming layer and the account panel, off screen to the left until shown.
    auto dimmed = std::make_shared<UIButton>(CGRectMake(0, 0, width, height));
    dimmed->setBackgroundColor(UIColor::blackColor());
    dimmed->setAlpha(0);
    dimmed->setAutoresizingMask(kFlexibleSize);
    root->addSubview(dimmed);
    wire<KZHomeViewController_iPad>(dimmed, home, &KZHomeViewController_iPad::touchedDimmedOverlayButton);
    auto account = std::make_shared<UIView>(CGRectMake(-panelWidth, 0, panelWidth, height));
    account->setBackgroundColor(UIColor::colorWithWhite(0.22, 1));
    account->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    root->addSubview(account);

    home->dimmedOverlayButton = dimmed;
    home->topBarView = topBar;
    home->topBarContentView = topContent;
    home->menuView = menu;
    home->contentView = content;
    home->accountSettingsContainer = account;
    home->contentBackgroundImageView = background;
    home->setView(root);
    return {root};
}

// The phone grid's top bar: the title (label and button), the cast button and the action button.
std::vector<NSObjectPtr> buildPhoneTopBar(const NSObjectPtr& owner, const ValueDictionary&) {
    constexpr double width = 256;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, kBar));
    root->setAutoresizingMask(kFlexibleSize);
    auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController_iPhone>(owner);
    const double titleWidth = width - 2 * kBar - 8;
    auto titleButton = barButton(CGRectMake(0, 0, titleWidth, kBar), "");
    root->addSubview(titleButton);
    auto title = barLabel(CGRectMake(0, 0, titleWidth, kBar), "", 18);
    root->addSubview(title);
    auto cast = KZChromeCastView::create(CGRectMake(width - 2 * kBar, 0, kBar, kBar));
    cast->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(cast);
    auto action = barButton(CGRectMake(width - kBar, 0, kBar, kBar), "\u2630");
    action->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(action);
    if (grid) {
        grid->titleBtn = titleButton;
        grid->titleLabel = title;
        grid->actionBtn = action;
        grid->originXChromeCastHidden = kBar / 2;
        grid->originXChromeCastVisible = 0;
        grid->setChromeCastView(cast);
    }
    return {root};
}

std::vector<NSObjectPtr> buildPadTopBar(const NSObjectPtr& owner, const ValueDictionary&) {
    return {padTopBar(std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController_iPad>(owner), nullptr)};
}

}  // namespace

void KZRegisterContentTabLayouts() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib("KZHomeViewController_iPhone", buildPhoneHome);
        UINib::registerNib("KZHomeViewController_iPad", buildPadHome);
        UINib::registerNib(KZTopBarContentViewPhoneLayoutName, buildPhoneTopBar);
        UINib::registerNib(KZTopBarContentViewPadLayoutName, buildPadTopBar);
        KZRegisterContentTabBarLayouts();
        KZRegisterVideoCategoryLayouts();
    });
}
