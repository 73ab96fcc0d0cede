#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_image_view.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_scroll_view.h"

class KZMediaEntityActionSet;
class KZMediaItemTileCollectionViewCell;

// The layouts the sheet is built from.
inline const char* const KZMediaDetailsViewControllerLayoutName = "KZMediaDetailsViewController";
inline const char* const KZMediaDetailsSubviewLayoutName = "KZMediaDetailsSubview";
inline const char* const KZMediaDetailsActionButtonsSubviewLayoutName = "KZMediaDetailsActionButtonsSubview";

// The details sheet of one item or collection, in a form sheet: its tile (with the call to action for
// items), three rows (date added, size, duration) with the source icon, and a column of the actions the
// rules allow when the sheet loads. A tap runs the action's flow; play, share, upload, add to collection
// and rename dismiss the sheet first and run over the screen that presented it. Main thread only.
class KZMediaDetailsViewController : public KZModalPresentationFormSheetViewController {
public:
    using Completion = std::function<void(const NSObjectPtr& object, bool flag)>;
    // A button's action: its title, the image names per control state and what a tap does.
    struct ActionDescription {
        std::string title;
        std::map<int, std::string> images;
        std::function<void(const UIButtonPtr& button)> touchedBlock;
    };

    // The tablet's sheet when the device's idiom is the pad, else the phone's.
    static std::shared_ptr<KZMediaDetailsViewController> mediaDetailsViewControllerWithMediaEntity(const KZMediaEntityPtr& entity);
    explicit KZMediaDetailsViewController(KZMediaEntityPtr entity);

    const KZMediaEntityPtr& mediaEntity() const { return mediaEntity_; }
    KZMediaItemPtr mediaItem() const;
    KZMediaItemGroupPtr mediaItemGroup() const;
    const Completion& completion() const { return completion_; }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    // The devices the delete action works on; first read from the entity's devices when never set.
    const std::vector<KZDevicePtr>& selectedDevices();
    void setSelectedDevices(std::vector<KZDevicePtr> devices) { selectedDevices_ = std::move(devices); }
    unsigned deleteAction() const { return deleteAction_; }
    void setDeleteAction(unsigned action) { deleteAction_ = action; }
    const std::optional<double>& actionButtonVerticalSpacing() const { return actionButtonVerticalSpacing_; }
    void setActionButtonVerticalSpacing(std::optional<double> spacing) { actionButtonVerticalSpacing_ = spacing; }

    // Outlets.
    UIScrollViewPtr scrollView;
    UIViewPtr mediaDetailsContainerView, actionButtonsContainerView, mediaCollectionViewCellContainerView;
    UILabelPtr dateLabel, sizeLabel, durationLabel;
    UIImageViewPtr deviceSourceImageView;
    std::shared_ptr<KZUIButton> templateActionButton;

    // The action buttons in column order, and the tile.
    const std::vector<UIButtonPtr>& actionButtons() const { return actionButtons_; }
    const UIViewPtr& tileCell() const { return tileCell_; }

    void callCompletion(bool flag);
    virtual void updatedActionButtonsContainerViewByHeightDelta(double) {}
    void touchedDoneButton();
    void touchedMediaItemTileCollectionViewCellButton();
    void touchedActionButton(const UIButtonPtr& button);

    std::vector<ActionDescription> availableActions();
    std::vector<ActionDescription> availableCancelActions();

    void viewDidLoad() override;

protected:
    std::string defaultNibName() const override { return KZMediaDetailsViewControllerLayoutName; }

private:
    void loadSubviews();
    void configureItemTile(const std::shared_ptr<KZMediaItemTileCollectionViewCell>& tile);
    void updateUIForInitialLoad();
    void updateDetailRows();
    void updateUIForActionButtons();
    void markMediaEntityAsWatched();
    void performCallToAction();
    void playMediaItem(bool resume);
    // Dismisses the sheet and then runs the block with the screen that presented it.
    void dismissThen(std::function<void(const UIViewControllerPtr& presenter)> block);
    UIViewControllerPtr presenter() const;
    ValueDictionary trackingInfo() const;
    std::shared_ptr<KZMediaEntityActionSet> actionSet() const;
    void addToCollection(const UIButtonPtr& button);
    std::weak_ptr<KZMediaDetailsViewController> weakSelf();
    UIViewControllerPtr screen() const;

    KZMediaEntityPtr mediaEntity_;
    Completion completion_;
    std::optional<std::vector<KZDevicePtr>> selectedDevices_;
    unsigned deleteAction_ = 0;
    std::optional<double> actionButtonVerticalSpacing_;
    std::map<const UIButton*, ActionDescription> actionButtonActions_;
    std::vector<UIButtonPtr> actionButtons_;
    UIViewPtr tileCell_;
};

class KZMediaDetailsViewController_iPhone : public KZMediaDetailsViewController {
public:
    using KZMediaDetailsViewController::KZMediaDetailsViewController;
    void updatedActionButtonsContainerViewByHeightDelta(double delta) override;
};

class KZMediaDetailsViewController_iPad : public KZMediaDetailsViewController {
public:
    using KZMediaDetailsViewController::KZMediaDetailsViewController;
    void updatedActionButtonsContainerViewByHeightDelta(double delta) override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
};

// Registers the sheet's layouts (once).
void KZRegisterMediaDetailsLayouts();
