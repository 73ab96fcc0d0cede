#pragma once

// The page view of web-view controllers played by a test: it records each URL it is asked to load and
// reports the start, end or failure of a load only when the test says so; it draws a white page
// showing the URL it was last asked for. Install it with install(), which also counts the made views;
// the destructor puts the web engine back. Link with platform_services.

#include <memory>
#include <string>
#include <vector>

#include "platform/services/web_page_view.h"
#include "platform/uikit/ui_label.h"

class StandInWebView : public WebPageView {
public:
    explicit StandInWebView(const CGRect& frame) : WebPageView(frame), label_(std::make_shared<UILabel>(CGRectInset(bounds(), 16, 16))) {
        setBackgroundColor(UIColor::whiteColor());
        label_->setNumberOfLines(0);
        label_->setTextAlignment(NSTextAlignmentCenter);
        label_->setTextColor(UIColor::darkGrayColor());
        label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        addSubview(label_);
    }

    void loadRequest(const NSURL& url) override {
        requested.push_back(url.absoluteString());
        label_->setText(url.absoluteString());
    }
    void stopLoading() override {
        ++stops;
        loading = false;
    }
    void reload() override { ++reloads; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    bool canGoBack() const override { return backAllowed; }
    bool canGoForward() const override { return forwardAllowed; }
    bool isLoading() const override { return loading; }
    std::string pageTitle() const override { return title; }

    // The load's reports, as the engine would send them.
    void reportStart() {
        loading = true;
        if (auto delegate = pageDelegate()) delegate->webPageDidStartLoad();
    }
    void reportFinish() {
        loading = false;
        if (auto delegate = pageDelegate()) delegate->webPageDidFinishLoad();
    }
    void reportTitle(const std::string& newTitle) {
        title = newTitle;
        if (auto delegate = pageDelegate()) delegate->webPageDidChangeTitle();
    }
    void reportFailure(const NSErrorPtr& error) {
        loading = false;
        if (auto delegate = pageDelegate()) delegate->webPageDidFailLoad(error);
    }

    std::vector<std::string> requested;
    std::string title;
    bool loading = false;
    bool backAllowed = false;
    bool forwardAllowed = false;
    int stops = 0;
    int reloads = 0;
    int backs = 0;
    int forwards = 0;

private:
    std::shared_ptr<UILabel> label_;
};

// Makes every page view a stand-in while it lives, keeping the ones made.
class StandInWebViews {
public:
    StandInWebViews() {
        WebPageView::setMaker([this](const CGRect& frame) {
            auto page = std::make_shared<StandInWebView>(frame);
            made.push_back(page);
            return page;
        });
    }
    ~StandInWebViews() { WebPageView::setMaker(nullptr); }
    StandInWebViews(const StandInWebViews&) = delete;
    StandInWebViews& operator=(const StandInWebViews&) = delete;

    std::shared_ptr<StandInWebView> last() const { return made.empty() ? nullptr : made.back(); }
    std::vector<std::shared_ptr<StandInWebView>> made;
};
