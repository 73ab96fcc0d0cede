/*
 * Holds the state and the declarations that tie the player, its controls overlay, transfers and
 * casting together. Overlay gestures arrive through the videoUI overrides, several of which simply
 * forward to the transport methods, while player events arrive through notification handlers and
 * timer callbacks. Both sides work on the same KZVideoPlayerFlags value and the fields beside it,
 * so a pause records its cause there and the matching handler later decides whether to resume.
 * Changing the cast receiver is a reload: the position is saved first, then the asset is cleared,
 * and the current entry is played again for the new target.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/UI/Player/KZExternalDisplayManager.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "app/UI/Player/KZPlayerTimer.h"
#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceDelegate.h"
#include "app/UI/Player/KZVolumeViewController.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"

// The screen's states, one flag each.
struct KZVideoPlayerFlags {
    bool autoPlay = false;
    // Takes over the value of paused when a cast switch reloads the entry. The switch sets
    // resumePlaying_ regardless, so this flag is what carries a pause across the reload.
    bool pauseOnPlayback = false;
    bool playingBack = false;
    bool buffering = false;
    // Once set, switchCastTarget ignores a new receiver, and the end of a tools action calls done
    // again instead of resuming.
    bool done = false;
    bool skipping = false;
    bool seeking = false;
    bool seekDirection = false;  // forward
    bool scrubbing = false;
    // noteChromecastError reads this before its own pause, so that cancelling the alert resumes
    // only a video that was running.
    bool paused = false;
    // Holds the video still when a tools action ends, even if the menu's own pause would otherwise
    // be undone.
    bool autoPausedAtEnd = false;
    bool haveDuration = false;
    bool viewShown = false;
    bool videoDidPauseOnScrubbing = false;
    bool videoDidPauseOnViewHide = false;
    // Raised only when the screen paused a playing video for the tools menu, and cleared as it is
    // read at the end of the action. One menu pause therefore leads to one resume at most.
    bool videoDidPauseOnToolsAction = false;
    bool isAudioOnly = false;
    // While raised, a download action that succeeds shows a notice that the download is paused.
    bool didPauseAllTransfers = false;
    bool isStreaming = false;
    bool doesHideStatusBarPermanently = false;
    bool stalling = false;
    bool initialPositioning = false;
    bool scrubbingPositioning = false;
    bool isLiveRecording = false;
    bool isStatusBarHidden = false;
};

// The video player screen: one player controller that plays, the controls overlay as its view. It
// prepares each playlist entry (local copy, cellular prompt, asset resolution), watches buffering,
// stalls and the end, turns the overlay's gestures and remote-control events into player operations,
// follows the item's transfers and cast receivers, and writes the play back to the item at the end.
// Main thread only.
class KZVideoPlayerViewController : public KZMediaPlayerViewController,
                                    public KZVideoPlaybackUserInterfaceDelegate,
                                    public KZVolumeViewControllerDelegate,
                                    public KZPopoverControllerDelegate,
                                    public KZChromeCastViewDelegate {
    // Private pass key: the constructor has to be public for shared construction, but outside code
    // cannot name this type and must go through create. That keeps the object under a shared
    // pointer, which weakSelf depends on. The explicit constructor stops a bare pair of braces
    // from standing in for the token.
    struct ConstructionToken {
        explicit ConstructionToken() = default;
    };

public:
    // Throws as the base class does.
    static std::shared_ptr<KZVideoPlayerViewController> create(Items items);
    KZVideoPlayerViewController(ConstructionToken, Items items);
    // Only stops observing and lets go; teardown runs through done: and the dismissal.
    ~KZVideoPlayerViewController() override;

    bool autoPlay() const { return flags_.autoPlay; }
    // Only records the wish; the call itself neither starts nor stops anything.
    void setAutoPlay(bool autoPlay) { flags_.autoPlay = autoPlay; }
    bool shouldPlaybackWithDirectYouTubeURL() const { return shouldPlaybackWithDirectYouTubeURL_; }
    void setShouldPlaybackWithDirectYouTubeURL(bool direct) { shouldPlaybackWithDirectYouTubeURL_ = direct; }
    // Names the actions this screen may offer. The tools menu is filled from it and the upload and
    // share buttons are checked against it, so dropping a name can remove a button as well as a
    // menu entry.
    static const std::vector<std::string>& allowedActions();

    // What tests and the other screens look at.
    const KZMediaPlayerControllerPtr& player() const { return player_; }
    const std::shared_ptr<KZVideoPlaybackUserInterface>& userInterface() const { return userInterface_; }
    // Dereferences the owning pointer without a check, so it may be called only while the manager
    // exists.
    KZExternalDisplayManager& externalDisplayManager() { return *externalDisplayManager_; }
    const std::shared_ptr<KZPopoverController>& volumePopoverController() const { return volumePopoverController_; }
    // Refers to the live state, not a snapshot: the reference shows later changes and must not
    // outlast the screen.
    const KZVideoPlayerFlags& flags() const { return flags_; }
    const NSErrorPtr& lastError() const { return lastError_; }
    double duration() const { return duration_; }
    const KZDevicePtr& currentDevice() const { return currentDevice_; }
    const NSObjectPtr& chromeCastPlaybackDevice() const { return chromeCastPlaybackDevice_; }
    double initialPlaybackPositionOverride() const { return initialPlaybackPositionOverride_; }
    // A value of 0 or more counts as set. A receiver change then keeps it instead of saving the
    // receiver's position, so a position given here first wins.
    void setInitialPlaybackPositionOverride(double position) { initialPlaybackPositionOverride_ = position; }
    int rebufferCount() const { return rebufferCount_; }
    bool isShowingConnectionAlert() const { return showingConnectionAlert_; }
    bool isShowingChromecastAlert() const { return showingChromecastAlert_; }
    bool isBufferingRateAlertShowing() const { return bufferingRateAlertShowing_; }
    bool mediaItemUploaded() const { return mediaItemUploaded_; }
    bool mediaItemDownloaded() const { return mediaItemDownloaded_; }

    // ---- The base class's hooks ----
    void setMediaItems(const Items& items) override;
    // A cast switch calls this with the index that is already current, after clearing the player's
    // asset. An unchanged index must therefore still prepare the entry.
    void playItemAtIndex(int index) override;
    void playItem(const KZMediaItemPtr& item) override;
    void play(const NSObjectPtr& sender) override;
    void pause(const NSObjectPtr& sender) override;
    void play() { play(nullptr); }
    void pause() { pause(nullptr); }
    // Can be reached again from the end of a tools action with flags_.done already set, so it has
    // to tolerate a repeated call.
    void done(const NSObjectPtr& sender) override;
    void finishPlaybackAndDismissPlayerAnimated(bool animated, Completion completion) override;
    void loadRemoteSongInfo(const KZMediaItemPtr& item, const UIImagePtr& image) override;

    // ---- View life ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool prefersStatusBarHidden() const override { return flags_.isStatusBarHidden; }
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
    void remoteControlReceivedWithEvent(UIEvent* event) override;

    // ---- Transport ----
    void beginSeekingForward(const NSObjectPtr& sender);
    void endSeekingForward(const NSObjectPtr& sender);
    void beginSeekingBackward(const NSObjectPtr& sender);
    void endSeekingBackward(const NSObjectPtr& sender);
    void skipBackward(const NSObjectPtr& sender);
    void skipForward(const NSObjectPtr& sender);
    void showVolumePopoverAnimated(bool animated);
    void hideVolumePopoverAnimated(bool animated);

    // ---- Casting and actions ----
    void noteChromecastError(const NSErrorPtr& error, bool exitPlayer);
    // Works out the upload and share buttons afresh from the current item and its cloud transfers,
    // then pushes the result to the overlay. Does nothing without an overlay.
    void updateActionListOverlay();
    // Not const because the first successful call caches the id found in the asset's URL. The
    // result is empty as long as no asset carries one.
    std::string chromeCastPlaybackSessionID();
    // The tools menu: built on each appearance and rotation, dismissed with the screen.
    void videoUIAddTools();
    void videoUIDismissTools();
    // Whether the tablet pauses for an action of the tools menu, and the start of one.
    static bool shouldPausePlaybackForToolsMenuAction(const std::string& action);
    void onToolsMenuActionWillBegin(const std::string& action);
    // The end of an action of the tools menu: playback resumes, a renamed title shows, a download held
    // back by the paused transfers is announced.
    void onToolsMenuActionEnd(const std::string& action, bool success);

    // ---- Overlay delegate ----
    void videoUIDone() override { done(nullptr); }
    void videoUIPlay() override { play(); }
    void videoUIPause() override { pause(); }
    void videoUIShowVolumePopover(const UIButtonPtr&) override { showVolumePopoverAnimated(true); }
    void videoUIHideVolumePopoverAnimated(bool animated, std::function<void()> completion) override;
    void videoUIProgressSliderStart(double time) override;
    void videoUIProgressSliderMoved(double time) override;
    void videoUIProgressSliderEnd(double time) override;
    void videoUISourceOverlayShown() override;
    void videoUIPrevious() override { skipBackward(nullptr); }
    void videoUINext() override { skipForward(nullptr); }
    void videoUIBeginSeekingForward() override { beginSeekingForward(nullptr); }
    void videoUIEndSeekingForward() override { endSeekingForward(nullptr); }
    void videoUIBeginSeekingBackward() override { beginSeekingBackward(nullptr); }
    void videoUIEndSeekingBackward() override { endSeekingBackward(nullptr); }
    // A null button is allowed; the menu is then anchored at the overlay's own tools button.
    void videoUIShowTools(const UIButtonPtr& toolsButton) override;
    void videoUIVisibilityStateChanged(bool visible) override;
    void videoUIVisibilityAnimated(bool visible) override;
    void videoUIVisibilityStateChangedOnTap(bool visible) override;
    void videoUINeedsThumbnailsWithSize(const CGSize& size, double time, int options) override;
    // One button with three outcomes: it offers to cancel a running upload, reports a finished
    // one, or starts a new one.
    void videoUIUpload() override;
    // Returns before anything is shared, because the item is first brought up to date
    // asynchronously. If that fails, the item as it was is shared instead.
    void videoUIShare() override;
    void videoUIVolumeSwypeStart() override;
    void videoUIVolumeSwypeUpdate(double change) override;
    // Volume popover and its screen.
    void changeVolumeToValue(float value) override;
    using KZMediaPlayerViewController::popoverControllerDidDismissPopover;
    // The using declaration above matters: without it this override would hide the base class's
    // other overloads of the same name.
    void popoverControllerDidDismissPopover(KZPopoverController& popover) override;
    // The overlay stays while the cast view's receiver chooser is open.
    void didShowDeviceSelectorForChromeCastView(KZChromeCastView& view) override;
    void didHideDeviceSelectorForChromeCastView(KZChromeCastView& view) override;

    // ---- Monitoring (player notifications and timers) ----
    void prepareToPlayProgress(const NSNotification& notification);
    void mediaLoadStateDidChange(const NSNotification& notification);
    void mediaPlaybackStateDidChange(const NSNotification& notification);
    void mediaPlaybackDidFinish(const NSNotification& notification);
    void mediaDurationAvailable(const NSNotification& notification);
    void mediaNaturalMovieSizeAvailable(const NSNotification& notification);
    void currentPlaybackTimeDidChange(const NSNotification& notification);
    void progressUpdate();
    // Between the progress ticks, the overlay's time turns as playback passes each whole second.
    void scheduleElapsedTimeTurn(double time);
    void elapsedTimeTurned();
    void bufferedDurationUpdate();
    void bufferingTimeout();
    void bufferingRateCheck();
    void stallCheck();
    void initialPositioningCheck();
    void scrubbingPositioningCheck();
    void streamSeekStep();

private:
    friend class KZVideoPlayerViewControllerTestAccess;

    // Set-up and preparation.
    void observeScreenNotifications();
    // Each of the three preparation methods takes allowsExternalScreens, so a caller entering at
    // any stage has to supply it.
    void preparePlayerWithMediaItem(const KZMediaItemPtr& item, bool allowsExternalScreens);
    void preparePlayerWithResolvedMediaItem(const KZMediaItemPtr& item, bool allowsExternalScreens);
    void preparePlayerWithResolvedMediaItem(const KZMediaItemPtr& item, const KZPlayableAssetResolution& resolution,
                                            bool allowsExternalScreens);
    void setupSourceOverlayForMediaItem(const KZMediaItemPtr& item);
    void updateMediaItemWithPlaybackState(const KZMediaItemPtr& item);
    void subscribeToPlayerNotificationsForPlayer(const KZMediaPlayerControllerPtr& player);
    // Called by a cast switch before the asset is cleared, so that notifications posted while the
    // player loses its asset do not reach the handlers as events of the playback.
    void unsubscribePlayerNotifications();
    void informDeviceOfPlaybackStateChange(int state);
    int currentVideoPlayTarget() const;
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void pauseForHiddenView();

    // Overlay operations.
    void showHUD(bool autohide);
    void hideHUD();
    void autohideHUD(bool autohide);
    void disableAndHideActionList();
    void showProgressWithMessage(const std::string& message, bool animated);
    void hideProgressAnimated(bool animated);
    void animateProgress(bool animating);
    void showSourceWithText(const std::string& text, const UIImagePtr& icon, bool animated);
    void hideSource();
    void showSinkWithText(const std::string& text);
    void hideSink();
    void updateSinkOverlay();
    void setSeekingControlsEnabled(bool enabled);
    void setVideoControlsEnabled(bool enabled);
    void setVideoAndVideoControlsEnabled(bool enabled);
    void hideUI();
    void setPlaybackPosition(double time);
    void playMovie();
    void stopMovie();

    // Monitoring.
    void handleFinish(int reason, const NSErrorPtr& error);
    void notePlaybackDidBegin();
    void notePlaybackDidEnd();
    void notePlaybackDidStall();
    void notePlaybackDidUnstall();
    void notePlaybackDidLoseStreamConnection();
    void handleTransfers();
    void testContiguousPlayback();
    bool tryPauseAtEnd();
    bool tryHideSource();
    void updateAvailableDuration();
    double lastSeekablePosition() const;
    void bufferingTracking();
    void rebufferingTrackingWithAdjustment(double adjustment);
    bool autoAdjustPlaybackQualityDown();
    void showInadequateConnectionAlert();
    void scheduleProgressTimer();
    void invalidateProgressTimer();
    void scheduleBufferedDurationTimer();
    void invalidateBufferedDurationTimer();
    void scheduleBufferingTimeoutTimer();
    void invalidateBufferingTimeoutTimer();
    void scheduleBufferingWatchdogDelayTimer();
    void invalidateBufferingWatchdogTimers();
    void scheduleStallTimer();
    void invalidateStallTimer();
    void scheduleInitialPositioningTimer();
    void invalidateInitialPositioningTimer();
    void scheduleScrubTimer();
    void invalidateScrubTimer();
    void resetScrubbingState();
    void invalidateAllTimers();
    void beginSeeking(bool forward);
    void endSeeking();

    // Casting and transfers.
    void transferStateDidChange(const NSNotification& notification);
    void transferProgressDidChange(const NSNotification& notification);
    // Has to run before selectedChromeCastDeviceDidChange, since the switch made there clears the
    // player's asset and with it the position to resume from.
    void selectedChromeCastDeviceWillChange(const NSNotification& notification);
    void selectedChromeCastDeviceDidChange(const NSNotification& notification);
    // Reloads the current entry for the given receiver, or for playback on this device when the
    // receiver is null.
    void switchCastTarget(const NSObjectPtr& device);
    // Both export handlers react only to a converter with purpose 1 whose identifier equals the
    // cast session id, so other conversions leave the overlay alone.
    void exportStatusDidChange(const NSNotification& notification);
    void exportProgressDidChange(const NSNotification& notification);
    // False when there is no current item. The transfer handlers ask this first, because the
    // notifications may concern transfers of other items.
    bool isTransferOfCurrentItem(const KZDeviceMediaTransferPtr& transfer) const;
    // The transfers of the item to the cloud device.
    static std::vector<KZDeviceMediaTransferPtr> cloudTransfersOfPlayerItem(const KZMediaItemPtr& item);

    // Alerts: shown and kept until answered.
    UIAlertViewPtr showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                             std::vector<std::string> others, std::function<void(long index)> handler);
    // The clock for appearedAt_; a time taken from another source must not be compared with it.
    static double now();
    // At a video's end: moves on once the screen has shown its picture for a moment, so that a clip of one
    // picture shows it as a still instead of flashing past.
    void advanceOnceShown();

    // Callbacks given to alerts, menus and services capture this weak pointer, so a pending one
    // does not keep the screen alive, and they lock it before use. It cannot be used in the
    // constructor or destructor, where shared_from_this() has no living owner and throws.
    std::weak_ptr<KZVideoPlayerViewController> weakSelf() {
        return std::static_pointer_cast<KZVideoPlayerViewController>(shared_from_this());
    }

    // The tools menu and the cast code dereference this without a check, so it has to exist before
    // either can run.
    KZMediaPlayerControllerPtr player_;
    // Transfer, export and cast view handlers test this for null, because their events can arrive
    // while there is no overlay.
    std::shared_ptr<KZVideoPlaybackUserInterface> userInterface_;
    KZVolumeViewControllerPtr volumeViewController_;
    std::shared_ptr<KZPopoverController> volumePopoverController_;
    std::unique_ptr<KZExternalDisplayManager> externalDisplayManager_;
    std::vector<UIAlertViewPtr> alerts_;
    KZDevicePtr currentDevice_;
    KZMediaItemPtr originalItem_;
    int originalItemIndex_ = -1;
    int deliveryType_ = 0;
    int requestedBitrate_ = -1;
    NSErrorPtr lastError_;
    int lastPlaybackState_ = 0;
    double duration_ = 0;
    double initialPlaybackTime_ = -1;
    // Negative means unset. Zero is a real position: if receiver and player both report 0, then 0
    // is stored, and a further receiver change no longer replaces it.
    double initialPlaybackPositionOverride_ = -1;
    // Raised by a cast switch only when a receiver was chosen; a switch back to this device leaves
    // the value as it is.
    bool attachAsLoadOverride_ = false;
    bool forceLoadOverride_ = false;
    // The receiver the entry is loaded for, null while playback is on this device.
    NSObjectPtr chromeCastPlaybackDevice_;
    // Cache of the cc_sid parameter of the asset's URL. It is cleared on every cast switch, since
    // the reloaded asset can carry another id and conversion notifications are matched against it.
    std::string chromeCastPlaybackSessionID_;
    KZMediaItemPtr sourceOverlayMediaItem_;
    // This and mediaItemUploading_ are reset and worked out again on each refresh of an item whose
    // upload action is allowed.
    bool mediaItemUploadEnabled_ = false;
    bool mediaItemUploading_ = false;
    // Unlike the two flags above, a refresh only ever raises this one. Once true, it keeps the
    // item from being offered for upload again.
    bool mediaItemUploaded_ = false;
    // Kept between refreshes, because updateActionListOverlay passes it to the overlay each time,
    // also when the refresh was caused by something other than progress.
    float mediaItemUploadProgress_ = 0;
    // Raised when a download of the current item finishes; the tools menu then leaves out the
    // download action.
    bool mediaItemDownloaded_ = false;
    bool showingConnectionAlert_ = false;
    // Raised before the alert shows. While it is raised, the loss of the receiver is taken as the
    // result of the alert, and the entry is not reloaded.
    bool showingChromecastAlert_ = false;
    bool bufferingRateAlertShowing_ = false;
    bool rotationPostponed_ = false;
    // When raised, the end of a tools action tells the overlay that the screen's orientation
    // changed.
    bool orientationChangedWhileInBackground_ = false;
    UIInterfaceOrientation inheritedOrientation_ = UIInterfaceOrientationPortrait;
    UIInterfaceOrientation targetOrientation_ = UIInterfaceOrientationPortrait;
    float initialSwypeVolume_ = 0;
    double seekStart_ = 0;
    KZVideoPlayerFlags flags_;
    bool shouldPlaybackWithDirectYouTubeURL_ = false;
    bool subscribedToPlayer_ = false;
    bool entryPrepared_ = false;  // the current entry was handed to the player
    // When the screen came on screen (by now(); -1 while it is not), and whether an end waits for it.
    double appearedAt_ = -1;
    bool advanceWhenShown_ = false;
    KZPlayerTimer stillTimer_;

    // Timers and their companion values.
    KZPlayerTimer progressTimer_, bufferedDurationTimer_, bufferingTimeoutTimer_, bufferingWatchdogDelayTimer_,
        bufferingWatchdogTimer_, stallTimer_, initialPositioningTimer_, scrubTimer_, streamSeekTimer_, sourceTimer_,
        elapsedTimeTimer_;
    // Starts at -1, which lies outside the range of playback positions, so a first comparison with
    // a real position cannot pass for a standstill.
    double progressWatchdogLastCurrentTime_ = -1;
    int progressWatchdogStalledCounter_ = 0;
    double initialPositioningWatchdogLastCurrentTime_ = -1;
    double scrubbingPositioningWatchdogLastCurrentTime_ = -1;
    double bufferedDurationLastDuration_ = -1;
    double bufferingDurationAtTimeoutTimerStart_ = -1;
    double bufferingDurationAtWatchdogTimerStart_ = -1;
    double playbackPositionAtWatchdogTimerStart_ = -1;
    double stallingStartTime_ = -1;
    bool bufferingRateCheckEnabled_ = true;
    bool bufferingRateChecked_ = false;
    bool forceStallRecheck_ = false;
    double contiguousPlaybackStartTime_ = 0;
    bool contiguousPlaybackLimitPassed_ = false;
    bool contiguousPlaybackLimitPassedTested_ = false;
    double scrubbingStartTime_ = -1;
    double scrubbingTargetTime_ = -1;
    bool sourceBufferingFinished_ = false;
    bool sourceTimerFired_ = false;
    double bufferTimeStart_ = 0, bufferTimeEnd_ = 0, bufferTime_ = 0;
    bool trackRebuffering_ = false;
    double rebufferTimeStart_ = 0, rebufferTime_ = 0;
    int rebufferCount_ = 0;
};

using KZVideoPlayerViewControllerPtr = std::shared_ptr<KZVideoPlayerViewController>;
