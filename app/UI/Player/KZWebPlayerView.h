#pragma once

#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/Player/KZIconTextView.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "app/UI/View/KZProgressView.h"
#include "platform/uikit/ui_view.h"

class KZWebPlayerView;

// Hears when the embedded player puts its native player into the view and takes it out again.
class KZWebPlayerViewDelegate {
public:
    virtual ~KZWebPlayerViewDelegate() = default;
    virtual void webPlayerViewDidAddNativePlayerUI(KZWebPlayerView& view) = 0;
    virtual void webPlayerViewWillRemoveNativePlayerUI(KZWebPlayerView& view) = 0;
};

// The embedded web player's view: a dark backdrop, the web view behind everything, the top bar in
// front, a loading indicator in the middle and the source line under the top bar.
class KZWebPlayerView : public UIView {
public:
    explicit KZWebPlayerView(const CGRect& frame = CGRectZero);

    const UIViewPtr& shieldingView() const { return shieldingView_; }
    const UIViewPtr& webView() const { return webView_; }
    void setWebView(UIViewPtr webView);
    const std::shared_ptr<KZVideoTopBarView>& topBarView() const { return topBarView_; }
    void setTopBarView(std::shared_ptr<KZVideoTopBarView> topBarView);
    const std::shared_ptr<KZProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<KZIconTextView>& sourceView() const { return sourceView_; }
    double statusBarHeight() const { return statusBarHeight_; }
    void setStatusBarHeight(double height);

    void setProgressVisible(bool visible) { setProgressVisible(visible, false); }
    void setProgressVisible(bool visible, bool animated);
    bool isProgressVisible() const { return progressVisible_; }
    std::string progressMessage() const { return progressView_->message(); }
    void setProgressMessage(const std::string& message);
    void setProgressAnimation(bool animating);

    void setSourceVisible(bool visible);
    bool isSourceVisible() const { return sourceVisible_; }
    // "Playing from <device>" with the device's image.
    void updateSource(const KZMediaItemPtr& item);

    std::shared_ptr<KZWebPlayerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZWebPlayerViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void layoutSubviews() override;
    void didAddSubview(UIView* subview) override;
    void willRemoveSubview(UIView* subview) override;

private:
    bool isOwnSubview(const UIView* subview) const;

    UIViewPtr shieldingView_;
    UIViewPtr webView_;
    std::shared_ptr<KZVideoTopBarView> topBarView_;
    std::shared_ptr<KZProgressView> progressView_;
    std::shared_ptr<KZIconTextView> sourceView_;
    double statusBarHeight_ = 0;
    bool progressVisible_ = false;
    bool sourceVisible_ = true;
    std::weak_ptr<KZWebPlayerViewDelegate> delegate_;
};
