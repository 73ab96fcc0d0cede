/*
 * Shows a set of options to the user and turns the outcome into one run of the chosen option or
 * one cancel. show() picks a popover list on the tablet and an action sheet otherwise, and both
 * hand their result to performActionForOption, where finished_ lets only the first call through.
 * The callbacks given to the list or sheet hold the picker strongly, so a shared_ptr must own it
 * before show() is called.
 */
#include "app/UI/ViewController/KZMediaOptionPicker.h"

#include <cstdio>
#include <utility>

#include "app/Categories/UIActionSheet+KZ.h"
#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

KZMediaOptionPicker::KZMediaOptionPicker(std::vector<KZMediaItemPtr> mediaItems, UIViewPtr view,
                                         const UIViewControllerPtr& viewController, ValueDictionary trackingInfo,
                                         Completion completion)
    : mediaItems_(std::move(mediaItems)), view_(std::move(view)), trackingInfo_(std::move(trackingInfo)),
      completion_(std::move(completion)) {
    UIViewControllerPtr screen = viewController;
    // A navigation controller is replaced by the screen it currently shows. The cast below then
    // leaves viewController_ null for a screen that is not a KZViewController.
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen)) screen = navigation->visibleViewController();
    viewController_ = std::dynamic_pointer_cast<KZViewController>(screen);
}

void KZMediaOptionPicker::show() {
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    // The popover must be presented from a screen, so a view alone is not enough on the tablet;
    // the sheet can be shown in either one.
    if ((pad && !viewController_) || (!pad && !view_ && !viewController_)) {
        std::fprintf(stderr, "mirovo: the choices of \"%s\" have nowhere to be shown\n", title().c_str());
        performActionForOption(nullptr);
        return;
    }
    if (pad) {
        showPopover();
    } else {
        showActionSheet();
    }
}

void KZMediaOptionPicker::showPopover() {
    auto self = std::static_pointer_cast<KZMediaOptionPicker>(shared_from_this());
    auto list = std::make_shared<KZMediaOptionsViewController>(
        title(), options(), [self](const KZMediaOptionPtr& chosen) { self->performActionForOption(chosen); });
    auto navigation = UINavigationController::initWithRootViewController(list);
    popoverContent_ = navigation;
    // The popover panel always carries an arrow: it points at the tapped control when there is one,
    // else at the middle of the screen.
    const UIViewPtr anchor = view_ && view_->window() ? view_ : viewController_->view();
    const CGRect bounds = anchor->bounds();
    // An anchor of 768 by 1024 without a tapped control gives a one-point rect at (384, 512).
    const CGRect rect = anchor == view_ ? bounds : CGRectMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds), 1, 1);
    // The list's rows below the navigation bar.
    list->view();
    // The view has to be loaded before this is read, because the list works out its size in
    // viewDidLoad. Rows of 320 by 88 under a 44-point bar ask for 320 by 132.
    const CGSize listSize = list->contentSizeForViewInPopover();
    const CGSize size = CGSizeMake(listSize.width, listSize.height + navigation->navigationBar()->frame().size.height);
    presentPopoverWithViewController(viewController_, navigation, rect, anchor, size, UIPopoverArrowDirectionAny,
                                     nullptr, true);
    if (auto popover = popoverContainingViewController(navigation.get())) popover->setDelegate(self);
}

void KZMediaOptionPicker::showActionSheet() {
    auto self = std::static_pointer_cast<KZMediaOptionPicker>(shared_from_this());
    auto sheet = std::make_shared<UIActionSheet>(title(), std::weak_ptr<UIActionSheetDelegate>(), "", "", std::vector<std::string>{});
    // Options are added first and the cancel button last, so with two options the cancel index is
    // 2.
    for (const auto& option : options()) {
        const long index = sheet->addButtonWithTitle(option->name());
        setButtonHandler(*sheet, index, false, [self, option](long) { self->performActionForOption(option); });
    }
    const long cancel = sheet->addButtonWithTitle(NSLocalizedString("SH_CANCEL"));
    sheet->setCancelButtonIndex(cancel);
    setButtonHandler(*sheet, cancel, true, [self](long) { self->performActionForOption(nullptr); });
    sheet->showInView(view_ ? view_ : viewController_->view());
}

void KZMediaOptionPicker::popoverControllerDidDismissPopover(KZPopoverController& popover) {
    // The popover content owns the list, whose callback owns the picker. Letting go of
    // popoverContent_ below breaks that cycle and may drop the last other reference, so this one
    // keeps the picker alive until the method returns.
    auto keep = shared_from_this();
    kzPrivatePopoverControllerDidDismissPopover(viewController_,
                                                std::static_pointer_cast<KZPopoverController>(popover.shared_from_this()));
    // Still showing its content: dismissed by a tap outside, a cancel.
    if (std::exchange(popoverContent_, nullptr)) performActionForOption(nullptr);
}

void KZMediaOptionPicker::performActionForOption(const KZMediaOptionPtr& option) {
    // A second outcome, such as the dismissal that follows a choice, ends here.
    if (std::exchange(finished_, true)) return;
    // The content is taken out of the member before the popover is removed, so a dismissal
    // callback finds it null and does not read the removal as a cancel. The popover is told to go
    // before the option's action starts.
    if (viewController_ && popoverContent_) {
        auto content = std::exchange(popoverContent_, nullptr);
        removePopoverContainingViewController(viewController_, content, true);
    }
    // The action may finish long after the picker is gone, so its callback carries a copy of the
    // completion instead of the picker.
    auto completion = completion_;
    if (!option) {
        if (completion) completion(nullptr, true);
        return;
    }
    if (!option->actionCompletion()) return;
    option->actionCompletion()([completion](const NSErrorPtr& error, bool cancelled) {
        if (completion) completion(error, cancelled);
    });
}
