/*
 * Shows the progress of a video's upload to the cloud and reports its end to the completed block.
 * Loading the view reads the settings, picks one of two message containers and starts listening
 * for transfer changes. From then on the sheet can end by a matching upload reaching a final state
 * or by the Cancel button, and both ways meet in callCompletionBlockWithError, which lets only the
 * first through. Whoever shows the sheet must say whether it belongs to a text-message share
 * before the view loads, because the choice of container is made there once.
 */
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_bar_button_item.h"

void KZRegisterSharingLayouts();

KZUploadingVideoViewController::KZUploadingVideoViewController(std::shared_ptr<KZMediaItem> mediaItem)
    : KZModalPresentationFormSheetViewController("KZUploadingVideoViewController"), mediaItem_(std::move(mediaItem)) {
    KZRegisterSharingLayouts();
    setEdgesForExtendedLayout(UIRectEdgeNone);
}

// The observer is registered under this object's address, so the entry is removed before that
// address can belong to something else.
KZUploadingVideoViewController::~KZUploadingVideoViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZUploadingVideoViewController::viewDidLoad() {
    KZModalPresentationFormSheetViewController::viewDidLoad();
    // Both handlers below hold the screen weakly. The screen owns its button, and the button owns
    // its handler, so a strong pointer there would keep the sheet alive for good. This can't move
    // to the constructor, where shared_from_this doesn't work yet.
    std::weak_ptr<KZUploadingVideoViewController> weak =
        std::static_pointer_cast<KZUploadingVideoViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto screen = weak.lock()) screen->cancelBarButtonItemPressed();
    }));
    setTitle(NSLocalizedString("UV_TITLE"));
    if (videoThumbnailArtworkView && mediaItem_)
        videoThumbnailArtworkView->updateArtwork(mediaItem_->artwork(), videoThumbnailArtworkView->bounds().size);
    if (uploadProgressView) uploadProgressView->setMediaItem(mediaItem_);
    auto settings = KZApplicationSettings::sharedInstance();
    smsQuickShareEnabled_ = settings->smsQuickShareEnabled();
    smsEnhanceAfterQuickShareEnabled_ = settings->enhanceQuickSharePostUploadEnabled();
    currentVideoQualitySetting_ = settings->uploadQualityForCameraVideos();
    isCameraRollVideo_ = KZMediaItemUIUtils::isCameraRollItem(mediaItem_);
    videoQualityBasedOnWifiAvailability_ = 3;
    // All four conditions must hold. A camera-roll video in a text-message share with quick share
    // on gets the enhance messages at quality 4, but at quality 3 it gets the plain container.
    if (smsQuickShareEnabled_ && uploadStartedAsPartOfSMSShare_ && isCameraRollVideo_ && currentVideoQualitySetting_ > 3) {
        showEnhanceAfterQuickShareContainer();
    } else {
        showQuickShareContainer();
    }
    NSNotificationCenter::defaultCenter().addObserver(this, KZDeviceMediaTransferStateDidChangeNotification, Value(),
                                                      [weak](const NSNotification& notification) {
                                                          if (auto screen = weak.lock()) screen->transferStateDidChange(notification);
                                                      });
}

void KZUploadingVideoViewController::showQuickShareContainer() {
    if (quickShareContainer) quickShareContainer->setHidden(false);
    if (enhanceAfterQuickShareContainer) enhanceAfterQuickShareContainer->setHidden(true);
    // Suggests turning quick share on only where it would make a difference: it is off, and the
    // chosen quality is above the limit. With quality 5 and a limit of 3 the hint shows; at 3 the
    // ordinary uploading text does. The two labels are never visible together.
    const bool turnOn = !smsQuickShareEnabled_ && uploadStartedAsPartOfSMSShare_ && isCameraRollVideo_ &&
                        currentVideoQualitySetting_ > videoQualityBasedOnWifiAvailability_;
    if (turnOnQuickShareMessageLabel) turnOnQuickShareMessageLabel->setHidden(!turnOn);
    if (uploadingViaTextMessagingMessageLabel) uploadingViaTextMessagingMessageLabel->setHidden(turnOn);
}

void KZUploadingVideoViewController::showEnhanceAfterQuickShareContainer() {
    if (enhanceAfterQuickShareContainer) enhanceAfterQuickShareContainer->setHidden(false);
    if (quickShareContainer) quickShareContainer->setHidden(true);
    const bool enhance = smsEnhanceAfterQuickShareEnabled_;
    if (enhanceEnabledMessageLabel) enhanceEnabledMessageLabel->setHidden(!enhance);
    if (enhanceDisabledHighQualityUploadSupportedMessageLabel) enhanceDisabledHighQualityUploadSupportedMessageLabel->setHidden(true);
    if (enhanceDisabledHighQualityUploadNotSupportedMessageLabel)
        enhanceDisabledHighQualityUploadNotSupportedMessageLabel->setHidden(enhance);
}

void KZUploadingVideoViewController::cancelBarButtonItemPressed() {
    // Outside a text-message share the upload goes on and only the sheet ends. If cancelling makes
    // the transfer report its new state at once, that report finishes the sheet as cancelled and
    // the call below does nothing.
    if (uploadStartedAsPartOfSMSShare_) cancelUploadForMediaItem(mediaItem_);
    callCompletionBlockWithError(nullptr, true);
}

void KZUploadingVideoViewController::cancelUploadForMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    // Only the upload the share waits for: a copy of the item to another device goes on.
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item)) {
        if (transfer && transfer->type() == KZDeviceMediaTransferTypeUpload &&
            transfer->destinationDeviceType() == static_cast<int>(KZDeviceType_Cloud))
            transfer->cancel();
    }
}

void KZUploadingVideoViewController::callCompletionBlockWithError(const NSErrorPtr& error, bool canceled) {
    // The sheet ends once: by the item's upload ending or by its Cancel button.
    if (finished_) return;
    // Set before the block runs, so a block that leads back here can't start a second completion.
    // It is set even when there is no block, and one assigned later is then not called.
    finished_ = true;
    if (completedBlock_) completedBlock_(error, canceled);
}

// Takes in transfer changes of all kinds and drops those that aren't uploads of this item to the
// cloud.
void KZUploadingVideoViewController::transferStateDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!transfer || !mediaItem_ || transfer->type() != KZDeviceMediaTransferTypeUpload) return;
    if (transfer->destinationDeviceType() != static_cast<int>(KZDeviceType_Cloud)) return;
    auto source = transfer->sourceMediaItem();
    const auto key = mediaItem_->uniqueKeyForCollection();
    // The source may be another object for the same video, so equal collection keys count as a
    // match too. An item without a key matches only itself; otherwise two items lacking keys would
    // be taken for the same one.
    if (!source || (source != mediaItem_ && (!key || source->uniqueKeyForCollection() != key))) return;
    const int state = transfer->state();
    // Other states mean the upload is still under way. The transfer's error is passed on as it is,
    // and the cancelled flag is set for a cancelled transfer alone.
    if (state == KZDeviceMediaTransferStateDone || state == KZDeviceMediaTransferStateFailed ||
        state == KZDeviceMediaTransferStateCancelled)
        callCompletionBlockWithError(transfer->error(), state == KZDeviceMediaTransferStateCancelled);
}
