/*
 * Declares the grid cells for media groups: a base that binds a group to its views, a list row
 * with a details button and a tile with three pictures and a status strip. Subclasses change what
 * is shown by overriding updateContent or the list of picture views, and call the base in their
 * resets.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZMediaItemGroupTransferProgressView.h"
#include "app/UI/ViewController/KZMediaCollectionViewCell.h"
#include "platform/uikit/ui_label.h"

// A group of the grid (a collection, a folder): artworks of its representative items, name, entry
// count, kind icon and the transfer progress of its items. The group is held weakly.
class KZMediaItemGroupCollectionViewCell : public KZMediaCollectionViewCell {
public:
    using ButtonBlock = std::function<void(const UIButtonPtr& sender)>;
    using KZMediaCollectionViewCell::KZMediaCollectionViewCell;

    // Views may be null; the code checks each before use, so a layout can leave some out.
    KZArtworkViewPtr mediaItemArtworkView;
    UILabelPtr titleLabel, mediaItemCountLabel;
    UIImageViewPtr groupTypeImageView;
    KZMediaItemGroupTransferProgressViewPtr progressView;

    // Null when no group is set or the group has been destroyed, so hold the result while working
    // with it.
    KZMediaItemGroupPtr group() const { return group_.lock(); }
    void setGroup(const KZMediaItemGroupPtr& group);
    virtual void updateContent();
    // Its length decides how many representative items are requested, and its order which item
    // goes where. Entries may be null.
    virtual std::vector<KZArtworkViewPtr> representativeMediaItemArtworkViews() const { return {mediaItemArtworkView}; }
    void resetSubviews() override;

private:
    // Weak, so a cell does not keep its group alive.
    std::weak_ptr<KZMediaItemGroup> group_;
};

// The list row: its title grows in height with the text, and its details button also controls the
// highlight picture.
class KZMediaItemGroupListCollectionViewCell : public KZMediaItemGroupCollectionViewCell {
public:
    using KZMediaItemGroupCollectionViewCell::KZMediaItemGroupCollectionViewCell;

    KZStateObservedButtonPtr mediaDetailsButton;
    // May be empty, in which case a tap is ignored; cleared on reset.
    ButtonBlock mediaDetailsButtonTouchUpInsideBlock;

    void awakeFromNib() override;
    void updateContent() override;
    void repositionTitle();
    void resetSubviews() override;
    std::vector<UIViewPtr> userInteractiveViews() const override;
    void touchedMediaDetailsButton(const UIButtonPtr& sender);
    CGRect mediaActionsButtonImageRect() const;
};

// The tile: up to three representative pictures above the common texts, plus a strip whose
// background follows its button.
class KZMediaItemGroupTileCollectionViewCell : public KZMediaItemGroupCollectionViewCell {
public:
    using KZMediaItemGroupCollectionViewCell::KZMediaItemGroupCollectionViewCell;

    UIViewPtr statusView;
    KZStateObservedButtonPtr statusViewButton;
    UIImageViewPtr statusViewBackgroundImageView;
    KZArtworkViewPtr mediaItemArtworkView2, mediaItemArtworkView3;
    // Each may be null, which gives a clear background.
    UIColorPtr normalBackgroundColorStatusView, highlightedBackgroundColorStatusView, selectedBackgroundColorStatusView;
    ButtonBlock statusViewButtonTouchUpInsideBlock;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void resetSubviews() override;
    std::vector<UIViewPtr> userInteractiveViews() const override;
    std::vector<KZArtworkViewPtr> representativeMediaItemArtworkViews() const override {
        return {mediaItemArtworkView, mediaItemArtworkView2, mediaItemArtworkView3};
    }
    void touchedStatusViewButton(const UIButtonPtr& sender);
    void updateStatusViewBackground();
};

inline const char* const kMediaItemGroupTileCollectionViewCellReuseIdentifier = "KZMediaItemGroupTileCollectionViewCell";
inline const char* const kMediaItemGroupListCollectionViewCellReuseIdentifier = "KZMediaItemGroupListCollectionViewCell";
