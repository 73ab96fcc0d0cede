#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_hover_input.h"
#include "platform/uikit/ui_key_input.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_wheel_input.h"

class UIWebView;

// How a load came about.
enum UIWebViewNavigationType : int {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// The domain and code of a load the delegate refused.
inline const char* const UIWebViewWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long UIWebViewWebKitErrorFrameLoadInterrupted = 102;
inline constexpr long UIWebViewURLErrorCancelled = -999;
// Seconds a script evaluation may take (a user default; 2 when unset or not positive).
inline const char* const UIWebViewJavaScriptTimeoutKey = "webViewJavaScriptTimeoutSecs";

// Hears of the web view's loads, on the main thread, from the main run loop.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Whether the page may load the URL; a refused load fails with WebKitErrorDomain 102.
    virtual bool webViewShouldStartLoadWithRequest(UIWebView&, const NSURL&, UIWebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const NSErrorPtr&) {}
    // The page's title changed (it may come before or after the load's end).
    virtual void webViewDidChangeTitle(UIWebView&) {}
};

// A web view: a page run by WPE WebKit offscreen, its frames shown as the view's layer contents; the
// delegate decides each navigation, and pages never open windows of their own. Its layer tree holds a
// player layer whose current item answers the size of the page's first video, so that the video's
// picture size can be found the way a player's is. Main thread only; the web engine's work runs from
// the main run loop.
//
// A person's input goes to the page while the web view takes user interaction: the pointer's presses,
// drags and releases (a touch in the view), its moves over the page with no button held, the wheel while its scroll view scrolls, and typed text and
// the editing keys while it is the first responder, which a press in the page makes it; the page has the
// engine's focus for as long, and loses it as the web view leaves its window.
class UIWebView : public UIView, public UIKeyInput, public UIWheelInput, public UIHoverInput {
public:
    explicit UIWebView(const CGRect& frame);
    ~UIWebView() override;

    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }

    // The base URL none: about:blank.
    void loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL);
    // Loads the page of the URL (the delegate decides it as every navigation).
    void loadRequest(const NSURL& url);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The page's title; empty before one is known.
    std::string pageTitle() const;
    // Runs the script in the page and waits for its value as text: "" on an error or past the time-out.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    bool allowsInlineMediaPlayback() const { return allowsInlineMediaPlayback_; }
    void setAllowsInlineMediaPlayback(bool allows) { allowsInlineMediaPlayback_ = allows; }
    bool mediaPlaybackRequiresUserAction() const { return mediaPlaybackRequiresUserAction_; }
    void setMediaPlaybackRequiresUserAction(bool required);
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    // The page's scrolling settings (the page itself does the scrolling).
    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }

    // The size of the page's first video as its script last reported it; zero before.
    CGSize pageVideoSize() const;

    void layoutSubviews() override;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    bool scrollWheel(const CGPoint& point, double stepsRight, double stepsUp) override;
    void pointerMoved(const CGPoint& point) override;
    void pointerLeft() override;
    bool canBecomeFirstResponder() const override { return isUserInteractionEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void willMoveToWindow(UIWindow* newWindow) override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertReturn() override;
    void deleteForward() override;
    void moveCaret(UITextCaretMove move, bool extendSelection) override;
    void selectAll() override;
    void insertTab(bool backward) override;

private:
    // Whether a person's keys reach the page now.
    bool takesKeys() const;

    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<UIScrollView> scrollView_;
    bool allowsInlineMediaPlayback_ = false;
    bool mediaPlaybackRequiresUserAction_ = true;
    bool scalesPageToFit_ = false;
};

using UIWebViewPtr = std::shared_ptr<UIWebView>;
