#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/cl_location_manager.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"

// Posted with the changed key as object, asynchronously on the writer's queue.
inline const char* const KZApplicationSettingsDidChange = "KZApplicationSettingsDidChange";
inline const char* const KZCloudEnvironmentKey = "kz.cloud.environment";

// The app's settings: each is looked up in the user defaults (stored values, then registered
// defaults), then in the info dictionary, then falls back to null, 0, 0.0 or false.
class KZApplicationSettings : public NSObject, public CLLocationManagerDelegate {
public:
    static std::shared_ptr<KZApplicationSettings> sharedInstance();

    KZApplicationSettings(std::shared_ptr<NSUserDefaults> defaults, ValueDictionary infoDictionary);
    ~KZApplicationSettings() override;

    // Generic access.
    bool keyExists(const std::string& key) const;
    bool keyExistsInUserDefaults(const std::string& key) const;
    bool keyExistsInInfoDictionary(const std::string& key) const;
    std::optional<std::string> readStringForKey(const std::string& key) const;
    // The setting's text when it is set and not empty, else the fallback.
    std::string readStringForKey(const std::string& key, const std::string& fallback) const;
    std::int32_t readIntegerForKey(const std::string& key) const;
    float readFloatForKey(const std::string& key) const;
    bool readBoolForKey(const std::string& key) const;
    void writeString(const std::string& value, const std::string& key, bool autoSave);
    void writeInteger(std::int32_t value, const std::string& key, bool autoSave);
    void writeFloat(float value, const std::string& key, bool autoSave);
    void writeBool(bool value, const std::string& key, bool autoSave);
    void writeBool(bool value, const std::string& key, bool autoSave, bool notify);
    void resetForKey(const std::string& key, bool autoSave);
    void save();

    // The app's own settings.
    unsigned artworkCacheFixupVersion() const;
    void setArtworkCacheFixupVersion(unsigned version);
    bool forceArtworkCacheFixup() const;
    void setForceArtworkCacheFixup(bool value);
    bool forceArtworkCacheCleanup() const;
    void setForceArtworkCacheCleanup(bool value);
    bool promptForNonWifiTransfers() const;
    void setPromptForNonWifiTransfers(bool value);
    int uploadQualityForCameraVideos() const;
    void setUploadQualityForCameraVideos(int quality);
    bool notifyWhenTransferInterrupted() const;
    void setNotifyWhenTransferInterrupted(bool value);
    // True only while the stored value is true and location access is authorised.
    bool infiniteBackgroundTaskEnabled() const;
    void setInfiniteBackgroundTaskEnabled(bool value);
    bool networkSharingEnabled() const;
    void setNetworkSharingEnabled(bool value);
    bool enhanceQuickSharePostUploadEnabled() const;
    void setEnhanceQuickSharePostUploadEnabled(bool value);
    bool smsQuickShareEnabled() const;
    void setSmsQuickShareEnabled(bool value);
    bool promptForNonWifiStreaming() const;
    void setPromptForNonWifiStreaming(bool value);
    int videoStreamingQualityFromCloud() const;
    void setVideoStreamingQualityFromCloud(int quality);
    int videoStreamingQualityFromPC() const;
    void setVideoStreamingQualityFromPC(int quality);
    int videoStreamingQualityFromMobile() const;
    int videoStreamingQualityFromMobileToChromecast() const;
    unsigned hubDevicesContentFetchItemCount() const { return 1000; }
    unsigned pcDeviceContentFetchItemCount() const { return 3000; }
    // Seconds; 15 when the stored value is 0.
    unsigned pcPingTimeout() const;
    bool longPollEnabled() const;
    float maxSharableGeneralVideoDuration() const;
    void setMaxSharableGeneralVideoDuration(float seconds);
    float maxSharableRecordedVideoDuration() const;
    void setMaxSharableRecordedVideoDuration(float seconds);
    bool landscapeModeEnabled() const;
    bool forceFirstRunSequence() const;
    bool firstRunSequencePassed() const;
    void setFirstRunSequencePassed(bool value);
    bool cameraAccessAlertDisplayed() const;
    void setCameraAccessAlertDisplayed(bool value);
    bool enhanceQualityOfSMSSharedVideosAlertDisplayed() const;
    void setEnhanceQualityOfSMSSharedVideosAlertDisplayed(bool value);
    bool initialCameraRollImportCompleted() const;
    void setInitialCameraRollImportCompleted(bool value);
    int cameraRollImageExtractionConcurrencyMode() const;
    bool logOutputEnabledTTY() const;
    void setLogOutputEnabledTTY(bool value);
    bool logOutputEnabledASL() const;
    void setLogOutputEnabledASL(bool value);
    bool logOutputEnabledFile() const;
    void setLogOutputEnabledFile(bool value);
    bool deleteOldLogFilesAtStartup() const;
    void setDeleteOldLogFilesAtStartup(bool value);
    bool wideLogThreadBoxFormatEnabled() const;
    void setWideLogThreadBoxFormatEnabled(bool value);
    bool enableMATDebugMode() const;
    bool firstPlayMATReported() const;
    void setFirstPlayMATReported(bool value);
    bool firstUploadMATReported() const;
    void setFirstUploadMATReported(bool value);
    bool forceToSAgreement() const;
    bool bufferingProgressBarEnabled() const;
    unsigned videoPlayerPreviewMode() const;
    bool videoPlayerPreviewDisplayMsecs() const;
    bool videoPlayerPreviewStickyFilterEnabled() const;
    // Seconds, limited to 0.01 to 1.
    double videoPlayerPreviewHoverDelayMsecs() const;
    unsigned chromecastReceiver() const;
    bool checkCameraRollOrientationForChromecast() const;
    std::optional<std::string> version() const;

    // Location permission for the unlimited background task.
    void verifyBackgroundTransfersEnabled();
    void showBackgroundTransferDisabledAlert();
    void showBackgroundTransferDisabledAlertOnAppActivation();
    void locationManagerDidChangeAuthorizationStatus(CLLocationManager& manager, CLAuthorizationStatus status) override;
    void locationManagerDidFailWithError(CLLocationManager& manager, const NSErrorPtr& error) override;

private:
    class PermissionAlertDelegate;
    void writeInfiniteBackgroundTaskEnabled(bool value);
    void requestLocationPermission();
    void dropLocationManager();

    std::shared_ptr<NSUserDefaults> standardUserDefaults_;
    ValueDictionary infoDictionary_;
    std::shared_ptr<CLLocationManager> locationManager_;
    std::optional<NSDate> locationResponseInterval_;
    std::shared_ptr<UIAlertViewDelegate> permissionAlertDelegate_;
};
