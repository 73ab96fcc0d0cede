/*
 * Takes an alert from show to dismissal. Showing builds a modal panel and adds the alert to a
 * process-wide list that keeps it alive; a tap reports the click and then dismisses. The dismissal
 * is complete when the call returns, whatever its animated argument says. The alert must already
 * be owned by a shared_ptr when it is shown.
 */
#include "platform/uikit/ui_alert_view.h"

#include <algorithm>

#include "platform/uikit/ui_modal_panel.h"

namespace {
std::vector<std::shared_ptr<UIAlertView>>& alertsOnScreen() {
    static std::vector<std::shared_ptr<UIAlertView>> alerts;
    return alerts;
}
}  // namespace

UIAlertView::UIAlertView(std::string title, std::string message, std::weak_ptr<UIAlertViewDelegate> delegate,
                         std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)),
      cancelTitle_(std::move(cancelButtonTitle)) {
    if (!cancelTitle_.empty()) {
        buttons_.push_back(cancelTitle_);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

long UIAlertView::firstOtherButtonIndex() const {
    // Goes by the constructor's cancel title, so setCancelButtonIndex does not change the result.
    // With only a cancel button, first is 1, which is not below the count of 1, and the result is
    // -1.
    const long first = cancelTitle_.empty() ? 0 : 1;
    return first < numberOfButtons() ? first : -1;
}

std::string UIAlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

long UIAlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

void UIAlertView::show() {
    if (visible_) return;
    visible_ = true;
    auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
    // The -1 stands where a sheet passes its destructive button: an alert has none.
    UIModalPanelBuild(*this, UIModalPanelStyle::Alert, title_, message_, buttons_, cancelButtonIndex(), -1,
                      [weak = std::weak_ptr<UIAlertView>(self)](long index) {
                          if (auto alert = weak.lock()) alert->tapButtonAtIndex(index);
                      });
    alertsOnScreen().push_back(self);
}

void UIAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool) {
    if (!visible_) return;
    auto keep = std::static_pointer_cast<UIAlertView>(shared_from_this());
    if (auto delegate = delegate_.lock()) delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    // A dismissal made inside will-dismiss may have finished already and sent did-dismiss, so this
    // one stops.
    if (!visible_) return;
    // Cleared and taken off the list before did-dismiss, so the delegate can show the same alert
    // again from there.
    visible_ = false;
    auto& alerts = alertsOnScreen();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), keep), alerts.end());
    if (auto delegate = delegate_.lock()) delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

void UIAlertView::tapButtonAtIndex(long buttonIndex) {
    if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return;
    auto keep = shared_from_this();
    // The delegate may dismiss the alert here; the call below then does nothing.
    if (auto delegate = delegate_.lock()) delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
    dismissWithClickedButtonIndex(buttonIndex, true);
}

void UIAlertView::tapDefaultButton() {
    // Without buttons, index 0 is out of range and tapButtonAtIndex ignores it.
    tapButtonAtIndex(cancelIndex_ >= 0 ? cancelIndex_ : 0);
}

std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() {
    return alertsOnScreen();
}
