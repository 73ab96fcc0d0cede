#pragma once

#include <functional>
#include <memory>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZMediaItemTransferProgressView.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"
#include "platform/foundation/ns_notification_center.h"

// The sheet shown while a local video goes up to the cloud before it can be shared by text message:
// the upload's progress and a few lines about the quick text-message share. Its completed block hears
// the end of that item's upload to the cloud, once, or the Cancel button.
class KZUploadingVideoViewController : public KZModalPresentationFormSheetViewController {
public:
    using CompletedBlock = std::function<void(const NSErrorPtr& error, bool cancelled)>;

    explicit KZUploadingVideoViewController(std::shared_ptr<KZMediaItem> mediaItem);
    ~KZUploadingVideoViewController() override;

    const std::shared_ptr<KZMediaItem>& mediaItem() const { return mediaItem_; }
    const CompletedBlock& completedBlock() const { return completedBlock_; }
    void setCompletedBlock(CompletedBlock block) { completedBlock_ = std::move(block); }
    bool uploadStartedAsPartOfSMSShare() const { return uploadStartedAsPartOfSMSShare_; }
    void setUploadStartedAsPartOfSMSShare(bool started) { uploadStartedAsPartOfSMSShare_ = started; }

    void viewDidLoad() override;
    void cancelBarButtonItemPressed();
    // Cancels the item's uploads to the cloud.
    void cancelUploadForMediaItem(const std::shared_ptr<KZMediaItem>& item);
    void callCompletionBlockWithError(const NSErrorPtr& error, bool canceled);
    void transferStateDidChange(const NSNotification& notification);
    void showQuickShareContainer();
    void showEnhanceAfterQuickShareContainer();

    KZArtworkViewPtr videoThumbnailArtworkView;
    std::shared_ptr<KZMediaItemTransferProgressView> uploadProgressView;
    UIViewPtr quickShareContainer;
    UIViewPtr enhanceAfterQuickShareContainer;
    std::shared_ptr<KZUILabel> enhanceEnabledMessageLabel;
    std::shared_ptr<KZUILabel> enhanceDisabledHighQualityUploadSupportedMessageLabel;
    std::shared_ptr<KZUILabel> enhanceDisabledHighQualityUploadNotSupportedMessageLabel;
    std::shared_ptr<KZUILabel> turnOnQuickShareMessageLabel;
    std::shared_ptr<KZUILabel> uploadingViaTextMessagingMessageLabel;

private:
    std::shared_ptr<KZMediaItem> mediaItem_;
    bool smsQuickShareEnabled_ = false;
    bool smsEnhanceAfterQuickShareEnabled_ = false;
    bool isCameraRollVideo_ = false;
    int currentVideoQualitySetting_ = -1;
    int videoQualityBasedOnWifiAvailability_ = 3;
    bool uploadStartedAsPartOfSMSShare_ = false;
    bool finished_ = false;
    CompletedBlock completedBlock_;
};

using KZUploadingVideoViewControllerPtr = std::shared_ptr<KZUploadingVideoViewController>;
