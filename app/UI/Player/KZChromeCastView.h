#pragma once

#include <memory>
#include <string>

#include "app/ChromeCast/KZChromeCastController.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_popover_controller.h"
#include "platform/uikit/ui_view.h"

class KZChromeCastView;

class KZChromeCastViewDelegate {
public:
    virtual ~KZChromeCastViewDelegate() = default;
    virtual void chromeCastViewWillHideWithAnimation(KZChromeCastView&, bool /*hide*/) {}
    virtual void didShowDeviceSelectorForChromeCastView(KZChromeCastView&) {}
    virtual void didHideDeviceSelectorForChromeCastView(KZChromeCastView&) {}
};

// The cast button: shown while receivers are around or a cast goes on, selected while casting; a tap opens the
// device chooser (a popover of the system on the tablet, the app's popover on the phone).
class KZChromeCastView : public UIButton,
                         public KZChromeCastControllerView,
                         public KZPopoverControllerDelegate,
                         public UIPopoverControllerDelegate {
public:
    // Registers the button with the cast controller; make buttons through create().
    static std::shared_ptr<KZChromeCastView> create(const CGRect& frame = CGRect{});
    explicit KZChromeCastView(const CGRect& frame = CGRect{});
    ~KZChromeCastView() override;

    std::shared_ptr<KZChromeCastViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZChromeCastViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const UIPopoverControllerPtr& selectionPopoverController() const { return selectionPopoverController_; }
    const std::shared_ptr<KZPopoverController>& selectionKZPopoverController() const { return selectionKZPopoverController_; }
    bool isHiding() const { return isHiding_; }

    void hideDeviceSelector(bool animated) { dismissSelectionPopover(animated); }
    void setHidden(bool hidden, bool animated);
    void setHidden(bool hidden) override { UIButton::setHidden(hidden); }
    bool isHidden() const override { return isHiding_ || UIButton::isHidden(); }
    void setFrame(const CGRect& frame) override;
    void showDeviceSelector(bool animated);

    void didChangeChromeCastDeviceCount(unsigned count) override;
    void didChangeSelectedChromeCastDevice(const KZChromeDevicePtr&) override { dismissSelectionPopover(true); }
    void didChangeChromeCasting(bool casting) override;
    void didShowChromeCastPlaybackViewController() override { dismissSelectionPopover(true); }
    // The user dismissed the chooser (the popover is already hidden when it says so).
    void popoverControllerDidDismissPopover(KZPopoverController& popover) override;
    void popoverControllerDidDismissPopover(UIPopoverController& popover) override;

private:
    void commonInit();
    void dismissSelectionPopover(bool animated);
    void selectionPopoverDismissedByUser();

    UIPopoverControllerPtr selectionPopoverController_;
    std::shared_ptr<KZPopoverController> selectionKZPopoverController_;
    bool isHiding_ = false;
    std::weak_ptr<KZChromeCastViewDelegate> delegate_;
};

using KZChromeCastViewPtr = std::shared_ptr<KZChromeCastView>;

// The player's face while casting: the poster in the content view and a banner naming the receiver.
class KZChromeCastPlayerView : public UIView {
public:
    explicit KZChromeCastPlayerView(const CGRect& frame = CGRect{});

    const std::shared_ptr<KZArtworkView>& contentView() const { return contentView_; }
    const std::shared_ptr<KZUIButton>& targetView() const { return targetView_; }
    const UIImagePtr& chromecastImage() const { return chromecastImage_; }
    const std::string& chromecastName() const { return chromecastName_; }
    void setChromecastName(const std::string& name);

    void layoutSubviews() override;

private:
    std::shared_ptr<KZArtworkView> contentView_;
    std::shared_ptr<KZUIButton> targetView_;
    UIImagePtr chromecastImage_;
    std::string chromecastName_;
};

using KZChromeCastPlayerViewPtr = std::shared_ptr<KZChromeCastPlayerView>;
