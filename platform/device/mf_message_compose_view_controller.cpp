#include "platform/device/mf_message_compose_view_controller.h"

void MFMessageComposeViewController::finishWithResult(MessageComposeResult result) {
    auto keep = shared_from_this();
    if (auto delegate = messageComposeDelegate()) delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}
