/*
 * Runs one "send to" session from showing the device list to reporting its outcome. showFromRect
 * stores the tracking data and completion, wraps the list in a navigation screen and shows it as a
 * popover or a modal form sheet. The list answers through a block that leads to finish, which
 * closes the screen, queues the transfers and calls the completion. A popover closed from outside
 * ends the session without finish. In both endings self_ is cleared, and an empty self_ marks the
 * session as over.
 */
#include "app/UI/ViewController/KZMediaItemsTransferOptionsController.h"

#include <string>
#include <utility>

#include "app/Device/KZTransferNotificationManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemsTransferOptionsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

KZMediaItemsTransferOptionsController::KZMediaItemsTransferOptionsController(std::vector<KZMediaItemPtr> mediaItems,
                                                                             UIViewControllerPtr viewController)
    : viewController_(std::move(viewController)), mediaItems_(std::move(mediaItems)) {}

void KZMediaItemsTransferOptionsController::showFromRect(const CGRect& rect, const UIViewPtr& view, bool, const ValueDictionary& trackingInfo,
                                                         Completion completion) {
    trackingInfo_ = trackingInfo;
    completion_ = std::move(completion);
    // The controller must already be owned by a shared_ptr, or shared_from_this throws. From here
    // it holds itself, so the caller may drop its pointer while the list is open.
    self_ = std::static_pointer_cast<KZMediaItemsTransferOptionsController>(shared_from_this());
    // The block holds only a weak pointer, so the list does not keep its controller alive; self_
    // alone does that until the session ends.
    std::weak_ptr<KZMediaItemsTransferOptionsController> weak = self_;
    auto list = std::make_shared<KZMediaItemsTransferOptionsViewController>(
        [weak](UIViewController&, const std::vector<KZDevicePtr>* chosen) {
            if (auto self = weak.lock()) self->finish(chosen);
        });
    // One item lends the list its own title, or an empty one if it has none. Three items give "3 "
    // followed by the localized word, and an empty list of items sets no title.
    if (mediaItems_.size() == 1) {
        list->setTitle(mediaItems_.front()->title().value_or(""));
    } else if (mediaItems_.size() > 1) {
        list->setTitle(std::to_string(mediaItems_.size()) + " " + NSLocalizedString("SV_NAVIGATIONBAR_TITLE_VIDEOS"));
    }
    auto navigation = UINavigationController::initWithRootViewController(list);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        presentPopoverFromRect(rect, view, navigation);
    } else if (viewController_) {
        viewController_->presentViewController(navigation, true);
    }
}

void KZMediaItemsTransferOptionsController::presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view,
                                                                   const UIViewControllerPtr& content) {
    popoverController_ = std::make_shared<KZPopoverController>(content);
    // The list's rows below the navigation bar.
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(content)) {
        if (auto list = navigation->topViewController()) {
            // Asking for the view loads it, and viewDidLoad then computes the size read on the
            // next line. Rows 88 points high under a 44 point bar give a popover content height of
            // 132.
            list->view();
            const CGSize rows = list->contentSizeForViewInPopover();
            popoverController_->setPopoverContentSize(
                CGSizeMake(rows.width, rows.height + navigation->navigationBar()->frame().size.height));
        }
    }
    popoverController_->setDelegate(std::static_pointer_cast<KZMediaItemsTransferOptionsController>(shared_from_this()));
    popoverController_->presentPopoverFromRect(rect, view, UIPopoverArrowDirectionDown, 0, true);
}

void KZMediaItemsTransferOptionsController::dismissPopover() {
    // The member is emptied before the popover closes, so a dismissal callback arriving meanwhile
    // no longer matches it and is ignored.
    if (auto popover = std::exchange(popoverController_, nullptr)) popover->dismissPopoverAnimated(true);
}

void KZMediaItemsTransferOptionsController::popoverControllerDidDismissPopover(KZPopoverController& popover) {
    if (popoverController_.get() != &popover) return;
    // Closed from outside: the popover is forgotten and nothing is sent or reported.
    auto keep = std::exchange(self_, nullptr);
    popoverController_.reset();
    completion_ = nullptr;
}

void KZMediaItemsTransferOptionsController::finish(const std::vector<KZDevicePtr>* chosen) {
    // Taking self_ makes the session end once: a second call finds it null and returns before
    // anything is queued twice. The local copy also keeps the controller alive while its screen
    // closes.
    auto keep = std::exchange(self_, nullptr);
    if (!keep) return;
    if (popoverController_) {
        dismissPopover();
    } else if (viewController_ && viewController_->presentedViewController()) {
        viewController_->dismissViewControllerAnimated(true);
    }
    auto context = trackingInfo_.find(KZDeviceTrackingUIContextInfoKey);
    std::optional<ValueDictionary> uiContext;
    if (context != trackingInfo_.end() && context->second.isDictionary()) uiContext = *context->second.asDictionary();
    auto trigger = trackingInfo_.find(KZDeviceTrackingTriggerKey);
    // A missing trigger is reported as 0.
    const unsigned triggerNumber = trigger == trackingInfo_.end() ? 0 : static_cast<unsigned>(trigger->second.integerValue());
    // Null means cancel, so the loops are skipped.
    if (chosen) {
        for (const auto& device : *chosen) {
            std::vector<KZMediaItemPtr> sent;
            for (const auto& item : mediaItems_) {
                // A device gets only what it can take. Three items for two devices, one of which
                // refuses one item, make five transfers and two batches.
                if (!KZMediaActionUtils::canTransferMediaEntity(item, device)) continue;
                KZEventTracker::sharedTracker()->beginUploadWithTrigger(triggerNumber, uiContext, item, device);
                device->queueTransferForMediaItem(item);
                sent.push_back(item);
            }
            KZTransferNotificationManager::sharedInstance()->createBatchWithItems(sent, device->identifier());
        }
    }
    // Moved out before the call, so a completion that shows the list again does not have its new
    // completion cleared afterwards.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    // The error is null on this path; an empty choice counts as cancelled, just like a null one.
    if (completion) completion(nullptr, !chosen || chosen->empty());
}
