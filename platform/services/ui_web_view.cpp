/*
 * Shows web pages in a UIView by running WPE WebKit off screen and copying its frames into the
 * view's layer. One process-wide engine is pumped from the main run loop, and each view has an
 * Engine that joins its backend, signals and input. Signal handlers do not call the delegate
 * directly: they queue blocks with later(), which run once the engine's callback has returned and
 * only while the view lives. Touches, wheel, pointer and keys go the other way, through
 * WebPageInput. A script in the page reports the video size, which the view keeps in a video item
 * behind a hidden player layer.
 */
#include "platform/services/ui_web_view.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wpe/wpe.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/avfoundation/av_player_layer.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/web_engine_processes.h"
#include "platform/services/web_page_input.h"
#include "platform/services/web_page_video_item.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_touch.h"

namespace {

// What the page's user script posts: the frame's first video's picture size, as "WIDTHxHEIGHT".
constexpr const char* webViewVideoSizeHandler = "mirovoVideoSize";
// Media events do not bubble, so the listeners use the capture phase on the document, where they
// see events of videos added later too. A video without a known size is not reported. The handler
// name in the text must match webViewVideoSizeHandler.
constexpr const char* webViewVideoSizeScript =
    "(function(){function report(){var v=document.querySelector('video');"
    "if(!v||!v.videoWidth||!v.videoHeight)return;"
    "window.webkit.messageHandlers.mirovoVideoSize.postMessage(v.videoWidth+'x'+v.videoHeight);}"
    "['loadedmetadata','resize','playing'].forEach(function(e){document.addEventListener(e,report,true);});})();";

// The web engine of the process: the backend loaded once, one web context, and the GLib context driven
// from the main run loop, so the engine's callbacks arrive on the main thread. Its helper processes end
// with the program.
struct WebViewProcessEngine {
    WebKitWebContext* context = nullptr;
    std::shared_ptr<NSTimer> pump;
};

WebViewProcessEngine& webViewProcessEngine() {
    // Built at the first call and shared by all web views. The order counts: the backend library
    // is loaded before its shared-memory mode is started, and both come before the context whose
    // pages use them.
    static WebViewProcessEngine engine = [] {
        WebViewProcessEngine made;
        std::atexit(&WebEngineEndHelperProcesses);
        wpe_loader_init("libWPEBackend-fdo-1.0.so.1");
        if (!wpe_fdo_initialize_shm()) NSLog("UIWebView: the web engine's shared-memory backend did not start");
        // An ephemeral context keeps its website data in memory, so cookies and caches do not
        // outlast the process.
        made.context = webkit_web_context_new_ephemeral();
        made.pump = NSTimer::timerWithTimeInterval(0.004, true, [](NSTimer&) {
            // Each tick, 4 ms apart, handles at most 64 pending events without blocking, so a busy
            // page cannot hold up the main run loop; the rest waits for the next tick.
            for (int pass = 0; pass < 64 && g_main_context_pending(nullptr); ++pass) g_main_context_iteration(nullptr, FALSE);
        });
        // The common modes keep pages running while the run loop is in a tracking mode.
        NSRunLoop::mainRunLoop().addTimer(made.pump, NSRunLoopCommonModes);
        return made;
    }();
    return engine;
}

// Zero or a negative number counts as unset and gives 2 seconds.
double webViewJavaScriptTimeout() {
    const double seconds = NSUserDefaults::standardUserDefaults()->doubleForKey(UIWebViewJavaScriptTimeoutKey);
    return seconds > 0 ? seconds : 2.0;
}

// One evaluation's answer; shared by the waiting caller and the engine's callback.
struct WebViewScriptAnswer {
    // One reference for the caller and one for the callback, because either may finish first:
    // after a timeout the caller leaves and the callback frees the answer later. A plain count is
    // enough, as both run on the main thread.
    int references = 2;
    bool done = false;
    std::string text;
    void release() {
        if (--references == 0) delete this;
    }
};

}  // namespace

// The per-view side of the web engine. Its address is handed to the signal handlers as their data,
// so it must stay in place until the destructor has disconnected them.
struct UIWebView::Engine {
    // What the backend's callbacks reach: the engine while the web view lives. It lives as long as the
    // backend, which the web engine destroys when it lets go of the page.
    struct WebViewBackendLink {
        wpe_view_backend_exportable_fdo* exportable = nullptr;
        Engine* engine = nullptr;
    };

    // A plain pointer, as the web view owns this object and outlives it.
    UIWebView* owner = nullptr;
    // Not freed here: the destroy callback given to the web view's backend deletes it, which can
    // be after this object is gone.
    WebViewBackendLink* link = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::shared_ptr<WebPageVideoItem> videoItem = std::make_shared<WebPageVideoItem>();
    std::shared_ptr<AVPlayerLayer> playerLayer;
    // Blocks queued by later() hold this weakly; the destructor drops it, and blocks still waiting
    // then do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::optional<WebPageInput> input;
    CGSize size{};
    // True from a load's start until its finish or failure; it keeps a failed load from being
    // reported as finished as well.
    bool loading = false;

    // Runs the block from the main run loop while the web view lives, outside the engine's own callbacks.
    void later(std::function<void(UIWebView&)> block) {
        // The owner is used only after the weak pointer has been locked, since a block may run
        // after the view has gone.
        NSRunLoop::mainRunLoop().performBlock([weakAlive = std::weak_ptr<bool>(alive), owner = owner, block] {
            if (weakAlive.lock()) block(*owner);
        });
    }
    std::shared_ptr<UIWebViewDelegate> delegate() const { return owner->delegate(); }

    // Called for each drawn frame, even after the view has gone, when link->engine is null. The
    // buffer must be given back and the frame completed in either case, or the page would stop
    // getting buffers to draw into. The release comes after showFrame(), which still reads the
    // buffer.
    static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* link = static_cast<WebViewBackendLink*>(data);
        if (link->engine) link->engine->showFrame(buffer);
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(link->exportable, buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(link->exportable);
    }

    // The frame becomes the view's layer contents.
    void showFrame(wpe_fdo_shm_exported_buffer* buffer) {
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        const int width = wl_shm_buffer_get_width(shm);
        const int height = wl_shm_buffer_get_height(shm);
        const int stride = wl_shm_buffer_get_stride(shm);
        const auto format = wl_shm_buffer_get_format(shm);
        // Only 32-bit formats with full rows are taken: a frame 320 wide needs a stride of at
        // least 1280 bytes. Others are dropped and the last picture stays.
        if (width > 0 && height > 0 && stride >= width * 4 &&
            (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888)) {
            // Copied because the buffer goes back to the page right afterwards. The size uses the
            // stride, not the width, so padding at the row ends is copied too; the image frees the
            // copy through the callback given to it.
            auto* pixels = new std::uint8_t[static_cast<std::size_t>(stride) * height];
            wl_shm_buffer_begin_access(shm);
            std::memcpy(pixels, wl_shm_buffer_get_data(shm), static_cast<std::size_t>(stride) * height);
            wl_shm_buffer_end_access(shm);
            const CGBitmapInfo alpha = format == WL_SHM_FORMAT_ARGB8888 ? kCGImageAlphaPremultipliedFirst : 6u;
            auto picture = std::make_shared<const CGImage>(
                width, height, 8, 32, stride, CGColorSpaceCreateDeviceRGB(), alpha | kCGBitmapByteOrder32Little, pixels,
                [](const std::uint8_t* data) { delete[] data; });
            owner->layer()->setContents(picture);
        }
    }

    // Returns TRUE to tell the engine that the decision will follow, and settles it in a queued
    // block, so the delegate may run scripts or start another load without being inside the
    // engine's callback. Responses are left to the engine's default handling.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* engine = static_cast<Engine*>(data);
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The cast relies on both enumerations numbering the navigation types alike.
        const auto navigationType = static_cast<UIWebViewNavigationType>(webkit_navigation_action_get_navigation_type(action));
        // The signal only lends the decision; this reference keeps it until the block has settled
        // it.
        g_object_ref(decision);
        engine->later([decision, uri, navigationType, newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION](
                          UIWebView& webView) {
            // A request for a new window is refused without asking the delegate. Other navigations
            // go ahead unless the delegate objects.
            bool allowed = !newWindow;
            auto delegate = webView.delegate();
            if (allowed && delegate) allowed = delegate->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString(uri), navigationType);
            if (allowed) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
                // A refusal is reported here as an interrupted load; loadFailed() then stays
                // silent about the policy error.
                if (delegate)
                    delegate->webViewDidFailLoadWithError(
                        webView, NSError::errorWithDomain(UIWebViewWebKitErrorDomain, UIWebViewWebKitErrorFrameLoadInterrupted,
                                                          {{NSLocalizedDescriptionKey, Value("Frame load interrupted")},
                                                           {"NSErrorFailingURLStringKey", Value(uri)}}));
            }
            g_object_unref(decision);
        });
        return TRUE;
    }

    // The engine signals the finish after a failure too. As loadFailed() has cleared the flag by
    // then, the order started, failed, finished gives the delegate one start and one failure.
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            engine->loading = true;
            engine->later([](UIWebView& webView) {
                if (auto delegate = webView.delegate()) delegate->webViewDidStartLoad(webView);
            });
        } else if (event == WEBKIT_LOAD_FINISHED && engine->loading) {
            engine->loading = false;
            engine->later([](UIWebView& webView) {
                if (auto delegate = webView.delegate()) delegate->webViewDidFinishLoad(webView);
            });
        }
    }

    static void titleChanged(WebKitWebView*, GParamSpec*, gpointer data) {
        static_cast<Engine*>(data)->later([](UIWebView& webView) {
            if (auto delegate = webView.delegate()) delegate->webViewDidChangeTitle(webView);
        });
    }

    // Returning TRUE keeps the engine from showing its own error page.
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        // Cleared before the policy check, so a refused load does not count as finished either.
        engine->loading = false;
        // Refused loads are reported where they are refused.
        if (error->domain == WEBKIT_POLICY_ERROR) return TRUE;
        std::string domain = g_quark_to_string(error->domain);
        long code = error->code;
        // A cancelled load gets the URL-loading domain and code, which is how callers of this
        // class can tell it from a real failure.
        if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
            domain = NSURLErrorDomain;
            code = UIWebViewURLErrorCancelled;
        }
        // Built now, because the error and the address belong to the engine and may be gone when
        // the block runs.
        auto failure = NSError::errorWithDomain(domain, code,
                                                {{NSLocalizedDescriptionKey, Value(std::string(error->message))},
                                                 {"NSErrorFailingURLStringKey", Value(std::string(uri ? uri : ""))}});
        engine->later([failure](UIWebView& webView) {
            if (auto delegate = webView.delegate()) delegate->webViewDidFailLoadWithError(webView, failure);
        });
        return TRUE;
    }

    static void videoSizeReceived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
        double width = 0, height = 0;
        // "640x360" gives 640 by 360. The text comes from the page, so anything that does not hold
        // two positive numbers is ignored and the last size stays.
        if (text && std::sscanf(text, "%lfx%lf", &width, &height) == 2 && width > 0 && height > 0)
            engine->videoItem->setPresentationSize({width, height});
        g_free(text);
    }

    // Runs once per evaluation, perhaps after the caller has given up. A script error, undefined
    // and null all leave the text empty. done is set before the release, which may delete the
    // answer.
    static void scriptFinished(GObject* object, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<WebViewScriptAnswer*>(data);
        GError* error = nullptr;
        WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (value) {
            JSCValue* js = webkit_javascript_result_get_js_value(value);
            if (!jsc_value_is_undefined(js) && !jsc_value_is_null(js)) {
                char* text = jsc_value_to_string(js);
                answer->text = text ? text : "";
                g_free(text);
            }
            webkit_javascript_result_unref(value);
        }
        if (error) g_error_free(error);
        answer->done = true;
        answer->release();
    }

    // Sizes are cut to whole numbers and kept at 1 or more: 320.7 by 0 becomes 320 by 1. An
    // unchanged result is not sent, so repeated layouts do not make the page lay itself out again.
    void resize(const CGSize& bounds) {
        const int width = std::max(1, static_cast<int>(bounds.width));
        const int height = std::max(1, static_cast<int>(bounds.height));
        if (width == static_cast<int>(size.width) && height == static_cast<int>(size.height)) return;
        size = {static_cast<double>(width), static_cast<double>(height)};
        wpe_view_backend_dispatch_set_size(wpe_view_backend_exportable_fdo_get_view_backend(link->exportable), width, height);
    }
};

// Builds the page from the inside out: the backend, the content manager with its script, the
// settings, and then the web view, which takes all three when it is created. The signals are
// connected last, when the engine's fields that their handlers use are set.
UIWebView::UIWebView(const CGRect& frame)
    : UIView(frame), engine_(std::make_unique<Engine>()), scrollView_(std::make_shared<UIScrollView>(CGRect{{0, 0}, frame.size})) {
    auto& process = webViewProcessEngine();
    Engine& engine = *engine_;
    engine.owner = this;
    // Static, because the backend goes on using the table after this constructor has returned.
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &Engine::exportShmBuffer, nullptr,
                                                                  nullptr};
    const int width = std::max(1, static_cast<int>(frame.size.width));
    const int height = std::max(1, static_cast<int>(frame.size.height));
    engine.size = {static_cast<double>(width), static_cast<double>(height)};
    engine.link = new Engine::WebViewBackendLink;
    engine.link->engine = &engine;
    engine.link->exportable = wpe_view_backend_exportable_fdo_create(&client, engine.link, width, height);
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(engine.link->exportable);
    // The page counts as visible and in a window from the start; focus is added only in
    // becomeFirstResponder().
    wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible | wpe_view_activity_state_in_window);
    engine.content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(engine.content, webViewVideoSizeHandler);
    // The signal carries the handler's name as its detail, so only this handler's messages arrive.
    g_signal_connect(engine.content, (std::string("script-message-received::") + webViewVideoSizeHandler).c_str(),
                     G_CALLBACK(&Engine::videoSizeReceived), &engine);
    // Added at document start in all frames, so the listeners are in place before a video loads,
    // embedded players included.
    WebKitUserScript* script = webkit_user_script_new(webViewVideoSizeScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(engine.content, script);
    // The manager holds its own reference, so the local one can go.
    webkit_user_script_unref(script);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_media_playback_requires_user_gesture(settings, mediaPlaybackRequiresUserAction_);
    engine.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend",
                                               webkit_web_view_backend_new(
                                                   backend,
                                                   [](gpointer data) {
                                                       // Runs when the web engine lets go of the backend,
                                                       // not when the view is deleted. The exportable goes
                                                       // first, since its callbacks take the link as their
                                                       // data.
                                                       auto* link = static_cast<Engine::WebViewBackendLink*>(data);
                                                       wpe_view_backend_exportable_fdo_destroy(link->exportable);
                                                       delete link;
                                                   },
                                                   engine.link),
                                               "web-context",
                                               process.context, "user-content-manager", engine.content, "settings",
                                               settings, nullptr));
    g_object_unref(settings);
    // The page is drawn at the screen's pixel density, as sharp as the views around it, and takes the
    // pointer's places at that density.
    const double scale = UIScreen::mainScreen()->scale();
    wpe_view_backend_dispatch_set_device_scale_factor(backend, static_cast<float>(scale));
    engine.input.emplace(backend, scale);
    g_signal_connect(engine.view, "decide-policy", G_CALLBACK(&Engine::decidePolicy), &engine);
    g_signal_connect(engine.view, "load-changed", G_CALLBACK(&Engine::loadChanged), &engine);
    g_signal_connect(engine.view, "load-failed", G_CALLBACK(&Engine::loadFailed), &engine);
    g_signal_connect(engine.view, "notify::title", G_CALLBACK(&Engine::titleChanged), &engine);
    // Stretches a frame over the whole layer, whatever its pixel size, also while the page has not
    // yet redrawn after a resize.
    layer()->setContentsGravity(kCAGravityResize);
    // The page draws its own videos into its frames; the player layer only answers the page's video size to
    // whoever looks for it, and is kept hidden: shown, its empty picture would cover the page in black.
    engine.playerLayer = AVPlayerLayer::playerLayerWithPlayer(AVQueuePlayer::queuePlayerWithItems({engine.videoItem}));
    engine.playerLayer->setHidden(true);
    layer()->addSublayer(engine.playerLayer);
}

// Cuts the ties before letting go of the page. The signals are disconnected before the load is
// stopped, so a cancellation does not reach an engine being torn down, and the view is released
// last because the backend may outlive it.
UIWebView::~UIWebView() {
    Engine& engine = *engine_;
    *engine.alive = false;
    engine.alive.reset();
    g_signal_handlers_disconnect_by_data(engine.view, &engine);
    g_signal_handlers_disconnect_by_data(engine.content, &engine);
    webkit_web_view_stop_loading(engine.view);
    // Frames that still arrive are now returned to the page without being shown.
    engine.link->engine = nullptr;
    g_object_unref(engine.view);
    g_object_unref(engine.content);
}

void UIWebView::loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL) {
    // Clears the size of the previous page's video, so that pageVideoSize() does not answer with
    // it while the new page loads.
    engine_->videoItem->setPresentationSize({});
    // Without a base URL the page gets "about:blank", against which its relative links cannot
    // resolve.
    const std::string base = baseURL ? baseURL->absoluteString() : "about:blank";
    webkit_web_view_load_html(engine_->view, html.c_str(), base.c_str());
}

void UIWebView::loadRequest(const NSURL& url) {
    engine_->videoItem->setPresentationSize({});
    webkit_web_view_load_uri(engine_->view, url.absoluteString().c_str());
}

void UIWebView::stopLoading() {
    webkit_web_view_stop_loading(engine_->view);
}

void UIWebView::reload() { webkit_web_view_reload(engine_->view); }

void UIWebView::goBack() { webkit_web_view_go_back(engine_->view); }

void UIWebView::goForward() { webkit_web_view_go_forward(engine_->view); }

bool UIWebView::canGoBack() const { return webkit_web_view_can_go_back(engine_->view); }

bool UIWebView::canGoForward() const { return webkit_web_view_can_go_forward(engine_->view); }

std::string UIWebView::pageTitle() const {
    const gchar* title = webkit_web_view_get_title(engine_->view);
    return title ? title : "";
}

// Asks the engine itself; Engine::loading serves only to pair the delegate's calls.
bool UIWebView::isLoading() const {
    return webkit_web_view_is_loading(engine_->view);
}

// The member keeps the choice and the live settings apply it to the page already there.
void UIWebView::setMediaPlaybackRequiresUserAction(bool required) {
    mediaPlaybackRequiresUserAction_ = required;
    webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(engine_->view), required);
}

// Turns the engine's asynchronous evaluation into a blocking call by running the GLib context here
// until scriptFinished() or the timer ends the wait. Other engine callbacks can run meanwhile. A
// timeout, a script error and an empty result all return "".
std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    auto* answer = new WebViewScriptAnswer;
    webkit_web_view_run_javascript(engine_->view, script.c_str(), nullptr, &Engine::scriptFinished, answer);
    bool timedOut = false;
    // A limit of 0.5 seconds becomes 500 ms. The timer also wakes the blocking iteration below,
    // which would otherwise sleep on when the page stays silent.
    const guint timer = g_timeout_add(static_cast<guint>(webViewJavaScriptTimeout() * 1000), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &timedOut);
    while (!answer->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
    // The timer points at a local variable, so it must not outlive this call. Once it has fired it
    // has already removed itself.
    if (!timedOut) g_source_remove(timer);
    // The text is copied out before the release, which may delete the answer.
    std::string text = answer->done ? answer->text : std::string();
    answer->release();
    return text;
}

// Zero by zero until the page's script has reported a video.
CGSize UIWebView::pageVideoSize() const {
    return engine_->videoItem->presentationSize();
}

// The page follows the view's size here, and the hidden player layer keeps the same frame for
// whoever looks it up.
void UIWebView::layoutSubviews() {
    engine_->resize(bounds().size);
    engine_->playerLayer->setFrame(bounds());
}

// A place off the page's area: a touch taken away ends the page's press there, without a click on what it
// pressed, and a pointer that has left the page moves there.
constexpr CGPoint kWebViewOffThePage{-1, -1};

// Takes the focus before the press, so that a field the page activates can receive keys. Only the
// first touch counts, as the page is given a single pointer.
void UIWebView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (!isUserInteractionEnabled() || touches.empty()) return;
    becomeFirstResponder();
    engine_->input->pressButton(touches.front()->locationInView(this));
}

// Moves only a press that began here; a touch refused in touchesBegan() does not drag the page's
// pointer.
void UIWebView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (!engine_->input->isButtonDown() || touches.empty()) return;
    engine_->input->movePointer(touches.front()->locationInView(this));
}

// Works even if interaction was switched off during the touch, so the page's button does not stay
// down.
void UIWebView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    engine_->input->releaseButton(touches.front()->locationInView(this));
}

void UIWebView::touchesCancelled(const UITouchSet&, UIEvent*) {
    engine_->input->releaseButton(kWebViewOffThePage);
}

// False leaves the turn to others; true means that the page has been given it. The scroll view
// serves here only as the switch for scrolling.
bool UIWebView::scrollWheel(const CGPoint& point, double stepsRight, double stepsUp) {
    if (!isUserInteractionEnabled() || !scrollView_->isScrollEnabled()) return false;
    engine_->input->turnWheel(point, stepsRight, stepsUp);
    return true;
}

// Hovering is left out while the button is down, since touchesMoved() moves the pointer then.
void UIWebView::pointerMoved(const CGPoint& point) {
    if (isUserInteractionEnabled() && !engine_->input->isButtonDown()) engine_->input->movePointer(point);
}

void UIWebView::pointerLeft() {
    if (!engine_->input->isButtonDown()) engine_->input->movePointer(kWebViewOffThePage);
}

bool UIWebView::becomeFirstResponder() {
    // The page is told of the focus only when the view has really taken it.
    if (!UIView::becomeFirstResponder()) return false;
    wpe_view_backend_add_activity_state(wpe_view_backend_exportable_fdo_get_view_backend(engine_->link->exportable),
                                        wpe_view_activity_state_focused);
    return true;
}

bool UIWebView::resignFirstResponder() {
    // Read before the base class gives the status up, as it would be false afterwards.
    const bool wasFirst = isFirstResponder();
    UIView::resignFirstResponder();
    if (wasFirst)
        wpe_view_backend_remove_activity_state(wpe_view_backend_exportable_fdo_get_view_backend(engine_->link->exportable),
                                               wpe_view_activity_state_focused);
    return true;
}

// Only leaving the window matters. A press under way ends off the page, and the focus is given up,
// so a view without a window keeps neither.
void UIWebView::willMoveToWindow(UIWindow* newWindow) {
    if (newWindow) return;
    engine_->input->releaseButton(kWebViewOffThePage);
    resignFirstResponder();
}

// The common condition of the key methods below: without focus or a window, their input is
// dropped.
bool UIWebView::takesKeys() const { return isUserInteractionEnabled() && isFirstResponder() && window(); }

void UIWebView::insertText(const std::string& text) {
    if (takesKeys()) engine_->input->typeText(text);
}

// Editing commands go in as key presses, so the page's own field carries them out and its key
// handlers see them.
void UIWebView::deleteBackward() {
    if (takesKeys()) engine_->input->pressKey(WPE_KEY_BackSpace);
}

void UIWebView::insertReturn() {
    if (takesKeys()) engine_->input->pressKey(WPE_KEY_Return);
}

void UIWebView::deleteForward() {
    if (takesKeys()) engine_->input->pressKey(WPE_KEY_Delete);
}

void UIWebView::moveCaret(UITextCaretMove move, bool extendSelection) {
    if (!takesKeys()) return;
    // In the order of the moves.
    static constexpr std::uint32_t keys[] = {WPE_KEY_Left, WPE_KEY_Right, WPE_KEY_Home, WPE_KEY_End, WPE_KEY_Up, WPE_KEY_Down};
    // The move's number is the index, so a new move needs its key at the same place in the table.
    // Shift makes the page extend its selection.
    engine_->input->pressKey(keys[static_cast<int>(move)], extendSelection ? wpe_input_keyboard_modifier_shift : 0);
}

void UIWebView::selectAll() {
    // Control with A, which selects within the focused field or, without one, the page.
    if (takesKeys()) engine_->input->pressKey(WPE_KEY_a, wpe_input_keyboard_modifier_control);
}

void UIWebView::insertTab(bool backward) {
    // Shift with Tab goes to the previous field.
    if (takesKeys()) engine_->input->pressKey(WPE_KEY_Tab, backward ? wpe_input_keyboard_modifier_shift : 0);
}
