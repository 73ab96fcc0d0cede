/*
 * Attaches a callback to a message composer through a delegate object stored on it; a later call
 * finds the same delegate and only swaps its block.
 */
#include "app/Categories/MFMessageComposeViewController+KZ.h"

namespace {
// Only the address matters, as the key of the association.
const char kBlockDelegateKey = 0;
}  // namespace

void MFMessageComposeViewControllerBlockDelegate::messageComposeViewControllerDidFinishWithResult(
    MFMessageComposeViewController&, MessageComposeResult result) {
    // Keeps the delegate alive if the callback releases the composer; the copy below likewise
    // survives a callback that sets a new block.
    auto keep = shared_from_this();
    if (block) {
        const Block callback = block;
        callback(result);
    }
}

void didFinishedWithResult(MFMessageComposeViewController& composer, MFMessageComposeViewControllerBlockDelegate::Block block) {
    auto delegate =
        std::dynamic_pointer_cast<MFMessageComposeViewControllerBlockDelegate>(composer.associatedObject(&kBlockDelegateKey));
    if (!delegate) {
        delegate = std::make_shared<MFMessageComposeViewControllerBlockDelegate>();
        composer.setAssociatedObject(&kBlockDelegateKey, delegate);
        composer.setMessageComposeDelegate(delegate);
    }
    delegate->block = std::move(block);
}
