#pragma once

#include <string>
#include <vector>

#include "platform/uikit/ui_text_field.h"

// One local check of a first-run form: the field that must hold text (and, for `email`, an e-mail
// address), the alert's texts when it does not, and the field that then takes the focus.
struct KZFirstRunFieldCheck {
    UITextFieldPtr field;
    bool email;
    std::string title;
    std::string message;
    std::string button;
};

// Runs the checks in order; the first failing one focuses its field, shows its alert (one button, no
// delegate) and makes the answer false.
bool KZFirstRunRunFieldChecks(const std::vector<KZFirstRunFieldCheck>& checks);
