// The video player screen's set-up, view life, preparation of an entry, overlay operations and end.
#include "app/UI/Player/KZPlayerScreenText.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"

#include <cmath>
#include <utility>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Categories/UIApplication+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "app/UI/Player/KZMediaPlayerErrorController.h"
#include "app/UI/Player/KZPlayRecording.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "app/UI/Player/KZVolumeView.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_screen.h"

// Drives the video screen from its creation through showing, preparing and playing an entry to the
// single teardown that reports the play. An entry flows from playItem, which may swap in a cloud
// copy, through two asynchronous look-ups (a local copy, then a playable asset) back to the main
// queue, where the player and its overlay are set up together. Callbacks hold the screen weakly,
// and the done flag in flags_ tells late ones that the screen has finished. Flags and sentinel
// values of -1 carry state between the steps, so their order matters: observers are subscribed
// before the player prepares, and the play is recorded before the asset is cleared.
const std::vector<std::string>& KZVideoPlayerViewController::allowedActions() {
    static const std::vector<std::string> actions{"share",          "download",      "reDownload",  "rename",
                                                  "resumeTransfer", "zozOzivaz",     "cancelTransfer", "bookmarkAdd",
                                                  "bookmarkRemove", "blockUser",     "saveToMyCloud",  "reportPlaybackProblem"};
    return actions;
}

// Construction has two phases because a weak reference to the screen can be had only once a
// shared_ptr owns it. Delegates and observers need such a reference, so they are attached here and
// not in the constructor.
std::shared_ptr<KZVideoPlayerViewController> KZVideoPlayerViewController::create(Items items) {
    auto screen = std::make_shared<KZVideoPlayerViewController>(ConstructionToken{}, std::move(items));
    screen->volumeViewController_->setDelegate(screen->weakSelf());
    screen->volumePopoverController_->setDelegate(screen->weakSelf());
    screen->observeScreenNotifications();
    return screen;
}

// The popover is built around volumeViewController_, so that member must be declared before
// volumePopoverController_: C++ initialises members in declaration order, whatever the order of
// this list.
KZVideoPlayerViewController::KZVideoPlayerViewController(ConstructionToken, Items items)
    : KZMediaPlayerViewController(std::move(items)),
      player_(KZMediaPlayerController::init()),
      volumeViewController_(std::make_shared<KZVolumeViewController>()),
      volumePopoverController_(std::make_shared<KZPopoverController>(volumeViewController_)),
      externalDisplayManager_(std::make_unique<KZExternalDisplayManager>()) {
    player_->setScalingMode(KZMediaScalingModeFill);
    volumePopoverController_->setPopoverContentSize(CGSizeMake(312, 47));
    volumePopoverController_->setPopoverBackgroundView(KZVolumePopoverBackgroundView::defaultPopoverBackgroundView());
    // Makes the first viewDidAppear start playback; it is cleared there, so later appearances do
    // not start a paused video.
    flags_.autoPlay = true;
    // Taken now so that loadView can already show the casting layout, before any entry has been
    // prepared.
    chromeCastPlaybackDevice_ = KZPlayerScreenServices::shared().selectedCastDevice();
}

// A screen released without being finished still ends its play (the teardown runs once); nothing
// presents it any more, so there is nothing to dismiss. Timers and observers set up after an earlier
// finish go with it.
KZVideoPlayerViewController::~KZVideoPlayerViewController() {
    done(nullptr);
    NSNotificationCenter::defaultCenter().removeObserver(this);
    invalidateAllTimers();
}

// Every observer here is registered under this and captures the screen weakly. The notification
// center therefore does not keep the screen alive, and one removeObserver(this) drops them all.
void KZVideoPlayerViewController::observeScreenNotifications() {
    auto& center = NSNotificationCenter::defaultCenter();
    auto self = weakSelf();
    auto observe = [&](const char* name, void (KZVideoPlayerViewController::*handler)(const NSNotification&)) {
        center.addObserver(this, name, Value(), [self, handler](const NSNotification& notification) {
            // The locked pointer also keeps the screen alive until the handler returns, even if
            // the handler closes it.
            if (auto screen = self.lock()) ((*screen).*handler)(notification);
        });
    };
    center.addObserver(this, KZVolumeViewControllerUserInteractionStateDidChangeNotification, Value(),
                       [self](const NSNotification& notification) {
                           auto screen = self.lock();
                           auto it = notification.userInfo.find("interacting");
                           // While the user is touching the volume control the bars must not hide,
                           // so the flag is inverted: interacting true turns auto-hiding off. A
                           // notification without the key changes nothing.
                           if (screen && it != notification.userInfo.end()) screen->autohideHUD(!it->second.boolValue());
                       });
    observe(KZDeviceMediaTransferStateDidChangeNotification, &KZVideoPlayerViewController::transferStateDidChange);
    observe(KZDeviceMediaTransferDidProgressNotification, &KZVideoPlayerViewController::transferProgressDidChange);
    observe(KZChromeCastSelectedDeviceWillChangeNotification, &KZVideoPlayerViewController::selectedChromeCastDeviceWillChange);
    observe(KZChromeCastSelectedDeviceDidChangeNotification, &KZVideoPlayerViewController::selectedChromeCastDeviceDidChange);
    observe(KZAssetConverterStatusDidChangeNotification, &KZVideoPlayerViewController::exportStatusDidChange);
    observe(KZAssetConverterProgressDidChangeNotification, &KZVideoPlayerViewController::exportProgressDidChange);
    // Acts on the shared cast selection alone, so it needs no reference to the screen.
    center.addObserver(this, KZChromeCastContentDidChangeNotification, Value(), [](const NSNotification&) {
        KZPlayerScreenServices::shared().selectCastDevice(nullptr);
    });
    center.addObserver(this, UIApplicationWillResignActiveNotification, Value(), [self](const NSNotification&) {
        if (auto screen = self.lock()) screen->applicationWillResignActive();
    });
    center.addObserver(this, UIApplicationDidBecomeActiveNotification, Value(), [self](const NSNotification&) {
        if (auto screen = self.lock()) screen->applicationDidBecomeActive();
    });
}

// Seconds as a double, so that two readings can be subtracted directly to get an elapsed time.
double KZVideoPlayerViewController::now() {
    return std::chrono::duration<double>(NSRunLoop::now().time_since_epoch()).count();
}

// ---- View life ----

void KZVideoPlayerViewController::loadView() {
    userInterface_ = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
    // With the status bar included in the top bar's own view no extra room is kept for it;
    // otherwise its shown height is passed on.
    userInterface_->setStatusBarHeight(KZVideoTopBarView::includeStatusBarInView() ? 0
                                                                                   : shownStatusBarHeight(UIApplication::sharedApplication()));
    userInterface_->setDelegate(weakSelf());
    if (const auto& cast = userInterface_->chromeCastView()) cast->setDelegate(weakSelf());
    // Shows the poster and the cast device's name from the start, since the casting layout would
    // otherwise appear only when preparePlayerWithResolvedMediaItem reaches its own casting
    // branch.
    if (chromeCastPlaybackDevice_) {
        if (auto item = currentItem()) userInterface_->setPosterArtwork(item->artwork());
        userInterface_->setUseChromecastUI(true);
        userInterface_->setChromecastDeviceName(KZPlayerScreenServices::shared().castDeviceFriendlyName(chromeCastPlaybackDevice_));
    }
    setView(userInterface_);
}

void KZVideoPlayerViewController::viewWillAppear(bool) {
    auto application = UIApplication::sharedApplication();
    const UIInterfaceOrientation orientation = application->statusBarOrientation();
    if (supportsInterfaceOrientation(orientation)) {
        // Notes whether the interface turned while this screen was not showing, and takes over the
        // new orientation so that viewDidAppear sets the status bar to match. An unsupported
        // orientation leaves the old target in place.
        orientationChangedWhileInBackground_ = orientation != targetOrientation_;
        if (orientationChangedWhileInBackground_) targetOrientation_ = orientation;
    }
    // The bar starts in the orientation the screen came from and is switched to targetOrientation_
    // in viewDidAppear.
    application->setStatusBarOrientation(inheritedOrientation_);
    videoUIDismissTools();
    videoUIAddTools();
    // The buffering message is up before the first frame, but its animation is held still until
    // viewDidAppear turns it on.
    if (flags_.autoPlay) {
        showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), false);
        userInterface_->setProgressAnimation(false);
    }
    setupSourceOverlayForMediaItem(currentItem());
    hideSink();
    auto item = currentItem();
    userInterface_->setProgressViewBackgroundColor(item && isYoutubeURL(item->assetURL()) ? UIColor::blackColor()
                                                                                          : UIColor::clearColor());
    // Audio-only entries get no title here, in line with the preparation step, which blanks it for
    // them.
    if (item && !KZMediaItemUIUtils::isMediaItemAudioOnly(item)) userInterface_->setTitle(item->title().value_or(""));
}

void KZVideoPlayerViewController::viewDidAppear(bool) {
    UIApplication::sharedApplication()->setStatusBarOrientation(targetOrientation_);
    flags_.viewShown = true;
    appearedAt_ = now();
    // Set by viewWillDisappear when a still's timer was cut short. The shown flag and appearedAt_
    // are updated first, so advanceOnceShown runs with the screen already marked as shown.
    if (advanceWhenShown_) {
        advanceWhenShown_ = false;
        advanceOnceShown();
    }
    UIApplication::sharedApplication()->beginReceivingRemoteControlEvents();
    // UIKit delivers remote control events to the first responder, so both calls are needed, and
    // viewWillDisappear undoes both.
    becomeFirstResponder();
    // The first appearance starts the video. Later ones resume it only if pauseForHiddenView
    // stopped it, so a pause made by the user survives a visit to another screen.
    if (flags_.autoPlay) {
        flags_.autoPlay = false;
        play();
    } else if (flags_.videoDidPauseOnViewHide) {
        flags_.videoDidPauseOnViewHide = false;
        play();
    }
    if (userInterface_) userInterface_->setProgressAnimation(true);
}

// Pauses only a playing video whose player cannot detach from the view. The flag is set only when
// this method did the pausing; a call that finds nothing playing leaves it as it was, so leaving
// the screen and then the app does not lose the wish to resume.
void KZVideoPlayerViewController::pauseForHiddenView() {
    if (player_->playbackState() == KZMediaPlaybackStatePlaying && !player_->canDetach()) {
        pause();
        flags_.videoDidPauseOnViewHide = true;
    }
}

void KZVideoPlayerViewController::viewWillDisappear(bool) {
    // A still's moment cut short by another screen is shown again when the player comes back.
    appearedAt_ = -1;
    // The timer has to be asked before it is invalidated on the next line. The old value is kept
    // in the expression so that a second disappearance does not drop an advance still waiting.
    advanceWhenShown_ = advanceWhenShown_ || stillTimer_.isHeld();
    stillTimer_.invalidate();
    UIApplication::sharedApplication()->endReceivingRemoteControlEvents();
    resignFirstResponder();
    pauseForHiddenView();
}

void KZVideoPlayerViewController::viewDidDisappear(bool) { videoUIDismissTools(); }

void KZVideoPlayerViewController::applicationWillResignActive() { pauseForHiddenView(); }

void KZVideoPlayerViewController::applicationDidBecomeActive() {
    // Only a video that the screen itself paused is resumed, and not before the view has first
    // appeared or after the screen has finished, when the player no longer has an asset.
    if (flags_.videoDidPauseOnViewHide && flags_.viewShown && !flags_.done) {
        flags_.videoDidPauseOnViewHide = false;
        play();
    }
}

bool KZVideoPlayerViewController::shouldAutorotate() const {
    return shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
}

// A turn is refused while the bars are fading in or out, and goes on being refused until
// videoUIVisibilityAnimated clears the flag. Asking this question therefore has a side effect: a
// refusal is remembered so that the turn can be made up for later.
bool KZVideoPlayerViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    if ((userInterface_ && userInterface_->isAnimatingVisibility()) || rotationPostponed_) {
        // The cast is there because the query is const by its inherited signature while the
        // refusal must be recorded.
        const_cast<KZVideoPlayerViewController*>(this)->rotationPostponed_ = true;
        return false;
    }
    return KZMediaPlayerViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

// Read before the turn happens, the status bar still gives the old orientation, which becomes the
// inherited one. The tools are taken down for the turn and put back by
// didRotateFromInterfaceOrientation.
void KZVideoPlayerViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double) {
    targetOrientation_ = orientation;
    inheritedOrientation_ = UIApplication::sharedApplication()->statusBarOrientation();
    videoUIDismissTools();
}

void KZVideoPlayerViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) {
    if (userInterface_) userInterface_->noteScreenOrientationDidChange();
}

void KZVideoPlayerViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation) { videoUIAddTools(); }

void KZVideoPlayerViewController::videoUIVisibilityAnimated(bool) {
    if (!rotationPostponed_) return;
    // Cleared before the rotation is requested, because shouldAutorotateToInterfaceOrientation
    // refuses every turn while it is set.
    rotationPostponed_ = false;
    UIApplication::sharedApplication()->rotateToInterfaceOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

void KZVideoPlayerViewController::videoUIVisibilityStateChanged(bool visible) {
    // A closed screen's bars may still hide on their timer: the status bar belongs to the screen below.
    if (flags_.done) return;
    flags_.isStatusBarHidden = !visible;
    UIApplication::sharedApplication()->setStatusBarHidden(!visible);
}

// ---- Playing an entry ----

void KZVideoPlayerViewController::setMediaItems(const Items& items) {
    KZMediaPlayerViewController::setMediaItems(items);
    // The saved entry and its index belong to the old list. If they were kept, the next playItem
    // would write that entry into the new list.
    originalItem_.reset();
    originalItemIndex_ = -1;
}

void KZVideoPlayerViewController::playItemAtIndex(int index) {
    // These values belong to one entry. Playing the same index again keeps them, so a restart can
    // still use a position or load override set beforehand, and its rebuffering counts go on
    // adding up.
    if (index != currentItemIndex_) {
        flags_.pauseOnPlayback = false;
        initialPlaybackPositionOverride_ = -1;
        attachAsLoadOverride_ = forceLoadOverride_ = false;
        bufferTimeStart_ = bufferTimeEnd_ = 0;
        rebufferCount_ = 0;
        rebufferTimeStart_ = rebufferTime_ = 0;
    }
    KZMediaPlayerViewController::playItemAtIndex(index);
}

// Puts back an entry swapped earlier, swaps in a cloud copy if casting calls for one, then stops
// and clears the player before preparing. A null entry is ignored and leaves the current playback
// alone.
void KZVideoPlayerViewController::playItem(const KZMediaItemPtr& given) {
    if (!given) return;
    KZMediaItemPtr item = given;
    bufferTimeStart_ = now();
    // Undoes an earlier swap before a new one can overwrite the saved entry. If the list has
    // shrunk, for example to 2 entries with a saved index of 3, nothing is written back and the
    // saved entry is simply forgotten.
    if (originalItem_ && originalItemIndex_ >= 0) {
        if (originalItemIndex_ < static_cast<int>(mediaItems_.size())) replaceItemAtIndex(originalItemIndex_, originalItem_);
        originalItem_.reset();
        originalItemIndex_ = -1;
    }
    const unsigned mask = item->deviceTypeMask();
    // While casting, an entry held both locally and in the cloud is played from its cloud copy.
    // The list holds the copy meanwhile, and originalItem_ keeps the real entry for recording the
    // play. If no copy can be made, the entry is played as it is.
    if (chromeCastPlaybackDevice_ && item->isVirtual() && (mask & KZDeviceType_Local) && (mask & KZDeviceType_Cloud)) {
        if (auto cloudCopy = KZMediaActionUtils::virtualizedMediaItem(item, KZDeviceType_Cloud)) {
            originalItem_ = item;
            originalItemIndex_ = currentItemIndex_;
            replaceItemAtIndex(currentItemIndex_, cloudCopy);
            item = cloudCopy;
        }
    }
    stopMovie();
    // Each entry gets a fresh engine: an engine given a second asset keeps the first one's load state
    // and would not announce the new one as playable.
    if (entryPrepared_) {
        // Unsubscribing comes first so that whatever the player announces while its asset is
        // cleared does not reach this screen's handlers as news of the next entry.
        unsubscribePlayerNotifications();
        player_->setAsset(nullptr);
        entryPrepared_ = false;
    }
    setVideoControlsEnabled(false);
    preparePlayerWithMediaItem(item, true);
}

// Looks for a local copy first, then asks about streaming without Wi-Fi if need be, and goes on to
// resolve the asset. The allowsExternalScreens choice is carried unchanged through each step.
void KZVideoPlayerViewController::preparePlayerWithMediaItem(const KZMediaItemPtr& item, bool allowsExternalScreens) {
    auto device = item->device();
    mediaItemDownloaded_ = device && (device->type() & KZDeviceType_Local);
    auto self = weakSelf();
    resolveLocalItemForRemoteMediaItem(item, [self, item, allowsExternalScreens](const KZMediaItemPtr& found, const NSErrorPtr& error) {
        // The look-up's callback is moved to the main queue, since what follows touches the
        // interface. By then the screen may be gone or finished, so both are tested before
        // anything else.
        DispatchQueue::main()->async([self, item, found, error, allowsExternalScreens] {
            auto screen = self.lock();
            if (!screen || screen->flags_.done) return;
            KZMediaItemPtr chosen = found && !error ? found : item;
            bool local = found && !error;
            auto itemDevice = item->device();
            // While casting, an entry that sits on a cloud device keeps that source even if a
            // local copy was found. It then counts as not local, so the question about streaming
            // without Wi-Fi applies to it.
            if (screen->chromeCastPlaybackDevice_ && itemDevice && (itemDevice->type() & KZDeviceType_Cloud)) {
                chosen = item;
                local = false;
            }
            if (KZApplicationSettings::sharedInstance()->promptForNonWifiStreaming() && !KZReachability::wifiAvailable() && !local) {
                std::weak_ptr<KZVideoPlayerViewController> weak = screen;
                screen->showAlert(NSLocalizedString("NW_STREAMING_TITLE"), NSLocalizedString("NW_MESSAGE"),
                                  NSLocalizedString("NW_CANCEL"), {NSLocalizedString("NW_PLAY")},
                                  [weak, chosen, allowsExternalScreens](long index) {
                                      auto shown = weak.lock();
                                      if (!shown) return;
                                      // Index 0 is the cancel button: the play is reported as
                                      // ended and the screen closes with no error set here. The
                                      // other button carries on with the entry chosen above.
                                      if (index == 0) {
                                          KZEventTracker::sharedTracker()->endVideoPlayWithMediaItem(chosen, 4, shown->currentVideoPlayTarget());
                                          shown->done(nullptr);
                                      } else {
                                          shown->preparePlayerWithResolvedMediaItem(chosen, allowsExternalScreens);
                                      }
                                  });
                return;
            }
            screen->preparePlayerWithResolvedMediaItem(chosen, allowsExternalScreens);
        });
    });
}

void KZVideoPlayerViewController::preparePlayerWithResolvedMediaItem(const KZMediaItemPtr& item, bool allowsExternalScreens) {
    auto self = weakSelf();
    // Resolving is asynchronous too, so the result is again brought to the main queue and the
    // screen locked afresh.
    item->resolvePlayableAssetForMaxBitrate(
        0, chromeCastPlaybackDevice_, shouldPlaybackWithDirectYouTubeURL_ ? 1 : 0,
        [self, item, allowsExternalScreens](const KZPlayableAssetResolution& resolution) {
            DispatchQueue::main()->async([self, item, resolution, allowsExternalScreens] {
                auto screen = self.lock();
                if (!screen) return;
                const NSErrorPtr& error = resolution.error;
                // A local file of unknown content gets a second chance through its cloud copy. The
                // device type is compared exactly, not as a mask, so an entry whose device has
                // further type bits does not qualify, and neither does one without a cloud copy or
                // with the cloud device in another state.
                if (error && error->domain() == KZMediaPlayerControllerErrorDomain &&
                    error->code() == KZMediaPlayerControllerErrorUnknownContent) {
                    auto device = item->device();
                    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
                    if (device && device->type() == KZDeviceType_Local && (item->deviceTypeMask() & KZDeviceType_Cloud) && cloud &&
                        cloud->state() == 3 && item->isVirtual()) {
                        if (auto cloudCopy = KZMediaActionUtils::virtualizedMediaItem(item, KZDeviceType_Cloud)) {
                            screen->preparePlayerWithResolvedMediaItem(cloudCopy, allowsExternalScreens);
                            return;
                        }
                    }
                }
                if (error || !resolution.asset) {
                    KZEventTracker::sharedTracker()->endVideoPlayWithMediaItem(item, 3, screen->currentVideoPlayTarget());
                    // A missing asset without an error is given the unknown-content error, so that
                    // the dismissal has something to show. It is set before done, which reads it.
                    screen->lastError_ = error ? error : NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain,
                                                                                   KZMediaPlayerControllerErrorUnknownContent);
                    screen->done(nullptr);
                    return;
                }
                screen->requestedBitrate_ = resolution.bitRate;
                screen->preparePlayerWithResolvedMediaItem(item, resolution, allowsExternalScreens);
            });
        });
}

void KZVideoPlayerViewController::preparePlayerWithResolvedMediaItem(const KZMediaItemPtr& item,
                                                                     const KZPlayableAssetResolution& resolution,
                                                                     bool allowsExternalScreens) {
    deliveryType_ = resolution.deliveryType;
    // The screen may have been closed while the look-ups ran. Teardown happens once, so an asset
    // set after it would not be cleared by a later finish.
    if (flags_.done) return;
    if (chromeCastPlaybackDevice_) loadChromeCastMediaItem(item, resolution.videoOrientation);
    NSErrorPtr error;
    // On failure entryPrepared_ stays false and no player observers are added; the error is shown
    // once the screen has been dismissed.
    if (!player_->setAsset(resolution.asset, &error)) {
        lastError_ = error;
        done(nullptr);
        return;
    }
    entryPrepared_ = true;
    currentDevice_ = item->device();
    if (allowsExternalScreens) externalDisplayManager_->uncoverExternalDisplays();
    else externalDisplayManager_->coverExternalDisplays();
    // Done after the asset is accepted and before prepareToPlay at the end, so the first progress
    // and load-state changes of this entry are heard.
    subscribeToPlayerNotificationsForPlayer(player_);

    // -1 means that no position is set; 0 is a real position, the beginning.
    initialPlaybackTime_ = scrubbingStartTime_ = scrubbingTargetTime_ = -1;
    contiguousPlaybackLimitPassed_ = forceStallRecheck_ = false;
    bufferingRateCheckEnabled_ = true;
    bufferingRateAlertShowing_ = false;
    flags_.isLiveRecording = resolution.cloudStatus == 2;
    // A live recording starts at 0.1 and other entries have no start position. With resumePlaying_
    // set, either is replaced by the override if there is one, else by the resolved position: an
    // override of 42 with a resolved 10 gives 42, and an override of -1 gives 10.
    double start = flags_.isLiveRecording ? 0.1 : -1;
    if (resumePlaying_) start = initialPlaybackPositionOverride_ >= 0 ? initialPlaybackPositionOverride_ : resolution.position;
    initialPlaybackPositionOverride_ = -1;
    // Attaching takes precedence over a forced load. Both overrides, like the position above,
    // serve one preparation and are then cleared.
    if (attachAsLoadOverride_) player_->setAttachAsLoad(true);
    else if (forceLoadOverride_) player_->setForceLoad(true);
    attachAsLoadOverride_ = forceLoadOverride_ = false;
    player_->setAllowsAirPlay(allowsExternalScreens);
    // A start position is set unless it is -1 (none); the player is only told positions it must move to.
    if (start >= 0) initialPlaybackTime_ = start;
    // With start 42 both initialPlaybackTime_ and the player get 42. With 0 both get 0. With -1
    // the player still gets 0, but initialPlaybackTime_ stays -1, so the initial positioning state
    // below is not entered.
    player_->setInitialPlaybackTime(start > 0 ? start : 0);

    flags_.isAudioOnly = KZMediaItemUIUtils::isMediaItemAudioOnly(item);
    // Casting counts as streaming whatever the source type, so the buffering message and the
    // buffered-duration timer are used for it too.
    const bool streaming = player_->mediaSourceType() == KZMediaSourceTypeStreaming || chromeCastPlaybackDevice_ != nullptr;
    flags_.buffering = flags_.autoPausedAtEnd = flags_.isStreaming = flags_.stalling = false;
    flags_.initialPositioning = flags_.scrubbingPositioning = false;
    if (streaming) {
        flags_.isStreaming = flags_.buffering = true;
        showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
    }
    // Asking for the view makes it load, which creates userInterface_; the lines below use it
    // without a test.
    if (!userInterface_) view();
    userInterface_->setPlaybackTime(0);
    userInterface_->setPlaybackDuration(0);
    userInterface_->setAvailableDuration(0);
    if (deliveryType_ == 2 && (item->deviceTypeMask() & KZDeviceType_Cloud)) userInterface_->setOptimoOptimizedVisible(true);
    if (flags_.isAudioOnly) {
        userInterface_->setVideoView(nullptr);
        userInterface_->setTitle("");
        userInterface_->setShowsPreviewWhileScrubbing(false);
        userInterface_->setPosterArtwork(item->artwork());
        userInterface_->setScalingEnabled(false);
        // Must follow setPosterArtwork, since loadRemoteSongInfo takes its picture from the
        // artwork held by the interface.
        loadRemoteSongInfo(item, nullptr);
    } else {
        userInterface_->setVideoView(player_->view());
        userInterface_->setTitle(item->title().value_or(""));
        userInterface_->setShowsPreviewWhileScrubbing(player_->canGenerateThumbnails());
        if (chromeCastPlaybackDevice_) {
            if (auto current = currentItem()) userInterface_->setPosterArtwork(current->artwork());
            userInterface_->setUseChromecastUI(true);
            userInterface_->setChromecastDeviceName(KZPlayerScreenServices::shared().castDeviceFriendlyName(chromeCastPlaybackDevice_));
        } else {
            // Clears what an earlier cast or audio entry may have left on the same overlay.
            userInterface_->setPosterArtwork(nullptr);
            userInterface_->setUseChromecastUI(false);
            userInterface_->setChromecastDeviceName("");
        }
        userInterface_->setScalingEnabled(true);
    }
    if (flags_.isStreaming) scheduleBufferedDurationTimer();
    // Keeps the picture hidden and the controls off while the start position is pending. The flag
    // has to be set for this to last, because the enabling methods below treat every request as
    // off while it is up.
    if (initialPlaybackTime_ >= 0) {
        flags_.initialPositioning = true;
        setVideoAndVideoControlsEnabled(false);
    }
    // Without the reset, setupSourceOverlayForMediaItem would return early for an entry that
    // viewWillAppear had already passed to it.
    sourceOverlayMediaItem_.reset();
    setupSourceOverlayForMediaItem(item);
    hideSink();
    mediaItemUploaded_ = false;
    const auto uploads = cloudTransfersOfPlayerItem(currentItem());
    // Takes the first upload's progress if several are under way, and 0 if there is none.
    mediaItemUploadProgress_ = uploads.empty() ? 0 : static_cast<float>(uploads.front()->progressValue());
    userInterface_->setHidingEnabled(player_->canHideUI());
    userInterface_->setActionListVisible(false, false);
    updateActionListOverlay();
    // Comes last, so that observers, flags and overlay are ready for what the player reports.
    player_->prepareToPlay();
}

// Names the device an entry plays from, unless that is the local one. Calls for the entry already
// shown do nothing, so viewWillAppear and the preparation can both call it. If there is no local
// device to compare with, the name is shown.
void KZVideoPlayerViewController::setupSourceOverlayForMediaItem(const KZMediaItemPtr& item) {
    if (!item || item == sourceOverlayMediaItem_ || !userInterface_) return;
    const bool wasVisible = userInterface_->isSourceVisible();
    userInterface_->setSourceVisible(false, false);
    sourceTimer_.invalidate();
    sourceTimerFired_ = false;
    sourceOverlayMediaItem_ = item;
    auto device = item->device();
    auto local = KZDeviceManager::deviceManager()->localDevice();
    if (device && (!local || device->identifier() != local->identifier())) {
        sourceBufferingFinished_ = false;
        // Animated only if no source text was up before; otherwise the new text replaces the old
        // one without a second fade.
        showSourceWithText(KZLocalizedFormat("MP_PLAYING_FROM", {Value(KZDeviceUIUtils::deviceNameFromDevice(device, false))}),
                           nullptr, !wasVisible);
    }
}

// Uses the given picture, or else the interface's artwork at the size of the overlay. If that is
// not ready, the base class gets the song information without a picture now, and an observer calls
// this method again once the artwork changes.
void KZVideoPlayerViewController::loadRemoteSongInfo(const KZMediaItemPtr& item, const UIImagePtr& image) {
    UIImagePtr picture = image;
    if (!picture && item && !item->artworkURL().absoluteString().empty() && userInterface_ && userInterface_->posterArtwork()) {
        auto artwork = userInterface_->posterArtwork();
        picture = artwork->imageWithSize(userInterface_->bounds().size);
        if (!picture) {
            auto self = weakSelf();
            NSNotificationCenter::defaultCenter().addObserver(
                this, KZArtworkDidChangeNotification, Value(artwork), [self, artwork](const NSNotification&) {
                    auto screen = self.lock();
                    if (!screen) return;
                    // Makes the observer fire once. It is removed under the same name and object
                    // it was added with, which leaves the screen's other observers in place. The
                    // repeated call brings its own picture, so it does not register another.
                    NSNotificationCenter::defaultCenter().removeObserver(screen.get(), KZArtworkDidChangeNotification, Value(artwork));
                    auto loaded = artwork->imageWithSize(screen->userInterface_->bounds().size);
                    if (loaded && screen->currentItem()) screen->loadRemoteSongInfo(screen->currentItem(), loaded);
                });
        }
    }
    KZMediaPlayerViewController::loadRemoteSongInfo(item, picture);
}

// ---- Overlay operations ----

void KZVideoPlayerViewController::showHUD(bool autohide) {
    // Auto-hiding is set before the bars are shown, so they appear with the right rule. The
    // interface must already exist, as there is no test for it here.
    userInterface_->setAutoHidingEnabled(autohide);
    userInterface_->setVisible(true, true);
}

void KZVideoPlayerViewController::hideHUD() { userInterface_->setVisible(false, true); }

void KZVideoPlayerViewController::autohideHUD(bool autohide) {
    if (userInterface_) userInterface_->setAutoHidingEnabled(autohide);
}

void KZVideoPlayerViewController::disableAndHideActionList() {
    userInterface_->setActionListEnabled(false);
    userInterface_->setActionListVisible(false, true);
}

void KZVideoPlayerViewController::showProgressWithMessage(const std::string& message, bool animated) {
    if (!userInterface_) return;
    userInterface_->setProgress(-1, false);
    userInterface_->setProgressMessage(message);
    userInterface_->setProgressVisible(true, animated);
}

void KZVideoPlayerViewController::hideProgressAnimated(bool animated) {
    if (userInterface_) userInterface_->setProgressVisible(false, animated);
}

// The interface must exist when this is called; setupSourceOverlayForMediaItem makes sure of it by
// returning early.
void KZVideoPlayerViewController::showSourceWithText(const std::string& text, const UIImagePtr& icon, bool animated) {
    userInterface_->setSourceText(text);
    userInterface_->setSourceImage(icon);
    userInterface_->setSourceVisible(true, animated);
}

void KZVideoPlayerViewController::hideSource() { userInterface_->setSourceVisible(false, true); }

void KZVideoPlayerViewController::animateProgress(bool animating) {
    if (userInterface_) userInterface_->setProgressAnimation(animating);
}

void KZVideoPlayerViewController::showSinkWithText(const std::string& text) {
    if (!userInterface_) return;
    userInterface_->setSinkText(text);
    userInterface_->setSinkVisible(true, true);
}

void KZVideoPlayerViewController::hideSink() {
    if (userInterface_) userInterface_->setSinkVisible(false, true);
}

void KZVideoPlayerViewController::updateSinkOverlay() { hideSink(); }

void KZVideoPlayerViewController::setSeekingControlsEnabled(bool enabled) {
    if (!userInterface_) return;
    // An unfinished initial positioning overrules the caller, so seeking and skipping cannot begin
    // before the start position is reached.
    const bool on = enabled && !flags_.initialPositioning;
    userInterface_->setSeekEnabled(on);
    userInterface_->setPrevEnabled(on);
    userInterface_->setNextEnabled(on);
}

// The argument governs play/pause only. The seeking controls follow the known duration and the
// player's ability to seek: with both true and no initial positioning, passing false turns
// play/pause off and leaves seeking on.
void KZVideoPlayerViewController::setVideoControlsEnabled(bool enabled) {
    if (!userInterface_) return;
    userInterface_->setPlayPauseEnabled(enabled && !flags_.initialPositioning);
    setSeekingControlsEnabled(flags_.haveDuration && player_->canSeek() && !flags_.initialPositioning);
}

void KZVideoPlayerViewController::setVideoAndVideoControlsEnabled(bool enabled) {
    if (!userInterface_) return;
    const bool on = enabled && !flags_.initialPositioning;
    // The picture is hidden as well as the controls, so frames from before the start position are
    // not seen. Layout is asked for only when it is shown again.
    if (auto video = userInterface_->videoView()) video->setHidden(!on);
    setVideoControlsEnabled(on);
    if (on) userInterface_->setNeedsLayout();
}

// Called when playback no longer needs the overlay. The source flag cleared by
// setupSourceOverlayForMediaItem is raised before the attempt to hide the source. The bars stay up
// while the user is seeking or scrubbing, or has the video paused.
void KZVideoPlayerViewController::hideUI() {
    sourceBufferingFinished_ = true;
    hideProgressAnimated(true);
    tryHideSource();
    if (!flags_.seeking && !flags_.scrubbing && !flags_.paused) hideHUD();
}

void KZVideoPlayerViewController::setPlaybackPosition(double time) {
    player_->setCurrentPlaybackTime(time);
    // Moves the displayed time at once instead of waiting for the player's next time notification.
    if (userInterface_) userInterface_->setPlaybackTime(time);
}

void KZVideoPlayerViewController::playMovie() {
    if (userInterface_) userInterface_->setPlayPauseButtonShowsPause(true);
    player_->play();
}

void KZVideoPlayerViewController::stopMovie() { player_->stop(); }

// ---- Player notifications, device ----

int KZVideoPlayerViewController::currentVideoPlayTarget() const {
    // Gives the target code used in tracking: 2 for casting, 3 for AirPlay video, 1 for this
    // device. Casting is tested first, so it wins if both are active.
    if (chromeCastPlaybackDevice_) return 2;
    return player_->isAirPlayVideoActive() ? 3 : 1;
}

void KZVideoPlayerViewController::informDeviceOfPlaybackStateChange(int state) {
    // There is no device until an entry has been prepared. Without an asset an empty URL is sent,
    // which is why the teardown calls this before it clears the asset.
    if (!currentDevice_) return;
    auto asset = player_->asset();
    currentDevice_->playbackStateDidChange(state, currentItem(), asset ? asset->URL() : NSURL());
}

// Must be given player_ itself, since unsubscribing removes observers by that pointer. They are
// registered under the player, not the screen, so changing entries can drop them without touching
// the observers set up in create.
void KZVideoPlayerViewController::subscribeToPlayerNotificationsForPlayer(const KZMediaPlayerControllerPtr& player) {
    // Prevents a second set of observers, which would run each handler twice for one notification.
    unsubscribePlayerNotifications();
    auto& center = NSNotificationCenter::defaultCenter();
    auto self = weakSelf();
    const Value object(player);
    auto observe = [&](const char* name, void (KZVideoPlayerViewController::*handler)(const NSNotification&)) {
        center.addObserver(player.get(), name, object, [self, handler](const NSNotification& notification) {
            if (auto screen = self.lock()) ((*screen).*handler)(notification);
        });
    };
    observe(KZMediaPlayerPrepareToPlayProgressNotification, &KZVideoPlayerViewController::prepareToPlayProgress);
    observe(KZMediaPlayerLoadStateDidChangeNotification, &KZVideoPlayerViewController::mediaLoadStateDidChange);
    observe(KZMediaPlayerPlaybackDidFinishNotification, &KZVideoPlayerViewController::mediaPlaybackDidFinish);
    observe(KZMediaPlayerPlaybackStateDidChangeNotification, &KZVideoPlayerViewController::mediaPlaybackStateDidChange);
    observe(KZMediaDurationAvailableNotification, &KZVideoPlayerViewController::mediaDurationAvailable);
    observe(KZMediaNaturalMovieSizeAvailableNotification, &KZVideoPlayerViewController::mediaNaturalMovieSizeAvailable);
    observe(KZMediaPlayerCurrentPlaybackTimeDidChangeNotification, &KZVideoPlayerViewController::currentPlaybackTimeDidChange);
    subscribedToPlayer_ = true;
}

void KZVideoPlayerViewController::unsubscribePlayerNotifications() {
    // Lets the entry change, a new subscription and the teardown all call this without keeping
    // track of one another.
    if (!subscribedToPlayer_) return;
    NSNotificationCenter::defaultCenter().removeObserver(player_.get());
    subscribedToPlayer_ = false;
}

// ---- The end ----

void KZVideoPlayerViewController::done(const NSObjectPtr&) {
    // Callers that end because of an error must set lastError_ first, as it decides both how the
    // play is recorded and whether an error is shown.
    finishPlaybackAndDismissPlayerAnimated(true, nullptr);
}

// The teardown runs once, but the dismissal is tried on every call. A call that finds another
// screen on top can thus do the teardown, and a later call can still close the screen.
void KZVideoPlayerViewController::finishPlaybackAndDismissPlayerAnimated(bool animated, Completion completion) {
    if (!flags_.done) {
        // Raised before any of the steps below, so that callbacks they trigger, or a nested
        // finish, find the screen already done.
        flags_.done = true;
        volumePopoverController_->dismissPopoverAnimated(false);
        videoUIDismissTools();
        if (userInterface_)
            if (const auto& cast = userInterface_->chromeCastView()) cast->hideDeviceSelector(false);
        // A player that can detach is not stopped here; its asset is still cleared further down.
        if (!player_->canDetach()) player_->stop();
        invalidateAllTimers();
        handleTransfers();
        informDeviceOfPlaybackStateChange(0);
        unsubscribePlayerNotifications();
        // Removes the observers registered under the screen; those under the player were removed
        // by the line above.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        // Reads the position, duration and asset from the player, so it has to come before the
        // asset is cleared.
        updateMediaItemWithPlaybackState(currentItem());
        player_->setAsset(nullptr);
        bufferingTracking();
        rebufferingTrackingWithAdjustment(0);
    }
    // While another screen is presented on top of this one nothing is dismissed, and the
    // completion passed to this call is not run.
    if (presentedViewController()) return;
    auto presenter = presentingViewController();
    // With no presenter there is nothing to dismiss, so the completion runs at once; the error and
    // dismissedCompletion_ are left untouched.
    if (!presenter) {
        if (completion) completion();
        return;
    }
    auto application = UIApplication::sharedApplication();
    application->setStatusBarHidden(false);
    volumePopoverController_->dismissPopoverAnimated(true);
    // Copied because the screen may be gone by the time the dismissal ends; the block below does
    // not refer to it at all.
    const NSErrorPtr error = lastError_;
    auto item = currentItem();
    std::weak_ptr<UIViewController> weakPresenter = presenter;
    // The dismissal completion belongs to the one dismissal, whoever closes the screen.
    Completion dismissed = std::exchange(dismissedCompletion_, nullptr);
    dismissViewControllerAnimated(animated, [error, item, weakPresenter, dismissed, completion] {
        // Shown after the dismissal and over the presenter, which is then the visible screen. The
        // presenter is held weakly, so it may be null by now.
        if (error) KZMediaPlayerErrorController::sharedInstance()->showError(error, item, 0, weakPresenter.lock());
        if (dismissed) dismissed();
        if (completion) completion();
    });
}

void KZVideoPlayerViewController::updateMediaItemWithPlaybackState(const KZMediaItemPtr& given) {
    // While a cloud copy stands in the list, the play is recorded on the entry it replaced.
    KZMediaItemPtr item = originalItem_ ? originalItem_ : given;
    if (!item) return;
    auto tracker = KZEventTracker::sharedTracker();
    const bool played = flags_.playingBack || flags_.seeking || flags_.scrubbing || flags_.paused;
    // The player's own figures are used if there was no error, or if the error came while an entry
    // of known duration was in play. Otherwise its figures say nothing useful about the entry.
    if (!lastError_ || (item->playbackDuration() != 0 && played)) {
        const double t = player_->currentPlaybackTime();
        const double d = player_->duration();
        // Within half a second of the end the position is stored as 0, so the next play starts
        // over: with a duration of 120, stopping at 119.7 gives 0 and stopping at 60 gives 60.
        const double position = std::fabs(d - t) < 0.5 ? 0 : t;
        // A short clip counts only when something was loaded (a duration of 0 is a screen closed at once).
        const bool shortClipPlayedToEnd = d > 0 && d < 5 && std::fabs(d - t) < 0.5;
        // A 4-second clip stopped at 3.8 counts although the contiguous limit was not passed. The
        // position is handed over only when that limit was passed; a short clip is recorded
        // without one.
        if (contiguousPlaybackLimitPassed_ || shortClipPlayedToEnd)
            KZRecordCountedPlay(item, contiguousPlaybackLimitPassed_ ? std::optional<double>(position) : std::nullopt);
        tracker->endVideoPlayWithMediaItem(item, player_->asset(), d, position, 1, deliveryType_, bufferTime_, rebufferTime_,
                                           rebufferCount_, currentVideoPlayTarget());
    } else {
        // Reports the entry's stored duration and last position, so a failed start does not
        // replace them with the player's values, and gives the outcome as 3 instead of 1.
        tracker->endVideoPlayWithMediaItem(item, player_->asset(), item->playbackDuration(), item->lastPlayedPosition(), 3,
                                           deliveryType_, bufferTime_, rebufferTime_, rebufferCount_, currentVideoPlayTarget());
    }
}

UIAlertViewPtr KZVideoPlayerViewController::showAlert(const std::string& title, const std::string& message,
                                                      const std::string& cancel, std::vector<std::string> others,
                                                      std::function<void(long index)> handler) {
    auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), cancel, std::move(others));
    // The handler is stored with the alert, so a strong reference in it would keep the alert alive
    // through itself.
    std::weak_ptr<UIAlertView> weakAlert = alert;
    auto self = weakSelf();
    setButtonsHandler(*alert, [self, weakAlert, handler](long index) {
        if (auto screen = self.lock()) {
            auto& alerts = screen->alerts_;
            // Releases the screen's hold on an answered alert. This happens before the caller's
            // handler, which may go on to close the screen.
            alerts.erase(std::remove(alerts.begin(), alerts.end(), weakAlert.lock()), alerts.end());
        }
        // Runs even if the screen is gone, so a handler that needs the screen must capture it
        // weakly and lock it, as the streaming question does.
        if (handler) handler(index);
    });
    // The screen owns the alert until a button is pressed, so it lives on even if the caller drops
    // the returned pointer.
    alerts_.push_back(alert);
    alert->show();
    return alert;
}
