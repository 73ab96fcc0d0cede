#pragma once

#include <memory>

#include "app/UI/ViewController/KZActionSheet.h"

inline constexpr const char* KZActionSheetAction_TosAgree = "agree";
inline constexpr const char* KZActionSheetAction_TosView = "view";

// Sheets that several screens show.
class KZActionSheetUIUtils {
public:
    // The terms-of-service sheet of the sign-in (context 0) and account-creation (context 2) forms, not
    // yet shown: "agree" and "view" items and a cancel string.
    static KZActionSheetPtr prepareTosActionSheetForDelegate(std::weak_ptr<KZActionSheetDelegate> delegate, int context);
};
