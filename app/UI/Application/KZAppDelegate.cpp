/*
 * Carries the app through launch and the later life-cycle callbacks. Launch is a fixed series of
 * named steps run one after another, each timed into launchStepTimings_: defaults before settings,
 * settings before the media library, whose error or an unwritable home ends the launch early with
 * an alert. Otherwise importers, device discovery, hub server, transfers and player engines are
 * set up before the first storyboard loads. Defaults come from the settings bundle and the info
 * dictionary, merged into the registration domain of the user defaults.
 */
#include "app/UI/Application/KZAppDelegate.h"

#include <functional>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZMainThread.h"
#include "app/ApplicationSupport/KZPerformanceTimer.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZTelephony.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryTransferItems.h"
#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/AssetLibrary/KZiTunesImporter.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZOrphanedTransferFiles.h"
#include "app/Device/KZTransferNotificationManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/TranscodingManager/KZTranscodingManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZShareManager.h"
#include "app/MediaPlayer/KZAVMediaPlayer.h"
#include "app/MediaPlayer/KZChromeCastMediaPlayer.h"
#include "app/MediaPlayer/KZFFmpegMediaPlayer.h"
#include "app/MediaPlayer/KZGPACUtils.h"
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"
#include "app/MediaPlayer/KZWebMediaPlayer.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/UI/Application/KZConfigurationLog.h"
#include "app/UI/Application/KZHubServerCastConditions.h"
#include "app/UI/ViewController/ContentTabs/KZMainStoryboards.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunStoryboards.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/property_list.h"
#include "platform/services/rating_prompt_client.h"
#include "platform/services/service_settings.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_screen.h"

namespace {

// Keys of the third-party services' credentials: settings whose defaults are the build's configuration
// values in the info dictionary (read before the settings object exists, as the launch order requires).
const char* const kRatingPromptAPIKey = "ratingPromptAPIKey";
const char* const kAttributionAdvertiserIdKey = "attributionAdvertiserId";
const char* const kAttributionConversionKey = "attributionConversionKey";

// Set through setHomeUnwritable, which has to be called before the launch reaches the media
// library step: it is read there and again right after. True skips opening the library and leads
// to the alert.
bool homeUnwritable = false;

// Info-dictionary keys copied to user-default keys at every launch.
const std::pair<const char*, const char*> kInfoDictionaryToUserDefaults[] = {{"CFBundleVersion", "versionValue"}};

}  // namespace

bool KZAppDelegate::applicationWillFinishLaunchingWithOptions(UIApplication&, const ValueDictionary&) {
    return true;
}

bool KZAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication&, const ValueDictionary& options) {
    KZPerformanceTimer_Initialize();
    launchStepTimings_.clear();
    // Runs the work at once on the calling thread and then records its elapsed time, so the list
    // keeps the order of the steps. The work may capture locals by reference, as it has finished
    // when step returns.
    auto step = [this](const char* name, const std::function<void()>& work) {
        KZPerformanceTimer timer;
        KZPerformanceTimer_Restart(&timer);
        work();
        launchStepTimings_.emplace_back(name, KZPerformanceTimer_Stop(&timer));
    };

    step("mainThread", [] { KZStoreMainThreadInfo(); });
    step("ratingPrompt", [] {
        auto client = RatingPromptClient::sharedClient();
        client->setAPIKey(serviceSetting(kRatingPromptAPIKey));
        client->setEmailFieldEnabled(false);
    });
    // The registration domain isn't saved between launches, so it is filled again each time, and
    // before the settings singleton is fetched here: until then a key that was never stored has no
    // fallback value.
    step("registerDefaults", [] {
        registerRegistrationDomainDefaults();
        mapFromInfoDictionaryToNSUserDefaults();
    });
    std::shared_ptr<KZApplicationSettings> settings;
    step("settings", [&] { settings = KZApplicationSettings::sharedInstance(); });
    step("deviceIdentifier", [] { KZUniqueIdentifier::deviceIdentifierForVendor(); });
    step("firstRunReset", [&] {
        if (settings->forceFirstRunSequence()) settings->setFirstRunSequencePassed(false);
    });
    step("telephony", [] { KZTelephony::sharedTelephony(); });
    step("attributionTracker", [&] {
        auto tracker = InstallAttributionTracker::sharedTracker();
        tracker->startTracker(serviceSetting(kAttributionAdvertiserIdKey), serviceSetting(kAttributionConversionKey));
        // Only with this setting does the launch give the tracker debug mode, duplicate requests
        // and this object as delegate.
        if (settings->enableMATDebugMode()) {
            tracker->setDebugMode(true);
            tracker->setAllowDuplicateRequests(true);
            tracker->setDelegate(std::static_pointer_cast<KZAppDelegate>(shared_from_this()));
        }
    });
    step("appearance", [] { KZAppearanceManager::customizeAppAppearance(); });
    // The playback category keeps sound going with the silent switch on. The delegate is set
    // before activation, so the end of an interruption can reach endInterruptionWithFlags.
    step("audioSession", [this] {
        auto session = AVAudioSession::sharedInstance();
        session->setCategory(AVAudioSessionCategoryPlayback);
        session->setDelegate(std::static_pointer_cast<KZAppDelegate>(shared_from_this()));
        session->setActive(true);
    });
    // The error, not the returned library, decides whether the rest of the app may start.
    NSErrorPtr libraryError;
    step("mediaLibrary", [&] {
        // With an unwritable home the open is skipped and libraryError stays null, which is why
        // the test further down checks both.
        if (!homeUnwritable) KZMediaLibrary::initSharedMediaLibraryWithError(&libraryError);
    });
    step("artworkManager", [] { KZArtworkManager::sharedManager(); });
    step("window", [this] {
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::blackColor());
    });
    // Shared by both ways out of the launch and called last in each, when the window already has
    // its content. While an alternate flow is active the window is not shown here.
    auto showWindow = [&] {
        step("showWindow", [this] {
            if (!KZUIFlowManager::sharedInstance()->isAlternateFlowActive()) window_->makeKeyAndVisible();
        });
    };

    if (libraryError || homeUnwritable) {
        // Only the launch image and an alert that cannot be dismissed; nothing else of the app starts.
        step("incompatibleLibrary", [this] {
            window_->setRootViewController(std::make_shared<KZSplashScreenViewController>());
            showIncompatibleLibraryAlertView();
        });
        showWindow();
        return true;
    }

    step("eventTracker", [] { KZEventTracker::sharedTracker(); });
    // The importers of the phone's own media: camera roll, music library, document folder.
    step("cameraRollImporter", [] { KZAssetsLibraryImporter::sharedImporter(); });
    step("musicLibraryImporter", [] { KZiTunesImporter::sharedImporter(); });
    step("documentFolderImporter", [] { KZSandboxImporter::sharedImporter(); });
    step("deviceDiscovery", [] {
        auto manager = KZDeviceManager::deviceManager();
        manager->setDeviceDiscoveryEnabled(true);
        // The phone's own media are read at once: files already in the music folder need no change in it.
        if (auto local = manager->localDevice()) local->beginRefreshWithOptions(KZDeviceRefresh_Hint);
    });
    step("hubServer", [] {
        KZHubServer::removeFilesOfEarlierUploads();
        auto server = KZHubServer::sharedServer();
        server->setConditions(KZHubServerCastConditions());
        // The storage manager purges the server's export cache only while it does not serve.
        KZDeviceStorageManager::Environment storage;
        // Passed as a function and not as a value: the server may start or stop later, and the
        // storage manager needs the state at the time it asks.
        storage.hubServerIsRunning = [] { return KZHubServer::sharedServer()->isRunning(); };
        storage.cleanupAllCachedTranscodes = &KZMediaFileHubResponse::cleanupAllCachedTranscodes;
        // A camera-roll upload needs room for its transcoded copy.
        storage.estimatedFinalSizeForMediaItem = &KZTranscodingManager::estimatedFinalSizeForMediaItem;
        KZDeviceStorageManager::setEnvironment(std::move(storage));
    });
    step("transferManager", [] {
        // Before any transfer runs: files of transfers whose records a killed launch never stored.
        KZRemoveOrphanedTransferFiles();
        KZTranscodingManager::setPresetsForVideoQuality(&KZUploadTransfer::transcodePresetsForVideoQuality);
        KZDeviceMediaTransferManager::sharedManager();
        // Merged queries show the items still on their way to a device as placeholders.
        KZMediaLibraryTransferItems::setSource([](const KZStringList& deviceIds) {
            return KZDeviceMediaTransferManager::sharedManager()->transferItemsToDevices(deviceIds);
        });
    });
    step("transferNotificationManager", [] { KZTransferNotificationManager::sharedInstance(); });
    step("reachabilityNotifiers", [] {
        KZReachability::internetReachability()->startNotifier();
        KZReachability::wifiReachability()->startNotifier();
    });
    // Cloud share results and Facebook uploads complete the share batches waiting for them.
    step("shareListeners", [] { KZShareManager::sharedInstance()->startListeningToShareNotifications(); });
    step("ffmpeg", [] { KZFFmpegUtils::initLibFFmpeg(); });
    step("gpac", [] { KZGPACUtils::initLibGPAC(); });
    step("playerEngines", [] {
        KZAVMediaPlayer::registerEngine();
        KZFFmpegMediaPlayer::registerEngine();
        KZVortaneMediaPlayer::registerEngine();
        KZWebMediaPlayer::registerEngine();
        KZChromeCastMediaPlayer::registerEngine();
    });

    NSURL launchURL;
    if (auto it = options.find(UIApplicationLaunchOptionsURLKey); it != options.end() && it->second.isURL()) {
        launchURL = *it->second.asURL();
    }
    // The storyboards are registered first because the flow manager loads its initial one right
    // after. A launch URL is handed over here and not through applicationOpenURL.
    step("flowManager", [&] {
        KZRegisterFirstRunStoryboards();
        KZRegisterMainStoryboards();
        KZUIFlowManager::sharedInstance()->loadInitialStoryboardInWindow(window_, launchURL);
    });
    showWindow();
    // False for a launch by URL: the flow manager has it already, and on iOS a false result keeps
    // the system from delivering the same URL again through the open-URL callback.
    return !launchURL;
}

// iOS calls this after launch and on each return to the foreground, so "open" can be measured
// several times in one process, and the background transfer check is repeated too.
void KZAppDelegate::applicationDidBecomeActive(UIApplication&) {
    InstallAttributionTracker::sharedTracker()->measureAction("open");
    KZFacebookManager::sharedManager()->handleAppDidBecomeActive();
    KZApplicationSettings::sharedInstance()->verifyBackgroundTransfersEnabled();
}

// Stops discovery and closes the two media libraries opened at launch. iOS doesn't call this when
// it kills a suspended app, so no cleanup that has to happen can depend on it; the launch removes
// leftover upload and transfer files itself.
void KZAppDelegate::applicationWillTerminate(UIApplication&) {
    KZDeviceManager::deviceManager()->setDeviceDiscoveryEnabled(false);
    KZFFmpegUtils::closeLibFFmpeg();
    KZGPACUtils::closeLibGPAC();
}

bool KZAppDelegate::applicationOpenURL(UIApplication&, const NSURL& url, const std::string&, const Value&) {
    return KZUIFlowManager::sharedInstance()->handleOpenURL(url);
}

void KZAppDelegate::endInterruptionWithFlags(unsigned flags) {
    if (flags & AVAudioSessionInterruptionFlags_ShouldResume) AVAudioSession::sharedInstance()->setActive(true);
}

void KZAppDelegate::setHomeUnwritable(bool unwritable) { homeUnwritable = unwritable; }

void KZAppDelegate::showIncompatibleLibraryAlertView() {
    // The message names the store's file, which the open left as it was found.
    std::string message = NSLocalizedString("AD_INCOMPATIBLE_LIBRARY_MESSAGE");
    // Only the first marker is filled in; a translation without one is shown as it is. In "Cannot
    // open %@." the marker is found at position 12 and its two characters give way to the path.
    if (const auto marker = message.find("%@"); marker != std::string::npos)
        message.replace(marker, 2, KZMediaLibrary::persistentStoreURL(false).path());
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("AD_INCOMPATIBLE_LIBRARY_TITLE"), message,
                                               std::weak_ptr<UIAlertViewDelegate>(), "", std::vector<std::string>{});
    alert->show();
}

void KZAppDelegate::cloudEnvironmentDidChangeDuringFirstRunSequence() {
    // The cast gives null when there is no cloud device or it is of another class; the host update
    // is then skipped, but the tracker is still updated.
    if (auto cloud = std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice())) {
        cloud->updateHostAndPortFromAppSettings();
    }
    KZEventTracker::sharedTracker()->updateAnalyticsProjectFromAppSettings();
}

// Info dictionary values win over the settings bundle: with {a: 1, b: 2} in the bundle and {b: 3}
// in the dictionary, {a: 1, b: 3} is registered. These are fallbacks, so a value stored by the
// user or the app still takes precedence.
void KZAppDelegate::registerRegistrationDomainDefaults() {
    ValueDictionary fromSettingsBundle = registrationDomainDefaultsFromSettingsBundle();
    Value fromInfoDictionary = registrationDomainDefaultsFromInfoDictionary();
    ValueDictionary merged = fromSettingsBundle;
    // The pointer refers into fromInfoDictionary, which must stay alive through the loop. It is
    // null when there is no such dictionary, and the bundle's defaults then stand alone.
    if (const auto* info = fromInfoDictionary.asDictionary()) {
        for (const auto& [key, value] : *info) merged[key] = value;
    }
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(merged);
    // Read after the registration, so either source can switch this logging on by default.
    if (defaults->boolForKey("logConfigDatabase")) {
        NSLog("CONFIG: registrationDomainDefaultsFromSettingsBundle = %s", maskedConfigurationText(Value(fromSettingsBundle)).c_str());
        NSLog("CONFIG: registrationDomainDefaultsFromInfoDictionary = %s", maskedConfigurationText(fromInfoDictionary).c_str());
        NSLog("CONFIG: registerRegistrationDomainDefaults = %s", maskedConfigurationText(Value(merged)).c_str());
    }
}

// Collects defaults from the property lists directly inside the bundle, since child settings pages
// have files of their own. A missing bundle or an unreadable directory gives an empty result,
// logged only in the second case, and the launch goes on.
ValueDictionary KZAppDelegate::registrationDomainDefaultsFromSettingsBundle() {
    std::string bundlePath = NSBundle::mainBundle().pathForResource("Settings", "bundle");
    if (bundlePath.empty()) return {};
    NSErrorPtr error;
    auto names = NSFileManager::defaultManager().contentsOfDirectoryAtPath(bundlePath, &error);
    if (!names) {
        NSLog("ERROR: Can't open Settings.bundle - %s", error ? error->description().c_str() : "");
        return {};
    }
    ValueDictionary defaults;
    for (const std::string& name : *names) {
        // The length test must come first: for a name under six characters size() - 6 would wrap
        // around to a huge position and compare would throw. "Root.plist" is compared from
        // position 4; "Root.PLIST" is skipped, as case counts.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".plist") != 0) continue;
        for (auto& [key, value] : registrationDomainDefaultsFromPlistFile(NSStringByAppendingPathComponent(bundlePath, name))) {
            defaults[key] = std::move(value);
        }
    }
    return defaults;
}

ValueDictionary KZAppDelegate::registrationDomainDefaultsFromPlistFile(const std::string& path) {
    ValueDictionary defaults;
    Value plist = readPropertyListFile(path);
    const Value& specifiers = plist["PreferenceSpecifiers"];
    if (!specifiers.isArray()) return defaults;
    for (const Value& specifier : *specifiers.asArray()) {
        if (!specifier.isDictionary()) continue;
        const Value& key = specifier["Key"];
        const Value& value = specifier["DefaultValue"];
        // Group headings and other specifiers without a string key or a default are passed over.
        // An entry with Key "quality" and DefaultValue 2 yields quality = 2.
        if (key.isString() && value) defaults[*key.asString()] = value;
    }
    return defaults;
}

Value KZAppDelegate::registrationDomainDefaultsFromInfoDictionary() {
    Value defaults = NSBundle::mainBundle().objectForInfoDictionaryKey("registrationDomainDefaults");
    return defaults.isDictionary() ? defaults : Value();
}

// setObject writes to the app's stored defaults, which outrank the registered ones, so after an
// app update versionValue follows the new CFBundleVersion. A key missing from the info dictionary
// leaves the value stored earlier alone.
void KZAppDelegate::mapFromInfoDictionaryToNSUserDefaults() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const auto& [infoKey, defaultsKey] : kInfoDictionaryToUserDefaults) {
        Value value = NSBundle::mainBundle().objectForInfoDictionaryKey(infoKey);
        if (value) defaults->setObject(value, defaultsKey);
    }
}
