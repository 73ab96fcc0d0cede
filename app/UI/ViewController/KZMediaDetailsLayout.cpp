// The details sheet's layouts: the sheet (a scroll view over the tile, the rows and the action column;
// the phone stacks them, the tablet puts the rows beside the tile), the rows and the template button.

#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZMediaDetailsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"

namespace {

using Sheet = KZMediaDetailsViewController;

bool pad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }

// Builds the sheet's view tree in code and hands its parts to the owner's outlets. With an owner
// of another type the tree is still returned, but no outlet is set.
std::vector<NSObjectPtr> sheetLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    const CGSize size = pad() ? CGSize{540, 620} : CGSize{320, 504};
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto scroll = std::make_shared<UIScrollView>(root->bounds());
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(scroll);
    auto container = [&](const CGRect& frame) {
        auto view = std::make_shared<UIView>(frame);
        view->setBackgroundColor(UIColor::clearColor());
        scroll->addSubview(view);
        return view;
    };
    // The tile keeps the grid's tile size.
    auto tile = container(pad() ? CGRectMake(20, 20, 150, 140) : CGRectMake(85, 10, 150, 140));
    auto details = container(pad() ? CGRectMake(190, 20, 330, 100) : CGRectMake(10, 168, 300, 100));
    // The phone's action column starts with no height, 8 points above the rows at 168, and pushes
    // them down as it grows. The tablet's column starts 44 high below both the tile, which ends at
    // 160, and the rows, which end at 120, so nothing has to move when it grows.
    auto actions = container(pad() ? CGRectMake(20, 180, 500, 44) : CGRectMake(10, 160, 300, 0));
    if (auto sheet = std::dynamic_pointer_cast<Sheet>(owner)) {
        sheet->scrollView = scroll;
        sheet->mediaCollectionViewCellContainerView = tile;
        sheet->mediaDetailsContainerView = details;
        sheet->actionButtonsContainerView = actions;
        sheet->setView(root);
    }
    return {root};
}

std::vector<NSObjectPtr> rowsLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 330, 100));
    root->setBackgroundColor(UIColor::whiteColor());
    root->layer()->setCornerRadius(6);
    auto label = [&](const CGRect& frame, const std::string& text, bool caption) {
        auto view = std::make_shared<UILabel>(frame);
        view->setText(text);
        view->setFont(caption ? KZAppearanceManager::defaultFontWithSize(13) : KZAppearanceManager::defaultBoldFontWithSize(14));
        view->setTextColor(caption ? UIColor::grayColor() : UIColor::darkGrayColor());
        view->setBackgroundColor(UIColor::clearColor());
        root->addSubview(view);
        return view;
    };
    // The order of the captions must match values[0] to values[2] below, which become the date,
    // size and duration labels.
    const char* captions[] = {"MDVC_DATE_ADDED", "MDVC_SIZE", "MDVC_DURATION"};
    std::vector<UILabelPtr> values;
    // Rows are 30 points apart: the third starts at 8 + 2 * 30 = 68 and ends at 94, inside the
    // root's height of 100. A fourth row would need a higher root and container.
    for (int row = 0; row < 3; ++row) {
        label(CGRectMake(12, 8 + row * 30, 90, 26), NSLocalizedString(captions[row]), true);
        values.push_back(label(CGRectMake(100, 8 + row * 30, 160, 26), "", false));
    }
    auto icon = std::make_shared<UIImageView>(CGRectMake(294, 10, 24, 24));
    // The flexible left margin keeps the icon 12 points from the right edge when the sheet fits
    // these rows to its container. On the phone the width drops from 330 to 300, so the icon moves
    // from x 294 to 264, still clear of the value labels, which end at 260.
    icon->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    icon->setContentMode(UIViewContentModeScaleAspectFit);
    root->addSubview(icon);
    if (auto sheet = std::dynamic_pointer_cast<Sheet>(owner)) {
        sheet->dateLabel = values[0];
        sheet->sizeLabel = values[1];
        sheet->durationLabel = values[2];
        sheet->deviceSourceImageView = icon;
    }
    return {root};
}

std::vector<NSObjectPtr> buttonsLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 44));
    root->setBackgroundColor(UIColor::clearColor());
    // This button is a model: the sheet copies its looks and frame size for each action and then
    // hides it. Changing its height of 40 therefore changes the step between the real buttons.
    auto button = std::make_shared<KZUIButton>(CGRectMake(0, 0, 300, 40));
    button->setTitleColor(UIColor::darkGrayColor(), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateHighlighted);
    button->setBackgroundColor(UIColor::whiteColor());
    button->titleLabel()->setFont(KZAppearanceManager::defaultFontWithSize(15));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsets{0, 12, 0, 12});
    button->layer()->setCornerRadius(6);
    root->addSubview(button);
    if (auto sheet = std::dynamic_pointer_cast<Sheet>(owner)) sheet->templateActionButton = button;
    return {root};
}

}  // namespace

void KZRegisterMediaDetailsLayouts() {
    static std::once_flag once;
    // Each sheet's constructor calls this function, so the flag keeps the layouts from being
    // registered again. Calls that arrive together wait until the first registration is complete.
    std::call_once(once, [] {
        KZRegisterBrowsingGridLayouts();
        UINib::registerNib(KZMediaDetailsViewControllerLayoutName, sheetLayout);
        UINib::registerNib(KZMediaDetailsSubviewLayoutName, rowsLayout);
        UINib::registerNib(KZMediaDetailsActionButtonsSubviewLayoutName, buttonsLayout);
    });
}
