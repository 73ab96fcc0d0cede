#include "platform/device/mf_message_compose_view_controller.h"

#include "platform/foundation/ns_user_defaults.h"

bool MFMessageComposeViewController::canSendText() {
    return NSUserDefaults::standardUserDefaults()->boolForKey(MFMessageComposeCanSendTextKey);
}

void MFMessageComposeViewController::finishWithResult(MessageComposeResult result) {
    auto keep = shared_from_this();
    if (auto delegate = messageComposeDelegate()) delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}
