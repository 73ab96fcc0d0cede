// The layouts of the content grid and the views it loads. Sizes are those of a phone in portrait;
// everything stretches with its container.
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZButtonBarView.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZBottomBarSelectionModeView.h"
#include "app/UI/ViewController/KZMediaContentOverlayView.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/ViewController/KZMediaItemsDisplayOptionsViewController.h"
#include "app/UI/ViewController/KZTopBarCollectionNavigationView.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"

namespace {

// Width and height flex while the margins stay fixed, so a view that starts out at its parent's
// bounds goes on filling it at any size. Views that must keep a width or cling to one side use
// other masks.
constexpr auto kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

// The shared look of the buttons in the navigation and selection bars, with a title colour for
// each of the normal, highlighted and disabled states. The caller still has to add the button to a
// view and set any resizing mask. The overlay's button is built separately and sets its own colour
// and font style.
std::shared_ptr<KZUIButton> gridButton(const CGRect& frame, const std::string& title) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateHighlighted);
    button->setTitleColor(UIColor::colorWithWhite(0.5, 1), UIControlStateDisabled);
    button->setFontStyle("bold");
    return button;
}

// Calls the member of the owner with the touched button.
template <class Owner>
void wireButton(const UIButtonPtr& button, const std::shared_ptr<Owner>& owner, std::function<void(Owner&, const UIButtonPtr&)> action) {
    // The button keeps the closure, and the owners wired here hold the button as an outlet or
    // subview. A strong capture of either one would close a ring of shared pointers, and neither
    // would ever be freed.
    std::weak_ptr<Owner> weakOwner = owner;
    std::weak_ptr<UIButton> weakButton = button;
    button->addTarget(owner, [weakOwner, weakButton, action](UIControl&, UIEvent*) {
        // Locking keeps the owner alive until the action returns; once the owner is gone, a touch
        // does nothing. The button is locked too because the event supplies only a UIControl
        // reference, while the actions take a shared pointer.
        if (auto target = weakOwner.lock()) action(*target, weakButton.lock());
    }, UIControlEventTouchUpInside);
}

// Takes its frame from the container's current bounds, so the container must be sized before this
// is called. From then on the mask makes the two resize together.
UICollectionViewPtr gridCollectionView(const UIViewPtr& container) {
    auto view = std::make_shared<UICollectionView>(container->bounds(), std::make_shared<UICollectionViewFlowLayout>());
    view->setAutoresizingMask(kFlexibleSize);
    view->setBackgroundColor(UIColor::clearColor());
    container->addSubview(view);
    return view;
}

// Builds the tile view and the list view as two full-size layers, so switching between them needs
// only their hidden flags. The views are returned even when the owner is not the grid controller,
// but then the containers stay empty and no outlet is set.
std::vector<NSObjectPtr> buildGrid(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 524));
    root->setAutoresizingMask(kFlexibleSize);
    root->setBackgroundColor(UIColor::clearColor());
    auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController>(owner);
    // Each call adds its view on top of the earlier ones, so the order of the calls below is the
    // stacking order.
    auto container = [&] {
        auto view = std::make_shared<UIView>(root->bounds());
        view->setAutoresizingMask(kFlexibleSize);
        root->addSubview(view);
        return view;
    };
    auto tiles = container();
    auto list = container();
    // Both layers cover the same area and the list is the upper one. Hiding it makes tiles the
    // starting mode.
    list->setHidden(true);
    if (grid) {
        grid->tileCollectionViewContainerView = tiles;
        grid->listCollectionViewContainerView = list;
        // The collection views go into their containers rather than straight into the root, so
        // hiding a container hides its whole mode.
        grid->tileCollectionView = gridCollectionView(tiles);
        grid->listCollectionView = gridCollectionView(list);
        // Set last, so that anything that reacts to the view arriving finds the four outlets
        // already filled.
        grid->setView(root);
    }
    return {root};
}

// The grid's part of the home's top bar: the slot of the collection navigation bar.
std::vector<NSObjectPtr> buildTopBarContent(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 172, 44));
    root->setAutoresizingMask(kFlexibleSize);
    // The slot starts hidden and empty. The grid controller receives it through a setter and can
    // fill it, for instance with the bar from buildCollectionNavigation, which has the same 172 by
    // 44 size.
    auto slot = std::make_shared<UIView>(root->bounds());
    slot->setAutoresizingMask(kFlexibleSize);
    slot->setHidden(true);
    root->addSubview(slot);
    if (auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController>(owner))
        grid->setTopBarCollectionNavigationContainerView(slot);
    return {root};
}

// Ignores the loading owner: the bar is the target of its own back button, so it works whoever
// loads it.
std::vector<NSObjectPtr> buildCollectionNavigation(const NSObjectPtr&, const ValueDictionary&) {
    auto bar = std::make_shared<KZTopBarCollectionNavigationView>(CGRectMake(0, 0, 172, 44));
    bar->setAutoresizingMask(kFlexibleSize);
    // Centred by hand in the 44-point bar: (44 - 30) / 2 = 7 above and below.
    bar->backButton = gridButton(CGRectMake(0, 7, 30, 30), "");
    bar->backButton->setImage(UIImage::imageNamed("back-button"), UIControlStateNormal);
    bar->addSubview(bar->backButton);
    // Starts 4 points after the button and ends at the bar's edge (34 + 138 = 172). Its flexible
    // width gives it all the room the bar gains.
    bar->titleLabel = std::make_shared<UILabel>(CGRectMake(34, 0, 138, 44));
    bar->titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->titleLabel->setTextColor(UIColor::whiteColor());
    bar->titleLabel->setFont(KZAppearanceManager::defaultBoldFontWithSize(17));
    bar->titleLabel->setBackgroundColor(UIColor::clearColor());
    bar->addSubview(bar->titleLabel);
    // The owner type is spelled out because a member pointer is not a std::function, so the
    // compiler could not deduce the template argument from it.
    wireButton<KZTopBarCollectionNavigationView>(bar->backButton, bar, &KZTopBarCollectionNavigationView::touchedBackButton);
    return {bar};
}

// Covers the home's top bar: the count of the selection and the button that ends selection mode.
std::vector<NSObjectPtr> buildTopSelectionBar(const NSObjectPtr& owner, const ValueDictionary&) {
    // The bar includes the 20-point status area, making it 64 high. The label and button start at
    // y = 20 so that they stay below that area while the blue background fills it.
    constexpr double status = 20, bar = 44;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, status + bar));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->setBackgroundColor(KZAppearanceManager::KZBlueColor());
    auto label = std::make_shared<UILabel>(CGRectMake(12, status, 220, bar));
    // The label takes all the extra width and the button only moves. In a container 375 wide, the
    // label grows from 220 to 275 and ends at 287, and the button shifts from 240 to 295, keeping
    // the 8-point gap.
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(17));
    label->setBackgroundColor(UIColor::clearColor());
    root->addSubview(label);
    auto done = gridButton(CGRectMake(240, status, 76, bar), NSLocalizedString("SH_CANCEL"));
    done->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(done);
    if (auto grid = std::dynamic_pointer_cast<KZMediaItemsContentCollectionViewController>(owner)) {
        grid->selectedItemsLabel = label;
        // Must follow the assignment of the label, so that the new bar shows the current selection
        // at once instead of staying blank until the next change.
        grid->updateSelectedItemsLabel();
        std::weak_ptr<KZMediaItemsContentCollectionViewController> weakGrid = grid;
        // The grid is captured weakly because it can reach this button through its views. The
        // button is not passed on; exitSelectionMode gets a null sender.
        done->addTarget(grid, [weakGrid](UIControl&, UIEvent*) {
            if (auto target = weakGrid.lock()) target->exitSelectionMode(nullptr);
        }, UIControlEventTouchUpInside);
    }
    return {root};
}

// The bulk-action buttons in a centred row; delete keeps the right end unless only specific actions show.
// Each button starts as wide as its title, and on the phone the titles are small enough that the six
// default actions fit the upright bar whole.
std::vector<NSObjectPtr> buildBottomSelectionBar(bool specific) {
    constexpr double width = 320, height = 44;
    // Room at the right end for delete's title and a margin on either side.
    const double right = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? 72 : 52;
    // On the phone right is 52, so the default row spans 0 to 268 and delete 268 to 320; on the
    // iPad right is 72 and the split falls at 248. In the specific variant the row takes all 320
    // points and delete joins the other buttons.
    auto bar = std::make_shared<KZBottomBarSelectionModeView>(CGRectMake(0, 0, width, height));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar->setBackgroundColor(UIColor::colorWithWhite(0.15, 1));
    auto row = std::make_shared<KZButtonBarView>(CGRectMake(0, 0, specific ? width : width - right, height));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setButtonSpacing(8);
    row->setMinimumButtonSpacing(2);
    bar->addSubview(row);
    bar->buttonBarView = row;
    // One row of the button table. The outlet is a pointer to member, which lets a single loop
    // fill a different field of the bar for each action.
    struct Entry {
        unsigned action;
        const char* key;
        UIButtonPtr KZBottomBarSelectionModeView::*outlet;
    };
    // The row receives its buttons in this order. Both variants create all eight, so every outlet
    // is set whichever actions are shown later.
    const Entry entries[] = {{KZSelectionModeActionUpload, "SH_UPLOAD", &KZBottomBarSelectionModeView::uploadButton},
                             {KZSelectionModeActionDownload, "SH_DOWNLOAD", &KZBottomBarSelectionModeView::downloadButton},
                             {KZSelectionModeActionShare, "SH_SHARE", &KZBottomBarSelectionModeView::shareButton},
                             {KZSelectionModeActionAddToCollection, "SH_ADD_TO_COLLECTION", &KZBottomBarSelectionModeView::addToCollectionButton},
                             {KZSelectionModeActionTransfer, "SH_TRANSFER", &KZBottomBarSelectionModeView::transferButton},
                             {KZSelectionModeActionUnshare, "SH_UNSHARE", &KZBottomBarSelectionModeView::unshareButton},
                             {KZSelectionModeActionRemoveFromCollection, "SH_REMOVE", &KZBottomBarSelectionModeView::removeFromCollectionButton},
                             {KZSelectionModeActionDelete, "SH_DELETE", &KZBottomBarSelectionModeView::deleteButton}};
    for (const auto& entry : entries) {
        // This condition must agree with the setRightAlignedActions call after the loop, which
        // tells the bar that delete stands outside the row.
        const bool atRight = !specific && entry.action == KZSelectionModeActionDelete;
        // Delete gets its final frame here. The others start with zero width, since their place
        // depends on the row and their titles.
        auto button = gridButton(atRight ? CGRectMake(width - right, 0, right, height) : CGRectMake(0, 0, 0, height),
                                 NSLocalizedString(entry.key));
        button->titleLabel()->setFont(KZAppearanceManager::defaultBoldFontWithSize(10));
        button->setIPadFontSize(15);
        if (atRight) {
            // Keeps delete against the right edge while the row beside it grows with the bar.
            button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            bar->addSubview(button);
        } else {
            row->addSubview(button);
        }
        (*bar).*entry.outlet = button;
        // Copied out of the table because entries is a local array: the handler runs long after
        // this function has returned, when a reference to the entry would dangle.
        const unsigned action = entry.action;
        // All eight buttons report to the one method of the bar, and the captured action tells
        // them apart.
        wireButton<KZBottomBarSelectionModeView>(button, bar, [action](KZBottomBarSelectionModeView& owner, const UIButtonPtr& sender) {
            owner.touchedActionButton(action, sender);
        });
    }
    if (!specific) bar->setRightAlignedActions(KZSelectionModeActionDelete);
    return {bar};
}

std::vector<NSObjectPtr> buildOverlay(const NSObjectPtr&, const ValueDictionary&) {
    // All four margins flex and the size does not, so the overlay stays 280 by 200 and remains
    // centred if it was centred when added.
    auto overlay = std::make_shared<KZMediaContentOverlayView>(CGRectMake(0, 0, 280, 200));
    overlay->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    overlay->setBackgroundColor(UIColor::clearColor());
    // Centred across the overlay: (280 - 48) / 2 = 116. The button below follows the same sum,
    // (280 - 140) / 2 = 70.
    overlay->indicatorImageView = std::make_shared<UIImageView>(CGRectMake(116, 0, 48, 48));
    overlay->indicatorImageView->setContentMode(UIViewContentModeCenter);
    overlay->addSubview(overlay->indicatorImageView);
    // Makes a centred label and adds it to the overlay. The bold flag picks the colour as well as
    // the font, so the title is also the lighter grey. Zero lines means no limit, and long text
    // wraps within the frame.
    auto label = [&](const CGRect& frame, double size, bool bold) {
        auto made = std::make_shared<UILabel>(frame);
        made->setTextAlignment(NSTextAlignmentCenter);
        made->setNumberOfLines(0);
        made->setFont(bold ? KZAppearanceManager::defaultBoldFontWithSize(size) : KZAppearanceManager::defaultFontWithSize(size));
        made->setTextColor(UIColor::colorWithWhite(bold ? 0.75 : 0.6, 1));
        made->setBackgroundColor(UIColor::clearColor());
        overlay->addSubview(made);
        return made;
    };
    overlay->titleLabel = label(CGRectMake(0, 56, 280, 48), 17, true);
    overlay->messageLabel = label(CGRectMake(0, 104, 280, 40), 14, false);
    auto button = std::make_shared<KZUIButton>(CGRectMake(70, 152, 140, 40));
    button->setBackgroundImage(KZAppearanceManager::roundedButtonBackgroundForState(UIControlStateNormal), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setFontStyle("bold");
    // Hidden from the start, so an overlay without an action shows only its image and texts;
    // whoever offers an action must unhide the button.
    button->setHidden(true);
    overlay->addSubview(button);
    overlay->firstActionButton = button;
    wireButton<KZMediaContentOverlayView>(button, overlay, &KZMediaContentOverlayView::touchedFirstActionButton);
    return {overlay};
}

// The table is itself the root view, so the controller gets the same object both as its table and
// as its view. With another owner the table is still returned, but unconnected.
std::vector<NSObjectPtr> buildDisplayOptions(const NSObjectPtr& owner, const ValueDictionary&) {
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 220, 300), UITableViewStylePlain);
    table->setAutoresizingMask(kFlexibleSize);
    table->setRowHeight(44);
    table->setSectionHeaderHeight(24);
    table->setBackgroundColor(UIColor::whiteColor());
    if (auto screen = std::dynamic_pointer_cast<KZMediaItemsDisplayOptionsViewController>(owner)) {
        screen->setTableView(table);
        screen->setView(table);
    }
    return {table};
}

}  // namespace

void KZRegisterBrowsingGridLayouts() {
    // A function-local static is initialised once, even with concurrent first calls, so each
    // screen can call this before loading without registering again.
    static const bool registered = [] {
        UINib::registerNib(KZMediaItemsContentCollectionViewControllerLayoutName, buildGrid);
        UINib::registerNib(KZTopBarContentViewLayoutName, buildTopBarContent);
        UINib::registerNib(KZTopBarCollectionNavigationViewLayoutName, buildCollectionNavigation);
        UINib::registerNib(KZTopBarSelectionModeViewLayoutName, buildTopSelectionBar);
        // The two bottom bars share one builder that takes a flag instead of an owner, hence the
        // small adapters. The owner can be dropped because the bar handles its own buttons.
        UINib::registerNib(KZBottomBarSelectionModeViewLayoutName,
                           [](const NSObjectPtr&, const ValueDictionary&) { return buildBottomSelectionBar(false); });
        UINib::registerNib(KZBottomBarSpecificActionsSelectionModeViewLayoutName,
                           [](const NSObjectPtr&, const ValueDictionary&) { return buildBottomSelectionBar(true); });
        UINib::registerNib(KZMediaContentOverlayViewLayoutName, buildOverlay);
        UINib::registerNib(KZMediaItemsDisplayOptionsViewControllerLayoutName, buildDisplayOptions);
        return true;
    }();
    (void)registered;
}
