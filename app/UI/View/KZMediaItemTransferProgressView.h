#pragma once

#include <memory>

#include "app/UI/View/KZMediaEntityTransferProgressView.h"

class KZMediaItem;
class KZMediaItemTransferProgressView;

// What an item's bar needs of the process-wide item transfer controller, which keeps every registered
// bar current from the transfer notifications.
class KZMediaItemTransferProgressViewController {
public:
    virtual ~KZMediaItemTransferProgressViewController() = default;
    virtual void addView(KZMediaItemTransferProgressView& view, const std::shared_ptr<KZMediaItem>& item) = 0;
    // With no item, every registration of the view.
    virtual void removeView(KZMediaItemTransferProgressView& view, const std::shared_ptr<KZMediaItem>& item) = 0;
};

// The transfer bar of one media item (grid cells, the player's top bar). Setting an item registers the
// bar with the shared controller; the item is held weakly and the bar unregisters when it goes.
class KZMediaItemTransferProgressView : public KZMediaEntityTransferProgressView {
public:
    using KZMediaEntityTransferProgressView::KZMediaEntityTransferProgressView;
    ~KZMediaItemTransferProgressView() override;

    // The controller the bars register with; the item transfer controller installs itself on first use.
    static std::shared_ptr<KZMediaItemTransferProgressViewController> sharedMediaItemTransferController();
    static void setSharedMediaItemTransferController(std::shared_ptr<KZMediaItemTransferProgressViewController> controller);

    std::shared_ptr<KZMediaItem> mediaItem() const { return mediaItem_.lock(); }
    void setMediaItem(const std::shared_ptr<KZMediaItem>& item);

private:
    std::weak_ptr<KZMediaItem> mediaItem_;
    bool registered_ = false;
};

using KZMediaItemTransferProgressViewPtr = std::shared_ptr<KZMediaItemTransferProgressView>;
