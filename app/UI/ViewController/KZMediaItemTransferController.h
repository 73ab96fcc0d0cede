#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/View/KZMediaItemTransferProgressView.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_view.h"

// Keeps the transfer bars of single items current: their progress, colour, status line and time text,
// shown while the item has transfers and faded out when its last one ends. One for the process, on the
// main thread; it holds the bars without owning them.
class KZMediaItemTransferController : public KZMediaItemTransferProgressViewController,
                                      public std::enable_shared_from_this<KZMediaItemTransferController> {
public:
    // Made on first use; the item bars then register with it.
    static std::shared_ptr<KZMediaItemTransferController> sharedMediaItemTransferController();

    KZMediaItemTransferController();
    ~KZMediaItemTransferController() override;

    void addView(KZMediaItemTransferProgressView& view, const KZMediaItemPtr& item) override;
    void removeView(KZMediaItemTransferProgressView& view, const KZMediaItemPtr& item) override;
    std::vector<KZMediaItemTransferProgressView*> mediaItemTransferProgressViewsForMediaItem(const KZMediaItemPtr& item) const;
    void enumerateMediaItemTransferProgressViewsForMediaItem(const KZMediaItemPtr& item,
                                                             const std::function<void(KZMediaItemTransferProgressView&)>& block) const;
    // With no bar, every bar of the item.
    void updateProgressView(KZMediaItemTransferProgressView* view, const KZMediaItemPtr& item);
    void updateProgressViewsForTransfer(const KZDeviceMediaTransferPtr& transfer);
    // Shows the bar, updated, when the item has a transfer.
    void setupInitialProgressViewForMediaItem(const KZMediaItemPtr& item, KZMediaItemTransferProgressView& view, bool animated);

    void transferStateDidChange(const NSNotification& notification);
    void transferProgressDidChange(const NSNotification& notification);
    void transferRateDidChange(const NSNotification& notification);

private:
    std::map<std::string, std::vector<KZMediaItemTransferProgressView*>> mediaItemToViews_;
};
