// The tabs' own bars: the tablet top bars of the Recent tab.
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

}  // namespace

void KZRegisterContentTabBarLayouts() { UINib::registerNib(KZTopBarRecentViewLayoutName, buildRecentBar); }
