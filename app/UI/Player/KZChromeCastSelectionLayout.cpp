// The layouts of the device chooser and of its rows, registered by name.

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/Player/KZChromeCastSelectionViewController.h"
#include "app/UI/View/KZUIButton.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_nib.h"

namespace {

// The header and the area below it share these sizes: the root is 44 + 150 = 194 high, and both
// the table and the casting panel start at 44 and fill the remaining 150.
constexpr double kChooserWidth = 280;
constexpr double kChooserHeaderHeight = 44;
constexpr double kChooserRowHeight = 44;
constexpr double kChooserPanelHeight = 150;

// Needs no owner: each load makes a new cell, whose size matches the row height set on the table.
std::vector<NSObjectPtr> buildChromeCastDeviceCell(const NSObjectPtr&, const ValueDictionary&) {
    auto cell = std::make_shared<KZChromeCastDeviceTableViewCell>();
    cell->setFrame(CGRectMake(0, 0, kChooserWidth, kChooserRowHeight));
    return {cell};
}

// Gives both buttons of the casting panel the same look; the caller adds the action and places the
// button in a view.
std::shared_ptr<KZUIButton> chooserButton(const char* title, const CGRect& frame) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setBackgroundColor(KZAppearanceManager::KZBlueColor());
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    button->setCornerRadius(4);
    return button;
}

std::vector<NSObjectPtr> buildChromeCastSelection(const NSObjectPtr& owner, const ValueDictionary&) {
    // Null for an owner of another type; the views are then built and returned without outlets or
    // actions.
    auto chooser = std::dynamic_pointer_cast<KZChromeCastSelectionViewController>(owner);
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, kChooserWidth, kChooserHeaderHeight + kChooserPanelHeight));
    root->setBackgroundColor(UIColor::whiteColor());

    auto headerImage = std::make_shared<UIImageView>(CGRectMake(10, 10, 24, 24));
    headerImage->setContentMode(UIViewContentModeCenter);
    // Starts after the image and its margins (10 + 24 + 10 = 44) and is 280 - 54 = 226 wide, so it
    // ends 10 points before the right edge.
    auto header = std::make_shared<UILabel>(CGRectMake(44, 0, kChooserWidth - 54, kChooserHeaderHeight));
    header->setFont(UIFont::boldSystemFontOfSize(16));
    header->setTextColor(UIColor::colorWithWhite(0.15, 1));
    // Drawn in the last point of the header, at 43, so it takes no room from the table below.
    auto rule = std::make_shared<UIView>(CGRectMake(0, kChooserHeaderHeight - 1, kChooserWidth, 1));
    rule->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));

    auto table = std::make_shared<UITableView>(CGRectMake(0, kChooserHeaderHeight, kChooserWidth, kChooserPanelHeight), UITableViewStylePlain);
    table->setRowHeight(kChooserRowHeight);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The table and the panel cover the same area and both start hidden, so neither shows until
    // the controller picks one.
    table->setHidden(true);

    auto panel = std::make_shared<UIView>(CGRectMake(0, kChooserHeaderHeight, kChooserWidth, kChooserPanelHeight));
    panel->setHidden(true);
    auto artwork = std::make_shared<KZArtworkView>();
    artwork->setFrame(CGRectMake(10, 10, 96, 72));
    artwork->setContentMode(UIViewContentModeScaleAspectFill);
    // Aspect fill lets a picture of another shape reach beyond the frame, so without clipping it
    // would run under the title.
    artwork->setClipsToBounds(true);
    auto title = std::make_shared<UILabel>(CGRectMake(116, 10, kChooserWidth - 126, 40));
    title->setFont(UIFont::boldSystemFontOfSize(15));
    title->setNumberOfLines(2);
    auto position = std::make_shared<UILabel>(CGRectMake(116, 54, kChooserWidth - 126, 20));
    position->setFont(UIFont::systemFontOfSize(13));
    position->setTextColor(UIColor::colorWithWhite(0.4, 1));
    auto show = chooserButton("Show", CGRectMake(10, 100, 125, 36));
    // The two buttons fill the width evenly: 10 to 135 and 145 to 270, with 10 points between them
    // and at each side.
    auto disconnect = chooserButton("Disconnect", CGRectMake(145, 100, 125, 36));
    // The explicit element type turns the different view pointers into one common type; the order
    // of the list is also the stacking order.
    for (const UIViewPtr& view : std::vector<UIViewPtr>{artwork, title, position, show, disconnect}) panel->addSubview(view);
    for (const UIViewPtr& view : std::vector<UIViewPtr>{headerImage, header, rule, table, panel}) root->addSubview(view);

    if (chooser) {
        chooser->tableView = table;
        chooser->headerLabel = header;
        chooser->headerImageView = headerImage;
        chooser->chromeCastingView = panel;
        chooser->chromeCastingTitleLabel = title;
        chooser->chromeCastingPlayPositionLabel = position;
        chooser->chromeCastingMediaItemArtworkView = artwork;
        // The chooser holds the views and their buttons hold these closures, so a shared pointer
        // here would form a cycle that keeps them all alive.
        std::weak_ptr<KZChromeCastSelectionViewController> weak = chooser;
        show->addTarget(chooser, [weak](UIControl&, UIEvent*) {
            if (auto self = weak.lock()) self->touchedChromeCastingButton();
        }, UIControlEventTouchUpInside);
        disconnect->addTarget(chooser, [weak](UIControl&, UIEvent*) {
            if (auto self = weak.lock()) self->touchedDisconnectButton();
        }, UIControlEventTouchUpInside);
    }
    return {root};
}

}  // namespace

void KZRegisterChromeCastLayouts() {
    // A local static is initialised on the first call only, so repeated calls register nothing
    // twice. The first call has to come before either layout is loaded by name.
    static const bool registered = (UINib::registerNib(KZChromeCastDeviceTableViewCellName, buildChromeCastDeviceCell),
                                    UINib::registerNib(KZChromeCastSelectionViewControllerName, buildChromeCastSelection), true);
    (void)registered;
}
