/*
 * Walks a form's checks in the order given and stops at the first failure, so the caller's order
 * decides which alert the user sees; an empty list passes.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunFormChecks.h"

#include <memory>

#include "app/Categories/NSString+KZ.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

bool KZFirstRunRunFieldChecks(const std::vector<KZFirstRunFieldCheck>& checks) {
    for (const auto& check : checks) {
        // A null field reads as empty text, so a check for presence fails and shows its alert
        // without moving the focus.
        const std::string text = check.field ? check.field->text() : std::string();
        if (check.email ? isValidEmail(text) : !text.empty()) continue;
        if (check.field) check.field->becomeFirstResponder();
        auto alert = std::make_shared<UIAlertView>(NSLocalizedString(check.title), NSLocalizedString(check.message),
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString(check.button),
                                                   std::vector<std::string>{});
        alert->show();
        return false;
    }
    return true;
}
