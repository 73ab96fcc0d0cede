/*
 * Carries one link from waiting to an outcome. The view's appearance and each device state
 * notification lead to the same attempt, which refuses the link, starts a cloud or web resolution,
 * or returns to wait for the next notification. Both resolutions hand an item to
 * showPlayerForMediaItem, which calls a hook of the installed environment, so installEnvironment
 * has to run before a link is shown. Refusals, cancels and a presented player all end in
 * removeTransitionViewController. Member flags keep the attempt and the removal to one run and
 * settle who calls the dismissed completion.
 */
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"

#include <mutex>
#include <utility>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_screen.h"

namespace {

std::mutex resolverEnvironmentMutex;
// Callers hold resolverEnvironmentMutex for as long as they use the reference.
KZMediaPlayerSharedURLResolverViewController::Environment& resolverEnvironment() {
    static KZMediaPlayerSharedURLResolverViewController::Environment environment;
    return environment;
}
// Returns a copy, so the hooks are called after the lock is released. A hook that calls
// installEnvironment would otherwise lock the same non-recursive mutex twice.
KZMediaPlayerSharedURLResolverViewController::Environment installedResolverEnvironment() {
    std::lock_guard lock(resolverEnvironmentMutex);
    return resolverEnvironment();
}

// A null device counts as not ready, so a device that is not registered yet keeps the link waiting
// instead of failing it.
bool resolverDeviceReady(const KZDevicePtr& device) {
    return device && (device->state() == KZDeviceState_Reachable || device->state() == KZDeviceState_Connected);
}

}  // namespace

void KZMediaPlayerSharedURLResolverViewController::installEnvironment(Environment environment) {
    std::lock_guard lock(resolverEnvironmentMutex);
    resolverEnvironment() = std::move(environment);
}

KZMediaPlayerSharedURLResolverViewControllerPtr KZMediaPlayerSharedURLResolverViewController::showPlayerForShareURL(
    const NSURL& url, const UIViewControllerPtr& presentingController, bool /*animated*/,
    std::function<void()> dismissedCompletion) {
    // The completion is set before the view is shown, because the viewDidAppear call below can
    // already refuse the link or present the player. With a ready web device the resolver may have
    // left its parent again by the time it is returned.
    auto resolver = create(url, presentingController);
    resolver->setDismissedCompletion(std::move(dismissedCompletion));
    resolver->view()->setFrame(presentingController->view()->bounds());
    // The platform's addChildViewController tells the child it will move.
    presentingController->addChildViewController(resolver);
    presentingController->view()->addSubview(resolver->view());
    resolver->didMoveToParentViewController(presentingController.get());
    // A child's view appears with its parent's, which is on screen already.
    resolver->viewDidAppear(false);
    return resolver;
}

KZMediaPlayerSharedURLResolverViewController::KZMediaPlayerSharedURLResolverViewController(
    const NSURL& url, const UIViewControllerPtr& presentingController)
    : shareURL_(url), presentingController_(presentingController) {}

KZMediaPlayerSharedURLResolverViewControllerPtr KZMediaPlayerSharedURLResolverViewController::create(
    const NSURL& url, const UIViewControllerPtr& presentingController) {
    // Observing starts after make_shared because self() relies on shared_from_this, which has no
    // owner to return while the constructor runs.
    auto resolver = std::make_shared<Self>(url, presentingController);
    resolver->startObserving();
    return resolver;
}

KZMediaPlayerSharedURLResolverViewController::~KZMediaPlayerSharedURLResolverViewController() { stopObserving(); }

void KZMediaPlayerSharedURLResolverViewController::startObserving() {
    observing_ = true;
    // A weak pointer keeps the notification centre from owning the resolver. A strong one would
    // keep the destructor, and with it the removal of the observer, from running while the link
    // waits.
    std::weak_ptr<Self> weak = self();
    NSNotificationCenter::defaultCenter().addObserver(this, KZDeviceStateDidChangeNotification, Value(),
                                                      [weak](const NSNotification&) {
                                                          if (auto resolver = weak.lock()) resolver->resolveShareURLAndPresentPlayer();
                                                      });
}

void KZMediaPlayerSharedURLResolverViewController::stopObserving() {
    // Runs when an attempt is decided and again from the destructor; the flag turns the second
    // call into nothing.
    if (!observing_) return;
    observing_ = false;
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZMediaPlayerSharedURLResolverViewController::loadView() {
    // The overlay is both the view and userInterface_. The screen's bounds are a starting size,
    // which showPlayerForShareURL replaces with the presenting view's bounds.
    auto overlay = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
    overlay->setDelegate(self());
    overlay->setProgressVisible(true);
    overlay->setSourceVisible(true);
    overlay->setSourceText(NSLocalizedString("MP_PREPING_PLAYBACK"));
    // There is no item to play or seek in yet, so these controls are off, while the overlay's Done
    // stays usable for cancelling.
    overlay->setPlayPauseEnabled(false);
    overlay->setSeekEnabled(false);
    overlay->volumeButton()->setEnabled(false);
    overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    userInterface_ = overlay;
    setView(overlay);
}

void KZMediaPlayerSharedURLResolverViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    // The first attempt belongs here because a device that is ready already may send no further
    // state change to wake the resolver.
    resolveShareURLAndPresentPlayer();
}

void KZMediaPlayerSharedURLResolverViewController::cancelPresentingAnimated(bool animated) {
    // The flag is set before the removal, so a cloud answer or a presentation check that arrives
    // during the fade already sees the cancel.
    playerPresentingCancelled_->store(true, std::memory_order_seq_cst);
    removeTransitionViewControllerAnimated(animated);
}

void KZMediaPlayerSharedURLResolverViewController::resolveShareURLAndPresentPlayer() { doResolveShareURLAndPresentPlayer(); }

void KZMediaPlayerSharedURLResolverViewController::doResolveShareURLAndPresentPlayer() {
    // Device notifications keep coming during a fade after a cancel, and viewDidAppear may run
    // again, so a decided or cancelled resolver leaves here.
    if (playerPresentingTriggered_ || playerPresentingCancelled()) return;
    // The comparison is exact: "KZCloud" matches neither scheme and is refused.
    const std::string& scheme = shareURL_.scheme();
    const bool cloud = scheme == "kzcloud";
    const bool web = scheme == "kzweb";
    // A link that can never be resolved is refused at once instead of waiting for ever.
    if ((!cloud && !web) || (cloud && !isAcceptableCloudShareURL(shareURL_)) || (web && !webURLForShareURL(shareURL_))) {
        playerPresentingTriggered_ = true;
        stopObserving();
        failWithUnavailableAlert();
        return;
    }
    if (cloud && cloudDeviceReadyForResolvingOfShareURL()) {
        // Set before resolving, since the cloud answers later and the device may change state
        // meanwhile. Going from reachable to connected would otherwise ask a second time.
        playerPresentingTriggered_ = true;
        stopObserving();
        resolveKZCloudSchemeURLAndPresentPlayer();
    } else if (web && webDeviceReadyForResolvingOfShareURL()) {
        playerPresentingTriggered_ = true;
        stopObserving();
        resolveKZWebSchemeURLAndPresentPlayer();
    }
}

bool KZMediaPlayerSharedURLResolverViewController::cloudDeviceReadyForResolvingOfShareURL() const {
    return resolverDeviceReady(KZDeviceManager::deviceManager()->cloudDevice());
}

bool KZMediaPlayerSharedURLResolverViewController::webDeviceReadyForResolvingOfShareURL() const {
    return resolverDeviceReady(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
}

void KZMediaPlayerSharedURLResolverViewController::resolveKZCloudSchemeURLAndPresentPlayer() {
    auto resolve = installedResolverEnvironment().resolveMediaItemForSharedURL;
    std::weak_ptr<Self> weak = self();
    // The error is ignored; a null item alone means failure. An answer for a resolver that is gone
    // or cancelled is dropped without an alert.
    auto answered = [weak](const KZMediaItemPtr& item, const NSErrorPtr&) {
        auto resolver = weak.lock();
        if (!resolver || resolver->playerPresentingCancelled()) return;
        if (item)
            resolver->showPlayerForMediaItem(item);
        else
            resolver->failWithUnavailableAlert();
    };
    // A missing hook takes the same road as an item the cloud does not know, so the user gets the
    // alert instead of an endless wait.
    if (!resolve) {
        NSLog("ERROR: the cloud device cannot resolve shared links");
        answered(nullptr, nullptr);
        return;
    }
    resolve(KZDeviceManager::deviceManager()->cloudDevice(), shareURL_, answered);
}

void KZMediaPlayerSharedURLResolverViewController::resolveKZWebSchemeURLAndPresentPlayer() {
    // The device is not null here: the caller has just found it ready, and has checked that the
    // link converts to a web URL.
    auto device = KZDeviceManager::deviceManager()->tessolanWebVideoDevice();
    auto item = std::make_shared<KZMediaItem>(ValueDictionary{
        {KZMediaItemPropertyAssetURL, Value(webURLForShareURL(shareURL_))},
        {KZMediaItemPropertyMediaType, Value(static_cast<int>(KZMediaTypeVideoWeb))},
        {KZMediaItemPropertyDeviceID, Value(device->identifier())},
    });
    showPlayerForMediaItem(item);
}

void KZMediaPlayerSharedURLResolverViewController::showPlayerForMediaItem(const KZMediaItemPtr& item) {
    auto show = installedResolverEnvironment().showPlayerViewControllerForMediaItem;
    // Held weakly by the resolver, the presenting screen may have gone while the cloud was
    // answering.
    auto presenter = presentingController();
    if (!show || !presenter) {
        NSLog("ERROR: no player screens to present %s", shareURL_.absoluteString().c_str());
        // playerWillCallDismissedCompletion_ is still false here, so this removal runs the
        // dismissed completion itself.
        removeTransitionViewControllerAnimated(false);
        return;
    }
    // From here the player screens end the episode; a presentation refused because of a cancel during
    // the player's preparation ends it at the refusal. Either way it ends once. The flag is set before
    // asking, since the player may be presented, and the resolver removed, before the request returns.
    auto end = std::make_shared<std::function<void()>>(std::move(dismissedCompletion_));
    // Copies of this closure share one function through the pointer. It is emptied before it is
    // called, so a second or nested call finds nothing to run.
    auto endOnce = [end] {
        if (auto completion = std::exchange(*end, nullptr)) completion();
    };
    playerWillCallDismissedCompletion_ = true;
    std::weak_ptr<Self> weak = self();
    // The presentation check holds the shared flag and not the resolver, so it still gives the
    // right answer after the resolver is destroyed.
    show(
        item, false, presenter, false,
        [weak] {
            if (auto resolver = weak.lock()) resolver->removeTransitionViewControllerAnimated(false);
        },
        endOnce,
        [cancelled = playerPresentingCancelled_, endOnce] {
            if (!cancelled->load(std::memory_order_seq_cst)) return true;
            // The check may run off the main thread; the episode ends on the main queue.
            DispatchQueue::main()->async(endOnce);
            return false;
        });
}

void KZMediaPlayerSharedURLResolverViewController::failWithUnavailableAlert() {
    // The fade does not wait for the alert: the dismissed completion runs when the fade ends, even
    // if the alert is still up. The alert has no delegate, so closing it triggers nothing here.
    removeTransitionViewControllerAnimated(true);
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("MP_NOT_AVAILABLE_TITLE"),
                                               NSLocalizedString("MP_UNAVAILABLE_VIDEO_ERROR"),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    alert->show();
}

void KZMediaPlayerSharedURLResolverViewController::removeTransitionViewControllerAnimated(bool animated) {
    if (!animated) {
        removeTransitionViewController();
        return;
    }
    // The strong pointer keeps the resolver alive until the fade ends. The removal follows whether
    // or not the animation reports that it finished.
    auto resolver = self();
    auto view = this->view();
    UIView::animateWithDuration(
        kFadeOutDuration, [view] { view->setAlpha(0); }, [resolver](bool) { resolver->removeTransitionViewController(); });
}

void KZMediaPlayerSharedURLResolverViewController::removeTransitionViewController() {
    // Once: a cancel during a fade, or a fade's end after an immediate removal, changes nothing.
    if (removed_) return;
    // Set before the calls below, which may lead back here.
    removed_ = true;
    // The parent's list of children may hold the last strong reference, so without this one the
    // object could be destroyed halfway through the method.
    auto keep = self();
    willMoveToParentViewController(nullptr);
    removeFromParentViewController();
    // Asking view() for a view that was never loaded would build the overlay just to remove it.
    if (isViewLoaded()) view()->removeFromSuperview();
    if (playerWillCallDismissedCompletion_) return;
    if (auto completion = std::exchange(dismissedCompletion_, nullptr)) completion();
}

NSURL KZMediaPlayerSharedURLResolverViewController::webURLForShareURL(const NSURL& url) {
    std::string text = url.absoluteString();
    for (std::size_t at = text.find("kzweb"); at != std::string::npos; at = text.find("kzweb", at + 4))
        text.replace(at, 5, "http");
    NSURL result = NSURL::URLWithString(text);
    if (!result || result.scheme() != "http" || result.host().empty()) return NSURL();
    return result;
}

bool KZMediaPlayerSharedURLResolverViewController::isAcceptableCloudShareURL(const NSURL& url) {
    const std::string component = url.lastPathComponent();
    if (component.empty() || component == "/") return false;
    // The bytes are read as unsigned, so 0xC2 compares as 194 and is refused by the upper bound;
    // as a signed char it could be negative.
    for (unsigned char c : component)
        if (c <= 0x20 || c >= 0x7f || c == '/') return false;
    return true;
}
