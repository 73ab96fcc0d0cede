#pragma once

#include <memory>

#include "app/UI/View/KZMediaEntityTransferProgressView.h"

class KZMediaItemGroup;
class KZMediaItemGroupTransferProgressView;

// What a group's bar needs of the process-wide group transfer controller.
class KZMediaItemGroupTransferProgressViewController {
public:
    virtual ~KZMediaItemGroupTransferProgressViewController() = default;
    virtual void addView(KZMediaItemGroupTransferProgressView& view, const std::shared_ptr<KZMediaItemGroup>& group) = 0;
    // With no group, every registration of the view.
    virtual void removeView(KZMediaItemGroupTransferProgressView& view, const std::shared_ptr<KZMediaItemGroup>& group) = 0;
};

// The transfer bar of a collection (the grid's group cells) while its items come down from the cloud.
// The group is held weakly; the bar unregisters when it goes.
class KZMediaItemGroupTransferProgressView : public KZMediaEntityTransferProgressView {
public:
    using KZMediaEntityTransferProgressView::KZMediaEntityTransferProgressView;
    ~KZMediaItemGroupTransferProgressView() override;

    // The group transfer controller installs itself on first use.
    static std::shared_ptr<KZMediaItemGroupTransferProgressViewController> sharedController();
    static void setSharedController(std::shared_ptr<KZMediaItemGroupTransferProgressViewController> controller);

    std::shared_ptr<KZMediaItemGroup> group() const { return group_.lock(); }
    // A group equal to the current one changes nothing.
    void setGroup(const std::shared_ptr<KZMediaItemGroup>& group);

private:
    std::weak_ptr<KZMediaItemGroup> group_;
    bool registered_ = false;
};

using KZMediaItemGroupTransferProgressViewPtr = std::shared_ptr<KZMediaItemGroupTransferProgressView>;
