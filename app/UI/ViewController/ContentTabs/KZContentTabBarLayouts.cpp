// The tabs' own bars: the tablet top bars of the Recent and Collections tabs, the phone's collection bar.
#include "app/UI/ViewController/ContentTabs/KZCollectionViewController.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZMediaItemsContentCollectionViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_nib.h"

namespace {

using namespace content_tab_layouts;

// A tablet top bar whose header shows the tab's title.
UIViewPtr padTitledTopBar(const NSObjectPtr& owner, const std::string& titleKey, UILabelPtr* titleLabel) {
    UIViewPtr header;
    auto root = padTopBar(std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController_iPad>(owner), &header);
    auto label = barLabel(header->bounds(), NSLocalizedString(titleKey), 20);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->insertSubviewAtIndex(label, 0);
    if (titleLabel) *titleLabel = label;
    return root;
}

std::vector<NSObjectPtr> buildRecentBar(const NSObjectPtr& owner, const ValueDictionary&) {
    return {padTitledTopBar(owner, "SH_RECENT", nullptr)};
}

// The tablet Collections tab's top bar (its title shows at the top level), or on the phone the bar over
// the title that holds an open collection's navigation bar.
std::vector<NSObjectPtr> buildCollectionBar(const NSObjectPtr& owner, const ValueDictionary&) {
    if (auto pad = std::dynamic_pointer_cast<KZCollectionViewController_iPad>(owner)) {
        UILabelPtr title;
        auto root = padTitledTopBar(owner, "SH_COLLECTIONS", &title);
        pad->collectionRootTitleLabel = title;
        return {root};
    }
    // Over the home button and the title, up to the action button (the grid sets its width).
    constexpr double x = 4, y = 20, width = 220, height = 44;
    auto bar = std::make_shared<UIView>(CGRectMake(x, y, width, height));
    auto slot = std::make_shared<UIView>(bar->bounds());
    slot->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    bar->addSubview(slot);
    if (auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController>(owner))
        grid->setTopBarCollectionNavigationContainerView(slot);
    return {bar};
}

}  // namespace

void KZRegisterContentTabBarLayouts() {
    UINib::registerNib(KZTopBarRecentViewLayoutName, buildRecentBar);
    UINib::registerNib(KZTopBarCollectionViewLayoutName, buildCollectionBar);
}
