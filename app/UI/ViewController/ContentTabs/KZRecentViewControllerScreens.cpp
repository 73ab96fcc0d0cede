/*
 * Fills in what differs between the iPad and iPhone Recent screens, each making its own layout
 * subclass when the shared template asks through newRecentLayout. The iPad screen also takes its
 * top bar from a nib.
 */
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"

#include "app/UI/View/KZNibUtils.h"
#include "platform/foundation/ns_bundle.h"

UIViewPtr KZRecentViewController_iPad::topBarContentView() { return KZNibUtils::topLevelViewFromNib(KZTopBarRecentViewLayoutName, self()); }

void KZRecentViewController_iPad::configureCollectionViewProperties() {
    KZRecentScreen::configureCollectionViewProperties();
    // Runs after the grid's own set-up, so a property that both set ends with the tab logic's
    // value.
    recentViewController()->configureCollectionViewProperties();
}

KZRecentCollectionViewFlowLayoutPtr KZRecentViewController_iPad::newRecentLayout() const {
    return std::make_shared<KZRecentCollectionViewFlowLayout_iPad>();
}

void KZRecentViewController_iPhone::viewDidLoad() {
    // The title is known before the grid's own set-up and the layout's installation.
    setTitle(NSLocalizedString("SH_RECENT"));
    KZRecentScreen::viewDidLoad();
}

KZRecentCollectionViewFlowLayoutPtr KZRecentViewController_iPhone::newRecentLayout() const {
    return std::make_shared<KZRecentCollectionViewFlowLayout_iPhone>();
}
