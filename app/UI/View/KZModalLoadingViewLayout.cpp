/*
 * Builds the loading veil's view tree in code and registers the builder under the layout's name
 * during static initialisation, so that the veil can be loaded by name like any other layout.
 */
#include "app/UI/View/KZModalLoadingViewLayout.h"

#include "app/UI/View/KZModalLoadingView.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"

// A constant initialiser, so the name is already set when the registration below runs.
const char* const KZModalLoadingViewLayoutName = "KZModalLoadingView";

namespace {

std::vector<NSObjectPtr> buildModalLoadingView(const NSObjectPtr&, const ValueDictionary&) {
    auto veil = std::make_shared<KZModalLoadingView>(NSCoder());
    veil->setFrame(CGRectMake(0, 0, 320, 460));
    veil->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    auto container = std::make_shared<UIView>(NSCoder());
    // Centred in the 320 x 460 veil: (320 - 120) / 2 = 100 and (460 - 80) / 2 = 190. The flexible
    // margins keep its size when the veil is resized.
    container->setFrame(CGRectMake(100, 190, 120, 80));
    container->setBackgroundColor(UIColor::clearColor());
    container->setUserInteractionEnabled(false);
    container->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                   UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    veil->addSubview(container);
    // Connects the outlet by hand; without it the veil would have no place to add its spinner.
    veil->setSpinnerContainer(container);
    return {veil};
}

[[maybe_unused]] const bool modalLoadingNibRegistered = (UINib::registerNib(KZModalLoadingViewLayoutName, buildModalLoadingView), true);

}  // namespace
