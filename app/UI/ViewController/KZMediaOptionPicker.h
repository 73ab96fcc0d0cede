#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"

// One way to carry out an action: its text, its picture (popover rows only) and what it does. The
// action receives an option completion, which it calls once with (error, cancelled).
class KZMediaOption : public NSObject {
public:
    using OptionCompletion = std::function<void(const NSErrorPtr& error, bool cancelled)>;
    using ActionCompletion = std::function<void(OptionCompletion completion)>;

    KZMediaOption(std::string name, UIImagePtr image, ActionCompletion actionCompletion)
        : name_(std::move(name)), image_(std::move(image)), actionCompletion_(std::move(actionCompletion)) {}
    KZMediaOption(std::string name, ActionCompletion actionCompletion) : KZMediaOption(std::move(name), nullptr, std::move(actionCompletion)) {}

    const std::string& name() const { return name_; }
    const UIImagePtr& image() const { return image_; }
    const ActionCompletion& actionCompletion() const { return actionCompletion_; }

private:
    std::string name_;
    UIImagePtr image_;
    ActionCompletion actionCompletion_;
};

using KZMediaOptionPtr = std::shared_ptr<KZMediaOption>;

// Asks the user to choose one of a few ways to act on some items, as an action sheet on the phone and
// as a list in a popover on the tablet, then runs the chosen way. A subclass gives the title and the
// options. The presented sheet or list keeps the picker until a choice or the cancel is handled; a
// tap outside the tablet's popover is a cancel. The completion runs once.
class KZMediaOptionPicker : public NSObject, public KZPopoverControllerDelegate {
public:
    using Completion = std::function<void(const NSErrorPtr& error, bool cancelled)>;

    KZMediaOptionPicker(std::vector<KZMediaItemPtr> mediaItems, UIViewPtr view, const UIViewControllerPtr& viewController,
                        ValueDictionary trackingInfo, Completion completion);

    virtual std::string title() const { return {}; }
    virtual std::vector<KZMediaOptionPtr> options() { return {}; }

    // Presents the picker. With neither a view nor a screen there is nowhere to show it: the
    // completion gets (nil, YES) at once.
    void show();
    void showPopover();
    void showActionSheet();
    // Runs the option; none is a cancel.
    void performActionForOption(const KZMediaOptionPtr& option);

    const std::vector<KZMediaItemPtr>& mediaItems() const { return mediaItems_; }
    const std::shared_ptr<KZViewController>& viewController() const { return viewController_; }
    const ValueDictionary& trackingInfo() const { return trackingInfo_; }
    const UIViewPtr& view() const { return view_; }

    void popoverControllerDidDismissPopover(KZPopoverController& popover) override;

private:
    std::vector<KZMediaItemPtr> mediaItems_;
    UIViewPtr view_;
    std::shared_ptr<KZViewController> viewController_;
    ValueDictionary trackingInfo_;
    Completion completion_;
    UIViewControllerPtr popoverContent_;
    bool finished_ = false;
};

using KZMediaOptionPickerPtr = std::shared_ptr<KZMediaOptionPicker>;
