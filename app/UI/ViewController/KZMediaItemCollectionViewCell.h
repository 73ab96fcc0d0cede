#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZMediaItemTransferProgressView.h"
#include "app/UI/ViewController/KZMediaCollectionViewCell.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_date_formatter.h"
#include "platform/uikit/ui_label.h"

// What every item cell of the grid shows: artwork, title, date, duration, source-device icon, sharing
// line, transfer progress and the offline veil. Configured by its filters, then its item (held weakly);
// recomputed from both, emptied before reuse.
class KZMediaItemCollectionViewCell : public KZMediaCollectionViewCell {
public:
    using ButtonBlock = std::function<void(const UIButtonPtr& sender)>;

    using KZMediaCollectionViewCell::KZMediaCollectionViewCell;

    KZMediaItemPtr mediaItem() const { return mediaItem_.lock(); }
    void setMediaItem(const KZMediaItemPtr& item);
    unsigned deviceType() const { return deviceType_; }
    void setDeviceType(unsigned type) { deviceType_ = type; }
    const KZDevicePtr& device() const { return device_; }
    void setDevice(KZDevicePtr device) { device_ = std::move(device); }
    int shareStateFilter() const { return shareStateFilter_; }
    void setShareStateFilter(int filter) { shareStateFilter_ = filter; }
    const ButtonBlock& shareDetailsButtonTouchUpInsideBlock() const { return shareDetailsButtonTouchUpInsideBlock_; }
    void setShareDetailsButtonTouchUpInsideBlock(ButtonBlock block) { shareDetailsButtonTouchUpInsideBlock_ = std::move(block); }
    const UIViewPtr& mediaItemOfflineView() const { return mediaItemOfflineView_; }

    // Outlets.
    KZArtworkViewPtr mediaItemArtworkView, shareImageView;
    UIViewPtr shareView;
    UILabelPtr sharedByLabel, titleLabel, durationLabel, dateLabel;
    UIImageViewPtr deviceSourceImageView, itemIsNewImageView;
    UIButtonPtr shareDetailsButton;
    KZMediaItemTransferProgressViewPtr transferProgressView;

    virtual void updateContent();
    virtual UIImagePtr deviceSourceImageForMediaItem(const KZMediaItemPtr& item);
    virtual std::optional<std::string> formattedDateLabelForMediaItem(const KZMediaItemPtr& item);
    virtual std::optional<NSDate> displayDateForMediaItem(const KZMediaItemPtr& item) const { return item->libraryInsertionDate(); }
    virtual std::string mediaItemCellOfflineViewNib() const { return "KZMediaItemCellOfflineView"; }
    void updateShareImageForMediaItem(const KZMediaItemPtr& item);
    virtual bool shouldShowOfflineView() const;
    void touchedShareDetailsButton(const UIButtonPtr& sender);

    void resetSubviews() override;
    std::vector<UIViewPtr> userInteractiveViews() const override;

protected:
    bool isCustomActionItem() const;

private:
    void showOfflineView();
    // The selection mark covers the whole tile, or only the picture of a custom-action tile, which shows
    // nothing below it.
    void fitSelectionMarkToContent();

    std::weak_ptr<KZMediaItem> mediaItem_;
    unsigned deviceType_ = 0;
    KZDevicePtr device_;
    int shareStateFilter_ = 0;
    ButtonBlock shareDetailsButtonTouchUpInsideBlock_;
    UIViewPtr mediaItemOfflineView_;
};

// The Grid mode tile: the item cell plus its bottom status strip (which opens the action menu), the
// large call-to-action button and the preparing-playback veil.
class KZMediaItemTileCollectionViewCell : public KZMediaItemCollectionViewCell {
public:
    using KZMediaItemCollectionViewCell::KZMediaItemCollectionViewCell;

    UIButtonPtr callToActionButton;
    UIViewPtr statusView;
    KZStateObservedButtonPtr statusViewButton;
    UIImageViewPtr statusViewBackgroundImageView;
    UIColorPtr normalBackgroundColorStatusView, highlightedBackgroundColorStatusView, selectedBackgroundColorStatusView;
    UIViewPtr preparingPlaybackView;
    UILabelPtr preparingPlaybackLabel;
    UIImageViewPtr mediaActionsImageView;
    ButtonBlock callToActionButtonTouchUpInsideBlock, statusViewButtonTouchUpInsideBlock;

    void awakeFromNib() override;
    void updateContent() override;
    void resetSubviews() override;
    void layoutSubviews() override;
    std::vector<UIViewPtr> userInteractiveViews() const override;

    void updateCallToActionButton(UIImagePtr image, const std::string& title);
    void touchedCallToActionButton(const UIButtonPtr& sender);
    void touchedStatusViewButton(const UIButtonPtr& sender);
    void repositionDurationAndDateLabels();
    void repositionCallToActionButton();
    double durationDateSpacing() const;
    void updateStatusViewBackground();
};

// The List mode row: the item cell plus the details row (duration, date, size, file type), the copy
// on the filtered device and the second line telling where else the item lies.
class KZMediaItemListCollectionViewCell : public KZMediaItemCollectionViewCell {
public:
    using KZMediaItemCollectionViewCell::KZMediaItemCollectionViewCell;

    KZStateObservedButtonPtr mediaActionsButton;
    ButtonBlock mediaActionsButtonTouchUpInsideBlock;
    UIImageViewPtr deviceImageView, durationDateDividerImageView, dateSizeDividerImageView, sizeFileTypeDividerImageView;
    UILabelPtr sizeLabel, containerFileTypeLabel, localCloudLabel;
    UIViewPtr itemDetailsView, contentDetailsView, localCloudView;

    const KZMediaItemPtr& deviceMediaItem() const { return deviceMediaItem_; }
    const KZMediaItemPtr& localCloudMediaItem() const { return localCloudMediaItem_; }
    CGRect mediaActionsButtonImageRect() const;

    void awakeFromNib() override;
    void updateContent() override;
    void resetSubviews() override;
    std::vector<UIViewPtr> userInteractiveViews() const override;
    UIImagePtr deviceSourceImageForMediaItem(const KZMediaItemPtr&) override { return nullptr; }
    std::optional<std::string> formattedDateLabelForMediaItem(const KZMediaItemPtr&) override { return std::nullopt; }

    void touchedMediaActionsButton(const UIButtonPtr& sender);
    virtual const NSDateFormatter& dateFormatter() const;
    void updateDeviceMediaItems();
    unsigned currentDeviceType() const;
    bool singleDeviceFilter() const;
    std::string formattedDeviceDateLabel(const KZMediaItemPtr& item) const;
    std::optional<std::string> localCloudActionString() const;
    bool useLocalCloudMediaItemForDeviceSourceImage() const;
    bool useDeviceMediaItemForDeviceImage() const;
    void repositionTitle();
    void repositionContentDetailsView();
    void repositionItemDetailsView();
    void repositionItemDetailsSubviews();
    void repositionLocalCloudSubviews();

    // The layout constants taken from the first row loaded.
    struct LayoutConstants {
        double g1 = 0, g2 = 0, g3 = 0;
        CGRect contentDetailsFrame, itemDetailsFrame;
        double deviceImageX = 0;
    };
    static const LayoutConstants& layoutConstants();

private:
    KZMediaItemPtr deviceMediaItem_;
    KZMediaItemPtr localCloudMediaItem_;
};

// The iPhone row: the date without time, and its own offline veil.
class KZMediaItemListCollectionViewCell_iPhone : public KZMediaItemListCollectionViewCell {
public:
    using KZMediaItemListCollectionViewCell::KZMediaItemListCollectionViewCell;
    const NSDateFormatter& dateFormatter() const override;
    std::string mediaItemCellOfflineViewNib() const override { return "KZMediaItemiPhoneListCellOfflineView"; }
};

inline const char* const kMediaItemTileCollectionViewCellReuseIdentifier = "KZMediaItemTileCollectionViewCell";
inline const char* const kMediaItemListCollectionViewCellReuseIdentifier = "KZMediaItemListCollectionViewCell";
inline const char* const kMediaItemListCollectionViewCelliPhoneReuseIdentifier = "KZMediaItemListCollectionViewCell_iPhone";

// Makes a cell from its layout (the reuse identifier names it); null for an unknown name.
UICollectionViewCellPtr KZMediaItemCellFromNib(const std::string& nibName);
