#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/ui_progress_view.h"
#include "platform/uikit/ui_view.h"

class KZMediaItemGroup;

// The progress bar of a group's transfers in the grid's group cells. The group is held weakly.
class KZMediaItemGroupTransferProgressView : public UIView {
public:
    // Called with the view and its new group (none when cleared); the group transfer controller
    // installs it and keeps the view's progress current.
    using TransferRegistration =
        std::function<void(KZMediaItemGroupTransferProgressView&, const std::shared_ptr<KZMediaItemGroup>&)>;
    static void setTransferRegistration(TransferRegistration registration);

    KZMediaItemGroupTransferProgressView();

    std::shared_ptr<KZMediaItemGroup> group() const { return group_.lock(); }
    void setGroup(const std::shared_ptr<KZMediaItemGroup>& group);
    double progress() const { return progressView_->progress(); }
    void setProgress(double progress) { progressView_->setProgress(progress, false); }
    unsigned displayOptions() const { return displayOptions_; }
    void setDisplayOptions(unsigned options) { displayOptions_ = options; }

    void layoutSubviews() override;

private:
    std::shared_ptr<UIProgressView> progressView_;
    unsigned displayOptions_ = 0;
    std::weak_ptr<KZMediaItemGroup> group_;
};

using KZMediaItemGroupTransferProgressViewPtr = std::shared_ptr<KZMediaItemGroupTransferProgressView>;
