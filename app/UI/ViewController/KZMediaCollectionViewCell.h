#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_image_view.h"

// A button that tells its owner whenever it becomes highlighted or selected, or stops being so (the
// cells colour their strips and overlays after their buttons' states).
class KZStateObservedButton : public UIButton {
public:
    using StateObserver = std::function<void(KZStateObservedButton&)>;
    void setStateObserver(StateObserver observer) { observer_ = std::move(observer); }
    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;

private:
    StateObserver observer_;
};

using KZStateObservedButtonPtr = std::shared_ptr<KZStateObservedButton>;

// The selection behaviour every cell of the content grid shares: the selection mark and veil, the
// highlight overlay, whether selection is allowed, and the reset before reuse.
class KZMediaCollectionViewCell : public UICollectionViewCell {
public:
    using UICollectionViewCell::UICollectionViewCell;

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    const UIImageViewPtr& selectedImageView() const { return selectedImageView_; }
    void setSelectedImageView(UIImageViewPtr view) { selectedImageView_ = std::move(view); }
    const UIImageViewPtr& highlightedImageView() const { return highlightedImageView_; }
    void setHighlightedImageView(UIImageViewPtr view) { highlightedImageView_ = std::move(view); }
    const UIColorPtr& defaultSelectedImageViewBackgroundColor() const { return defaultSelectedImageViewBackgroundColor_; }

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void prepareForReuse() override { resetSubviews(); }
    void awakeFromNib() override;

    // Empties the cell: at load and before reuse.
    virtual void resetSubviews();
    // The views that take touches themselves.
    virtual std::vector<UIViewPtr> userInteractiveViews() const { return {}; }
    virtual bool providesSelectionNotAllowedView() const { return false; }
    void updateSelectedImageView();

    // Whether a view is shown and takes touches (the interactive views' test).
    static bool isVisibleAndEnabled(const UIControlPtr& control) { return control && !control->isHidden() && control->isEnabled(); }

private:
    bool allowsSelection_ = true;
    UIImageViewPtr selectedImageView_;
    UIImageViewPtr highlightedImageView_;
    UIColorPtr defaultSelectedImageViewBackgroundColor_;
};
