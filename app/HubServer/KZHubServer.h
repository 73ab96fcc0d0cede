#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/HubServer/KZHubArtworkCache.h"
#include "app/HubServer/KZHubServerUploadItem.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

class HTTPServer;
class NetServicePublisher;

// User defaults of the server.
inline const char* const KZHubServerAccessGUIDKey = "kzMediaServerAccessGUIDPersistKey";
// How many unfinished uploads one client may hold at once (a resumed upload keeps its own).
inline constexpr std::size_t KZHubServerUploadsPerClientLimit = 8;
// The credential service under which the access GUID is kept (its account is the key above).
inline const char* const KZHubServerAccessGUIDCredentialService = "com.tessolan.mirovo.hub";
inline const char* const KZHubServerAccessGUIDTimestampKey = "kzMediaServerAccessGUIDTimestampPersistKey";
// The address to listen on; empty (the default) listens on every interface.
inline const char* const KZHubServerInterfaceSetting = "kzHubServerInterface";
// How old (seconds) a URL token's "ts" may be, and how far ahead of the clock it may lie.
inline const char* const KZHubServerURLTokenMaxAgeSetting = "kzHubServerURLTokenMaxAge";
inline const char* const KZHubServerURLTokenMaxAheadSetting = "kzHubServerURLTokenMaxAhead";
// Seconds an upload may stay untouched before the next upload init removes it with its files.
inline const char* const KZHubServerUploadMaxIdleSetting = "kzHubServerUploadMaxIdle";

// The phone's hub server: an HTTP server that serves the library to devices of the same account
// and to casting receivers. Other parts read whether it serves, its port and its access GUID.
class KZHubServer : public NSObject {
public:
    using Clock = std::function<NSDate()>;

    KZHubServer();
    ~KZHubServer() override;

    static std::shared_ptr<KZHubServer> sharedServer();
    // Replaces the shared server (tests); null brings back the app's own.
    static void setSharedServer(std::shared_ptr<KZHubServer> server);
    // The DNS-SD service name, computed again from the current device name.
    static std::string publishedBonjourServiceName();
    static std::string generatePublishedBonjourServiceNameWithDeviceName(const std::string& deviceName) {
        return "Mirovo on " + deviceName;
    }
    // The TXT record of the signed-in cloud user (model, user, device_id, device_name, type); empty
    // when no one is signed in.
    std::map<std::string, std::string> generatePublishedBonjourServiceTXTDictionary() const;
    static std::string serviceType() { return "_kz-media._tcp"; }
    // The device's user-visible name (the host name here).
    static std::string deviceName();
    // The hardware model string.
    static std::string deviceModel();

    // The path of a request URI: query removed, percent escapes decoded.
    static std::string pathWithoutParametersForRequestPath(const std::string& uri);
    // "max_bitrate": its value when non-zero; -1 when absent or "0"; -1 and an error for text that
    // reads as 0.
    static long long extractMaximumBitrateFromURLParameters(const ValueDictionary& parameters, NSErrorPtr* error);

    virtual bool isRunning() const;
    virtual bool isAboutToStop() const;
    void setIsAboutToStop(bool aboutToStop);
    virtual int listeningPort() const;
    // Connections open now.
    std::size_t numberOfConnections() const;
    // The GUID that lets casting receivers in without a signed-in user; empty until the server has one.
    virtual std::string accessGUID() const;
    // Stores the GUID unless the stored one was renewed less than a day ago.
    void setAccessGUID(const std::string& guid);
    bool isRunningAndIsNotAboutToStop() const { return isRunning() && !isAboutToStop(); }
    // The name the server announces, computed once at creation.
    virtual std::string bonjourServiceName() const;

    // DNS-SD publication of the listening server (when the "isBonjourEnabled" setting is on); a failed
    // one is tried again after 1 s, or 5 s after every third failure, while the server listens and is
    // not about to stop.
    void publishBonjour();
    void withdrawPublication();
    bool isPublishing() const { return publisher_ != nullptr; }
    unsigned bonjourPublicationFailures() const { return bonjourFailures_; }

    // Binds and listens (on the interface setting, a system-chosen port) with a fresh access GUID
    // offered; false and the error when the socket cannot be had.
    bool start(NSErrorPtr* error);
    // Closes the socket and every connection; the active-host table is emptied.
    void stop();

    // The active-host table: peers that authenticated within the last 30 seconds (at most 100).
    void markHostAsAuthenticated(const std::string& address);
    bool isHostActive(const std::string& address) const;

    const std::string& uiDeviceId() const { return uiDeviceId_; }
    std::string hubServerVersion() const { return "1.0"; }
    DispatchQueuePtr responsePreparationQueue() const { return DispatchQueue::global(); }
    // Called by connections for every request: on the main queue, the 30 s idle timer starts again and
    // the device stays awake until it fires.
    void onNewRequest();
    bool idleTimerRunning() const { return static_cast<bool>(cancelIdleTimer_); }
    // The encoded artwork answers of "/image".
    KZHubArtworkCache& artworkCache() { return artworkCache_; }

    // The upload table. Uploads untouched for longer than the idle setting are removed with their files
    // whenever an upload begins or is looked up.
    // A new upload of the client (its address); none while that client has KZHubServerUploadsPerClientLimit
    // unfinished uploads.
    KZHubServerUploadItemPtr beginUpload(const std::string& client = "");
    // Whether an upload's body of that length fits in the free space that transfers leave; a file system
    // whose free space cannot be read bounds nothing (its writes fail by themselves when it is full).
    static bool hasRoomForUploadBytes(std::uint64_t length);
    KZHubServerUploadItemPtr uploadItemForUploadID(const std::string& uploadID);
    void endUploadForUploadID(const std::string& uploadID);
    // Ends a committed upload and keeps its size and sum for as long as an idle upload is kept, so that a
    // commit sent again after its answer was lost is known.
    void endCommittedUpload(const KZHubServerUploadItem& upload);
    std::optional<KZHubServerCommittedUpload> committedUploadForUploadID(const std::string& uploadID);
    // The folder of the uploads' temporary files. The table lives in memory, so at launch the files of an
    // earlier run belong to uploads nobody can resume: removeFilesOfEarlierUploads empties the folder.
    static std::string temporaryUploadDirectory();
    static void removeFilesOfEarlierUploads();
    // Where a request body goes while it arrives; none drops it.
    std::optional<KZHubRequestStorageInfo> storageInfoForHTTPMethod(const std::string& method, const std::string& uri,
                                                                    std::uint64_t contentLength,
                                                                    const std::optional<std::string>& contentType);

    // ---- Lifecycle: the server runs in the foreground on Wi-Fi while sharing is on with a user
    // signed in, or while a cast receiver is known; it stops 6 s after that ends. ----
    struct Conditions {
        std::function<bool()> isAppInForeground;
        std::function<bool()> hasWifiConnectivity;
        std::function<bool()> isUserSignedIn;
        std::function<bool()> networkSharingEnabled;
        std::function<bool()> hasChromecastReceiver;
        std::function<bool()> isServingChromecastItem;
        // The signed-in cloud user's username, empty when no one is; by default the cloud device's.
        std::function<std::string()> cloudUsername;
    };
    // Runs the block after the delay on the main queue; returns what cancels it (used for the delayed
    // stop, retries and the idle timer).
    using Scheduler = std::function<std::function<void()>(double seconds, std::function<void()> block)>;
    void setConditions(Conditions conditions);
    void setScheduler(Scheduler scheduler);
    // Conditions left empty read the application's state, the Wi-Fi monitor and the settings; the cast
    // conditions read false unless given (the launch gives the cast controller's).
    bool isAppInForeground() const;
    bool hasWifiConnectivity() const;
    bool networkSharingEnabled() const;
    bool shouldStartHubServer() const;
    bool isAbleToStart() const;
    bool isServingChromecastItem() const;
    int failedStartAttempts() const;
    bool holdsChromecastTask() const;

    void startIfNeeded();
    void stopIfNeeded();
    void stopDelayedIfNeeded();
    void finishDelayedShutdownTimerAndTask();
    void onDelayedShutdownTimerFired();

    void reachabilityChanged(bool wifiReachable);
    void applicationSettingsDidChange();
    void userSignedInToCloud();
    void userSignedOutFromCloud();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void chromeDeviceDidComeOnline();
    void chromeDeviceDidGoOffline();
    void chromecastActiveItemDidChange();
    void chromecastSelectedDeviceDidChange();
    // A conversion is waiting or running (status 1 or 2).
    void exportStatusDidChange(std::uint32_t status);
    bool isExporting() const { return isExporting_; }
    // The events above, from their notifications; the shared server subscribes when it is made.
    void subscribeToNotifications();
    void unsubscribeToNotifications();
    // The end of the background time that kept the server for a receiver.
    void chromecastBackgroundTaskExpired();

    // The clock of token windows and the active-host table (tests move it).
    void setClock(Clock clock);
    NSDate now() const;

protected:
    // Binds and listens (a seam for failing starts in tests).
    virtual bool startServerBase(NSErrorPtr* error);

private:
    bool condition(const std::function<bool()>& test) const { return test && test(); }
    std::string cloudUsername() const;
    bool cloudUserSignedIn() const;
    std::function<void()> scheduleOnMain(double seconds, std::function<void()> block);
    void endBackgroundTask(std::string& identifier);
    void clearAndScheduleServerIdleTimer();
    void clearServerIdleTimer();
    void serverIdleTimerFired();
    void allowSleep();
    void scheduleStartRetry(double seconds);
    void bonjourPublicationEnded(bool published);

    std::unique_ptr<HTTPServer> http_;
    const std::string bonjourServiceName_;
    std::unique_ptr<NetServicePublisher> publisher_;
    unsigned bonjourFailures_ = 0;
    Conditions conditions_;
    Scheduler scheduler_;
    int failedStartAttempts_ = 0;
    // Set while the delayed stop's timer runs.
    std::function<void()> cancelDelayedShutdown_;
    // Background-task identifiers; "KZBackgroundTaskInvalid" when none is held.
    std::string delayedShutdownBackgroundTaskID_ = "KZBackgroundTaskInvalid";
    std::string chromecastBackgroundTaskID_ = "KZBackgroundTaskInvalid";
    std::function<void()> cancelIdleTimer_;
    bool keepsDeviceAwake_ = false;
    bool isExporting_ = false;
    std::string uiDeviceId_;
    mutable std::mutex stateMutex_;
    mutable std::mutex accessGUIDMutex_;
    bool aboutToStop_ = false;
    Clock clock_;
    mutable std::mutex activeHostsLock_;
    std::map<std::string, NSDate> hostIPAddressToLastEncounterTimestamp_;
    void removeIdleUploadsLocked(const NSDate& now);
    KZHubArtworkCache artworkCache_;
    mutable std::mutex uploadItemsLock_;
    std::map<std::string, KZHubServerUploadItemPtr> uploadItems_;
    std::map<std::string, KZHubServerCommittedUpload> committedUploads_;
};
