#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_view_controller.h"

// Sends items to home-network devices: shows the "send to" list (a popover pointing down on the
// tablet, a modal screen on the phone) and, on send, queues one transfer per item and chosen device,
// tells the event tracker and opens one notification batch per device.
class KZMediaItemsTransferOptionsController : public NSObject, public KZPopoverControllerDelegate {
public:
    using Completion = std::function<void(const NSErrorPtr& error, bool cancelled)>;

    KZMediaItemsTransferOptionsController(std::vector<KZMediaItemPtr> mediaItems, UIViewControllerPtr viewController);

    void showFromRect(const CGRect& rect, const UIViewPtr& view, bool animated, const ValueDictionary& trackingInfo,
                      Completion completion);
    void presentPopoverFromRect(const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& content);
    void dismissPopover();
    // A tap outside the popover closes it: nothing is sent and the completion is not called.
    void popoverControllerDidDismissPopover(KZPopoverController& popover) override;

    const std::shared_ptr<KZPopoverController>& popoverController() const { return popoverController_; }
    const std::vector<KZMediaItemPtr>& mediaItems() const { return mediaItems_; }

private:
    void finish(const std::vector<KZDevicePtr>* chosen);

    std::shared_ptr<KZPopoverController> popoverController_;
    UIViewControllerPtr viewController_;
    std::vector<KZMediaItemPtr> mediaItems_;
    ValueDictionary trackingInfo_;
    Completion completion_;
    // Kept while the list is shown: the list's blocks refer to the controller.
    std::shared_ptr<KZMediaItemsTransferOptionsController> self_;
};
