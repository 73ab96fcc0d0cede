/*
 * Opens, finds and closes player screens and keeps the playlist that they step through. Opening
 * runs in two stages: a choice between the web player and the video screen, made on a global queue
 * because it may block, then the making and presenting of the screen on the main queue. Finding
 * and closing start from the topmost presented screen of a window, which is either a player itself
 * or a screen holding a shared link's resolver as a child. Playlist calls move one index and hand
 * the entry to the playItem and done hooks, which do nothing until a subclass overrides them.
 */
#include "app/UI/Player/KZMediaPlayerViewController.h"

#include <stdexcept>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Categories/UIViewController+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/mp_now_playing_info_center.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"

namespace {

// Which screen plays an item; decided away from the main thread, since the web player's check may
// wait for the item's resolution.
struct PlayerChoice {
    // Takes precedence over the other flag: makePlayer reads directYouTubeURL only when this is
    // false. Both false means the video screen without the direct URL.
    bool webPlayer = false;
    bool directYouTubeURL = false;
};

// Works on a null item too, which is simply passed on to the web player's check. A phone with 1
// receiver gives directYouTubeURL true and webPlayer false; a phone with 0 receivers gives
// directYouTubeURL false and webPlayer as the check answers.
PlayerChoice choosePlayerForMediaItem(const KZMediaItemPtr& item) {
    auto& services = KZPlayerScreenServices::shared();
    const int receivers = services.castReceiverCount();
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    PlayerChoice choice;
    choice.directYouTubeURL = receivers > 0;
    // The order of the operands matters: the check that may block comes last, so a tablet or a
    // present receiver settles the choice without calling it.
    choice.webPlayer = !pad && receivers == 0 && services.webPlayerCanPlayMediaItem(item);
    return choice;
}

// Makes the chosen screen; main thread (screens are not thread-safe).
KZMediaPlayerViewControllerPtr makePlayer(const KZMediaItemPtr& item, const PlayerChoice& choice, bool resume) {
    // Stays null in two cases: the web player was chosen but its factory returned nothing, or the
    // video screen was chosen without an item. A failed web player does not fall back to the video
    // screen.
    KZMediaPlayerViewControllerPtr screen;
    if (choice.webPlayer) {
        screen = KZPlayerScreenServices::shared().makeWebPlayerViewController(item);
    } else if (item) {
        auto video = KZVideoPlayerViewController::create(KZMediaPlayerViewController::playlistWithMediaItem(item));
        video->setShouldPlaybackWithDirectYouTubeURL(choice.directYouTubeURL);
        screen = video;
    }
    if (screen) screen->setResumePlaying(resume);
    return screen;
}

// Walks from the root to the screen presented last, so a player opened above other modal screens
// is still found. Null for no window or a window without a root.
UIViewControllerPtr topScreenOfWindow(const UIWindowPtr& window) {
    auto root = window ? window->rootViewController() : nullptr;
    return root ? topPresentedViewController(root) : nullptr;
}

}  // namespace

KZMediaPlayerViewController::KZMediaPlayerViewController(Items items) {
    // The check comes before the move, and setMediaItems ignores empty lists, so a constructed
    // screen keeps at least one entry.
    if (items.empty()) throw std::invalid_argument("empty playlist");
    mediaItems_ = std::move(items);
    setModalPresentationStyle(UIModalPresentationFullScreen);
}

// Throws instead of returning a list with a null entry; makePlayer therefore tests the item before
// calling it.
KZMediaPlayerViewController::Items KZMediaPlayerViewController::playlistWithMediaItem(const KZMediaItemPtr& item) {
    if (!item) throw std::invalid_argument("null media item");
    return {item};
}

KZMediaPlayerViewControllerPtr KZMediaPlayerViewController::playerViewControllerForMediaItem(const KZMediaItemPtr& item,
                                                                                           bool resumePlayback) {
    const PlayerChoice choice = choosePlayerForMediaItem(item);
    // On the main thread the screen is made directly, because a sync onto the main queue from
    // there would wait for itself. From another thread the sync blocks until the screen exists,
    // which is why the lambda may capture locals by reference.
    if (DispatchQueue::isMainThread()) return makePlayer(item, choice, resumePlayback);
    KZMediaPlayerViewControllerPtr screen;
    DispatchQueue::main()->sync([&] { screen = makePlayer(item, choice, resumePlayback); });
    return screen;
}

void KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(const KZMediaItemPtr& item, bool resumePlayback,
                                                                       const UIViewControllerPtr& presenter) {
    showPlayerViewControllerForMediaItem(item, resumePlayback, presenter, true, nullptr, nullptr, nullptr);
}

void KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(const KZMediaItemPtr& item, bool resumePlayback,
                                                                       const UIViewControllerPtr& presenter, bool animated,
                                                                       Completion completion, Completion dismissedCompletion,
                                                                       PresentCheck onPlayerPresent) {
    // Happens on the caller's thread before a screen is chosen, so the item is marked even when no
    // player can be made or the presentation check later refuses. The empty callback ignores the
    // outcome.
    if (item && KZMediaActionUtils::canPerformMarkWatchedActionWithItems({item}))
        KZMediaActionUtils::markMediaEntitiesAsWatched(KZMediaEntityActionSet::actionSetWithEntities({item}),
                                                       [](const auto&, const auto&, const auto&, const auto&) {});
    // The choice is made away from the main queue from the item's values, read here on its queue.
    const KZMediaItemPtr values = item ? KZMediaItem::mediaItemWithMediaItem(*item) : nullptr;
    // The closures copy what they capture because the function returns before they run. The
    // snapshot serves only the choice; the screen is made from the original item, so the playlist
    // holds the caller's object.
    DispatchQueue::global()->async([=] {
        const PlayerChoice choice = choosePlayerForMediaItem(values);
        DispatchQueue::main()->async([=] {
            auto screen = makePlayer(item, choice, resumePlayback);
            if (!screen) {
                KZEventTracker::sharedTracker()->endVideoPlayWithMediaItem(item, 3, 1);
                auto alert = std::make_shared<UIAlertView>(NSLocalizedString("MP_NOT_AVAILABLE_TITLE"),
                                                           NSLocalizedString("MP_UNAVAILABLE_VIDEO_ERROR"),
                                                           std::weak_ptr<UIAlertViewDelegate>(),
                                                           NSLocalizedString("SH_OK"), std::vector<std::string>{});
                alert->show();
                // Nothing will be presented or dismissed: whoever waits for the player (a shared link's
                // placeholder, the window it lies in) is told now.
                if (completion) completion();
                if (dismissedCompletion) dismissedCompletion();
                return;
            }
            // The dismissal completion is stored before presenting, so the screen already holds it
            // whenever it is dismissed. Both completions may be null.
            auto present = [=] {
                screen->setDismissedCompletion(dismissedCompletion);
                if (presenter) presenter->presentViewController(screen, animated, completion);
            };
            if (!onPlayerPresent) {
                present();
                return;
            }
            // The check is asked only for a screen that was made, and off the main thread.
            DispatchQueue::global()->async([=] {
                // The answer arrives off the main thread, so presenting hops back to the main
                // queue. On a no, neither completion runs and the screen goes away with the
                // closures that hold it.
                if (onPlayerPresent()) DispatchQueue::main()->async(present);
            });
        });
    });
}

void KZMediaPlayerViewController::showPlayerViewControllerForShareURL(const NSURL& url, const UIViewControllerPtr& presenter,
                                                                      bool animated, Completion dismissedCompletion) {
    KZMediaPlayerSharedURLResolverViewController::showPlayerForShareURL(url, presenter, animated, std::move(dismissedCompletion));
}

void KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(const UIWindowPtr& window,
                                                                                      bool animated, Completion completion) {
    // A player on top is asked to finish and receives the completion to run itself. A resolver is
    // not presented but lies inside the top screen as a child, so it is taken out of its parent
    // and the completion runs here at once. With neither, the completion is not called.
    auto top = topScreenOfWindow(window);
    if (auto player = std::dynamic_pointer_cast<KZMediaPlayerViewController>(top)) {
        player->finishPlaybackAndDismissPlayerAnimated(animated, std::move(completion));
    } else if (auto resolver = sharedURLResolverViewControllerAsChildInViewController(top)) {
        resolver->removeFromParentViewControllerHierarchy();
        if (completion) completion();
    }
}

bool KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(const UIWindowPtr& window) {
    auto top = topScreenOfWindow(window);
    return std::dynamic_pointer_cast<KZMediaPlayerViewController>(top) ||
           sharedURLResolverViewControllerAsChildInViewController(top);
}

bool KZMediaPlayerViewController::isPlayerViewControllerPresented() {
    auto application = UIApplication::sharedApplication();
    auto window = application->keyWindow();
    // Before a window has become key, the first one stands in; with no windows at all the null
    // window yields false.
    if (!window && !application->windows().empty()) window = application->windows().front();
    return isPlayerViewControllerPresentedInWindow(window);
}

std::shared_ptr<KZMediaPlayerSharedURLResolverViewController>
KZMediaPlayerViewController::sharedURLResolverViewControllerAsChildInViewController(const UIViewControllerPtr& controller) {
    if (!controller) return nullptr;
    // Looks only at direct children and returns the first resolver among them; deeper descendants
    // are not searched.
    for (const auto& child : controller->childViewControllers())
        if (auto resolver = std::dynamic_pointer_cast<KZMediaPlayerSharedURLResolverViewController>(child)) return resolver;
    return nullptr;
}

// Accepts whatever it is given, null included; the choice of screen asks the web player's own
// check instead.
bool KZMediaPlayerViewController::canPlayMediaItem(const KZMediaItemPtr&) { return true; }

void KZMediaPlayerViewController::setMediaItems(const Items& items) {
    // The comparison is by pointer, so a list of equal but separately created items counts as new
    // and resets the index. Playback does not start here; that takes playItemAtIndex.
    if (items == mediaItems_ || items.empty()) return;
    mediaItems_ = items;
    currentItemIndex_ = 0;
}

KZMediaItemPtr KZMediaPlayerViewController::currentItem() const {
    if (currentItemIndex_ < 0 || currentItemIndex_ >= static_cast<int>(mediaItems_.size())) return nullptr;
    return mediaItems_[currentItemIndex_];
}

void KZMediaPlayerViewController::replaceItemAtIndex(int index, const KZMediaItemPtr& item) {
    // Keeps the list's length and the current index, and does not restart playback even when the
    // replaced entry is the current one. Null items and positions outside the list are ignored.
    if (!item || index < 0 || index >= static_cast<int>(mediaItems_.size())) return;
    mediaItems_[index] = item;
}

void KZMediaPlayerViewController::playItemAtIndex(int index) {
    // The index is stored first because currentItem reads it. An index outside the list makes
    // currentItem null, and playItem then receives null.
    currentItemIndex_ = index;
    playItem(currentItem());
}

void KZMediaPlayerViewController::advanceToPreviousItem() {
    // Going back from the first entry ends playback through done instead of wrapping to the last.
    if (currentItemIndex_ <= 0) done(nullptr);
    else playItemAtIndex(currentItemIndex_ - 1);
}

void KZMediaPlayerViewController::advanceToNextItem() {
    // With 3 entries, index 1 gives 2 < 3 and plays entry 2; from index 2, 3 < 3 fails and done
    // runs.
    if (currentItemIndex_ + 1 < static_cast<int>(mediaItems_.size())) playItemAtIndex(currentItemIndex_ + 1);
    else done(nullptr);
}

// The item must not be null, as its properties are read at once. The handler is called exactly
// once on the early paths, on the caller's thread and before this returns; otherwise the library's
// query calls it.
void KZMediaPlayerViewController::resolveLocalItemForRemoteMediaItem(
    const KZMediaItemPtr& item, std::function<void(const KZMediaItemPtr& item, const NSErrorPtr& error)> handler) {
    auto local = KZDeviceManager::deviceManager()->localDevice();
    const std::string localID = local ? local->identifier() : KZLocalDeviceIdentifier;
    const Value deviceID = item->valueForProperty(KZMediaItemPropertyDeviceID);
    const auto globalID = item->globalPersistentId();
    // An item without a usable global id cannot be matched with a copy on another device, so it is
    // handed back unchanged, even when it is remote.
    if ((deviceID.isString() && deviceID.stringValue() == localID) || !globalID || globalID->empty()) {
        handler(item, nullptr);
        return;
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) {
        handler(nullptr, nullptr);
        return;
    }
    // The copy shares the global id but differs in its device id, so both values are needed to
    // find it.
    auto query = std::make_shared<KZMediaQuery>(KZMediaPropertyPredicates{
        KZMediaPropertyPredicate::predicateWithValue(Value(*globalID), KZMediaItemPropertyGlobalPersistentID),
        KZMediaPropertyPredicate::predicateWithValue(Value(localID), KZMediaItemPropertyDeviceID)});
    library->executeQuery(
        query, [handler](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
            KZMediaItemPtr found;
            // Only the first result counts, and the cast turns an entity that is not a media item
            // into null.
            if (!error && results && !results->empty()) found = std::dynamic_pointer_cast<KZMediaItem>(results->front());
            // No match without an error gives null for both arguments, so a handler has to test
            // the item and not just the error.
            handler(found, found ? nullptr : error);
        });
}

void KZMediaPlayerViewController::loadRemoteSongInfo(const KZMediaItemPtr& item, const UIImagePtr& image) {
    // Starts from an empty record, so values of the previous item cannot linger: a property that
    // the item lacks leaves its key out. A null item publishes the artwork alone.
    MPNowPlayingInfo info;
    info.artwork = image ? image : UIImage::imageNamed("app_icon_114x114");
    if (item) {
        if (auto title = item->title()) info.values[MPMediaItemPropertyTitle] = Value(*title);
        if (auto album = item->album()) info.values[MPMediaItemPropertyAlbumTitle] = Value(*album);
        // The artist key is filled from the album artist.
        if (auto artist = item->albumArtist()) info.values[MPMediaItemPropertyArtist] = Value(*artist);
        if (auto genre = item->genre()) info.values[MPMediaItemPropertyGenre] = Value(*genre);
        const Value duration = item->valueForProperty(KZMediaItemPropertyPlaybackDuration);
        // The type test keeps a missing or non-numeric duration from being published.
        if (duration.isNumber()) info.values[MPMediaItemPropertyPlaybackDuration] = duration;
        const Value composer = item->valueForProperty(KZMediaItemPropertyComposer);
        if (composer.isString()) info.values[MPMediaItemPropertyComposer] = composer;
    }
    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
}

void KZMediaPlayerViewController::loadChromeCastMediaItem(const KZMediaItemPtr& item, int videoOrientation) {
    KZPlayerScreenServices::shared().loadCastMediaItem(item, videoOrientation);
}

int KZMediaPlayerViewController::preferredStatusBarStyle() const { return UIStatusBarStyleLightContent; }

std::optional<ValueDictionary> KZMediaPlayerViewController::UIContextInfo() const {
    return UIContextInfoWithPage(KZUIContextPagePlayer);
}
