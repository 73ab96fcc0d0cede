#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_view.h"

// Hears of a page view's loads, on the main thread.
class WebPageViewDelegate {
public:
    virtual ~WebPageViewDelegate() = default;
    virtual void webPageDidStartLoad() {}
    virtual void webPageDidFinishLoad() {}
    virtual void webPageDidFailLoad(const NSErrorPtr&) {}
    virtual void webPageDidChangeTitle() {}
};

// The view that shows one web page for a web-view controller: the web engine's view in the app, a
// stand-in in tests (installed with setMaker).
class WebPageView : public UIView {
public:
    using UIView::UIView;
    using Maker = std::function<std::shared_ptr<WebPageView>(const CGRect& frame)>;

    // A page view made by the installed maker, else one on the web engine.
    static std::shared_ptr<WebPageView> makePageView(const CGRect& frame);
    // An empty maker puts the web engine's back.
    static void setMaker(Maker maker);

    virtual void loadRequest(const NSURL& url) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::string pageTitle() const = 0;

    std::shared_ptr<WebPageViewDelegate> pageDelegate() const { return pageDelegate_.lock(); }
    void setPageDelegate(std::weak_ptr<WebPageViewDelegate> delegate) { pageDelegate_ = std::move(delegate); }

private:
    std::weak_ptr<WebPageViewDelegate> pageDelegate_;
};

using WebPageViewPtr = std::shared_ptr<WebPageView>;
