/*
 * Leads the user through adding media items to a collection: into a new one, into an existing one,
 * or by picking the items first. A preset option goes straight to its step, otherwise an action
 * sheet asks; either way the caller's completion can veto the step before it starts. The steps end
 * in a call to the cloud device, or, for the media picker, in a new collection action for the
 * picked items. Screens and handlers outlive the call that opened them, so their closures hold a
 * shared reference to the controller, which must therefore be owned by a shared_ptr.
 */
#include "app/UI/ViewController/KZAddToCollectionController.h"

#include "app/Categories/UIActionSheet+KZ.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/KZAddToExistingCollectionViewController.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaActionUtilsFlowSupport.h"
#include "app/UI/ViewController/KZTextInputViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_action_sheet.h"

namespace {
constexpr unsigned kMediaPickerTrigger = 8;
}  // namespace

KZAddToCollectionController::KZAddToCollectionController(Entities mediaItems, UIViewControllerPtr viewController)
    : mediaItems_(std::move(mediaItems)), viewController_(std::move(viewController)) {}

std::shared_ptr<KZAddToCollectionController> KZAddToCollectionController::self() {
    return std::static_pointer_cast<KZAddToCollectionController>(shared_from_this());
}

// Asks the completion with its cancel flag false and the step's name in the dictionary; a false
// return stops the step. Without a completion every step may run.
bool KZAddToCollectionController::mayRunStep(const std::string& step) {
    if (!completion_) return true;
    return completion_(nullptr, false, ValueDictionary{{KZAddToCollectionOptionKey, Value(step)}});
}

void KZAddToCollectionController::showFromRect(const CGRect& rect, const UIViewPtr& view, bool animated,
                                               StepCompletion completion) {
    // Stored before any step is chosen, because mayRunStep() reads it, and the sheet's handlers do
    // so long after this method has returned.
    completion_ = std::move(completion);
    const std::string option = addToCollectionOption_.value_or("");
    if (option == KZAddToCollectionOptionAddWithMediaPicker) {
        if (mayRunStep(KZAddToCollectionOptionAddWithMediaPicker)) showMediaPicker();
    } else if (option == KZAddToCollectionOptionAddToNewCollection) {
        if (mayRunStep(KZAddToCollectionOptionAddToNewCollection)) showAddToNewCollectionFrom(rect, view);
    } else if (option == KZAddToCollectionOptionAddToExistingCollection) {
        if (mayRunStep(KZAddToCollectionOptionAddToExistingCollection)) showAddEntitiesToExistingCollectionFrom(mediaItems_, rect, view);
    } else {
        // The sheet has no delegate and this controller keeps no pointer to it, so the handlers'
        // references are what keep the controller alive until a button is pressed.
        auto keep = self();
        auto sheet = std::make_shared<UIActionSheet>("", std::weak_ptr<UIActionSheetDelegate>(), NSLocalizedString("SH_CANCEL"), "",
                                                     std::vector<std::string>{NSLocalizedString("ATCC_CREATENEW"),
                                                                              NSLocalizedString("ATCC_ADDTOEXISTING")});
        // No destructive button: the other buttons come first.
        const long first = 0;
        // Handlers are bound by index in the order of the titles above: 0 creates a new
        // collection, 1 adds to an existing one.
        setButtonHandler(*sheet, first, false, [keep, rect, view](long) {
            if (keep->mayRunStep(KZAddToCollectionOptionAddToNewCollection)) keep->showAddToNewCollectionFrom(rect, view);
        });
        setButtonHandler(*sheet, first + 1, false, [keep, rect, view](long) {
            if (keep->mayRunStep(KZAddToCollectionOptionAddToExistingCollection))
                keep->showAddEntitiesToExistingCollectionFrom(keep->mediaItems_, rect, view);
        });
        // Cancelling passes true and no options; the completion's return value is not used, as
        // there is no step left to stop.
        setButtonHandler(*sheet, sheet->cancelButtonIndex(), true, [keep](long) {
            if (keep->completion_) keep->completion_(nullptr, true, std::nullopt);
        });
        // Without a view the sheet is anchored to the presenting screen; with neither, no sheet is
        // shown.
        const UIViewPtr anchor = view ? view : (viewController_ ? viewController_->view() : nullptr);
        if (anchor) sheet->showFromRect(rect, anchor, animated);
    }
}

// The rectangle and view go unused, since the form is presented modally as a form sheet and needs
// no anchor.
void KZAddToCollectionController::showAddToNewCollectionFrom(const CGRect&, const UIViewPtr&) {
    auto keep = self();
    std::weak_ptr<UIViewController> presenter = viewController_;
    auto form = std::make_shared<KZTextInputViewController>(
        [keep, presenter](const std::optional<std::string>& text, const NSErrorPtr& error) {
            // A collection is created only if a name came back without an error; the form is
            // closed in either case.
            if (text && !error) keep->createCollectionWithName(*text, ValueDictionary{});
            if (auto screen = presenter.lock()) screen->dismissViewControllerAnimated(true);
        });
    form->setDoneButtonTitle(NSLocalizedString("SH_CREATE"));
    form->setPlaceholder(NSLocalizedString("SH_CREATE_NEW_COLLECTION"));
    form->setTitle(NSLocalizedString("ATCC_CREATENEW_TITLE"));
    if (!mediaItems_.empty()) {
        // One item takes the singular text and three take the plural with 3 filled in; with no
        // items the status line is not set at all.
        form->setStatusTitle(KZLocalizedFormat(mediaItems_.size() < 2 ? "SH_VIDEO_SELECTED" : "SH_VIDEOS_SELECTED",
                                               {Value(static_cast<std::int64_t>(mediaItems_.size()))}));
    }
    form->setModalPresentationStyle(UIModalPresentationFormSheet);
    if (viewController_) viewController_->presentViewController(form, true);
}

// The entities passed in only reach the list screen, while the items added in the end are
// mediaItems_. The calls in showFromRect() pass mediaItems_, so both are the same there.
void KZAddToCollectionController::showAddEntitiesToExistingCollectionFrom(const Entities& entities, const CGRect&,
                                                                          const UIViewPtr&) {
    // A known parent collection is already the target, so the user is not asked to choose one.
    if (parentCollection_) {
        addEntitiesToCollection(parentCollection_, std::nullopt);
        return;
    }
    auto keep = self();
    std::weak_ptr<UIViewController> presenter = viewController_;
    auto list = std::make_shared<KZAddToExistingCollectionViewController>(
        entities, [keep, presenter](const KZMediaItemGroupPtr& collection, const std::optional<std::string>& name,
                                    const NSErrorPtr& error) {
            // The list is closed even after an error, but only an error-free answer goes on to add
            // the items.
            if (auto screen = presenter.lock()) screen->dismissViewControllerAnimated(true);
            if (!error) keep->addEntitiesToCollection(collection, name);
        });
    list->setSelectedCount(static_cast<unsigned>(mediaItems_.size()));
    list->setModalPresentationStyle(UIModalPresentationFormSheet);
    if (viewController_) viewController_->presentViewController(list, true);
}

void KZAddToCollectionController::addEntitiesToCollection(const KZMediaItemGroupPtr& collection,
                                                          const std::optional<std::string>& name) {
    // A collection means an existing one was chosen. None means the items go into a new collection
    // with the given name, or an empty name if there is none.
    if (collection) {
        if (auto cloud = KZMediaActionFlowCloudDevice())
            cloud->addEntities(mediaItems_, std::vector<KZMediaItemGroupPtr>{collection},
                               std::vector<std::string>{collection->name().value_or("")}, trackingInfo_);
    } else {
        createCollectionWithName(name.value_or(""), trackingInfo_);
    }
}

void KZAddToCollectionController::createCollectionWithName(const std::string& name, const ValueDictionary& trackingInfo) {
    // Without a cloud device the request is dropped silently. The parent collection goes along, so
    // a collection created from the name form is tied to it when one is set.
    if (auto cloud = KZMediaActionFlowCloudDevice()) cloud->createCollection(name, mediaItems_, parentCollection_, trackingInfo);
}

void KZAddToCollectionController::showMediaPicker() {
    auto home = KZHomeViewController::sharedHomeViewController();
    if (!home) return;
    auto keep = self();
    std::weak_ptr<KZHomeViewController> weakHome = home;
    // The block is handed to the home screen itself, so it refers back to that screen weakly to
    // avoid keeping it alive.
    auto block = std::make_shared<KZMediaPickerCompletionBlock>([keep, weakHome](const std::shared_ptr<KZMediaEntityActionSet>& picked) {
        if (picked && !picked->entities().empty()) {
            // The picked entities replace mediaItems_ for this action. Naming the add-to-existing
            // step and passing on the parent collection, if set, carries the choice already made
            // here into the new action.
            ValueDictionary options{{KZAddToCollectionOptionKey, Value(KZAddToCollectionOptionAddToExistingCollection)}};
            if (keep->parentCollection_) options[KZAddToCollectionParentCollectionKey] = Value(NSObjectPtr(keep->parentCollection_));
            const ValueDictionary tracking{{KZDeviceTrackingUIContextInfoKey, Value(firstAvailableUIContextInfo(keep->viewController_))},
                                           {KZDeviceTrackingTriggerKey, Value(static_cast<std::int64_t>(kMediaPickerTrigger))}};
            KZMediaActionUtils::performCollectionAction(picked, CGRectZero, nullptr, keep->viewController_, options, tracking,
                                                        nullptr);
        }
        // Runs after an empty or missing pick too, so the user leaves the picker for the
        // collections screen in every case where home still exists.
        if (auto shown = weakHome.lock()) shown->toggleContentViewController(kContentViewControllerId_Collections, std::nullopt);
    });
    home->toggleContentViewController(kContentViewControllerId_MediaPicker,
                                      ValueDictionary{{kMediaPickerViewControllerOptionKey_CompletionBlock, Value(NSObjectPtr(block))}});
}
