#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZWebVideoView.h"
#include "platform/foundation/ns_timer.h"
#include "platform/services/ui_web_view.h"

// The engine of pipeline 6: plays a web video in an embedded web view that runs the "vp_youtube" page.
// The engine drives the page through its "wmp_" functions and hears of it through "wmp://" loads,
// which it refuses in the load decision; only http, https and about pages load. Main thread only.
class KZWebMediaPlayer : public KZMediaPlayer, public UIWebViewDelegate {
public:
    explicit KZWebMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZWebMediaPlayer() override;

    // Makes this class the engine of the web slot.
    static void registerEngine();
    // The page template, read from the bundle resource "vp_youtube.html" until a read succeeds; a test may put its own.
    static std::optional<std::string> playerPageTemplate();
    static void setPlayerPageTemplate(std::optional<std::string> html);
    // The page for a video id of [A-Za-z0-9_-], 1 to 64 characters, at the size; none for any other id.
    static std::optional<std::string> HTMLWithYouTubePlayerForVideoID(const std::string& videoID, int width, int height);
    // The same page for the phone's embedded player (1) or this engine (0), starting at whole seconds.
    static std::optional<std::string> HTMLWithYouTubePlayerForVideoID(const std::string& videoID, int width, int height, int phone,
                                                                      long long startSeconds);
    static bool isSafeVideoID(const std::string& videoID);
    // Whether a web player's page may load the URL into its view: pages come from the web only (http, https
    // and about:); the web player screens follow the same rule.
    static bool pageMayLoadURL(const std::string& url);

    void dispose() override;
    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) override;
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;

    bool isPreparedToPlay() const override { return flags_ & flagPrepared; }
    KZMediaLoadState loadState() const override { return loadState_; }
    KZMediaPlaybackState playbackState() const override { return playbackState_; }
    double duration() const override { return duration_; }
    double bufferedDuration() const override;
    double currentPlaybackTime() const override;
    // Ignored while stopped.
    void setCurrentPlaybackTime(double seconds) override;
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double seconds) override { initialPlaybackTime_ = seconds; }
    std::vector<std::string> availablePlaybackQualities() const override { return availablePlaybackQualities_; }
    std::string currentPlaybackQuality() const override { return currentPlaybackQuality_.value_or(""); }
    // Only a quality of the page's own list is asked for.
    void setCurrentPlaybackQuality(const std::string& quality) override;
    CGSize naturalSize() const override { return naturalSize_; }
    KZMediaScalingMode scalingMode() const override { return scalingMode_; }
    void setScalingMode(KZMediaScalingMode mode) override { scalingMode_ = mode; }
    KZMediaTypes mediaTypes() const override { return KZMediaTypeVideo | KZMediaTypeAudio; }
    KZMediaSourceType mediaSourceType() const override { return KZMediaSourceTypeStreaming; }
    UIViewPtr view() const override { return videoView_; }
    bool canSeek() const override { return true; }
    bool canPlayAfterScrubbing() const override { return true; }
    bool canGenerateThumbnails() const override { return false; }

    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const NSURL& url, UIWebViewNavigationType type) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const NSErrorPtr& error) override;

    // For tests.
    const UIWebViewPtr& webView() const { return webView_; }
    const KZWebVideoViewPtr& videoView() const { return videoView_; }
    bool hasInitialSeekTimer() const { return initialSeekTimer_ && initialSeekTimer_->isValid(); }
    const std::shared_ptr<NSTimer>& initialSeekTimer() const { return initialSeekTimer_; }

private:
    static constexpr unsigned flagPrepared = 1;
    static constexpr unsigned flagBuffering = 2;
    static constexpr unsigned flagApplyInitialPlaybackTime = 4;
    static constexpr unsigned flagHasDuration = 8;
    static constexpr unsigned flagHasNaturalSize = 16;
    static constexpr unsigned flagHasPlaybackQualities = 32;

    std::weak_ptr<KZWebMediaPlayer> weakSelf();
    std::string evaluate(const std::string& script) const;
    double evaluateNumber(const std::string& script) const;
    std::optional<std::string> HTMLDocumentWithEmbeddedPlayerForPlaybackURL(const NSURL& url) const;
    void resetMediaDescription();
    void setLoadState(KZMediaLoadState state);
    void setPlaybackState(KZMediaPlaybackState state);
    void postPlaybackDidFinish(const NSErrorPtr& error);
    void invalidateTimer(std::shared_ptr<NSTimer>& timer);
    void wmp_onPlayerReady();
    void wmp_onError(long code);
    void wmp_onStateChange(long state);
    void completeMediaDescription();
    std::optional<CGSize> wmp_getPlayerLayerSize() const;

    UIWebViewPtr webView_;
    KZWebVideoViewPtr videoView_;
    KZMediaLoadState loadState_ = KZMediaLoadStateUnknown;
    KZMediaPlaybackState playbackState_ = KZMediaPlaybackStateStopped;
    KZMediaScalingMode scalingMode_ = KZMediaScalingModeAspectFit;
    double initialPlaybackTime_ = -1.0;
    double duration_ = 0;
    CGSize naturalSize_{};
    std::vector<std::string> availablePlaybackQualities_;
    std::optional<std::string> currentPlaybackQuality_;
    NSErrorPtr lastError_;
    std::shared_ptr<NSTimer> initialSeekTimer_;
    std::shared_ptr<NSTimer> pausedStateTimer_;
    unsigned flags_ = 0;
    bool pageMissing_ = false;
};
