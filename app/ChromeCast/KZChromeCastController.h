#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ChromeCast/KZChromeDeviceManager.h"
#include "app/ChromeCast/KZChromeSession.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"

class KZMediaItem;
class KZMediaLibrary;
class KZDeviceManager;
class UIViewController;

inline const char* const KZChromeCastSelectedDeviceWillChangeNotification = "KZChromeCastSelectedDeviceWillChangeNotification";
inline const char* const KZChromeCastSelectedDeviceDidChangeNotification = "KZChromeCastSelectedDeviceDidChangeNotification";
inline const char* const KZChromeCastPlayerReadyNotification = "KZChromeCastPlayerReadyNotification";
inline const char* const KZChromeCastPlayerStateDidChangeNotification = "KZChromeCastPlayerStateDidChangeNotification";
inline const char* const KZChromeCastVideoSizeAvailableNotification = "KZChromeCastVideoSizeAvailableNotification";
inline const char* const KZChromeCastVolumeDidChangeNotification = "KZChromeCastVolumeDidChangeNotification";
inline const char* const KZChromeCastStreamPositionDidChangeNotification = "KZChromeCastStreamPositionDidChangeNotification";
inline const char* const KZChromeCastContentDidChangeNotification = "KZChromeCastContentDidChangeNotification";
inline const char* const KZChromeCastActiveItemDidChangeNotification = "KZChromeCastActiveItemDidChangeNotification";

// What cast buttons hear of the controller.
class KZChromeCastControllerView {
public:
    virtual ~KZChromeCastControllerView() = default;
    virtual void didChangeChromeCastDeviceCount(unsigned) {}
    virtual void didChangeSelectedChromeCastDevice(const KZChromeDevicePtr&) {}
    virtual void didChangeChromeCasting(bool) {}
    virtual void didShowChromeCastPlaybackViewController() {}
};

// What cast engines hear of the controller.
class KZChromeCastPlayer {
public:
    virtual ~KZChromeCastPlayer() = default;
    virtual void shutdown() = 0;
};

// The one coordinator of casting: the device manager, the selected receiver and its session, the item to
// load or attach to, the receiver's mirrored state and the library item it plays. Main thread only.
class KZChromeCastController : public NSObject, public KZChromeSessionDelegate {
public:
    using ReadyCompletion = std::function<void(KZChromeSession::LoadToken token)>;
    using LoadCompletion = std::function<void(bool success)>;

    // What the controller needs of the rest of the app; empty members take the app's own.
    struct Environment {
        std::function<std::shared_ptr<KZChromeDeviceManager>()> makeDeviceManager;
        std::function<std::shared_ptr<KZMediaLibrary>()> mediaLibrary;
        std::function<std::shared_ptr<KZDeviceManager>()> deviceManager;
        // The player screens (0.5): whether one is presented, and presenting one for an item.
        std::function<bool()> isPlayerViewControllerPresented;
        std::function<void(const std::shared_ptr<KZMediaItem>& item, bool resume, const std::shared_ptr<UIViewController>& presenter)>
            showPlayerViewControllerForMediaItem;
    };

    // The instance (made on first use), or none below system version 6.0 or with "chromecastReceiver" 0.
    static std::shared_ptr<KZChromeCastController> sharedChromeCastController();
    // Sets the environment of the next instance and drops the current one (tests).
    static void resetSharedChromeCastController(Environment environment);
    // None when version or setting forbid casting.
    static std::shared_ptr<KZChromeCastController> create(Environment environment);
    explicit KZChromeCastController(Environment environment);
    ~KZChromeCastController() override;

    const KZChromeDeviceManagerPtr& chromeCastDeviceManager() const { return chromeCastDeviceManager_; }
    const KZChromeDevicePtr& selectedChromeCastDevice() const { return selectedChromeCastDevice_; }
    const KZChromeSessionPtr& selectedChromeCastDeviceSession() const { return selectedChromeCastDeviceSession_; }
    bool isChromeCasting() const { return isChromeCasting_; }
    bool isSessionReady() const { return isSessionReady_; }
    bool isContentLoaded() const { return isContentLoaded_; }
    const std::shared_ptr<KZMediaItem>& activeItem() const { return activeItem_; }
    const std::shared_ptr<KZMediaItem>& mediaItemToLoad() const { return mediaItemToLoad_; }
    int mediaItemToLoadVideoOrientation() const { return mediaItemToLoadVideoOrientation_; }
    const std::optional<NSURL>& urlToLoad() const { return urlToLoad_; }
    bool forceNextLoad() const { return forceNextLoad_; }
    void setForceNextLoad(bool force) { forceNextLoad_ = force; }
    int playerState() const { return playerState_; }
    CGSize videoSize() const { return videoSize_; }
    float volume() const { return volume_; }
    double streamPosition() const { return streamPosition_; }
    const std::set<KZChromeSessionPtr>& shutDownSessions() const { return shutDownSessions_; }
    const std::string& backgroundTaskID() const { return backgroundTaskID_; }

    void setSelectedChromeCastDevice(const KZChromeDevicePtr& device);
    void setMediaItemToLoad(const std::shared_ptr<KZMediaItem>& item, int videoOrientation);
    void setUrlToLoad(const std::optional<NSURL>& url);
    // Whether the receiver holds the item to play on: it is the active item, and the receiver is not idle (an
    // idle receiver has ended it, or failed to fetch it, and plays it again only when it is loaded anew).
    bool isMediaItemLoaded(const std::shared_ptr<KZMediaItem>& item) const;
    void loadWhenReadyWithCompletion(ReadyCompletion ready, LoadCompletion loaded);
    void removeLoadCompletionBlock(const KZChromeSession::LoadToken& token);
    void addView(const std::shared_ptr<KZChromeCastControllerView>& view);
    void removeView(const KZChromeCastControllerView* view);
    void addPlayer(const std::shared_ptr<KZChromeCastPlayer>& player);
    void removePlayer(const KZChromeCastPlayer* player);
    void showChromeCastPlaybackViewController();
    void enableScanning(bool enable);

    // The session's reports.
    void chromeSessionReady(const KZChromeSessionPtr& session) override;
    void chromeSessionDidFailToStartWithError(const KZChromeSessionPtr& session, const KZChromeErrorPtr& error) override;
    void chromeSessionDidEndWithError(const KZChromeSessionPtr& session, const KZChromeErrorPtr& error) override;
    void chromeSessionContentLoadCancelled(const KZChromeSessionPtr& session) override;
    void chromeContentLoadOnSession(const KZChromeSessionPtr& session, bool success) override;
    void chromeSessionStatusUpdated(const KZChromeSessionPtr& session) override;

    // The content description the receiver gets for an item at an orientation.
    Value contentInfoForMediaItem(const KZMediaItem& item, int orientation) const;

private:
    void start();
    void shutdownSession();
    void sessionGone(const KZChromeSessionPtr& session);
    void loadIfReady();
    KZChromeSession::LoadToken loadOrAttachWithCompletion(LoadCompletion completion);
    void activateFromSession();
    bool isActiveItemEqualToSessionItem() const;
    // The receiver's media is not the address to load (it may still be the item to load).
    bool receiverHoldsAnotherURL() const;
    std::shared_ptr<KZMediaItem> transientWebVideoItem() const;
    void setActiveItem(const std::shared_ptr<KZMediaItem>& item);
    void updateState();
    void resetState();
    void setPlayerState(int state);
    void setVideoSize(CGSize size);
    void setVolume(float volume);
    void setStreamPosition(double position);
    void didEnterBackground();
    void willEnterForeground();
    void cloudUserSignedOut();
    void deviceCountChanged();
    std::vector<std::shared_ptr<KZChromeCastControllerView>> views() const;
    std::vector<std::shared_ptr<KZChromeCastPlayer>> players() const;
    void shutdownPlayers();
    std::shared_ptr<KZMediaLibrary> library() const;
    std::shared_ptr<KZDeviceManager> devices() const;

    Environment environment_;
    KZChromeDeviceManagerPtr chromeCastDeviceManager_;
    KZChromeDevicePtr selectedChromeCastDevice_;
    KZChromeSessionPtr selectedChromeCastDeviceSession_;
    bool isChromeCasting_ = false;
    bool isSessionReady_ = false;
    bool isContentLoaded_ = false;
    bool loadOnNextStatusUpdate_ = false;
    bool willLoadNewItem_ = false;
    bool forceNextLoad_ = false;
    std::vector<std::weak_ptr<KZChromeCastControllerView>> chromeCastViews_;
    std::vector<std::weak_ptr<KZChromeCastPlayer>> chromeCastPlayers_;
    std::set<KZChromeSessionPtr> shutDownSessions_;
    ReadyCompletion readyCompletion_;
    LoadCompletion loadCompletion_;
    int playerState_ = -1;
    CGSize videoSize_{0, 0};
    float volume_ = 0;
    double streamPosition_ = 0;
    std::string backgroundTaskID_;
    std::shared_ptr<KZMediaItem> mediaItemToLoad_;
    int mediaItemToLoadVideoOrientation_ = 1;
    std::optional<NSURL> urlToLoad_;
    std::shared_ptr<KZMediaItem> activeItem_;
    std::string activeItemContentId_;
    std::string activeItemDeviceId_;
    std::string activeItemDeviceType_;
};

using KZChromeCastControllerPtr = std::shared_ptr<KZChromeCastController>;
