#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_view.h"

// The bulk actions of selection mode, one bit each; the same bits are the display options' content
// actions.
enum KZSelectionModeAction : unsigned {
    KZSelectionModeActionAddToCollection = 1,
    KZSelectionModeActionRemoveFromCollection = 2,
    KZSelectionModeActionDelete = 8,
    KZSelectionModeActionShare = 16,
    KZSelectionModeActionUnshare = 32,
    KZSelectionModeActionTransfer = 128,
    KZSelectionModeActionUpload = 256,
    KZSelectionModeActionDownload = 512,
};
// Also asks for the upload button's state (the specific-actions bar's re-upload).
inline constexpr unsigned KZSelectionModeActionUploadState = 0x800000;

class KZBottomBarSelectionModeView;

class KZBottomBarSelectionModeViewDelegate {
public:
    virtual ~KZBottomBarSelectionModeViewDelegate() = default;
    virtual void bottomBarSelectionModeViewDidSelectAction(KZBottomBarSelectionModeView& bar, unsigned action,
                                                           const UIViewPtr& view) = 0;
};

inline const char* const KZBottomBarSelectionModeViewLayoutName = "KZBottomBarSelectionModeView";
inline const char* const KZBottomBarSpecificActionsSelectionModeViewLayoutName = "KZBottomBarSpecificActionsSelectionModeView";

// The bottom bar of selection mode: one button per bulk action, shown when its bit is available.
// When none of the right-aligned buttons shows, the button container spans the whole bar.
class KZBottomBarSelectionModeView : public UIView {
public:
    using UIView::UIView;

    unsigned availableActions() const { return availableActions_; }
    // The buttons follow at the next layout pass.
    void setAvailableActions(unsigned actions);
    const std::optional<unsigned>& rightAlignedActions() const { return rightAlignedActions_; }
    void setRightAlignedActions(std::optional<unsigned> actions) { rightAlignedActions_ = actions; }
    std::shared_ptr<KZBottomBarSelectionModeViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZBottomBarSelectionModeViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The button of one action bit; none for other bits.
    UIButtonPtr buttonForAction(unsigned action) const;
    void setActionEnabled(unsigned action, bool enabled);
    // Tells the delegate the action of the touched button.
    void touchedActionButton(unsigned action, const UIButtonPtr& sender);
    void updateButtonHiddenStates();

    void layoutSubviews() override;
    void awakeFromNib() override;

    // Outlets.
    UIViewPtr buttonBarView;
    UIButtonPtr addToCollectionButton, removeFromCollectionButton, deleteButton, shareButton, unshareButton, transferButton,
        uploadButton, downloadButton;

private:
    unsigned availableActions_ = 0;
    std::optional<unsigned> rightAlignedActions_;
    std::weak_ptr<KZBottomBarSelectionModeViewDelegate> delegate_;
};

using KZBottomBarSelectionModeViewPtr = std::shared_ptr<KZBottomBarSelectionModeView>;
