/*
 * Sets up what a picker tab lists and hands the picked items back to whoever opened it. Attaching
 * the screen turns selection mode on; performCollectionAction then stores the selection and
 * switches the mode off, which leads through the screen's override into toggleSelectionMode, where
 * the completion block gets selectedItems_. The music query at the end is independent of that
 * flow.
 */
#include "app/UI/ViewController/ContentTabs/KZMediaPickerViewController.h"

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/UI/ViewController/KZAddToCollectionController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZHomeViewController.h"

ValueDictionary KZMediaPickerViewController::UIContextInfo() const { return UIContextInfoWithPage(6); }

KZMediaItemsQueryDescriptorPtr KZMediaPickerViewController::defaultQueryDescriptorForKey(const Value&) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    descriptor->setMediaType(0xFF00);
    descriptor->setDeviceType(KZDeviceUIUtils::deviceTypeForAllVideos());
    return descriptor;
}

void KZMediaPickerViewController::didMoveToParentViewController(UIViewController* parent) {
    // The picker opens in selection mode.
    if (parent && !grid_->selectionMode()) grid_->toggleSelectionMode();
}

void KZMediaPickerViewController::performCollectionAction() {
    // Like every bulk action, adding needs a selection.
    auto selection = grid_->selectedMediaItems();
    if (!selection || selection->count() == 0) return;
    // The selection must be stored before the mode is toggled: the toggle calls back into
    // toggleSelectionMode below, which passes selectedItems_ on and clears it.
    selectedItems_ = selection;
    grid_->toggleSelectionMode();
}

void KZMediaPickerViewController::toggleSelectionMode() {
    // This runs after the grid has switched, so a false mode means selection has just ended. If it
    // ended without performCollectionAction, the block receives null.
    if (!grid_->selectionMode()) {
        const auto& options = grid_->options();
        auto found = options ? options->find(kMediaPickerViewControllerOptionKey_CompletionBlock) : ValueDictionary::const_iterator();
        if (options && found != options->end())
            if (auto completion = found->second.asObjectOf<KZMediaPickerCompletionBlock>(); completion && completion->block)
                completion->block(selectedItems_);
    }
    // Cleared on entry and on exit, so no later round reports an earlier pick.
    selectedItems_ = nullptr;
}

KZMediaItemsQueryDescriptorPtr KZMusicViewController::defaultQueryDescriptorForKey(const Value& key) {
    auto descriptor = std::make_shared<KZMediaItemsQueryDescriptor>();
    // The key itself is the device type mask, unlike in the picker, which ignores its key.
    descriptor->setDeviceType(static_cast<unsigned>(key.integerValue()));
    descriptor->setMediaType(0xFF);
    descriptor->sortDescriptor()->setItemSortKey(KZMediaItemPropertyLibraryInsertionDate);
    descriptor->sortDescriptor()->setItemSortingOrder(1);
    descriptor->setMediaFileLocation(0);
    return descriptor;
}
