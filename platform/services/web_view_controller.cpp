/*
 * Runs a screen with one page view and a toolbar, and turns the page's load events into a title,
 * button states, delegate calls and alerts. loadView builds the views, the first appearance starts
 * the controller's own address through loadURL, and the page then reports back through the
 * webPageDid methods. Failures from both a refused address and the page end in failLoad, where
 * failureShown_ limits them to one alert until a new load clears it.
 */
#include "platform/services/web_view_controller.h"

#include <utility>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_alert_view.h"

namespace {
constexpr double kToolbarHeight = 44;

bool isWebScheme(const NSURL& url) {
    const std::string scheme = url.scheme();
    return scheme == "http" || scheme == "https";
}
}  // namespace

// The page starts below a navigation bar rather than under it.
WebViewController::WebViewController(NSURL url) : url_(std::move(url)) { setEdgesForExtendedLayout(UIRectEdgeNone); }

// The 320 by 480 frame is only a starting size; viewWillLayoutSubviews places the page and toolbar
// by the real bounds. The controller must already be owned by a shared_ptr, since it registers
// itself as the page's delegate.
void WebViewController::loadView() {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    view->setBackgroundColor(UIColor::whiteColor());
    pageView_ = WebPageView::makePageView(view->bounds());
    pageView_->setPageDelegate(std::dynamic_pointer_cast<WebPageViewDelegate>(shared_from_this()));
    view->addSubview(pageView_);
    toolbar_ = std::make_shared<UIView>(CGRectMake(0, 0, 320, kToolbarHeight));
    toolbar_->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    // toolbarButton adds the button to toolbar_, so the toolbar has to exist by now.
    backButton_ = toolbarButton("\u25C0", [](WebViewController& self) { self.pageView_->goBack(); });
    forwardButton_ = toolbarButton("\u25B6", [](WebViewController& self) { self.pageView_->goForward(); });
    reloadButton_ = toolbarButton("\u21BB", [](WebViewController& self) {
        if (self.pageView_->isLoading()) self.pageView_->stopLoading();
        else self.pageView_->reload();
    });
    // setToolbarHidden may have been called before the view existed, when it could only store the
    // flag; it is applied here.
    toolbar_->setHidden(toolbarHidden_);
    view->addSubview(toolbar_);
    // Must come before updateToolbar, which returns early while no view is loaded.
    setView(view);
    updateToolbar();
}

UIButtonPtr WebViewController::toolbarButton(const std::string& title, std::function<void(WebViewController&)> action) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithRGBA(0, 0.48, 1, 1), UIControlStateNormal);
    button->setTitleColor(UIColor::lightGrayColor(), UIControlStateDisabled);
    // The controller owns the button, so a strong reference in the button's action would form a
    // cycle and keep both alive.
    std::weak_ptr<NSObject> self = weak_from_this();
    button->addTarget(self, [self, action = std::move(action)](UIControl&, UIEvent*) {
        if (auto controller = std::static_pointer_cast<WebViewController>(self.lock())) action(*controller);
    }, UIControlEventTouchUpInside);
    toolbar_->addSubview(button);
    return button;
}

void WebViewController::viewWillLayoutSubviews() {
    const CGRect bounds = view()->bounds();
    const double toolbarHeight = toolbarHidden_ ? 0 : kToolbarHeight;
    pageView_->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height - toolbarHeight));
    // Placed even while hidden, so showing it needs no other geometry. In a view 480 high the
    // toolbar starts at 436, and the page is 436 high with the toolbar shown or 480 without.
    toolbar_->setFrame(CGRectMake(0, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight));
    const double third = bounds.size.width / 3;
    backButton_->setFrame(CGRectMake(0, 0, third, kToolbarHeight));
    forwardButton_->setFrame(CGRectMake(third, 0, third, kToolbarHeight));
    reloadButton_->setFrame(CGRectMake(2 * third, 0, third, kToolbarHeight));
}

void WebViewController::setToolbarHidden(bool hidden) {
    toolbarHidden_ = hidden;
    if (!isViewLoaded()) return;
    toolbar_->setHidden(hidden);
    view()->setNeedsLayout();
}

void WebViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Later appearances, such as coming back from another screen, must not load the first address
    // again over the page reached since.
    if (loadedOwnURL_) return;
    loadedOwnURL_ = true;
    loadURL(url_);
}

void WebViewController::loadURL(const NSURL& url) {
    // Asking for the view makes loadView run if it has not yet, so pageView_ exists when loadURL
    // is called before the screen is shown.
    view();
    failureShown_ = false;
    // A refused address goes straight to failLoad: the page view is not touched and the delegate
    // hears neither start nor finish.
    if (!isWebScheme(url)) {
        failLoad(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorUnsupportedURL,
                                          {{NSLocalizedDescriptionKey, Value(std::string("unsupported URL"))},
                                           {"NSErrorFailingURLStringKey", Value(url.absoluteString())}}));
        return;
    }
    pageView_->loadRequest(url);
    updateToolbar();
}

void WebViewController::webPageDidStartLoad() {
    // Loads begun within the page, by a link or by back and reload, do not pass through loadURL,
    // so the alert is allowed again here too.
    failureShown_ = false;
    updateToolbar();
    if (auto d = delegate()) d->webViewDidStartLoad();
}

void WebViewController::webPageDidFinishLoad() {
    const std::string title = pageView_->pageTitle();
    // An untitled page leaves the previous title in place.
    if (!title.empty()) setTitle(title);
    updateToolbar();
    if (auto d = delegate()) d->webViewDidFinishLoad();
}

void WebViewController::webPageDidChangeTitle() {
    const std::string title = pageView_->pageTitle();
    if (!title.empty()) setTitle(title);
}

void WebViewController::webPageDidFailLoad(const NSErrorPtr& error) {
    updateToolbar();
    // The delegate hears the end before failLoad decides about the alert, so a cancelled load,
    // which returns there early, still counts as ended.
    if (auto d = delegate()) d->webViewDidFinishLoad();
    failLoad(error);
}

void WebViewController::failLoad(const NSErrorPtr& error) {
    if (!error || (error->domain() == NSURLErrorDomain && error->code() == NSURLErrorCancelled)) return;
    if (failureShown_) return;
    failureShown_ = true;
    NSLog("web page failed to load: %s %ld %s", error->domain().c_str(), static_cast<long>(error->code()),
          error->localizedDescription().c_str());
    auto alert = std::make_shared<UIAlertView>("", error->localizedDescription(), std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                               std::vector<std::string>{});
    alert->show();
}

void WebViewController::updateToolbar() {
    if (!isViewLoaded()) return;
    backButton_->setEnabled(pageView_->canGoBack());
    forwardButton_->setEnabled(pageView_->canGoForward());
    // Shows what a tap would do now, by the same isLoading() test that the button's action makes.
    reloadButton_->setTitle(pageView_->isLoading() ? "\u2715" : "\u21BB", UIControlStateNormal);
}
