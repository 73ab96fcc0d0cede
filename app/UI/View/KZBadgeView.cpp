/*
 * Shows a controller's count as a button title and keeps the bubble in its anchor's top-right
 * corner. A count notice runs updateBadgeCount, which sets the title, then the frame, then the
 * visibility.
 */
#include "app/UI/View/KZBadgeView.h"

#include <string>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "platform/uikit/ui_image.h"

// A factory, because the weak pointer given to the controller needs a shared_ptr that already owns
// the badge. It is weak since the badge holds the controller strongly, and two strong ends would
// keep both alive.
std::shared_ptr<KZBadgeView> KZBadgeView::initWithBadgeController(std::shared_ptr<KZBadgeController> controller) {
    auto badge = std::make_shared<KZBadgeView>();
    badge->badgeController_ = std::move(controller);
    if (badge->badgeController_) badge->badgeController_->setDelegate(std::weak_ptr<KZBadgeControllerDelegate>(badge));
    badge->configureBadgeView();
    badge->updateBadgeCount();
    return badge;
}

KZBadgeView::KZBadgeView() : UIButton(CGRectZero) {}

void KZBadgeView::configureBadgeView() {
    if (auto background = UIImage::imageNamed("badge-alert-bg"))
        setBackgroundImage(background->resizableImageWithCapInsets(UIEdgeInsets{0, 10, 0, 10}), UIControlStateNormal);
    titleLabel()->setFont(KZAppearanceManager::defaultBoldFontWithSize(12));
    setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    setContentEdgeInsets(UIEdgeInsets{0, 5, 0, 5});
    setHidden(true);
}

void KZBadgeView::updateBadgeCount() {
    const unsigned count = badgeController_ ? badgeController_->count() : 0;
    setTitle(std::to_string(count), UIControlStateNormal);
    // After the title, as sizeToFit measures it.
    updateBadgeFrame();
    setHidden(count == 0);
}

void KZBadgeView::updateBadgeFrame() {
    const UIViewPtr anchorView = anchorView_.lock();
    if (!anchorView) return;
    sizeToFit();
    const CGRect anchor = anchorView->bounds();
    const CGSize size = frame().size;
    // Right edges meet: an anchor 80 wide and a badge 20 wide give x = 60.
    setFrame(CGRectMake(anchor.origin.x + anchor.size.width - size.width, anchor.origin.y, size.width, size.height));
}

void KZBadgeView::setAnchorView(const UIViewPtr& anchor) {
    anchorView_ = anchor;
    updateBadgeFrame();
}

void KZBadgeView::didChangeCountForBadgeController(KZBadgeController&) { updateBadgeCount(); }

// No point counts as inside, so hit testing passes the badge by.
bool KZBadgeView::pointInside(const CGPoint&, UIEvent*) const { return false; }
