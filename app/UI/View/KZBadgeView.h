#pragma once

#include <memory>

#include "app/UI/View/KZBadgeController.h"
#include "platform/uikit/ui_button.h"

// The count bubble in the top-right corner of an anchor view (a tab button): the count of its badge
// controller on a stretched background, hidden at 0. Taps fall through to the view under it.
class KZBadgeView : public UIButton, public KZBadgeControllerDelegate {
public:
    // Becomes the controller's delegate; the controller is held strongly.
    static std::shared_ptr<KZBadgeView> initWithBadgeController(std::shared_ptr<KZBadgeController> controller);
    KZBadgeView();

    const std::shared_ptr<KZBadgeController>& badgeController() const { return badgeController_; }
    // The anchor usually holds the badge as a subview, so the badge only points back at it.
    UIViewPtr anchorView() const { return anchorView_.lock(); }
    void setAnchorView(const UIViewPtr& anchor);

    void configureBadgeView();
    void updateBadgeCount();
    void updateBadgeFrame();
    void didChangeCountForBadgeController(KZBadgeController& controller) override;
    bool pointInside(const CGPoint& point, UIEvent* event) const override;

private:
    std::shared_ptr<KZBadgeController> badgeController_;
    std::weak_ptr<UIView> anchorView_;
};

using KZBadgeViewPtr = std::shared_ptr<KZBadgeView>;
