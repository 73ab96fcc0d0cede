#pragma once

#include <functional>

#include "platform/device/mf_message_compose_view_controller.h"

// The composer's companion delegate: one callback with the result.
class MFMessageComposeViewControllerBlockDelegate : public NSObject, public MFMessageComposeViewControllerDelegate {
public:
    using Block = std::function<void(MessageComposeResult result)>;
    Block block;
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&, MessageComposeResult result) override;
};

// Sets the composer's completion callback, replacing an earlier one; the companion delegate is made,
// attached to the composer (which keeps it) and set as its message-compose delegate when missing.
void didFinishedWithResult(MFMessageComposeViewController& composer, MFMessageComposeViewControllerBlockDelegate::Block block);
