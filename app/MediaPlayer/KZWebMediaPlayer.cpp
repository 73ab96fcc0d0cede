/*
 * Runs a web video through an HTML page in a web view: prepareToPlay fills the template with the
 * video id and loads it, and commands go out as script calls. The page answers by trying to load
 * report URLs, which the load decision refuses after passing them to the handlers. The handlers
 * drive the flags, the load state and the notifications posted through the weakly held controller.
 * Starting takes two calls of play: one loads the page, and one made after the ready report starts
 * playback. stop clears the prepared flag, so the next play loads a fresh page.
 */
#include "app/MediaPlayer/KZWebMediaPlayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_color.h"
#include "platform/uikit/ui_screen.h"

namespace {

constexpr const char* webPlayerReadyReport = "wmp://onReady";
constexpr const char* webPlayerErrorReport = "wmp://onError?c=";
constexpr const char* webPlayerQualityReport = "wmp://onQualityChange?q=";
constexpr const char* webPlayerStateReport = "wmp://onStateChange?s=";
constexpr const char* webPlayerLogReport = "jslog://";

struct WebPlayerPageTemplate {
    std::mutex mutex;
    bool read = false;
    std::optional<std::string> html;
};

WebPlayerPageTemplate& webPlayerPageTemplate() {
    static WebPlayerPageTemplate instance;
    return instance;
}

// The id is pasted into the page text unescaped; this alphabet is what keeps quotes, "<" and "$"
// out of it.
bool webPlayerVideoIDIsSafe(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

// The search goes on behind the inserted value, so a value containing the variable is not expanded
// again and the loop ends. The variable must not be empty.
void replaceAllInWebPage(std::string& text, const std::string& variable, const std::string& value) {
    for (std::size_t at = text.find(variable); at != std::string::npos; at = text.find(variable, at + value.size()))
        text.replace(at, variable.size(), value);
}

// A JavaScript string literal of the text: quotes, backslashes, controls and markup characters escaped.
std::string webPlayerScriptString(const std::string& text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

bool webPlayerStartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string webPlayerSchemeOf(const std::string& url) {
    return lowercased(url.substr(0, url.find(':')));
}

// The first player layer of the tree, the layer itself first, then its sublayers in order.
std::shared_ptr<AVPlayerLayer> webPlayerFirstPlayerLayer(const CALayerPtr& layer) {
    if (!layer) return nullptr;
    if (auto playerLayer = std::dynamic_pointer_cast<AVPlayerLayer>(layer)) return playerLayer;
    for (const auto& sublayer : layer->sublayers())
        if (auto found = webPlayerFirstPlayerLayer(sublayer)) return found;
    return nullptr;
}

}  // namespace

// The delegate is not set here: shared_from_this needs an owning shared_ptr, which does not exist
// until the constructor has returned.
KZWebMediaPlayer::KZWebMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : KZMediaPlayer(std::move(controller)) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // Width and height are swapped to give the landscape size of a portrait screen: 320 by 480
    // becomes 480 by 320.
    webView_ = std::make_shared<UIWebView>(CGRect{{0, 0}, {screen.size.height, screen.size.width}});
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->setAllowsInlineMediaPlayback(false);
    // Playback is started by a script call from play, not by a tap, so the page must be allowed to
    // start media without one.
    webView_->setMediaPlaybackRequiresUserAction(false);
    webView_->scrollView()->setScrollEnabled(false);
    webView_->setUserInteractionEnabled(false);
    webView_->setScalesPageToFit(true);
    webView_->setBackgroundColor(UIColor::clearColor());
    videoView_ = std::make_shared<KZWebVideoView>();
    videoView_->setClipsToBounds(true);
    videoView_->setContentView(webView_);
}

KZWebMediaPlayer::~KZWebMediaPlayer() {
    dispose();
    // stop, called by dispose, returns early in the stopped state, which is also the state of a
    // page that was loaded but not played. The delegate and the load are therefore ended here in
    // any case.
    webView_->setDelegate({});
    webView_->stopLoading();
}

void KZWebMediaPlayer::registerEngine() {
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Web, [](const std::shared_ptr<KZMediaPlayerController>& c) {
        return std::make_shared<KZWebMediaPlayer>(c);
    });
}

// Returns a copy, so callers can fill in variables without changing the kept template. The lock is
// held during the read, so two callers do not read the file at once.
std::optional<std::string> KZWebMediaPlayer::playerPageTemplate() {
    auto& page = webPlayerPageTemplate();
    std::lock_guard lock(page.mutex);
    // Only a read that worked is kept: after a failure the next request reads again.
    if (!page.read) {
        const std::string path = NSBundle::mainBundle().pathForResource("vp_youtube", "html");
        std::ifstream in(path, std::ios::binary);
        if (!path.empty() && in) {
            std::ostringstream text;
            text << in.rdbuf();
            page.html = text.str();
            page.read = true;
        }
    }
    return page.html;
}

void KZWebMediaPlayer::setPlayerPageTemplate(std::optional<std::string> html) {
    auto& page = webPlayerPageTemplate();
    std::lock_guard lock(page.mutex);
    // Marked as read even when html is none: the bundle is then not consulted, and page requests
    // fail until another template is put.
    page.read = true;
    page.html = std::move(html);
}

std::optional<std::string> KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID(const std::string& videoID, int width,
                                                                            int height) {
    return HTMLWithYouTubePlayerForVideoID(videoID, width, height, 0, 0);
}

std::optional<std::string> KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID(const std::string& videoID, int width, int height,
                                                                            int phone, long long startSeconds) {
    // Checked before the id reaches the template. As it cannot contain "$", it also brings in no
    // variable for the later replacements to expand.
    if (!webPlayerVideoIDIsSafe(videoID)) return std::nullopt;
    auto html = playerPageTemplate();
    if (!html) return std::nullopt;
    replaceAllInWebPage(*html, "$$WIDTH$$", std::to_string(width));
    replaceAllInWebPage(*html, "$$HEIGHT$$", std::to_string(height));
    replaceAllInWebPage(*html, "$$VID$$", videoID);
    replaceAllInWebPage(*html, "$$PHONE$$", std::to_string(phone));
    replaceAllInWebPage(*html, "$$START$$", std::to_string(startSeconds));
    return html;
}

bool KZWebMediaPlayer::isSafeVideoID(const std::string& videoID) {
    return webPlayerVideoIDIsSafe(videoID);
}

std::optional<std::string> KZWebMediaPlayer::HTMLDocumentWithEmbeddedPlayerForPlaybackURL(const NSURL& url) const {
    auto videoID = YouTubeVideoID(url);
    if (!videoID) {
        NSLog("KZWebMediaPlayer: no video id in %s", url.absoluteString().c_str());
        return std::nullopt;
    }
    const CGRect bounds = webView_->bounds();
    auto html = HTMLWithYouTubePlayerForVideoID(*videoID, static_cast<int>(bounds.size.width),
                                                static_cast<int>(bounds.size.height));
    if (!html) NSLog("KZWebMediaPlayer: no page for video id \"%s\" (an id of other characters, or no template)",
                     webPlayerVideoIDIsSafe(*videoID) ? videoID->c_str() : "?");
    return html;
}

// For timer blocks: a weak capture lets the engine be destroyed while a timer is pending, and the
// block then does nothing.
std::weak_ptr<KZWebMediaPlayer> KZWebMediaPlayer::weakSelf() {
    return std::static_pointer_cast<KZWebMediaPlayer>(weak_from_this().lock());
}

void KZWebMediaPlayer::dispose() {
    invalidateTimer(initialSeekTimer_);
    cancelAllThumbnailImageRequests();
    stop();
    NSNotificationCenter::defaultCenter().removeObserver(this);
    KZMediaPlayer::dispose();
}

void KZWebMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) {
    if (assetContentAccess == this->assetContentAccess()) return;
    cancelAllThumbnailImageRequests();
    KZMediaPlayer::setAssetContentAccess(std::move(assetContentAccess));
}

std::string KZWebMediaPlayer::evaluate(const std::string& script) const {
    return webView_->stringByEvaluatingJavaScriptFromString(script);
}

double KZWebMediaPlayer::evaluateNumber(const std::string& script) const {
    const std::string text = evaluate(script);
    return text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
}

// Leaves flagPrepared and flagApplyInitialPlaybackTime alone. Dropping lastError_ here means that
// an error from before the ready report lasts until the next preparation or stop.
void KZWebMediaPlayer::resetMediaDescription() {
    duration_ = 0;
    naturalSize_ = CGSize{};
    lastError_.reset();
    availablePlaybackQualities_.clear();
    currentPlaybackQuality_.reset();
    flags_ &= ~(flagBuffering | flagHasDuration | flagHasNaturalSize | flagHasPlaybackQualities);
}

void KZWebMediaPlayer::prepareToPlay() {
    // A ready page is kept, but a call before the ready report loads the page again from the
    // start.
    if (flags_ & flagPrepared) return;
    const auto& access = assetContentAccess();
    std::optional<std::string> page;
    if (access && access->asset()) page = HTMLDocumentWithEmbeddedPlayerForPlaybackURL(access->asset()->URL());
    pageMissing_ = !page;
    resetMediaDescription();
    flags_ |= flagBuffering;
    // Must precede the load, because reports arrive through the delegate and stop clears it. The
    // cast goes down to this class first, since UIWebViewDelegate is its other base.
    // shared_from_this throws when no shared_ptr owns the engine.
    webView_->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(
        std::static_pointer_cast<KZWebMediaPlayer>(shared_from_this())));
    webView_->loadHTMLString(page.value_or(""), std::nullopt);
}

void KZWebMediaPlayer::play() {
    // This call only loads the page and leaves the state stopped; the caller has to play again
    // once the engine is prepared.
    if (playbackState_ == KZMediaPlaybackStateStopped && !(flags_ & flagPrepared)) {
        prepareToPlay();
        // Without a page nothing would ever become ready: the content is reported as unknown.
        if (pageMissing_ && assetContentAccess() && assetContentAccess()->asset())
            postPlaybackDidFinish(KZMediaPlayerController::unknownContentErrorForURL(assetContentAccess()->asset()->URL()));
        return;
    }
    // The error is kept after it is reported, so playing again reports it again, and the state
    // stays as it was.
    if (lastError_) {
        postPlaybackDidFinish(lastError_);
        return;
    }
    if (playbackState_ != KZMediaPlaybackStateStopped && playbackState_ != KZMediaPlaybackStatePaused) return;
    // Only a start from the stopped state asks for the initial seek; resuming after a pause keeps
    // the position. -1 stands for no initial time.
    if (playbackState_ == KZMediaPlaybackStateStopped && initialPlaybackTime_ != -1) flags_ |= flagApplyInitialPlaybackTime;
    setPlaybackState(KZMediaPlaybackStatePlaying);
    evaluate("wmp_play()");
}

void KZWebMediaPlayer::pause() {
    if (playbackState_ != KZMediaPlaybackStatePlaying) return;
    // Set before the page is told: its pause report (state 2) then finds the engine paused and
    // does not start pausedStateTimer_.
    setPlaybackState(KZMediaPlaybackStatePaused);
    invalidateTimer(initialSeekTimer_);
    invalidateTimer(pausedStateTimer_);
    evaluate("wmp_pause()");
}

void KZWebMediaPlayer::stop() {
    // A page that was prepared but not played counts as stopped, so it stays loaded and prepared.
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    setPlaybackState(KZMediaPlaybackStateStopped);
    invalidateTimer(initialSeekTimer_);
    evaluate("wmp_stop()");
    // Cleared after the script call and before the reset, so late reports of this page do not
    // reach the engine.
    webView_->setDelegate({});
    webView_->stopLoading();
    resetMediaDescription();
    flags_ &= ~flagPrepared;
}

double KZWebMediaPlayer::bufferedDuration() const {
    // The page gives a fraction of the whole: 0.5 of a 4-second video is 2 seconds. Without a
    // known duration the page is not asked.
    return duration_ > 0 ? evaluateNumber("wmp_getVideoLoadedFraction()") * duration_ : 0;
}

double KZWebMediaPlayer::currentPlaybackTime() const {
    return evaluateNumber("wmp_getCurrentTime()");
}

void KZWebMediaPlayer::setCurrentPlaybackTime(double seconds) {
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    char script[64];
    std::snprintf(script, sizeof script, "wmp_seekTo(%g)", seconds);
    evaluate(script);
}

void KZWebMediaPlayer::setCurrentPlaybackQuality(const std::string& quality) {
    // The list is empty until a state report has filled it, so requests before that are dropped.
    // currentPlaybackQuality_ is not set here; it changes when the page reports the new quality.
    if (std::find(availablePlaybackQualities_.begin(), availablePlaybackQualities_.end(), quality) ==
        availablePlaybackQualities_.end()) {
        NSLog("KZWebMediaPlayer: quality not offered by the page, not asked for");
        return;
    }
    evaluate("wmp_setCurrentPlaybackQuality(" + webPlayerScriptString(quality) + ")");
}

void KZWebMediaPlayer::setLoadState(KZMediaLoadState state) {
    if (state == loadState_) return;
    loadState_ = state;
    if (auto controller = playerController()) controller->postLoadStateDidChangeNotificationFromPlayer(this);
}

void KZWebMediaPlayer::setPlaybackState(KZMediaPlaybackState state) {
    if (state == playbackState_) return;
    playbackState_ = state;
    if (auto controller = playerController()) controller->postPlaybackStateDidChangeNotificationFromPlayer(this);
}

void KZWebMediaPlayer::postPlaybackDidFinish(const NSErrorPtr& error) {
    if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(error, this);
}

void KZWebMediaPlayer::invalidateTimer(std::shared_ptr<NSTimer>& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

bool KZWebMediaPlayer::webViewShouldStartLoadWithRequest(UIWebView&, const NSURL& url, UIWebViewNavigationType) {
    const std::string text = url.absoluteString();
    if (text == webPlayerReadyReport) {
        wmp_onPlayerReady();
        return false;
    }
    if (webPlayerStartsWith(text, webPlayerErrorReport)) {
        wmp_onError(std::strtol(text.c_str() + std::strlen(webPlayerErrorReport), nullptr, 10));
        return false;
    }
    if (webPlayerStartsWith(text, webPlayerQualityReport)) {
        currentPlaybackQuality_ = text.substr(std::strlen(webPlayerQualityReport));
        return false;
    }
    if (webPlayerStartsWith(text, webPlayerStateReport)) {
        wmp_onStateChange(std::strtol(text.c_str() + std::strlen(webPlayerStateReport), nullptr, 10));
        return false;
    }
    if (webPlayerStartsWith(text, webPlayerLogReport)) return false;
    return pageMayLoadURL(text);
}

bool KZWebMediaPlayer::pageMayLoadURL(const std::string& url) {
    // Every other scheme (files, the app's own links, scripts) is refused, as the reports are.
    const std::string scheme = webPlayerSchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "about";
}

void KZWebMediaPlayer::webViewDidFailLoadWithError(UIWebView&, const NSErrorPtr& error) {
    if (!error) return;
    // Refusing a report's load can itself come back as a failure, as can a cancelled load. These
    // codes are dropped, or ordinary reports would finish playback with an error.
    if (error->domain() == NSURLErrorDomain && error->code() == UIWebViewURLErrorCancelled) return;
    if (error->domain() == UIWebViewWebKitErrorDomain && (error->code() == 101 || error->code() == 102)) return;
    postPlaybackDidFinish(error);
}

void KZWebMediaPlayer::wmp_onPlayerReady() {
    flags_ |= flagPrepared;
    // After an early error no media is announced, but the load state still becomes playable. A
    // caller waiting for that can then call play, which delivers the kept error.
    if (!lastError_)
        if (auto controller = playerController()) {
            controller->postMediaSourceTypeAvailableNotificationFromPlayer(this);
            controller->postMediaTypesAvailableNotificationFromPlayer(this);
        }
    setLoadState(KZMediaLoadStatePlayable);
}

// Codes 2 and 100 share one message, 101 and 150 another; any other number, such as 5, gets the
// general one.
void KZWebMediaPlayer::wmp_onError(long code) {
    const char* key = code == 2 || code == 100    ? "MP_UNAVAILABLE_VIDEO_ERROR"
                      : code == 101 || code == 150 ? "MP_NOT_EMBEDDABLE_VIDEO_ERROR"
                                                   : "MP_UNPLAYABLE_VIDEO_ERROR";
    auto error = NSError::errorWithDomain(
        "com.youtube", code, {{NSLocalizedDescriptionKey, Value(NSBundle::mainBundle().localizedStringForKey(key, ""))}});
    // Before ready the error is held for play to report; afterwards it is posted at once and not
    // stored.
    if (flags_ & flagPrepared)
        postPlaybackDidFinish(error);
    else
        lastError_ = error;
}

// Takes the picture size from the player layer inside the web view's layer tree, not from the
// page's script. It is none while the item has no size yet, and the next state report tries again.
std::optional<CGSize> KZWebMediaPlayer::wmp_getPlayerLayerSize() const {
    auto playerLayer = webPlayerFirstPlayerLayer(webView_->layer());
    if (!playerLayer || !playerLayer->player() || !playerLayer->player()->currentItem()) return std::nullopt;
    const CGSize size = playerLayer->player()->currentItem()->presentationSize();
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

// Called at states 1, 2 and 3, because a value may still be missing at the first of them. A flag
// marks each value once found, so it is not fetched again until a reset. A duration of 0 or NaN
// leaves its flag unset.
void KZWebMediaPlayer::completeMediaDescription() {
    auto controller = playerController();
    if (!(flags_ & flagHasDuration)) {
        duration_ = evaluateNumber("wmp_getDuration()");
        if (duration_ > 0) {
            flags_ |= flagHasDuration;
            if (controller) controller->postMediaDurationAvailableNotificationFromPlayer(this);
        }
    }
    if (!(flags_ & flagHasNaturalSize))
        if (auto size = wmp_getPlayerLayerSize()) {
            flags_ |= flagHasNaturalSize;
            naturalSize_ = *size;
            videoView_->setNaturalVideoSize(*size);
            if (controller) controller->postNaturalMovieSizeAvailableNotificationFromPlayer(this);
        }
    if (!(flags_ & flagHasPlaybackQualities)) {
        const std::string list = evaluate("wmp_getAvailablePlaybackQualities()");
        std::vector<std::string> qualities;
        std::stringstream names(list);
        // Empty names are skipped: "hd720,,medium" gives two qualities, and an empty answer gives
        // none and leaves the flag unset.
        for (std::string name; std::getline(names, name, ',');)
            if (!name.empty()) qualities.push_back(name);
        if (!qualities.empty()) {
            availablePlaybackQualities_ = std::move(qualities);
            flags_ |= flagHasPlaybackQualities;
        }
    }
}

// State 0 is the end, 1 playing, 2 paused and 3 buffering. Other values, such as -1, only cancel a
// pause that was waiting to be confirmed.
void KZWebMediaPlayer::wmp_onStateChange(long state) {
    invalidateTimer(pausedStateTimer_);
    if (state == 0) {
        postPlaybackDidFinish(nullptr);
        return;
    }
    if (state == 1 || state == 2 || state == 3) completeMediaDescription();
    if (state == 1) {
        flags_ &= ~flagBuffering;
        setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
        if (flags_ & flagApplyInitialPlaybackTime) {
            // Cleared on first use, so later playing reports, such as one after buffering, do not
            // seek again.
            flags_ &= ~flagApplyInitialPlaybackTime;
            invalidateTimer(initialSeekTimer_);
            // The start time is read when the timer fires, not when it is set. A negative one is
            // sent as 0, so -3 seeks to the beginning.
            initialSeekTimer_ = NSTimer::scheduledTimerWithTimeInterval(1.2, false, [weak = weakSelf()](NSTimer&) {
                auto self = weak.lock();
                if (!self) return;
                char script[64];
                std::snprintf(script, sizeof script, "wmp_seekTo(%g)",
                              self->initialPlaybackTime_ < 0 ? 0.0 : self->initialPlaybackTime_);
                self->evaluate(script);
                self->invalidateTimer(self->initialSeekTimer_);
            });
        }
    } else if (state == 2) {
        // A pause while still buffering means that playback did not get going, so it is reported
        // as stalled at once.
        if (flags_ & flagBuffering) {
            flags_ &= ~flagBuffering;
            setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStateStalled);
        } else if (playbackState_ != KZMediaPlaybackStatePaused) {
            // The page paused without pause() being called. It counts as a stall only if no other
            // report comes within a second and the app is inactive by then.
            pausedStateTimer_ = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [weak = weakSelf()](NSTimer&) {
                auto self = weak.lock();
                if (!self) return;
                self->pausedStateTimer_.reset();
                if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Inactive) return;
                self->flags_ &= ~flagBuffering;
                self->setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStateStalled);
            });
        }
    } else if (state == 3) {
        // Repeated reports do nothing. prepareToPlay sets the flag beforehand, so buffering before
        // the first playing report changes no load state.
        if (!(flags_ & flagBuffering)) {
            flags_ |= flagBuffering;
            setLoadState(KZMediaLoadStatePlayable);
        }
    }
}
