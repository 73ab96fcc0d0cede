#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZImporterClock.h"
#include "app/EventTracking/KZAnalyticsPropertyValues.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"
#include "platform/network/reachability.h"
#include "platform/services/analytics_client.h"
#include "platform/uikit/ui_view_controller.h"

class KZAsset;
class KZDevice;
class KZDeviceMediaTransfer;
class KZMediaItem;

// Keys of the pending action records.
inline const char* const KZEventTrackerTriggerKey = "Trigger";
inline const char* const KZEventTrackerUIContextInfoKey = "UIContextInfo";
inline const char* const KZEventTrackerMediaItemKey = "MediaItem";
inline const char* const KZEventTrackerMediaItemPIDKey = "MediaItemPID";
inline const char* const KZEventTrackerSourceDeviceIDKey = "SourceDeviceID";
inline const char* const KZEventTrackerDestinationDeviceTypeKey = "DestinationDeviceType";
inline const char* const KZEventTrackerDestinationDeviceIDKey = "DestinationDeviceID";
inline const char* const KZEventTrackerViewControllerKey = "ViewController";

// The user default holding the pending uploads and downloads ("Uploads", "Downloads": binary property
// lists of the record lists).
inline const char* const KZEventTrackerPersistentDataKey = "kz.persistentData.eventTracking";
// Settings of the project tokens: the production project's (its default is the build's value in the
// info dictionary) and that of every other cloud environment.
inline const char* const KZEventTrackerProductionTokenKey = "kz.analytics.productionToken";
inline const char* const KZEventTrackerTokenKey = "kz.analytics.token";
// Setting of the app's store identifier, given to the rating prompt.
inline const char* const KZEventTrackerAppStoreIDKey = "appStoreID";

// Account actions.
enum KZEventAccountAction : int { KZEventAccountActionSignUp = 1, KZEventAccountActionSignIn = 2, KZEventAccountActionSignOut = 3 };

// The app's analytics events and the actions pending until they end. One per process, created at
// launch once the library is open. Events get five super properties and go to the analytics client
// of the cloud environment's project on a low-priority queue; the client is asked to flush every 60
// seconds while the app is not in the background, is online and has events queued. Pending uploads
// and downloads are stored in the user defaults when the app enters the background or terminates and
// read back at the next creation.
class KZEventTracker : public NSObject, public AnalyticsClientDelegate {
public:
    using ActionRecord = ValueDictionary;

    // A list of pending action records, guarded by a lock of its own.
    class ActionList {
    public:
        std::vector<ActionRecord> records() const;

    private:
        friend class KZEventTracker;
        mutable std::mutex mutex_;
        std::vector<ActionRecord> records_;
    };

    // What the tracker works with; a missing part takes the app's own.
    struct Environment {
        // Makes the client of a project token (the app's: an AnalyticsClient with the token).
        std::function<AnalyticsClientPtr(const std::string& token)> makeAnalyticsClient;
        // Events and flush passes run here (the app's: the global low-priority queue).
        DispatchQueuePtr analyticsQueue;
        // Schedules the flush passes.
        KZImporterClockPtr clock;
        ReachabilityPtr internetReachability;
        // The identifier of the cast receiver selected now; none while casting is off. The cast
        // controller lies above the tracker: the player screens' cast services install the answer at
        // launch (without it: none).
        std::function<std::optional<std::string>()> selectedChromeCastDeviceID;
    };

    static std::shared_ptr<KZEventTracker> sharedTracker();
    // The environment the shared tracker is made with on first use (tests set it before; the app's own
    // otherwise).
    static void setEnvironmentForSharedTracker(Environment environment);
    // A tracker of its own (tests).
    static std::shared_ptr<KZEventTracker> trackerWithEnvironment(Environment environment);
    explicit KZEventTracker(Environment environment);
    ~KZEventTracker() override;

    // ---- Pending lists ----

    // A record's text under the key; empty when the record has none.
    static std::string recordText(const ActionRecord& record, const char* key);

    // Under the list's lock: empties it first when asked, then appends the record.
    static void addAction(ActionList& list, ActionRecord record, bool removeOthers);
    // Under the list's lock: takes out and returns the first record that passes; none when none does.
    static std::optional<ActionRecord> removeFirstActionFromArray(ActionList& list,
                                                                  const std::function<bool(const ActionRecord&)>& test);
    static std::optional<ActionRecord> removeFirstActionFromArray(ActionList& list, const std::string& mediaItemPersistentID,
                                                                  const std::string& sourceDeviceID);
    static std::optional<ActionRecord> removeFirstActionFromArray(ActionList& list, const std::string& mediaItemPersistentID,
                                                                  const std::string& sourceDeviceID, unsigned destinationDeviceType,
                                                                  const std::string& destinationDeviceID);
    // The live transfer behind a stored record: the first upload (or in-memory copy) of the item to that
    // destination, or the first download of the item; null when there is none or the item is not found.
    static std::shared_ptr<KZDeviceMediaTransfer> uploadTransferForSourceMediaItemPID(const std::string& mediaItemPID,
                                                                                      const std::string& sourceDeviceID,
                                                                                      unsigned destinationDeviceType,
                                                                                      const std::string& destinationDeviceID);
    static std::shared_ptr<KZDeviceMediaTransfer> downloadTransferForSourceMediaItemPID(const std::string& mediaItemPID,
                                                                                        const std::string& sourceDeviceID);

    const ActionList& pendingVideoPlayActions() const { return pendingVideoPlayActions_; }
    const ActionList& pendingUploadActions() const { return pendingUploadActions_; }
    const ActionList& pendingAccountActions() const { return pendingAccountActions_; }
    const ActionList& pendingFilterActions() const { return pendingFilterActions_; }
    const ActionList& pendingDownloadActions() const { return pendingDownloadActions_; }

    // ---- Video plays ----

    // Remembers the play, replacing a pending one.
    void beginVideoPlayWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                   const std::shared_ptr<KZMediaItem>& mediaItem);
    // Ends the pending play of an item with the same global persistent id and sends Video_Play with the
    // item stored at begin; nothing without one.
    void endVideoPlayWithMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, const std::shared_ptr<KZAsset>& asset,
                                   double totalContentDurationSecs, double lastPlayedPositionSecs, int status,
                                   int deliveryType, double bufferTime, double rebufferTime, unsigned rebufferCount,
                                   int videoPlayTarget);
    // The same with the item's duration and last played position and nothing measured.
    void endVideoPlayWithMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, int status, int videoPlayTarget);

    // ---- Uploads (to desktop-server users, the cloud, phones and storage drives only) ----

    void beginUploadWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                const std::shared_ptr<KZDevice>& destinationDevice);
    // Sends Cloud_Upload or Send_To for the pending upload; a network error, pause or resume keeps it.
    void trackUploadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                        const std::shared_ptr<KZDevice>& destinationDevice, std::uint64_t sourceSizeBytesTotal,
                                        std::uint64_t sourceSizeBytesUploaded, double activeUploadDurationSecs,
                                        double totalUploadDurationSecs, int bearer, int networkStatusCode, int uploadStatus);
    void endUploadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                      const std::shared_ptr<KZDevice>& destinationDevice);

    // ---- Downloads ----

    void beginDownloadWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                  const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                  const std::shared_ptr<KZDevice>& sourceDevice);
    // Sends Download for the pending download; a network error keeps it.
    void trackDownloadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                          const std::shared_ptr<KZDevice>& sourceDevice, std::uint64_t sourceSizeBytes,
                                          double activeDownloadDurationSecs, double totalDownloadDurationSecs, int status);
    // Drops the pending download of a cloud item; other sources keep theirs.
    void endDownloadWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& sourceMediaItem,
                                        const std::shared_ptr<KZDevice>& sourceDevice);

    // ---- Account actions and filters ----

    void beginAccountActionWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo);
    void beginAccountActionWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo);
    // Sends Sign_Up, Sign_In or Sign_Out for the pending account action; unless dismissed it stays.
    void endAccountAction(int accountAction, int accountType, int status, bool dismissed);
    // Remembers the filter choice of the screen (held by reference), replacing a pending one.
    void beginFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen,
                                                     const std::optional<ValueDictionary>& uiContextInfo);
    // Sends View for the pending choice of this very screen.
    void endFilterWithDisplayOptionsViewController(const UIViewControllerPtr& screen, const std::string& selectedOption);
    // Drops the pending filter choice (leaving a filter without choosing).
    void cancelFilter();

    // ---- Reports: each sends one event ----

    void reportVideoPlayWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                    const std::shared_ptr<KZMediaItem>& mediaItem, const std::shared_ptr<KZAsset>& asset,
                                    double totalContentDurationSecs, double lastPlayedPositionSecs, int status,
                                    int deliveryType, double bufferTime, double rebufferTime, unsigned rebufferCount,
                                    int videoPlayTarget);
    void reportUploadToCloudWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                        const std::shared_ptr<KZMediaItem>& mediaItem, std::uint64_t sourceSizeBytesTotal,
                                        std::uint64_t sourceSizeBytesUploaded, double activeUploadDurationSecs,
                                        double totalUploadDurationSecs, int bearer, int networkStatusCode, int uploadStatus);
    void reportSendToDevice(const std::shared_ptr<KZDevice>& device, unsigned trigger,
                            const std::optional<ValueDictionary>& uiContextInfo, const std::shared_ptr<KZMediaItem>& mediaItem,
                            std::uint64_t sourceSizeBytes, double activeUploadDurationSecs, double totalUploadDurationSecs,
                            int status);
    void reportDownloadWithTrigger(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                   const std::shared_ptr<KZMediaItem>& mediaItem, std::uint64_t sourceSizeBytes,
                                   double activeDownloadDurationSecs, double totalDownloadDurationSecs, int status);
    void reportSignUpWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int accountType, unsigned trigger,
                                       int status);
    void reportSignInWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int accountType, unsigned trigger,
                                       int status);
    // Neither the account type nor the status is sent.
    void reportSignOutWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int accountType, unsigned trigger,
                                        int status);
    void reportShareOfMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, const std::optional<ValueDictionary>& uiContextInfo,
                                int mode, unsigned trigger, int status, unsigned numberOfRecipients, bool captioned);
    void reportUnshareOfMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, int status,
                                  const std::optional<ValueDictionary>& uiContextInfo);
    void reportDeleteOfMediaItemWithContentSource(const std::optional<std::string>& contentSource,
                                                  const std::optional<ValueDictionary>& uiContextInfo, unsigned trigger, int status);
    void reportFilterWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, const std::string& selectedOption);
    void trackNewCameraRollVideoWithDetectedCount(unsigned detectedCount, unsigned selectedCount, int action);
    void reportAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>& mediaItem, unsigned trigger, int status,
                                        const std::optional<ValueDictionary>& uiContextInfo);
    void reportCreateCollectionWithStatus(int status, unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo);
    void reportFacebookVideoSignIn();

    // ---- Class operations for callers ----

    // The bearer of the current internet connection: 1 Wi-Fi, the radio technology's code or 2 on
    // cellular, 0 without a connection.
    static int bearerForCurrentReachability();
    // The bearer of an internet reachability status and a radio technology number.
    static int bearerForNetworkStatus(int networkStatus, int radioAccessTechnology);
    // 2 (network error) for URL-loading errors, else 4 (server error).
    static int accountActionStatusFromConnectionError(const NSErrorPtr& error);
    static std::string contentSourceProperyValueFromMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem,
                                                              const std::optional<ValueDictionary>& uiContextInfo);
    // The rating prompt: a significant event; the flow shown from a screen when its conditions are met.
    static void logSignificantEvent();
    static void showRatingFlowFromViewControllerIfConditionsAreMet(const UIViewControllerPtr& screen);

    // The value tables.
    static const KZAnalyticsValueTable& triggerTable();
    static const KZAnalyticsValueTable& accountTypeTable();
    static const KZAnalyticsValueTable& shareModeTable();
    static const KZAnalyticsValueTable& playStatusTable();
    static const KZAnalyticsValueTable& uploadStatusTable();
    static const KZAnalyticsValueTable& downloadStatusTable();
    static const KZAnalyticsValueTable& accountStatusTable();
    static const KZAnalyticsValueTable& actionStatusTable();
    static const KZAnalyticsValueTable& cameraRollActionTable();
    static const KZAnalyticsValueTable& bearerTable();

    // ---- The analytics client ----

    // While the first run is under way: drops the client and makes the one of the environment now set.
    void updateAnalyticsProjectFromAppSettings();
    AnalyticsClientPtr analytics() const;
    // The one path of every event: the super properties over the event's, handed to the client.
    void analyticsTrackEvent(const std::string& event, const std::optional<ValueDictionary>& properties);
    ValueDictionary propertiesWithSuperAndUserPropertiesFromProperties(const std::optional<ValueDictionary>& properties) const;
    // Stores the pending uploads and downloads when they changed since they were last stored, without
    // those whose transfer is gone.
    void serializeActions();

    // The client's limits: at most 100 events queued, the newest 30 archived.
    void analyticsWillCacheEvent(AnalyticsClient& client, std::deque<ValueDictionary>& queue) override;
    void analyticsWillArchiveEvents(AnalyticsClient& client, std::vector<ValueDictionary>& events) override;

private:
    void cleanupAnalytics();
    void initAnalyticsFromAppSettings();
    void analyticsScheduleFlush();
    void analyticsFlushPass();
    void markActionsForSerialization();
    void deserializeActions();
    void discardOrphanedUploadActions();
    void discardOrphanedDownloadActions();
    static ActionRecord transferRecord(unsigned trigger, const std::optional<ValueDictionary>& uiContextInfo,
                                       const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                       const std::string& destinationDeviceID);

    const Environment environment_;
    mutable std::mutex mutex_;  // the tracker's lock: the client and actionsChangedSinceLastSerialization
    AnalyticsClientPtr analytics_;
    std::mutex analyticsFlushLock_;
    bool analyticsFlushScheduled_ = false;
    bool actionsChangedSinceLastSerialization_ = false;
    ActionList pendingVideoPlayActions_;
    ActionList pendingUploadActions_;
    ActionList pendingAccountActions_;
    ActionList pendingFilterActions_;
    ActionList pendingDownloadActions_;
    std::string deviceID_;
    std::string deviceType_;
    std::string deviceClass_;
    std::string appVersion_;
    std::string platform_;
};
