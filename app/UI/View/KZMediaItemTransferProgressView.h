#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_progress_view.h"
#include "platform/uikit/ui_view.h"

class KZMediaItem;

// The transfer progress of an item (under the player's top bar, in the grid's cells): a bar and, when
// shown, a status line. Tells its owner when it is shown or hidden. The item is held weakly.
class KZMediaItemTransferProgressView : public UIView {
public:
    // How the transfers follow a view: called with the view and its new item (none when cleared) on every
    // change of item; the transfer controller installs it and keeps the view's progress and texts current.
    using TransferRegistration = std::function<void(KZMediaItemTransferProgressView&, const std::shared_ptr<KZMediaItem>&)>;
    static void setTransferRegistration(TransferRegistration registration);

    KZMediaItemTransferProgressView();

    std::shared_ptr<KZMediaItem> mediaItem() const { return mediaItem_.lock(); }
    void setMediaItem(const std::shared_ptr<KZMediaItem>& item);

    bool showsStatusMessage() const { return showsStatusMessage_; }
    void setShowsStatusMessage(bool shows);
    unsigned displayOptions() const { return displayOptions_; }
    void setDisplayOptions(unsigned options) { displayOptions_ = options; }
    double progress() const { return progressView_->progress(); }
    void setProgress(double progress) { progressView_->setProgress(progress, false); }
    const std::string& statusMessage() const { return statusLabel_->text(); }
    void setStatusMessage(const std::string& message) { statusLabel_->setText(message); }
    void setHiddenObserver(std::function<void(bool hidden)> observer) { hiddenObserver_ = std::move(observer); }

    void setHidden(bool hidden) override;
    CGSize sizeThatFits(const CGSize& size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIProgressView> progressView_;
    std::shared_ptr<UILabel> statusLabel_;
    bool showsStatusMessage_ = false;
    unsigned displayOptions_ = 0;
    std::function<void(bool)> hiddenObserver_;
    std::weak_ptr<KZMediaItem> mediaItem_;
};

using KZMediaItemTransferProgressViewPtr = std::shared_ptr<KZMediaItemTransferProgressView>;
