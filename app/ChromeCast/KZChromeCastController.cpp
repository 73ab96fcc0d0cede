/*
 * Casts to one selected receiver at a time: selecting a device opens a session, the session's
 * callbacks drive loading, and what the receiver reports is mirrored into fields whose changes are
 * posted as notifications. Loading is tried both when a caller registers its callbacks and at the
 * first status update after the session is ready, so either may come last. The active item is
 * looked up from the ids the receiver reports, not taken from the item asked for. Callbacks are
 * checked against the selected session, since a replaced one is held until it reports its end.
 */
#include "app/ChromeCast/KZChromeCastController.h"

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/UIViewController+KZ.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_window.h"

namespace {

// These are the 512 and 1024 that activateFromSession also tests one by one. Content from a device
// type with either bit is identified by its global id instead of its persistent id.
constexpr unsigned kChromeSocialDeviceBits = 0x200 | 0x400;
constexpr unsigned kChromeDeviceTypeLocal = 8;

std::shared_ptr<KZChromeCastController>& chromeSharedController() {
    // The notification centre is made first, so that a controller still held at exit stops observing
    // before the centre goes.
    [[maybe_unused]] static NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    static std::shared_ptr<KZChromeCastController> controller;
    return controller;
}

KZChromeCastController::Environment& chromeSharedEnvironment() {
    static KZChromeCastController::Environment environment;
    return environment;
}

// Kept apart from the pointer because create may return null: that answer is remembered too, and
// the conditions are not tested again until a reset.
bool chromeSharedMade = false;

// Lets a missing id travel as null instead of as an empty string.
Value chromeNullable(const std::string& text) { return text.empty() ? Value::null() : Value(text); }

}  // namespace

std::shared_ptr<KZChromeCastController> KZChromeCastController::sharedChromeCastController() {
    if (!chromeSharedMade) {
        // Set before the controller is made, so a nested call during creation gets the still empty
        // pointer instead of starting a second creation.
        chromeSharedMade = true;
        chromeSharedController() = create(chromeSharedEnvironment());
    }
    return chromeSharedController();
}

void KZChromeCastController::resetSharedChromeCastController(Environment environment) {
    // The old controller is let go before the environment is replaced; the next call for the
    // shared one builds it from the new environment.
    chromeSharedController().reset();
    chromeSharedEnvironment() = std::move(environment);
    chromeSharedMade = false;
}

// Returns null on systems below 6.0 or when the receiver setting is 0, so callers must check.
// Starting is a separate step because shared_from_this works only once a shared_ptr owns the
// object, which is not yet so in the constructor.
std::shared_ptr<KZChromeCastController> KZChromeCastController::create(Environment environment) {
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0) return nullptr;
    if (KZApplicationSettings::sharedInstance()->chromecastReceiver() == 0) return nullptr;
    auto controller = std::make_shared<KZChromeCastController>(std::move(environment));
    controller->start();
    return controller;
}

KZChromeCastController::KZChromeCastController(Environment environment)
    : environment_(std::move(environment)), backgroundTaskID_(KZBackgroundTaskInvalid) {}

void KZChromeCastController::start() {
    std::weak_ptr<KZChromeCastController> weak = std::static_pointer_cast<KZChromeCastController>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    // Turns a member function without arguments into an observer block. The block holds the
    // controller weakly, so being registered does not keep it alive, and a notification that comes
    // after its end is ignored.
    auto on = [weak](void (KZChromeCastController::*handler)()) {
        return [weak, handler](const NSNotification&) {
            if (auto self = weak.lock()) (self.get()->*handler)();
        };
    };
    center.addObserver(this, KZChromeDeviceDidComeOnlineNotification, Value(), on(&KZChromeCastController::deviceCountChanged));
    center.addObserver(this, KZChromeDeviceDidGoOfflineNotification, Value(), on(&KZChromeCastController::deviceCountChanged));
    center.addObserver(this, UIApplicationDidEnterBackgroundNotification, Value(), on(&KZChromeCastController::didEnterBackground));
    center.addObserver(this, UIApplicationWillEnterForegroundNotification, Value(), on(&KZChromeCastController::willEnterForeground));
    center.addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification, Value(), on(&KZChromeCastController::cloudUserSignedOut));
    // The manager is stored before scanning starts because deviceCountChanged reads it, and the
    // observers are in place by then, so a device found at once is still counted.
    chromeCastDeviceManager_ = environment_.makeDeviceManager ? environment_.makeDeviceManager() : KZChromeDeviceManager::create();
    chromeCastDeviceManager_->startScanning();
}

// Sessions can be held elsewhere and outlive the controller, so both the selected one and those
// still ending lose their delegate here. The sleep request is withdrawn as well, in case an item
// was active.
KZChromeCastController::~KZChromeCastController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(this);
    for (const auto& session : shutDownSessions_) session->setDelegate(nullptr);
    if (selectedChromeCastDeviceSession_) selectedChromeCastDeviceSession_->setDelegate(nullptr);
}

std::shared_ptr<KZMediaLibrary> KZChromeCastController::library() const {
    return environment_.mediaLibrary ? environment_.mediaLibrary() : KZMediaLibrary::sharedMediaLibrary();
}

std::shared_ptr<KZDeviceManager> KZChromeCastController::devices() const {
    return environment_.deviceManager ? environment_.deviceManager() : KZDeviceManager::deviceManager();
}

// ---- Registered views and players ----

std::vector<std::shared_ptr<KZChromeCastControllerView>> KZChromeCastController::views() const {
    // The result is a snapshot of strong references: a view may unregister itself, or lose its
    // last other owner, while the caller loops over it.
    std::vector<std::shared_ptr<KZChromeCastControllerView>> alive;
    for (const auto& weak : chromeCastViews_)
        if (auto view = weak.lock()) alive.push_back(view);
    return alive;
}

std::vector<std::shared_ptr<KZChromeCastPlayer>> KZChromeCastController::players() const {
    std::vector<std::shared_ptr<KZChromeCastPlayer>> alive;
    for (const auto& weak : chromeCastPlayers_)
        if (auto player = weak.lock()) alive.push_back(player);
    return alive;
}

void KZChromeCastController::addView(const std::shared_ptr<KZChromeCastControllerView>& view) {
    // Removing first keeps a view from being registered twice and told twice; adding it again
    // moves it to the end.
    removeView(view.get());
    chromeCastViews_.push_back(view);
}

void KZChromeCastController::removeView(const KZChromeCastControllerView* view) {
    // Entries whose view is gone are swept out on the same pass, so the list does not grow with
    // dead references.
    std::erase_if(chromeCastViews_, [&](const auto& weak) {
        auto alive = weak.lock();
        return !alive || alive.get() == view;
    });
}

void KZChromeCastController::addPlayer(const std::shared_ptr<KZChromeCastPlayer>& player) {
    removePlayer(player.get());
    chromeCastPlayers_.push_back(player);
}

void KZChromeCastController::removePlayer(const KZChromeCastPlayer* player) {
    // As with the views, expired players leave the list here too.
    std::erase_if(chromeCastPlayers_, [&](const auto& weak) {
        auto alive = weak.lock();
        return !alive || alive.get() == player;
    });
}

void KZChromeCastController::shutdownPlayers() {
    for (const auto& player : players()) player->shutdown();
}

void KZChromeCastController::deviceCountChanged() {
    // The count is taken afresh from the manager, so one handler serves both the online and the
    // offline notification.
    const auto count = static_cast<unsigned>(chromeCastDeviceManager_->devices().size());
    for (const auto& view : views()) view->didChangeChromeCastDeviceCount(count);
}

void KZChromeCastController::enableScanning(bool enable) {
    if (enable) chromeCastDeviceManager_->startScanning();
    else chromeCastDeviceManager_->stopScanning();
}

// ---- Selection ----

void KZChromeCastController::setSelectedChromeCastDevice(const KZChromeDevicePtr& device) {
    // Choosing the device already selected must not restart its session.
    if (device == selectedChromeCastDevice_) return;
    // Ends the task taken in didEnterBackground, but only when deselecting; a change from one
    // receiver to another keeps it running.
    if (!device && backgroundTaskID_ != KZBackgroundTaskInvalid) {
        KZBackgroundTaskManager::sharedManager()->endBackgroundTask(backgroundTaskID_);
        backgroundTaskID_ = KZBackgroundTaskInvalid;
        shutdownPlayers();
    }
    // The key selectedDevice is left out when deselecting, whereas the notification after the
    // change carries it as null.
    ValueDictionary willChange;
    if (device) willChange["selectedDevice"] = Value(device);
    // Where the receiver has played to: the mirrored position holds only its last report.
    if (selectedChromeCastDevice_)
        willChange["oldStreamPosition"] = Value(selectedChromeCastDeviceSession_ && isActiveItemEqualToSessionItem()
                                                    ? selectedChromeCastDeviceSession_->streamPosition()
                                                    : streamPosition_);
    auto& center = NSNotificationCenter::defaultCenter();
    // Posted before anything is torn down, so observers can still read the old device, item and
    // session state.
    center.postNotificationName(KZChromeCastSelectedDeviceWillChangeNotification, Value(shared_from_this()), willChange);
    // This also clears isChromeCasting_, which becomes true again only if a new device follows;
    // the views below are told the outcome.
    shutdownSession();
    selectedChromeCastDevice_ = device;
    if (device) {
        selectedChromeCastDeviceSession_ = chromeCastDeviceManager_->createSessionWithDevice(device);
        // The delegate is in place before the session starts, so a callback made during the start
        // is not lost.
        selectedChromeCastDeviceSession_->setDelegate(std::static_pointer_cast<KZChromeCastController>(shared_from_this()));
        selectedChromeCastDeviceSession_->startChromeSession();
        isChromeCasting_ = true;
    }
    for (const auto& view : views()) view->didChangeChromeCasting(isChromeCasting_);
    for (const auto& view : views()) view->didChangeSelectedChromeCastDevice(device);
    center.postNotificationName(KZChromeCastSelectedDeviceDidChangeNotification, Value(shared_from_this()),
                                {{"selectedDevice", device ? Value(device) : Value::null()}});
}

void KZChromeCastController::shutdownSession() {
    // The member is emptied before the session is stopped. An end reported from within
    // stopChromeSession then no longer matches the selected session and is handled as that of an
    // old one.
    auto old = std::move(selectedChromeCastDeviceSession_);
    selectedChromeCastDeviceSession_ = nullptr;
    if (old) {
        // Holds the session until sessionGone hears of its end, and must come before the stop for
        // the case that the end is reported at once.
        shutDownSessions_.insert(old);
        old->stopChromeSession();
    }
    isChromeCasting_ = isContentLoaded_ = isSessionReady_ = loadOnNextStatusUpdate_ = false;
    // Assigned directly rather than through setPlayerState, so no notification is posted.
    playerState_ = -1;
    // With the ids emptied, the controller matches the state of having no session, and the next
    // session's first content counts as new.
    activeItemContentId_.clear();
    activeItemDeviceId_.clear();
    activeItemDeviceType_.clear();
    setActiveItem(nullptr);
    // The pending item and address go as well, so they have to be set after the device is
    // selected, not before.
    mediaItemToLoad_ = nullptr;
    urlToLoad_.reset();
}

// Handles both a failed start and an end. For the selected session the device is deselected; for
// one shut down earlier only the reference kept for its end is dropped; an unknown session is
// ignored.
void KZChromeCastController::sessionGone(const KZChromeSessionPtr& session) {
    if (session == selectedChromeCastDeviceSession_) {
        // The session has ended already: it is dropped rather than kept waiting for an end it has had.
        session->setDelegate(nullptr);
        selectedChromeCastDeviceSession_ = nullptr;
        shutdownSession();
        // Tells observers and views. It runs shutdownSession once more, which finds no session to
        // stop, and oldStreamPosition comes from the mirrored position because the session is no
        // longer there to ask.
        setSelectedChromeCastDevice(nullptr);
    } else if (shutDownSessions_.count(session)) {
        session->setDelegate(nullptr);
        shutDownSessions_.erase(session);
    }
}

// ---- Session events ----

void KZChromeCastController::chromeSessionReady(const KZChromeSessionPtr& session) {
    if (session != selectedChromeCastDeviceSession_) return;
    session->publishCapabilities();
    isSessionReady_ = true;
    // Being ready does not load yet: the first status update shows what the receiver already
    // holds, and on that depends whether to load or to attach.
    loadOnNextStatusUpdate_ = true;
}

void KZChromeCastController::chromeSessionDidFailToStartWithError(const KZChromeSessionPtr& session, const KZChromeErrorPtr&) {
    sessionGone(session);
}

void KZChromeCastController::chromeSessionDidEndWithError(const KZChromeSessionPtr& session, const KZChromeErrorPtr&) {
    sessionGone(session);
}

void KZChromeCastController::chromeSessionContentLoadCancelled(const KZChromeSessionPtr& session) {
    // The session and the selection stay, so another load can follow.
    if (session == selectedChromeCastDeviceSession_) isContentLoaded_ = false;
}

void KZChromeCastController::chromeContentLoadOnSession(const KZChromeSessionPtr& session, bool success) {
    if (session != selectedChromeCastDeviceSession_) return;
    if (!success) {
        isContentLoaded_ = false;
        return;
    }
    // The item is made active before the notification, so observers find it when they are told the
    // player is ready.
    activateFromSession();
    isContentLoaded_ = true;
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastPlayerReadyNotification, Value(shared_from_this()),
                                                               {{"reattaching", Value(false)}});
    // Playback is started here only when no player is registered. Both conditions are read after
    // the notification, because an observer may have added a player or deselected the device.
    if (players().empty() && selectedChromeCastDeviceSession_) selectedChromeCastDeviceSession_->play();
}

void KZChromeCastController::chromeSessionStatusUpdated(const KZChromeSessionPtr& session) {
    if (session != selectedChromeCastDeviceSession_) return;
    // If the active content id is 17 and the session now reports 42, this branch posts the change,
    // looks up 42 and mirrors its state. The notification precedes the lookup, so observers can
    // still read the item being replaced.
    if (isContentLoaded_ && !isActiveItemEqualToSessionItem()) {
        // Another sender changed what the receiver plays.
        if (!session->contentInfo()) isContentLoaded_ = false;
        NSNotificationCenter::defaultCenter().postNotificationName(
            KZChromeCastContentDidChangeNotification, Value(shared_from_this()),
            {{"selectedDevice", selectedChromeCastDevice_ ? Value(selectedChromeCastDevice_) : Value::null()}});
        activateFromSession();
        updateState();
        return;
    }
    // Does nothing while the reported ids stay the same, which makes it cheap to call on each
    // update.
    activateFromSession();
    if (loadOnNextStatusUpdate_) {
        loadOnNextStatusUpdate_ = false;
        // The receiver was already holding content when the session became ready. The decision
        // made in setMediaItemToLoad is taken again now that the active item is known: same item,
        // same address and no forced load turn it into an attach.
        if (session->contentInfo()) {
            isContentLoaded_ = true;
            if (willLoadNewItem_)
                willLoadNewItem_ = !isMediaItemLoaded(mediaItemToLoad_) || receiverHoldsAnotherURL() || forceNextLoad_;
        }
        loadIfReady();
    } else if (isContentLoaded_) {
        // The content asked for has arrived, so the pending item and address have served their
        // purpose; from here on the active item stands for what plays.
        mediaItemToLoad_ = nullptr;
        mediaItemToLoadVideoOrientation_ = 1;
        urlToLoad_.reset();
        updateState();
    }
}

// ---- Loading ----

void KZChromeCastController::setMediaItemToLoad(const std::shared_ptr<KZMediaItem>& item, int videoOrientation) {
    mediaItemToLoad_ = item;
    mediaItemToLoadVideoOrientation_ = videoOrientation;
    // Overwrites the earlier decision, whereas setUrlToLoad can only turn it from false to true.
    // The item therefore has to be set before the address.
    willLoadNewItem_ = !isMediaItemLoaded(item);
}

void KZChromeCastController::setUrlToLoad(const std::optional<NSURL>& url) {
    urlToLoad_ = url;
    willLoadNewItem_ = willLoadNewItem_ || forceNextLoad_ || receiverHoldsAnotherURL();
}

bool KZChromeCastController::receiverHoldsAnotherURL() const {
    // An address the receiver got earlier may be dead (another port after a relaunch, an expired grant):
    // the item counts as held only under the very address made for this cast.
    auto session = selectedChromeCastDeviceSession_;
    return session && urlToLoad_ && session->contentID() != urlToLoad_->absoluteString();
}

bool KZChromeCastController::isMediaItemLoaded(const std::shared_ptr<KZMediaItem>& item) const {
    if (!activeItem_ || !item) return false;
    // In player state 0 the item counts as not loaded, so asking for the same item again loads it
    // anew.
    if (selectedChromeCastDeviceSession_ && selectedChromeCastDeviceSession_->playerState() == 0) return false;
    // Two items without a global id are not known to be the same item.
    const auto active = activeItem_->globalPersistentId();
    return active && !active->empty() && active == item->globalPersistentId();
}

void KZChromeCastController::loadWhenReadyWithCompletion(ReadyCompletion ready, LoadCompletion loaded) {
    // One pair of callbacks can wait at a time. An earlier pair is answered with a null token and
    // false, so its owner is not left waiting. The members are emptied before those calls, because
    // a callback may register a new pair itself.
    auto waitingReady = std::move(readyCompletion_);
    auto waitingLoaded = std::move(loadCompletion_);
    readyCompletion_ = nullptr;
    loadCompletion_ = nullptr;
    if (waitingReady) waitingReady(nullptr);
    if (waitingLoaded) waitingLoaded(false);
    readyCompletion_ = std::move(ready);
    loadCompletion_ = std::move(loaded);
    loadIfReady();
}

void KZChromeCastController::removeLoadCompletionBlock(const KZChromeSession::LoadToken& token) {
    if (selectedChromeCastDeviceSession_) KZChromeSession::removeLoadCompletionBlock(token);
}

void KZChromeCastController::loadIfReady() {
    // Without a ready session the callbacks stay where they are, and the first status update comes
    // back for them.
    if (!isSessionReady_) return;
    // Taken out before loading, since loading posts notifications whose observers may register
    // callbacks of their own. Setting the members to null is needed because a moved-from
    // std::function has an unspecified state.
    auto ready = std::move(readyCompletion_);
    auto loaded = std::move(loadCompletion_);
    readyCompletion_ = nullptr;
    loadCompletion_ = nullptr;
    auto token = loadOrAttachWithCompletion(std::move(loaded));
    // The token is null when the controller attached to content already loaded, as there is no
    // load to cancel then.
    if (ready) ready(token);
}

Value KZChromeCastController::contentInfoForMediaItem(const KZMediaItem& item, int orientation) const {
    auto manager = devices();
    const std::string deviceID = item.deviceId().value_or("");
    auto device = manager ? manager->deviceForIdentifier(deviceID) : nullptr;
    // The device's own type is preferred; the item's mask stands in when the device is unknown to
    // the manager.
    const unsigned type = device ? device->type() : item.deviceTypeMask();
    auto local = manager ? manager->localDevice() : nullptr;
    const bool fromThisPhone = local && !deviceID.empty() && local->identifier() == deviceID;
    // Type 512 shares a bit with the mask and sends the global id; type 8 shares none and sends
    // the persistent id. activateFromSession makes the same choice when it reads the id back.
    const std::string contentID = (type & kChromeSocialDeviceBits) ? item.globalPersistentId().value_or("")
                                                                    : item.persistentId().stringValue();
    // Content of this phone goes out under the vendor identifier instead of the local device's id,
    // and activateFromSession turns it back. A change to one side needs the same change to the
    // other.
    const std::string sourceID = fromThisPhone ? KZUniqueIdentifier::deviceIdentifierForVendor() : deviceID;
    const auto word = KZChromeCastUtils::chromeCastDeviceTypeFromDeviceType(fromThisPhone ? kChromeDeviceTypeLocal : type);
    const CGSize size = item.videoSize();
    const auto castOrientation = KZChromeCastUtils::chromeCastOrientationFromKZOrientation(orientation);
    // A type or orientation that has no counterpart for the receiver is sent as null, so the keys
    // are present in any case.
    return ValueDictionary{
        {"content_id", chromeNullable(contentID)},
        {"source_device_id", chromeNullable(sourceID)},
        {"source_device_type", word ? Value(*word) : Value::null()},
        {"size", ValueDictionary{{"width", Value(size.width)}, {"height", Value(size.height)}}},
        {"orientation", castOrientation ? Value(*castOrientation) : Value::null()},
    };
}

// Either sends the pending item to the receiver or attaches to what it already holds. A token
// comes back only from a real load.
KZChromeSession::LoadToken KZChromeCastController::loadOrAttachWithCompletion(LoadCompletion completion) {
    auto session = selectedChromeCastDeviceSession_;
    if (willLoadNewItem_) {
        // willLoadNewItem_ stays set when something is still lacking, so a later call tries again.
        if (!mediaItemToLoad_ || !urlToLoad_ || !isSessionReady_ || !session) return nullptr;
        // Clears the mirrored state of the previous content before the new one is asked for.
        resetState();
        // isContentLoaded_ becomes true again once the session reports success; until then status
        // updates do not take the load as done.
        willLoadNewItem_ = isContentLoaded_ = forceNextLoad_ = false;
        const KZMediaItem& item = *mediaItemToLoad_;
        std::string imageURL;
        // Media type 8192 is 0x2000 and falls within the mask, so such an item uses its own
        // artwork; a type below 256 uses the artist's.
        auto artwork = (item.mediaType() & 0xff00) ? item.artwork() : item.artistArtwork();
        if (artwork) imageURL = KZArtworkManager::sharedManager()->constructDownloadUrlForArtwork(*artwork, item, {640, 480}).absoluteString();
        return session->loadURL(urlToLoad_->absoluteString(), item.title().value_or(""), imageURL,
                                contentInfoForMediaItem(item, mediaItemToLoadVideoOrientation_), std::move(completion));
    }
    if (!isContentLoaded_) return nullptr;
    activateFromSession();
    // Resetting first makes the values differ from those mirrored next, so updateState announces
    // them again to whoever has just attached. A player state of 2 goes to -1 and back to 2,
    // posting both times.
    resetState();
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastPlayerReadyNotification, Value(shared_from_this()),
                                                               {{"reattaching", Value(true)}});
    updateState();
    // No load takes place, so success is reported at once.
    if (completion) completion(true);
    return nullptr;
}

// ---- The active item ----

bool KZChromeCastController::isActiveItemEqualToSessionItem() const {
    // Without a session both reported ids are empty, which equals the state that shutdownSession
    // leaves behind.
    auto session = selectedChromeCastDeviceSession_;
    const std::string contentID = session ? session->contentItemId() : std::string();
    const std::string deviceID = session ? session->contentSourceDeviceId() : std::string();
    return contentID == activeItemContentId_ && deviceID == activeItemDeviceId_;
}

void KZChromeCastController::activateFromSession() {
    auto session = selectedChromeCastDeviceSession_;
    // Unchanged ids end the method here, so the library is not queried on each status update.
    if (!session || isActiveItemEqualToSessionItem()) return;
    // The ids are stored whether or not an item is found, so a lookup without a result is not
    // repeated for the same content.
    activeItemContentId_ = session->contentItemId();
    activeItemDeviceId_ = session->contentSourceDeviceId();
    activeItemDeviceType_ = session->contentSourceDeviceType();
    if (activeItemContentId_.empty() || activeItemDeviceId_.empty()) {
        setActiveItem(nullptr);
        return;
    }
    const unsigned type = KZChromeCastUtils::deviceTypeFromChromeCastDeviceType(activeItemDeviceType_);
    auto manager = devices();
    // The receiver's device id need not be the one the library uses. The vendor identifier becomes
    // the local device, and three device types map to the manager's own devices; other ids are
    // used as they came. A device the manager lacks gives an empty id.
    std::string mappedID = activeItemDeviceId_;
    auto identifierOf = [](const KZDevicePtr& device) { return device ? device->identifier() : std::string(); };
    if (manager) {
        if (activeItemDeviceId_ == KZUniqueIdentifier::deviceIdentifierForVendor()) mappedID = identifierOf(manager->localDevice());
        else if (type == 4) mappedID = identifierOf(manager->cloudDevice());
        else if (type == 512) mappedID = identifierOf(manager->facebookDevice());
        else if (type == 1024) mappedID = identifierOf(manager->tessolanWebVideoDevice());
    }
    // The receiver's words are only ever bound as values of the query, never written into it.
    KZMediaPropertyPredicates filters;
    // A global id is enough by itself. A persistent id is looked up together with its device id,
    // the pair that contentInfoForMediaItem sent.
    if (type & kChromeSocialDeviceBits) {
        filters.push_back(KZMediaPropertyPredicate::predicateWithValue(Value(activeItemContentId_), KZMediaItemPropertyGlobalPersistentID));
    } else {
        filters.push_back(KZMediaPropertyPredicate::predicateWithValue(Value(mappedID), KZMediaItemPropertyDeviceID));
        filters.push_back(KZMediaPropertyPredicate::predicateWithValue(Value(activeItemContentId_), KZMediaItemPropertyPersistentID));
    }
    std::shared_ptr<KZMediaItem> found;
    if (auto mediaLibrary = library()) {
        NSErrorPtr error;
        auto results = mediaLibrary->executeQuery(KZMediaQuery(filters), &error);
        if (results && !results->empty()) found = std::dynamic_pointer_cast<KZMediaItem>(results->front());
    }
    const std::string webDeviceID = manager ? identifierOf(manager->tessolanWebVideoDevice()) : std::string();
    // The test for an empty id matters: with no web device, an empty mappedID would otherwise
    // equal it and count as a match.
    if (!found && !webDeviceID.empty() && mappedID == webDeviceID) found = transientWebVideoItem();
    setActiveItem(found);
}

std::shared_ptr<KZMediaItem> KZChromeCastController::transientWebVideoItem() const {
    auto session = selectedChromeCastDeviceSession_;
    const std::string contentID = session ? session->contentItemId() : std::string();
    // Only a web address becomes a playable item.
    const NSURL url = NSURL::URLWithString(contentID);
    // An empty content id also covers the case of no session, so the session is known to exist in
    // the lines below.
    if (contentID.empty() || (url.scheme() != "http" && url.scheme() != "https") || url.host().empty()) return nullptr;
    auto manager = devices();
    // The address serves as both ids and as the asset's URL. The item exists in memory alone and
    // is not added to the library here.
    ValueDictionary properties{
        {KZMediaItemPropertyGlobalPersistentID, Value(contentID)},
        {KZMediaItemPropertyPersistentID, Value(contentID)},
        {KZMediaItemPropertyAssetURL, Value(url)},
        {KZMediaItemPropertyTitle, Value(session->mediaTitle())},
        {KZMediaItemPropertyMediaType, Value(8192)},
        {KZMediaItemPropertyDeviceID, Value(manager && manager->tessolanWebVideoDevice() ? manager->tessolanWebVideoDevice()->identifier() : std::string())},
        {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("chromecast.webdevice.transient.group")})},
    };
    if (!session->mediaImageURL().empty()) properties[KZMediaItemPropertyArtworkURL] = Value(NSURL::URLWithString(session->mediaImageURL()));
    return std::make_shared<KZMediaItem>(properties);
}

void KZChromeCastController::setActiveItem(const std::shared_ptr<KZMediaItem>& item) {
    // Compares objects, not ids: a newly built item for the same content counts as a change and is
    // announced.
    if (item == activeItem_) return;
    // The sleep request follows the step between no item and some item. Going from one item to
    // another leaves it in force, so requests do not pile up.
    if (!item) KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(this);
    else if (!activeItem_) KZApplicationSleepTimer::sleepTimer()->disableSleepWithRequester(this);
    activeItem_ = item;
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastActiveItemDidChangeNotification, Value(shared_from_this()),
                                                               item ? ValueDictionary{{"activeItem", Value(item)}} : ValueDictionary{});
}

// ---- Mirrored state ----

void KZChromeCastController::updateState() {
    auto session = selectedChromeCastDeviceSession_;
    // With no session the fields fall back to state -1, size 0 by 0, volume 0 and position 0.
    setPlayerState(session ? session->playerState() : -1);
    setVideoSize(session ? session->contentVideoSize() : CGSize{0, 0});
    setVolume(session ? static_cast<float>(session->volume()) : 0.0f);
    setStreamPosition(session ? session->streamPosition() : 0.0);
}

void KZChromeCastController::resetState() {
    // Volume is left alone, as it does not depend on the content being played.
    setPlayerState(-1);
    setVideoSize({0, 0});
    setStreamPosition(0.0);
}

void KZChromeCastController::setPlayerState(int state) {
    if (state == playerState_) return;
    // Stored before posting, as in the other setters, so an observer that reads the controller
    // sees the new value. An unchanged value ends the setter early and posts nothing.
    playerState_ = state;
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastPlayerStateDidChangeNotification, Value(shared_from_this()),
                                                               {{"playerState", Value(state)}});
}

void KZChromeCastController::setVideoSize(CGSize size) {
    if (size == videoSize_) return;
    videoSize_ = size;
    // A size of 0 by 0 is kept but not announced, because the notification says that a size is
    // available.
    if (size.width == 0 && size.height == 0) return;
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZChromeCastVideoSizeAvailableNotification, Value(shared_from_this()),
        {{"videoSize", Value(ValueDictionary{{"width", Value(size.width)}, {"height", Value(size.height)}})}});
}

void KZChromeCastController::setVolume(float volume) {
    if (volume == volume_) return;
    volume_ = volume;
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastVolumeDidChangeNotification, Value(shared_from_this()),
                                                               {{"volume", Value(volume)}});
}

void KZChromeCastController::setStreamPosition(double position) {
    // While the session reports other content than the active item, its position belongs to that
    // content and is not taken over.
    if (position == streamPosition_ || !isActiveItemEqualToSessionItem()) return;
    streamPosition_ = position;
    NSNotificationCenter::defaultCenter().postNotificationName(KZChromeCastStreamPositionDidChangeNotification, Value(shared_from_this()),
                                                               {{"streamPosition", Value(position)}});
}

// ---- Player screen and background ----

void KZChromeCastController::showChromeCastPlaybackViewController() {
    if (environment_.isPlayerViewControllerPresented && environment_.isPlayerViewControllerPresented()) return;
    // The pending item comes first, so the screen can open before the receiver has reported the
    // load.
    auto item = mediaItemToLoad_ ? mediaItemToLoad_ : activeItem_;
    if (!item || !environment_.showPlayerViewControllerForMediaItem) return;
    // Stays null when there is no key window with a root screen; otherwise the last screen in the
    // presentation chain is used.
    UIViewControllerPtr presenter;
    if (auto window = UIApplication::sharedApplication()->keyWindow(); window && window->rootViewController())
        presenter = topPresentedViewController(window->rootViewController());
    environment_.showPlayerViewControllerForMediaItem(item, false, presenter);
    for (const auto& view : views()) view->didShowChromeCastPlaybackViewController();
}

void KZChromeCastController::didEnterBackground() {
    if (!selectedChromeCastDevice_) return;
    std::weak_ptr<KZChromeCastController> weak = std::static_pointer_cast<KZChromeCastController>(shared_from_this());
    // Runs when the background task expires, or directly when none could be had. It holds the
    // controller weakly, so the task does not prolong its life.
    auto expired = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The task is over once it expires; deselecting later has none left to end.
        self->backgroundTaskID_ = KZBackgroundTaskInvalid;
        self->shutdownPlayers();
        // The receiver goes on playing; the session's end report then lets it go.
        if (self->selectedChromeCastDeviceSession_) self->selectedChromeCastDeviceSession_->stopChromeSessionAndKeepCasting(true);
    };
    backgroundTaskID_ = KZBackgroundTaskManager::sharedManager()->beginBackgroundTaskWithExpirationHandler(expired);
    // No background time was granted, so the players are shut down now and the session is left
    // with the receiver still casting.
    if (backgroundTaskID_ == KZBackgroundTaskInvalid) expired();
}

void KZChromeCastController::cloudUserSignedOut() {
    // A cloud video's address is the signed-out account's: its cast ends with the account, and says so.
    auto cloud = devices() ? devices()->cloudDevice() : nullptr;
    // The pending item is judged when nothing is active yet, so a cast that is still loading ends
    // too.
    auto item = activeItem_ ? activeItem_ : mediaItemToLoad_;
    if (!cloud || !item || !selectedChromeCastDevice_ || item->deviceId().value_or("") != cloud->identifier()) return;
    // Read now, because deselecting clears the device that the alert names.
    const std::string receiver = selectedChromeCastDevice_->friendlyName();
    // Stops the content itself while the session is still there; deselecting then closes the
    // session.
    if (selectedChromeCastDeviceSession_) selectedChromeCastDeviceSession_->stop();
    setSelectedChromeCastDevice(nullptr);
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CHROMECAST_SIGNED_OUT_TITLE"),
                                               KZStringWithFormat(NSLocalizedString("CHROMECAST_SIGNED_OUT_MESSAGE"), {Value(receiver)}),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    alert->show();
}

void KZChromeCastController::willEnterForeground() {
    // There is nothing to end if no cast was selected on entering the background, or if the task
    // has expired or been ended by deselecting.
    if (backgroundTaskID_ == KZBackgroundTaskInvalid) return;
    KZBackgroundTaskManager::sharedManager()->endBackgroundTask(backgroundTaskID_);
    backgroundTaskID_ = KZBackgroundTaskInvalid;
}
