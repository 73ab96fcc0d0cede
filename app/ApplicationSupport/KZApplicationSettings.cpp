#include "app/ApplicationSupport/KZApplicationSettings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

#include "app/ApplicationSupport/KZBackgroundTaskManager.h"

namespace {

const char* const kInfiniteBackgroundTaskEnabled = "infiniteBackgroundTaskEnabled";
const char* const kUserPromptedWithLocationServicesDialog = "userPromptedWithLocationServicesDialog";
const char* const kUserWasNotifiedOfLocationDisabled = "userWasNotifiedOfLocationDisabled";

bool systemVersionBelow6() {
    return NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0;
}

// The background-transfers-off alert: one OK button, nobody listening.
void showDisabledAlert(const char* messageKey) {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("BT_DISABLED_ALERT_TITLE"), NSLocalizedString(messageKey),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    alert->show();
}

}  // namespace

// Answers the alert that explains why turning on unlimited background transfers needs location access.
class KZApplicationSettings::PermissionAlertDelegate : public UIAlertViewDelegate {
public:
    explicit PermissionAlertDelegate(std::weak_ptr<KZApplicationSettings> settings) : settings_(std::move(settings)) {}
    void alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) override {
        auto settings = settings_.lock();
        if (!settings) return;
        if (buttonIndex == alert.cancelButtonIndex()) {
            settings->writeBool(false, kInfiniteBackgroundTaskEnabled, true, true);
        } else {
            settings->requestLocationPermission();
        }
    }

private:
    std::weak_ptr<KZApplicationSettings> settings_;
};

std::shared_ptr<KZApplicationSettings> KZApplicationSettings::sharedInstance() {
    // Always over the standard user defaults of the moment, which every other reader of a setting
    // uses: when they were replaced (a new home), the next call makes the settings over the new ones.
    static std::mutex mutex;
    static std::shared_ptr<KZApplicationSettings> settings;
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::lock_guard lock(mutex);
    if (!settings || settings->standardUserDefaults_ != defaults) {
        settings = std::make_shared<KZApplicationSettings>(std::move(defaults), NSBundle::mainBundle().infoDictionary());
    }
    return settings;
}

KZApplicationSettings::KZApplicationSettings(std::shared_ptr<NSUserDefaults> defaults, ValueDictionary infoDictionary)
    : standardUserDefaults_(std::move(defaults)), infoDictionary_(std::move(infoDictionary)) {}

KZApplicationSettings::~KZApplicationSettings() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
}

bool KZApplicationSettings::keyExists(const std::string& key) const {
    return keyExistsInUserDefaults(key) || keyExistsInInfoDictionary(key);
}

bool KZApplicationSettings::keyExistsInUserDefaults(const std::string& key) const {
    return static_cast<bool>(standardUserDefaults_->objectForKey(key));
}

bool KZApplicationSettings::keyExistsInInfoDictionary(const std::string& key) const {
    return infoDictionary_.count(key) != 0;
}

std::string KZApplicationSettings::readStringForKey(const std::string& key, const std::string& fallback) const {
    auto value = readStringForKey(key);
    return value && !value->empty() ? *value : fallback;
}

std::optional<std::string> KZApplicationSettings::readStringForKey(const std::string& key) const {
    if (keyExistsInUserDefaults(key)) {
        if (!standardUserDefaults_->hasStringForKey(key)) return std::nullopt;
        return standardUserDefaults_->stringForKey(key);
    }
    if (keyExistsInInfoDictionary(key)) {
        const Value& v = infoDictionary_.at(key);
        if (v.isString() || v.isNumber()) return v.stringValue();
    }
    return std::nullopt;
}

std::int32_t KZApplicationSettings::readIntegerForKey(const std::string& key) const {
    if (keyExistsInUserDefaults(key)) return static_cast<std::int32_t>(standardUserDefaults_->integerForKey(key));
    if (keyExistsInInfoDictionary(key)) {
        const Value& v = infoDictionary_.at(key);
        if (v.isNumber()) return static_cast<std::int32_t>(v.integerValue());
    }
    return 0;
}

float KZApplicationSettings::readFloatForKey(const std::string& key) const {
    if (keyExistsInUserDefaults(key)) return standardUserDefaults_->floatForKey(key);
    if (keyExistsInInfoDictionary(key)) {
        const Value& v = infoDictionary_.at(key);
        if (v.isNumber()) return static_cast<float>(v.doubleValue());
    }
    return 0.0f;
}

bool KZApplicationSettings::readBoolForKey(const std::string& key) const {
    if (keyExistsInUserDefaults(key)) return standardUserDefaults_->boolForKey(key);
    if (keyExistsInInfoDictionary(key)) {
        const Value& v = infoDictionary_.at(key);
        if (v.isNumber()) return v.boolValue();
    }
    return false;
}

void KZApplicationSettings::writeString(const std::string& value, const std::string& key, bool autoSave) {
    standardUserDefaults_->setObject(Value(value), key);
    if (autoSave) save();
}

void KZApplicationSettings::writeInteger(std::int32_t value, const std::string& key, bool autoSave) {
    standardUserDefaults_->setInteger(value, key);
    if (autoSave) save();
}

void KZApplicationSettings::writeFloat(float value, const std::string& key, bool autoSave) {
    standardUserDefaults_->setFloat(value, key);
    if (autoSave) save();
}

void KZApplicationSettings::writeBool(bool value, const std::string& key, bool autoSave) {
    standardUserDefaults_->setBool(value, key);
    if (autoSave) save();
}

void KZApplicationSettings::writeBool(bool value, const std::string& key, bool autoSave, bool notify) {
    writeBool(value, key, autoSave);
    if (!notify) return;
    DispatchQueuePtr queue = DispatchQueue::current();
    if (!queue) queue = DispatchQueue::global();
    queue->async([key] {
        NSNotificationCenter::defaultCenter().postNotificationName(KZApplicationSettingsDidChange, Value(key));
    });
}

void KZApplicationSettings::resetForKey(const std::string& key, bool autoSave) {
    standardUserDefaults_->removeObjectForKey(key);
    if (autoSave) save();
}

void KZApplicationSettings::save() {
    standardUserDefaults_->synchronize();
}

unsigned KZApplicationSettings::artworkCacheFixupVersion() const {
    return static_cast<unsigned>(readIntegerForKey("artworkCacheFixupVersion"));
}
void KZApplicationSettings::setArtworkCacheFixupVersion(unsigned version) {
    writeInteger(static_cast<std::int32_t>(version), "artworkCacheFixupVersion", true);
}
bool KZApplicationSettings::forceArtworkCacheFixup() const { return readBoolForKey("forceArtworkCacheFixup"); }
void KZApplicationSettings::setForceArtworkCacheFixup(bool value) { writeBool(value, "forceArtworkCacheFixup", true); }
bool KZApplicationSettings::forceArtworkCacheCleanup() const { return readBoolForKey("forceArtworkCacheCleanup"); }
void KZApplicationSettings::setForceArtworkCacheCleanup(bool value) { writeBool(value, "forceArtworkCacheCleanup", true); }
bool KZApplicationSettings::promptForNonWifiTransfers() const { return readBoolForKey("promptNonWifiTransfers"); }
void KZApplicationSettings::setPromptForNonWifiTransfers(bool value) {
    writeInteger(value ? 1 : 0, "promptNonWifiTransfers", true);
}
int KZApplicationSettings::uploadQualityForCameraVideos() const { return readIntegerForKey("uploadQualityCameraVideos"); }
void KZApplicationSettings::setUploadQualityForCameraVideos(int quality) {
    writeInteger(quality, "uploadQualityCameraVideos", true);
}
bool KZApplicationSettings::notifyWhenTransferInterrupted() const {
    return readBoolForKey("notifyWhenTransferInterrupted");
}
void KZApplicationSettings::setNotifyWhenTransferInterrupted(bool value) {
    writeBool(value, "notifyWhenTransferInterrupted", true);
}
bool KZApplicationSettings::infiniteBackgroundTaskEnabled() const {
    return readBoolForKey(kInfiniteBackgroundTaskEnabled) &&
           CLLocationManager::authorizationStatus() == kCLAuthorizationStatusAuthorized;
}
bool KZApplicationSettings::networkSharingEnabled() const { return readBoolForKey("networkSharingEnabled"); }
void KZApplicationSettings::setNetworkSharingEnabled(bool value) { writeBool(value, "networkSharingEnabled", true, true); }
bool KZApplicationSettings::enhanceQuickSharePostUploadEnabled() const {
    return readBoolForKey("enhanceQuickSharePostUploadEnabled");
}
void KZApplicationSettings::setEnhanceQuickSharePostUploadEnabled(bool value) {
    writeBool(value, "enhanceQuickSharePostUploadEnabled", true);
}
bool KZApplicationSettings::smsQuickShareEnabled() const { return readBoolForKey("smsQuickShareEnabled"); }
void KZApplicationSettings::setSmsQuickShareEnabled(bool value) { writeBool(value, "smsQuickShareEnabled", true); }
bool KZApplicationSettings::promptForNonWifiStreaming() const { return readBoolForKey("promptNonWifiStreaming"); }
void KZApplicationSettings::setPromptForNonWifiStreaming(bool value) { writeBool(value, "promptNonWifiStreaming", true); }
int KZApplicationSettings::videoStreamingQualityFromCloud() const {
    return readIntegerForKey("videoStreamingQualityFromCloud");
}
void KZApplicationSettings::setVideoStreamingQualityFromCloud(int quality) {
    writeInteger(quality, "videoStreamingQualityFromCloud", true);
}
int KZApplicationSettings::videoStreamingQualityFromPC() const { return readIntegerForKey("videoStreamingQualityFromPC"); }
void KZApplicationSettings::setVideoStreamingQualityFromPC(int quality) {
    writeInteger(quality, "videoStreamingQualityFromPC", true);
}
int KZApplicationSettings::videoStreamingQualityFromMobile() const {
    return readIntegerForKey("videoStreamingQualityFromMobile");
}
int KZApplicationSettings::videoStreamingQualityFromMobileToChromecast() const {
    return readIntegerForKey("videoStreamingQualityFromMobileToChromecast");
}
unsigned KZApplicationSettings::pcPingTimeout() const {
    auto seconds = static_cast<unsigned>(readIntegerForKey("pcPingTimeout"));
    return seconds == 0 ? 15 : seconds;
}
bool KZApplicationSettings::longPollEnabled() const { return readBoolForKey("longPollerEnabled"); }
// Written as whole seconds, read as a float: a default given with a fraction keeps it.
float KZApplicationSettings::maxSharableGeneralVideoDuration() const {
    return readFloatForKey("maxSharableGeneralVideoDuration");
}
void KZApplicationSettings::setMaxSharableGeneralVideoDuration(float seconds) {
    writeInteger(static_cast<std::int32_t>(seconds), "maxSharableGeneralVideoDuration", true);
}
float KZApplicationSettings::maxSharableRecordedVideoDuration() const {
    return readFloatForKey("maxSharableRecordedVideoDuration");
}
void KZApplicationSettings::setMaxSharableRecordedVideoDuration(float seconds) {
    writeFloat(seconds, "maxSharableRecordedVideoDuration", true);
}
bool KZApplicationSettings::landscapeModeEnabled() const { return readBoolForKey("landscapeModeEnabled"); }
bool KZApplicationSettings::forceFirstRunSequence() const { return readBoolForKey("forceFirstRunSequence"); }
bool KZApplicationSettings::firstRunSequencePassed() const { return readBoolForKey("firstRunSequencePassed"); }
void KZApplicationSettings::setFirstRunSequencePassed(bool value) { writeBool(value, "firstRunSequencePassed", true); }
bool KZApplicationSettings::cameraAccessAlertDisplayed() const { return readBoolForKey("cameraAccessAlertDisplayed"); }
void KZApplicationSettings::setCameraAccessAlertDisplayed(bool value) {
    writeBool(value, "cameraAccessAlertDisplayed", true);
}
bool KZApplicationSettings::enhanceQualityOfSMSSharedVideosAlertDisplayed() const {
    return readBoolForKey("enhanceQualityOfSMSSharedVideosAlertDisplayed");
}
void KZApplicationSettings::setEnhanceQualityOfSMSSharedVideosAlertDisplayed(bool value) {
    writeBool(value, "enhanceQualityOfSMSSharedVideosAlertDisplayed", true);
}
bool KZApplicationSettings::initialCameraRollImportCompleted() const {
    return readBoolForKey("initialCameraRollImportCompleted");
}
void KZApplicationSettings::setInitialCameraRollImportCompleted(bool value) {
    writeBool(value, "initialCameraRollImportCompleted", true);
}
int KZApplicationSettings::cameraRollImageExtractionConcurrencyMode() const {
    return readIntegerForKey("cameraRollImageExtractionConcurrencyMode");
}
bool KZApplicationSettings::logOutputEnabledTTY() const { return readBoolForKey("logOutputEnabledTTY"); }
void KZApplicationSettings::setLogOutputEnabledTTY(bool value) { writeBool(value, "logOutputEnabledTTY", true); }
bool KZApplicationSettings::logOutputEnabledASL() const { return readBoolForKey("logOutputEnabledASL"); }
void KZApplicationSettings::setLogOutputEnabledASL(bool value) { writeBool(value, "logOutputEnabledASL", true); }
bool KZApplicationSettings::logOutputEnabledFile() const { return readBoolForKey("logOutputEnabledFile"); }
void KZApplicationSettings::setLogOutputEnabledFile(bool value) { writeBool(value, "logOutputEnabledFile", true); }
bool KZApplicationSettings::deleteOldLogFilesAtStartup() const { return readBoolForKey("deleteOldLogFilesAtStartup"); }
void KZApplicationSettings::setDeleteOldLogFilesAtStartup(bool value) {
    writeBool(value, "deleteOldLogFilesAtStartup", true);
}
bool KZApplicationSettings::wideLogThreadBoxFormatEnabled() const {
    return readBoolForKey("wideLogThreadBoxFormatEnabled");
}
void KZApplicationSettings::setWideLogThreadBoxFormatEnabled(bool value) {
    writeBool(value, "wideLogThreadBoxFormatEnabled", true);
}
bool KZApplicationSettings::enableMATDebugMode() const { return readBoolForKey("enableMATDebugMode"); }
bool KZApplicationSettings::firstPlayMATReported() const { return readBoolForKey("firstPlayMATReported"); }
void KZApplicationSettings::setFirstPlayMATReported(bool value) { writeBool(value, "firstPlayMATReported", true); }
bool KZApplicationSettings::firstUploadMATReported() const { return readBoolForKey("firstUploadMATReported"); }
void KZApplicationSettings::setFirstUploadMATReported(bool value) { writeBool(value, "firstUploadMATReported", true); }
bool KZApplicationSettings::forceToSAgreement() const { return readBoolForKey("forceToSAgreement"); }
bool KZApplicationSettings::bufferingProgressBarEnabled() const { return readBoolForKey("bufferingProgressBarEnabled"); }
unsigned KZApplicationSettings::videoPlayerPreviewMode() const {
    return static_cast<unsigned>(readIntegerForKey("videoPlayerPreviewMode"));
}
bool KZApplicationSettings::videoPlayerPreviewDisplayMsecs() const {
    return readBoolForKey("videoPlayerPreviewDisplayMsecs");
}
bool KZApplicationSettings::videoPlayerPreviewStickyFilterEnabled() const {
    return readBoolForKey("videoPlayerPreviewStickyFilterEnabled");
}
double KZApplicationSettings::videoPlayerPreviewHoverDelayMsecs() const {
    double seconds = static_cast<unsigned>(readIntegerForKey("videoPlayerPreviewHoverDelayMsecs")) / 1000.0;
    return std::clamp(seconds, 0.01, 1.0);
}
unsigned KZApplicationSettings::chromecastReceiver() const {
    return static_cast<unsigned>(readIntegerForKey("chromecastReceiver"));
}
bool KZApplicationSettings::checkCameraRollOrientationForChromecast() const {
    return readBoolForKey("checkCameraRollOrientationForChromecast");
}
std::optional<std::string> KZApplicationSettings::version() const {
    auto it = infoDictionary_.find("CFBundleShortVersionString");
    if (it == infoDictionary_.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

void KZApplicationSettings::writeInfiniteBackgroundTaskEnabled(bool value) {
    writeBool(value, kInfiniteBackgroundTaskEnabled, true, true);
}

void KZApplicationSettings::setInfiniteBackgroundTaskEnabled(bool value) {
    if (!value || CLLocationManager::authorizationStatus() == kCLAuthorizationStatusAuthorized) {
        writeInfiniteBackgroundTaskEnabled(value);
        return;
    }
    auto self = std::static_pointer_cast<KZApplicationSettings>(shared_from_this());
    permissionAlertDelegate_ = std::make_shared<PermissionAlertDelegate>(self);
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("BT_ABOUT_ALERT_TITLE"),
                                               NSLocalizedString("BT_ABOUT_ALERT_MESSAGE"), permissionAlertDelegate_,
                                               NSLocalizedString("SH_CANCEL"),
                                               std::vector<std::string>{NSLocalizedString("SH_OK")});
    alert->show();
}

void KZApplicationSettings::requestLocationPermission() {
    if (!locationManager_) {
        locationManager_ = std::make_shared<CLLocationManager>();
        locationManager_->setDelegate(std::static_pointer_cast<KZApplicationSettings>(shared_from_this()));
    }
    locationManager_->startUpdatingLocation();
    standardUserDefaults_->setBool(true, kUserPromptedWithLocationServicesDialog);
    standardUserDefaults_->synchronize();
    locationResponseInterval_ = NSDate::date();
}

void KZApplicationSettings::dropLocationManager() {
    if (!locationManager_) return;
    locationManager_->stopUpdatingLocation();
    locationManager_.reset();
}

void KZApplicationSettings::locationManagerDidChangeAuthorizationStatus(CLLocationManager&, CLAuthorizationStatus status) {
    if (status != kCLAuthorizationStatusAuthorized) return;
    setInfiniteBackgroundTaskEnabled(true);
    dropLocationManager();
}

void KZApplicationSettings::locationManagerDidFailWithError(CLLocationManager&, const NSErrorPtr& error) {
    if (error && error->code() == kCLErrorDenied && locationResponseInterval_ &&
        std::fabs(NSDate::date().timeIntervalSinceDate(*locationResponseInterval_)) < 0.5) {
        showBackgroundTransferDisabledAlert();
    }
    setInfiniteBackgroundTaskEnabled(false);
    dropLocationManager();
}

void KZApplicationSettings::verifyBackgroundTransfersEnabled() {
    if (CLLocationManager::authorizationStatus() == kCLAuthorizationStatusAuthorized) {
        standardUserDefaults_->removeObjectForKey(kUserWasNotifiedOfLocationDisabled);
        return;
    }
    if (standardUserDefaults_->boolForKey(kUserPromptedWithLocationServicesDialog) &&
        KZBackgroundTaskManager::infiniteTaskAvailable() &&
        !standardUserDefaults_->objectForKey(kUserWasNotifiedOfLocationDisabled)) {
        standardUserDefaults_->setObject(Value(""), kUserWasNotifiedOfLocationDisabled);
        showBackgroundTransferDisabledAlertOnAppActivation();
    }
}

void KZApplicationSettings::showBackgroundTransferDisabledAlert() {
    showDisabledAlert(systemVersionBelow6() ? "BT_DISABLED_MESSAGE<iOS6" : "BT_DISABLED_MESSAGE>=iOS6");
}

void KZApplicationSettings::showBackgroundTransferDisabledAlertOnAppActivation() {
    showDisabledAlert(systemVersionBelow6() ? "BT_DISABLED_MESSAGE2<iOS6" : "BT_DISABLED_MESSAGE2>=iOS6");
}
