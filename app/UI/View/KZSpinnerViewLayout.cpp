/*
 * Builds the spinner's view tree in code and registers the builder under the layout's name, so
 * that loading that name yields a connected spinner. Subviews are both added to the tree and set
 * as outlets, since the spinner reaches them through its outlets.
 */
#include "app/UI/View/KZSpinnerViewLayout.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZSpinnerView.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"

const char* const KZSpinnerViewLayoutName = "KZSpinnerView";

namespace {

std::vector<NSObjectPtr> buildSpinnerView(const NSObjectPtr&, const ValueDictionary&) {
    auto spinner = std::make_shared<KZSpinnerView>(NSCoder());
    spinner->setFrame(CGRectMake(0, 0, 120, 80));
    spinner->setBackgroundColor(UIColor::clearColor());
    spinner->setUserInteractionEnabled(false);
    spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                 UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);

    auto image = std::make_shared<UIImageView>(NSCoder());
    // Centred across: (120 - 32) / 2 = 44. It ends at 8 + 32 = 40, which leaves 8 points above the
    // text line at 48.
    image->setFrame(CGRectMake(44, 8, 32, 32));
    image->setContentMode(UIViewContentModeCenter);
    image->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    spinner->addSubview(image);
    spinner->setSpinnerImageView(image);

    auto text = std::make_shared<KZUILabel>(NSCoder());
    text->setFrame(CGRectMake(0, 48, 120, 24));
    text->setFont(KZAppearanceManager::defaultFontWithSize(13));
    text->setTextAlignment(NSTextAlignmentCenter);
    text->setTextColor(UIColor::whiteColor());
    text->setBackgroundColor(UIColor::clearColor());
    text->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    text->setHidden(true);
    spinner->addSubview(text);
    spinner->setLblCore(text);
    return {spinner};
}

// The comma expression registers the builder while the namespace's variables are initialised; the
// true merely gives the constant a value.
[[maybe_unused]] const bool spinnerNibRegistered = (UINib::registerNib(KZSpinnerViewLayoutName, buildSpinnerView), true);

}  // namespace
