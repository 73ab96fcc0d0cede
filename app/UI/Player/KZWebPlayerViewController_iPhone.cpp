#include "app/UI/Player/KZWebPlayerViewController_iPhone.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Categories/UIApplication+KZ.h"
#include "app/Device/KZDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "app/MediaPlayer/KZWebMediaPlayer.h"
#include "app/UI/Player/KZMediaPlayerErrorController.h"
#include "app/UI/Player/KZPlayRecording.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_screen.h"

namespace {

// Held in a function so that it exists at first use, and atomic so that it can be changed while
// another thread reads it.
std::atomic<double>& canPlayTimeout() {
    static std::atomic<double> seconds{30};
    return seconds;
}

std::atomic<double>& pageTimeout() {
    static std::atomic<double> seconds{30};
    return seconds;
}

}  // namespace

KZWebPlayerViewController_iPhone::KZWebPlayerViewController_iPhone(Items items) : KZMediaPlayerViewController(std::move(items)) {
    // Compared by number, not as text: 5.1 comes before 6.0 and sets the flag, while 10.0 comes
    // after it, though its first character sorts lower.
    flags_.isSys5 = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0;
}

std::shared_ptr<KZWebPlayerViewController_iPhone> KZWebPlayerViewController_iPhone::create(const KZMediaItemPtr& item) {
    return std::make_shared<KZWebPlayerViewController_iPhone>(playlistWithMediaItem(item));
}

// Needs an object already owned by a shared_ptr, so it cannot be used in the constructor.
std::weak_ptr<KZWebPlayerViewController_iPhone> KZWebPlayerViewController_iPhone::weakSelf() {
    return std::static_pointer_cast<KZWebPlayerViewController_iPhone>(shared_from_this());
}

void KZWebPlayerViewController_iPhone::setCanPlayTimeout(double seconds) {
    canPlayTimeout() = seconds;
}

void KZWebPlayerViewController_iPhone::setPageTimeout(double seconds) {
    pageTimeout() = seconds;
}

void KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::optional<std::string> page) {
    KZWebMediaPlayer::setPlayerPageTemplate(std::move(page));
}

// Blocks the calling thread until the asset is resolved or the time-out passes. Only an asset
// whose access names the web pipeline counts as playable; an error, no asset or no access is a no.
bool KZWebPlayerViewController_iPhone::canPlayMediaItem(const KZMediaItemPtr& item) {
    auto device = item ? item->device() : nullptr;
    if (!device || (device->type() != KZDeviceType_Facebook && device->type() != KZDeviceType_Web)) return false;
    struct Answer {
        std::mutex mutex;
        bool playable = false;
    };
    // Shared with the callback, not kept on the stack: after a time-out this method has returned,
    // and a late answer still needs somewhere to write.
    auto answer = std::make_shared<Answer>();
    // Starts at 0, so the wait below lasts until the callback signals.
    auto semaphore = DispatchSemaphore::create(0);
    DispatchQueue::global(DispatchQueue::Priority::High)->async([item, answer, semaphore] {
        item->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [answer, semaphore](const KZPlayableAssetResolution& resolution) {
            auto access = !resolution.error && resolution.asset ? resolution.asset->assetContentAccess() : nullptr;
            {
                std::lock_guard lock(answer->mutex);
                answer->playable = access && access->playbackPipeline() == KZPlaybackPipelineWeb;
            }
            // Signalled after the answer is stored and the lock released, so the waiting thread
            // finds the answer in place.
            semaphore->signal();
        });
    });
    // A resolution that never answers counts as no, after the time-out.
    const auto timeout = std::chrono::duration<double>(canPlayTimeout().load());
    if (!semaphore->wait(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout))) return false;
    std::lock_guard lock(answer->mutex);
    return answer->playable;
}

std::shared_ptr<KZWebPlayerView> KZWebPlayerViewController_iPhone::backgroundView() const {
    // Null when the view is not a KZWebPlayerView, which is why the hiding methods check it.
    return std::dynamic_pointer_cast<KZWebPlayerView>(const_cast<KZWebPlayerViewController_iPhone*>(this)->view());
}

UIWebViewPtr KZWebPlayerViewController_iPhone::webView() const {
    return webView_;
}

std::shared_ptr<KZVideoTopBarView> KZWebPlayerViewController_iPhone::topBarView() const {
    auto view = backgroundView();
    return view ? view->topBarView() : nullptr;
}

void KZWebPlayerViewController_iPhone::loadView() {
    const CGRect frame = UIScreen::mainScreen()->bounds();
    auto view = std::make_shared<KZWebPlayerView>(frame);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setDelegate(std::dynamic_pointer_cast<KZWebPlayerViewDelegate>(shared_from_this()));
    webView_ = std::make_shared<UIWebView>(CGRect{{0, 0}, frame.size});
    webView_->setDelegate(std::dynamic_pointer_cast<UIWebViewDelegate>(shared_from_this()));
    // Without inline playback the video opens in the system's full-screen player, and the rest of
    // this class waits for that player to come and go.
    webView_->setAllowsInlineMediaPlayback(false);
    // The page takes no touches, as set below, so the video has to be able to start without a tap.
    webView_->setMediaPlaybackRequiresUserAction(false);
    webView_->scrollView()->setScrollEnabled(false);
    webView_->scrollView()->setPagingEnabled(false);
    webView_->setUserInteractionEnabled(false);
    view->setWebView(webView_);
    auto topBar = std::make_shared<KZVideoTopBarView>();
    // The button belongs to the view and the view to this controller; a strong capture would close
    // the circle.
    std::weak_ptr<KZWebPlayerViewController_iPhone> weak = weakSelf();
    topBar->doneButton()->addAction(
        [weak](UIControl&, UIEvent*) {
            if (auto self = weak.lock()) self->done(nullptr);
        },
        UIControlEventTouchUpInside);
    view->setTopBarView(topBar);
    setView(view);
}

void KZWebPlayerViewController_iPhone::viewWillAppear(bool animated) {
    KZMediaPlayerViewController::viewWillAppear(animated);
    // Coming back from the native player must not bring the loading indicator and the source line
    // up again.
    if (flags_.isPlaying) return;
    auto view = backgroundView();
    // 0 when the top bar already counts the status bar in its own height; otherwise the view would
    // leave room for it twice.
    view->setStatusBarHeight(KZVideoTopBarView::includeStatusBarInView() ? 0 : shownStatusBarHeight(UIApplication::sharedApplication()));
    if (auto item = currentItem()) view->topBarView()->setTitle(item->title().value_or(""));
    showMediaLoadingProgress(false);
    showSource();
}

void KZWebPlayerViewController_iPhone::viewDidAppear(bool animated) {
    KZMediaPlayerViewController::viewDidAppear(animated);
    // isPlaying is set in playItem once an asset is resolved, so a second appearance after that is
    // a return and does not load the video again.
    if (flags_.isPlaying) {
        // Back from the native player: on later systems its going away ends the play.
        if (!flags_.isSys5) done(nullptr);
        return;
    }
    backgroundView()->setProgressAnimation(true);
    if (KZApplicationSettings::sharedInstance()->promptForNonWifiStreaming() && !KZReachability::wifiAvailable()) {
        streamingAlert_ = std::make_shared<UIAlertView>(NSLocalizedString("NW_STREAMING_TITLE"), NSLocalizedString("NW_MESSAGE"),
                                                        std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("NW_CANCEL"),
                                                        std::vector<std::string>{NSLocalizedString("NW_PLAY")});
        std::weak_ptr<KZWebPlayerViewController_iPhone> weak = weakSelf();
        // Nothing is resolved until the user answers. Button 0 is cancel and ends the screen; the
        // other one starts the item.
        setButtonsHandler(*streamingAlert_, [weak](long index) {
            auto self = weak.lock();
            if (!self) return;
            self->streamingAlert_.reset();
            if (index == 0) self->done(nullptr);
            else self->playItem(self->currentItem());
        });
        streamingAlert_->show();
        return;
    }
    playItem(currentItem());
}

void KZWebPlayerViewController_iPhone::viewDidDisappear(bool animated) {
    KZMediaPlayerViewController::viewDidDisappear(animated);
    // Also stops the page timer, so a native player that covers this screen is not cut off by the
    // time-out.
    hideMediaLoadingProgress(false);
    hideSource();
}

void KZWebPlayerViewController_iPhone::showMediaLoadingProgress(bool animated) {
    auto view = backgroundView();
    view->setProgressMessage(NSLocalizedString("MP_BUFFERING_PLAYBACK"));
    view->setProgressVisible(true, animated);
}

void KZWebPlayerViewController_iPhone::hideMediaLoadingProgress(bool animated) {
    // The timer lives only as long as the indicator: once buffering is over, or the screen is
    // finished, it must not fail the play.
    if (pageTimer_) pageTimer_->invalidate();
    pageTimer_.reset();
    if (auto view = backgroundView()) view->setProgressVisible(false, animated);
}

void KZWebPlayerViewController_iPhone::showSource() {
    auto view = backgroundView();
    view->updateSource(currentItem());
    view->setSourceVisible(true);
}

void KZWebPlayerViewController_iPhone::hideSource() {
    if (auto view = backgroundView()) view->setSourceVisible(false);
}

void KZWebPlayerViewController_iPhone::playItem(const KZMediaItemPtr& item) {
    if (!item) return;
    std::weak_ptr<KZWebPlayerViewController_iPhone> weak = weakSelf();
    item->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [weak, item](const KZPlayableAssetResolution& resolution) {
        // The rest touches the web view and the screen, so it moves to the main queue whatever
        // thread the resolution answers on.
        DispatchQueue::main()->async([weak, item, resolution] {
            auto self = weak.lock();
            // The user may have closed the screen while the item was being resolved.
            if (!self || self->flags_.done) return;
            self->deliveryType_ = resolution.deliveryType;
            if (resolution.error || !resolution.asset) {
                KZEventTracker::sharedTracker()->endVideoPlayWithMediaItem(item, 3, self->currentVideoPlayTarget());
                // Set before done, which shows lastError_ after the dismissal. A resolution with
                // neither asset nor error gets a plain error with code 0, so that there is
                // something to show.
                self->lastError_ = resolution.error ? resolution.error : NSError::errorWithDomain(KZWebPlayerErrorDomain, 0);
                self->done(nullptr);
                return;
            }
            // Has to come before the page is built, because the start time is written into it.
            if (self->resumePlaying()) self->initialPlaybackTime_ = resolution.position;
            self->flags_.isPlaying = true;
            auto page = self->HTMLDocumentWithEmbeddedPlayerForPlaybackURL(resolution.asset->URL());
            if (!page) {
                // No page for a video id that is not one: the video cannot be embedded.
                if (auto id = YouTubeVideoID(resolution.asset->URL()); id && !isValidVideoID(*id)) {
                    // Uses the path of an error reported by the page itself: 150 selects the not
                    // embeddable message, and wmp_onDone ends the screen.
                    self->wmp_onError(150);
                    self->wmp_onDone();
                }
                return;
            }
            self->webView_->loadHTMLString(*page, std::nullopt);
            // A page whose player never comes up (its script or its video host never answers) fails as a
            // load that timed out, instead of buffering for ever; a player that came up knows its video's
            // length or when it started.
            std::weak_ptr<KZWebPlayerViewController_iPhone> weak = self;
            self->pageTimer_ = NSTimer::scheduledTimerWithTimeInterval(pageTimeout().load(), false, [weak](NSTimer&) {
                auto screen = weak.lock();
                if (!screen || screen->flags_.done) return;
                // Either number above 0 proves that the player came up, so a slow but working page
                // is left alone.
                if (screen->wmp_getDuration() > 0 || screen->wmp_getPlaybackStartTime() > 0) return;
                // Handled as a failed load, which stores the error and ends the play; this domain
                // and code are not among those ignored there.
                screen->webViewDidFailLoadWithError(*screen->webView_,
                                                    NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut,
                                                                             {{NSLocalizedDescriptionKey, Value("The request timed out.")}}));
            });
        });
    });
}

bool KZWebPlayerViewController_iPhone::isValidVideoID(const std::string& videoID) {
    return KZWebMediaPlayer::isSafeVideoID(videoID);
}

// Gives nothing when the address holds no video id, and passes on an empty result from the page
// builder; playItem loads a page only when there is one.
std::optional<std::string> KZWebPlayerViewController_iPhone::HTMLDocumentWithEmbeddedPlayerForPlaybackURL(const NSURL& url) {
    auto videoID = YouTubeVideoID(url);
    if (!videoID) return std::nullopt;
    return HTMLWithYouTubePlayerForVideoID(*videoID);
}

std::optional<std::string> KZWebPlayerViewController_iPhone::HTMLWithYouTubePlayerForVideoID(const std::string& videoID) {
    const CGRect bounds = webView_ ? webView_->bounds() : CGRectZero;
    // A negative position becomes 0 and fractions are cut off: 83.7 starts at 83.
    const long long start = initialPlaybackTime_ < 0 ? 0 : static_cast<long long>(initialPlaybackTime_);
    return KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID(videoID, static_cast<int>(bounds.size.width),
                                                             static_cast<int>(bounds.size.height), 1, start);
}

void KZWebPlayerViewController_iPhone::done(const NSObjectPtr&) {
    finishPlaybackAndDismissPlayerAnimated(true, dismissedCompletion());
}

void KZWebPlayerViewController_iPhone::finishPlaybackAndDismissPlayerAnimated(bool animated, Completion completion) {
    // Several events can end the same play, such as the done button, the page's report and the
    // native player leaving. The first one wins; later calls return without running their
    // completion.
    if (flags_.done) return;
    flags_.done = true;
    hideMediaLoadingProgress(true);
    if (webView_) {
        // Cleared before stopLoading, so that the stopped load is not reported back to this object
        // as a failure.
        webView_->setDelegate({});
        webView_->stopLoading();
    }
    // Asks the page for its times by script, so the page must still be loaded, and comes before
    // the dismissal.
    updateMediaItemWithPlaybackState(currentItem());
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    const NSErrorPtr error = lastError_;
    auto item = currentItem();
    // Captures copies of the error and the item and not the controller, so it does not depend on
    // the controller living through the dismissal.
    auto finish = [error, item, completion] {
        if (error) KZMediaPlayerErrorController::sharedInstance()->showError(error, item, 0, nullptr);
        if (completion) completion();
    };
    // A screen that was not presented has nothing to dismiss, so the error and the completion
    // follow at once.
    if (!presentingViewController()) {
        finish();
        return;
    }
    dismissViewControllerAnimated(animated, finish);
}

// Gives 0 for no web view, for text that does not begin with a number, and for infinity or
// not-a-number. "12.5" gives 12.5 and empty text gives 0, so callers read 0 as not known.
double KZWebPlayerViewController_iPhone::numberFromScript(const std::string& script) {
    if (!webView_) return 0;
    const std::string text = webView_->stringByEvaluatingJavaScriptFromString(script);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() || !std::isfinite(value) ? 0 : value;
}

double KZWebPlayerViewController_iPhone::wmp_getDuration() {
    return numberFromScript("wmp_getDuration()");
}

double KZWebPlayerViewController_iPhone::wmp_getCurrentTime() {
    return numberFromScript("wmp_getCurrentTime()");
}

double KZWebPlayerViewController_iPhone::wmp_getPlaybackStartTime() {
    return numberFromScript("wmp_getPlaybackStartTime()");
}

void KZWebPlayerViewController_iPhone::updateMediaItemWithPlaybackState(const KZMediaItemPtr& item) {
    if (!item) return;
    auto tracker = KZEventTracker::sharedTracker();
    const double duration = wmp_getDuration();
    // An error with no known length means the video never came up: only the failure is tracked,
    // and no play is counted. An error after the length is known goes on as a normal end.
    if (lastError_ && duration == 0) {
        tracker->endVideoPlayWithMediaItem(item, 3, currentVideoPlayTarget());
        return;
    }
    const double position = wmp_getCurrentTime();
    const double remaining = std::fabs(duration - position);
    // A page that never started playing reports no start time: nothing was watched.
    const double started = wmp_getPlaybackStartTime();
    // The page's start time is in seconds since 1970, like the clock it is subtracted from.
    const double elapsed = started > 0 ? NSDate::date().timeIntervalSince1970() - started : 0;
    // Within half a second of the end counts as finished and keeps 0: at 199.7 of 200 the position
    // is dropped, at 150 it is kept.
    const double kept = remaining < 0.5 ? 0 : position;
    // Lets a clip too short to reach 7 seconds count when it was played to its end. The test for a
    // length above 0 matters, because an unknown length and position, both 0, would otherwise look
    // like an end.
    const bool shortClipToTheEnd = duration > 0 && remaining < 0.5 && duration < 7;
    // A 5 second clip finished after 5 seconds is counted without a position. A 200 second video
    // left at 150 after 150 seconds is counted with 150.
    if (elapsed >= 7 || shortClipToTheEnd) KZRecordCountedPlay(item, elapsed >= 7 ? std::optional<double>(kept) : std::nullopt);
    tracker->endVideoPlayWithMediaItem(item, nullptr, duration, kept, 1, deliveryType_, 0, 0, 0, currentVideoPlayTarget());
}

// Only stores the error, with a message chosen by the code; codes not listed get the general one.
// The caller ends the play with wmp_onDone.
void KZWebPlayerViewController_iPhone::wmp_onError(long code) {
    const char* key = "MP_UNPLAYABLE_VIDEO_ERROR";
    if (code == 2 || code == 100) key = "MP_UNAVAILABLE_VIDEO_ERROR";
    else if (code == 101 || code == 150) key = "MP_NOT_EMBEDDABLE_VIDEO_ERROR";
    lastError_ = NSError::errorWithDomain(KZWebPlayerErrorDomain, code, {{NSLocalizedDescriptionKey, Value(NSLocalizedString(key))}});
}

void KZWebPlayerViewController_iPhone::wmp_onDone() {
    if (auto presented = presentedViewController()) {
        // The native player goes; the screen shows again, and on later systems that ends the play.
        std::weak_ptr<KZWebPlayerViewController_iPhone> weak = weakSelf();
        // viewDidAppear may call done for the same return; the done flag lets only the first call
        // through.
        presented->dismissViewControllerAnimated(false, [weak] {
            if (auto self = weak.lock(); self && self->flags_.isPlaying && !self->flags_.isSys5) self->done(nullptr);
        });
        return;
    }
    done(nullptr);
}

bool KZWebPlayerViewController_iPhone::webViewShouldStartLoadWithRequest(UIWebView&, const NSURL& url, UIWebViewNavigationType) {
    const std::string& text = url.absoluteString();
    static const std::string errorPrefix = "wmp://onError?c=";
    // Searching backwards from position 0 matches only at the start of the text, so the same words
    // later in an address do not count.
    if (text.rfind(errorPrefix, 0) == 0) {
        wmp_onError(std::strtol(text.c_str() + errorPrefix.size(), nullptr, 10));
        wmp_onDone();
        return false;
    }
    if (text.rfind("wmp://onDone", 0) == 0) {
        wmp_onDone();
        return false;
    }
    return KZWebMediaPlayer::pageMayLoadURL(text);
}

void KZWebPlayerViewController_iPhone::webViewDidFailLoadWithError(UIWebView&, const NSErrorPtr& error) {
    if (!error) return;
    // A cancelled load is not a failure of the video; the play goes on and lastError_ stays as it
    // was.
    if (error->domain() == NSURLErrorDomain && error->code() == UIWebViewURLErrorCancelled) return;
    // These two codes are passed over in the same way, but only in WebKit's own domain.
    if (error->domain() == UIWebViewWebKitErrorDomain && (error->code() == 101 || error->code() == 102)) return;
    lastError_ = error;
    wmp_onDone();
}

void KZWebPlayerViewController_iPhone::webPlayerViewDidAddNativePlayerUI(KZWebPlayerView&) {
    // Later systems present the native player, and there viewDidDisappear does this work.
    if (!flags_.isSys5) return;
    // The native player is up, so the page timer stops together with the indicator.
    hideMediaLoadingProgress(false);
    hideSource();
}

void KZWebPlayerViewController_iPhone::webPlayerViewWillRemoveNativePlayerUI(KZWebPlayerView&) {
    // On later systems the end is noticed in viewDidAppear or after the dismissal in wmp_onDone.
    if (!flags_.isSys5) return;
    std::weak_ptr<KZWebPlayerViewController_iPhone> weak = weakSelf();
    // A main run-loop timer, so the delay follows the run loop's clock.
    NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak](NSTimer&) {
        // Runs after the view has finished removing the subview, as this method is called from
        // within that removal. A screen already finished or gone is left alone.
        if (auto self = weak.lock()) self->done(nullptr);
    });
}
