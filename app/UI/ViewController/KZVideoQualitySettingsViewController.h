#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/UI/ViewController/KZSettingsPageViewController.h"
#include "platform/foundation/ns_locale.h"
#include "platform/uikit/ui_switch.h"

// The video quality page: three groups of check-mark buttons (the quality of uploaded camera videos,
// of streaming from the cloud and from desktop servers), exactly the stored level's button checked,
// and two quick-share switches; the enhance option is dimmed while message quick share is off.
class KZVideoQualitySettingsViewController : public KZSettingsPageViewController {
public:
    explicit KZVideoQualitySettingsViewController(std::string nibName = "KZVideoQualitySettingsViewController");

    // Layout outlets.
    KZButtonWithCheckmarkPtr uploadStandardBtn, uploadEnhancedBtn, uploadHD720pBtn, uploadHDBtn;
    KZButtonWithCheckmarkPtr streamCloudLowBtn, streamCloudMediumButton, streamCloudHighBtn;
    KZButtonWithCheckmarkPtr streamPCLowBtn, streamPCMediumBtn, streamPCHighBtn, streamPCHighestBtn;
    UISwitchPtr enhanceQuickSharePostUploadSwitch, smsQuickShareSwitch;
    UIViewPtr enhanceAfterQuickShareContainerView;
    std::vector<KZButtonWithCheckmarkPtr> uploadVideoButtonsCollection, streamingFromCloudButtonsCollection,
        streamingFromPCButtonsCollection;

    const std::shared_ptr<KZApplicationSettings>& appSettings() const { return appSettings_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void formatNumericStringsForLocale();
    void setupSwitchStatesFromAppSettings(const std::shared_ptr<KZApplicationSettings>& settings);
    void enhanceAferQuickShareContainerViewDisabled(bool disabled);
    void checkmarkVideoUploadButtonForVideoQuality(int quality);
    void checkmarkStreamFromCloudButtonForVideoQuality(int quality);
    void checkmarkStreamFromPCButtonForVideoQuality(int quality);

    // Level actions of the buttons.
    void uploadStandardBtnPressed() { appSettings_->setUploadQualityForCameraVideos(3); }
    void uploadEnhancedBtnPressed() { appSettings_->setUploadQualityForCameraVideos(4); }
    void uploadHighBtnPressed() { appSettings_->setUploadQualityForCameraVideos(5); }
    void uploadHighestBtnPressed() { appSettings_->setUploadQualityForCameraVideos(6); }
    void cloudStreamLowBtnPressed() { appSettings_->setVideoStreamingQualityFromCloud(1); }
    void cloudStreamMediumBtnPressed() { appSettings_->setVideoStreamingQualityFromCloud(2); }
    void cloudStreamHighBtnPressed() { appSettings_->setVideoStreamingQualityFromCloud(5); }
    void pcStreamLowBtnPressed() { appSettings_->setVideoStreamingQualityFromPC(1); }
    void pcStreamMediumBtnPressed() { appSettings_->setVideoStreamingQualityFromPC(2); }
    void pcStreamHighBtnPressed() { appSettings_->setVideoStreamingQualityFromPC(5); }
    void pcStreamHighestBtnPressed() { appSettings_->setVideoStreamingQualityFromPC(6); }
    void buttonFromUploadCollectionPressed(const KZButtonWithCheckmarkPtr& button) {
        selectCheckmarkButton(button, uploadVideoButtonsCollection);
    }
    void buttonFromCloudStreamCollectionPressed(const KZButtonWithCheckmarkPtr& button) {
        selectCheckmarkButton(button, streamingFromCloudButtonsCollection);
    }
    void buttonFromPCStreamCollectionPressed(const KZButtonWithCheckmarkPtr& button) {
        selectCheckmarkButton(button, streamingFromPCButtonsCollection);
    }
    void enhanceQuickSharePostUploadSwitchValueChanged(UISwitch& sender);
    void smsQuickShareSwitchValueChanged(UISwitch& sender);

private:
    std::shared_ptr<KZApplicationSettings> appSettings_;
    bool setupSwitchesBeforeAppearance_ = false;
    bool switchesConnected_ = false;
};

// The format filled with one floating-point number, its decimal separator the locale's: "%.1f",
// "%f" and "%g" (with flags, width and precision) take the number, "%%" a percent sign.
std::string KZLocalizedStringWithDouble(const std::string& format, double number, const NSLocale& locale);
