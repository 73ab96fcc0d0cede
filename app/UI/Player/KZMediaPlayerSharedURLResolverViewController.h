#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDevice.h"
#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceDelegate.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

// Stands between an app link ("kzcloud" for an item shared through the cloud, "kzweb" for a web video)
// and the player: it lies over the presenting screen with the player's controls overlay and a
// preparing-playback notice, waits until the device that resolves the link is reachable or connected,
// turns the link into an item and asks the player screens to present the player for it. Links it
// cannot use (another scheme, a cloud share name that is empty or holds white space or control
// characters, a web link that is no absolute http URL with a host, an item the cloud does not know)
// fade it out with the "not available" alert. `dismissedCompletion` runs once: from the resolver when
// it goes before the player was asked to present, else from the player screens when the player goes.
// Main thread only.
class KZMediaPlayerSharedURLResolverViewController : public KZViewController,
                                                     public KZVideoPlaybackUserInterfaceDelegate {
public:
    using ItemCompletion = std::function<void(const KZMediaItemPtr& item, const NSErrorPtr& error)>;
    // What the resolver needs of others.
    struct Environment {
        // The cloud device's resolution of a shared link; answers on the main queue. Without it a cloud
        // link is unavailable.
        std::function<void(const KZDevicePtr& cloudDevice, const NSURL& url, ItemCompletion completion)>
            resolveMediaItemForSharedURL;
        // The player screens' presentation of an item: `completion` once the player is presented,
        // `dismissedCompletion` once it is dismissed, `onPlayerPresent` asked (on any thread) just before
        // presenting. Without it the resolver goes.
        std::function<void(const KZMediaItemPtr& item, bool resumePlayback, const UIViewControllerPtr& presenter,
                           bool animated, std::function<void()> completion, std::function<void()> dismissedCompletion,
                           std::function<bool()> onPlayerPresent)>
            showPlayerViewControllerForMediaItem;
    };
    static void installEnvironment(Environment environment);

    static constexpr double kFadeOutDuration = 1.0;

    // Makes a resolver for the link, lays it over the presenting screen as a child screen and starts it.
    static std::shared_ptr<KZMediaPlayerSharedURLResolverViewController> showPlayerForShareURL(
        const NSURL& url, const UIViewControllerPtr& presentingController, bool animated,
        std::function<void()> dismissedCompletion);

    // Build with create, so that the notification handler can reach the resolver weakly.
    KZMediaPlayerSharedURLResolverViewController(const NSURL& url, const UIViewControllerPtr& presentingController);
    static std::shared_ptr<KZMediaPlayerSharedURLResolverViewController> create(const NSURL& url,
                                                                                 const UIViewControllerPtr& presentingController);
    ~KZMediaPlayerSharedURLResolverViewController() override;

    const NSURL& shareURL() const { return shareURL_; }
    UIViewControllerPtr presentingController() const { return presentingController_.lock(); }
    const KZVideoPlaybackUserInterfacePtr& userInterface() const { return userInterface_; }
    void setDismissedCompletion(std::function<void()> completion) { dismissedCompletion_ = std::move(completion); }
    bool playerPresentingTriggered() const { return playerPresentingTriggered_; }
    bool playerPresentingCancelled() const { return playerPresentingCancelled_->load(std::memory_order_seq_cst); }
    bool playerWillCallDismissedCompletion() const { return playerWillCallDismissedCompletion_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // Removed at once (the player screens dismissing a resolver still shown).
    void removeFromParentViewControllerHierarchy() { cancelPresentingAnimated(false); }
    void cancelPresentingAnimated(bool animated);
    void resolveShareURLAndPresentPlayer();

    // The overlay's Done cancels with a fade; nothing else of the overlay does anything.
    void videoUIDone() override { cancelPresentingAnimated(true); }
    void videoUIPlay() override {}
    void videoUIPause() override {}
    void videoUIShowVolumePopover(const UIButtonPtr&) override {}
    void videoUIHideVolumePopoverAnimated(bool, std::function<void()> completion) override {
        if (completion) completion();
    }
    void videoUIProgressSliderStart(double) override {}
    void videoUIProgressSliderMoved(double) override {}
    void videoUIProgressSliderEnd(double) override {}
    void videoUISourceOverlayShown() override {}
    void videoUIPrevious() override {}
    void videoUINext() override {}
    void videoUIBeginSeekingForward() override {}
    void videoUIEndSeekingForward() override {}
    void videoUIBeginSeekingBackward() override {}
    void videoUIEndSeekingBackward() override {}
    void videoUIShowTools(const UIButtonPtr&) override {}
    void videoUIVisibilityStateChanged(bool) override {}
    void videoUIVisibilityAnimated(bool) override {}
    void videoUIVisibilityStateChangedOnTap(bool) override {}
    void videoUINeedsThumbnailsWithSize(const CGSize&, double, int) override {}
    void videoUIUpload() override {}
    void videoUIShare() override {}
    void videoUIVolumeSwypeStart() override {}
    void videoUIVolumeSwypeUpdate(double) override {}

    // The web link as the player gets it: every "kzweb" replaced by "http"; null unless the result is an
    // absolute http URL with a host.
    static NSURL webURLForShareURL(const NSURL& url);
    // Whether the cloud link's last path component may name a share: not empty, no white space or
    // control characters (nor bytes outside ASCII).
    static bool isAcceptableCloudShareURL(const NSURL& url);

private:
    using Self = KZMediaPlayerSharedURLResolverViewController;
    std::shared_ptr<Self> self() { return std::static_pointer_cast<Self>(shared_from_this()); }
    void startObserving();
    void stopObserving();
    void doResolveShareURLAndPresentPlayer();
    bool cloudDeviceReadyForResolvingOfShareURL() const;
    bool webDeviceReadyForResolvingOfShareURL() const;
    void resolveKZCloudSchemeURLAndPresentPlayer();
    void resolveKZWebSchemeURLAndPresentPlayer();
    void showPlayerForMediaItem(const KZMediaItemPtr& item);
    void failWithUnavailableAlert();
    void removeTransitionViewControllerAnimated(bool animated);
    void removeTransitionViewController();

    NSURL shareURL_;
    std::weak_ptr<UIViewController> presentingController_;
    KZVideoPlaybackUserInterfacePtr userInterface_;
    std::function<void()> dismissedCompletion_;
    bool playerPresentingTriggered_ = false;
    // Shared with the player screens' presentation check, which may run on another thread.
    std::shared_ptr<std::atomic<bool>> playerPresentingCancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool playerWillCallDismissedCompletion_ = false;
    bool observing_ = false;
    bool removed_ = false;
};

using KZMediaPlayerSharedURLResolverViewControllerPtr = std::shared_ptr<KZMediaPlayerSharedURLResolverViewController>;
