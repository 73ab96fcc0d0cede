#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UI/Player/KZMediaPlayerViewController.h"
#include "app/UI/Player/KZWebPlayerView.h"
#include "platform/foundation/ns_timer.h"
#include "platform/services/ui_web_view.h"
#include "platform/uikit/ui_alert_view.h"

inline const char* const KZWebPlayerErrorDomain = "com.youtube";

// The phone's player of web videos: the embedded player page in a web view, which hands over to the
// native full-screen player; when the user is done, the play is written back to the item.
class KZWebPlayerViewController_iPhone : public KZMediaPlayerViewController,
                                         public UIWebViewDelegate,
                                         public KZWebPlayerViewDelegate {
public:
    explicit KZWebPlayerViewController_iPhone(Items items);
    static std::shared_ptr<KZWebPlayerViewController_iPhone> create(const KZMediaItemPtr& item);

    // Whether the item is a Facebook or web video that resolves to the web player. Blocks the calling
    // thread (never the main one) until the resolution answers, at most the time-out (30 s).
    static bool canPlayMediaItem(const KZMediaItemPtr& item);
    static void setCanPlayTimeout(double seconds);
    // How long the page may take to bring up its player (the buffering message goes) before the play fails
    // as a load that timed out: 30 s.
    static void setPageTimeout(double seconds);
    // The page template; none reads the bundle's "vp_youtube.html" again (tests give pages of their own).
    static void setPlayerPageTemplate(std::optional<std::string> page);

    std::shared_ptr<KZWebPlayerView> backgroundView() const;
    UIWebViewPtr webView() const;
    std::shared_ptr<KZVideoTopBarView> topBarView() const;

    void showMediaLoadingProgress(bool animated);
    void hideMediaLoadingProgress(bool animated);
    void showSource();
    void hideSource();

    void playItem(const KZMediaItemPtr& item) override;
    void done(const NSObjectPtr& sender) override;
    void finishPlaybackAndDismissPlayerAnimated(bool animated, Completion completion) override;
    void updateMediaItemWithPlaybackState(const KZMediaItemPtr& item);
    int currentVideoPlayTarget() const { return 1; }

    void wmp_onError(long code);
    void wmp_onDone();
    double wmp_getDuration();
    double wmp_getCurrentTime();
    double wmp_getPlaybackStartTime();

    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const NSURL& url, UIWebViewNavigationType type) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const NSErrorPtr& error) override;
    void webPlayerViewDidAddNativePlayerUI(KZWebPlayerView& view) override;
    void webPlayerViewWillRemoveNativePlayerUI(KZWebPlayerView& view) override;

    // The page for the URL's video id; none without a valid id ([A-Za-z0-9_-], 1 to 64) or template.
    std::optional<std::string> HTMLDocumentWithEmbeddedPlayerForPlaybackURL(const NSURL& url);
    std::optional<std::string> HTMLWithYouTubePlayerForVideoID(const std::string& videoID);
    static bool isValidVideoID(const std::string& videoID);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    bool isPlaying() const { return flags_.isPlaying; }
    bool isDone() const { return flags_.done; }
    bool isSys5() const { return flags_.isSys5; }
    double initialPlaybackTime() const { return initialPlaybackTime_; }
    const NSErrorPtr& lastError() const { return lastError_; }
    int deliveryType() const { return deliveryType_; }
    const UIAlertViewPtr& streamingAlert() const { return streamingAlert_; }

private:
    std::weak_ptr<KZWebPlayerViewController_iPhone> weakSelf();
    double numberFromScript(const std::string& script);

    int deliveryType_ = 0;
    NSErrorPtr lastError_;
    double initialPlaybackTime_ = -1;
    struct {
        bool isPlaying = false;
        bool done = false;
        bool isSys5 = false;
    } flags_;
    UIWebViewPtr webView_;
    UIAlertViewPtr streamingAlert_;
    std::shared_ptr<NSTimer> pageTimer_;
};
