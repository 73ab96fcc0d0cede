#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_label.h"

inline const char* const KZFoundNewMediaItemsViewControllerLayoutName = "KZFoundNewMediaItemsViewController";

// The sheet of videos newly found in the camera roll: the newest of them as tiles (the first one
// selected), with Upload and Share for the selection. Its bar (Cancel, the camera when the videos were
// recorded in the app, the title, Share and Upload) is part of its layout.
class KZFoundNewMediaItemsViewController : public KZModalPresentationFormSheetViewController,
                                           public UICollectionViewDataSource,
                                           public UICollectionViewDelegate,
                                           public KZUIContextInfoProviding {
public:
    using Completion = std::function<void(const NSObjectPtr& object, bool finished)>;

    static std::shared_ptr<KZFoundNewMediaItemsViewController> initWithNewMediaItemCount(unsigned count);
    explicit KZFoundNewMediaItemsViewController(unsigned count);
    std::string defaultNibName() const override { return KZFoundNewMediaItemsViewControllerLayoutName; }

    unsigned newMediaItemCount() const { return newMediaItemCount_; }
    const std::vector<KZMediaItemPtr>& mediaItems() const { return mediaItems_; }
    bool recordedInApp() const { return recordedInApp_; }
    void setRecordedInApp(bool recorded) { recordedInApp_ = recorded; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    void additionalNewMediaItemsFound(unsigned count);
    // The items of the selected tiles, in the order of their index paths.
    std::vector<KZMediaItemPtr> selectedMediaItems() const;
    std::optional<ValueDictionary> UIContextInfo() const override;
    void callCompletion(bool finished);

    void touchedCancelButton();
    void touchedCameraButton();
    void touchedUploadButton();
    void touchedShareButton();

    // Layout outlets.
    UIButtonPtr cancelButton, cameraButton, uploadButton, shareButton;
    UILabelPtr titleLabel, selectedItemCountLabel;
    UICollectionViewPtr mediaItemCollectionView;

    void viewDidLoad() override;

    long numberOfItemsInSection(UICollectionView&, long) override { return static_cast<long>(mediaItems_.size()); }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView&, const NSIndexPath&) override { updateSelectionState(); }
    void didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPath&) override { updateSelectionState(); }

private:
    void loadMediaItems();
    void updateTitle();
    void updateSelectionState();
    // Dismisses the sheet, then runs the next step with the screen that presented it.
    void dismissThen(std::function<void(const UIViewControllerPtr& presenter)> next);
    unsigned selectedCount() const;

    unsigned newMediaItemCount_;
    std::vector<KZMediaItemPtr> mediaItems_;
    bool recordedInApp_ = false;
    Completion completion_;
};

using KZFoundNewMediaItemsViewControllerPtr = std::shared_ptr<KZFoundNewMediaItemsViewController>;
