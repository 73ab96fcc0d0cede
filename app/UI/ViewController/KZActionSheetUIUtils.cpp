/*
 * Builds the terms-of-service sheet but leaves showing it to the caller. Its buttons are agree at
 * 0, view at 1 and cancel at 2; the delegate can tell the first two apart by their action value,
 * while the cancel item is a plain string.
 */
#include "app/UI/ViewController/KZActionSheetUIUtils.h"

#include "platform/foundation/ns_bundle.h"

KZActionSheetPtr KZActionSheetUIUtils::prepareTosActionSheetForDelegate(std::weak_ptr<KZActionSheetDelegate> delegate,
                                                                        int context) {
    auto sheet = std::make_shared<KZActionSheet>();
    sheet->setDelegate(std::move(delegate));
    sheet->setCancelObject(Value(NSLocalizedString("SH_CANCEL")));
    // Any context other than 0 and 2 gives an empty title.
    sheet->setTitle(context == 0   ? NSLocalizedString("TOS_MENU_TITLE_SIGN_IN")
                    : context == 2 ? NSLocalizedString("TOS_MENU_TITLE_CREATE_ACCOUNT")
                                   : std::string());
    sheet->setObjects({Value(ValueDictionary{{KZActionSheetKey_Action, KZActionSheetAction_TosAgree},
                                             {"title", NSLocalizedString("TOS_AGREE_ACTION")}}),
                       Value(ValueDictionary{{KZActionSheetKey_Action, KZActionSheetAction_TosView},
                                             {"title", NSLocalizedString("TOS_VIEW_ACTION")}})});
    return sheet;
}
