#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_window.h"

class KZMediaPlayerSharedURLResolverViewController;

// The base of the player screens and the one way the app opens, finds and closes a player. The
// instance keeps the playlist (never empty), the index of the playing entry, the resume flag and the
// dismissal completion; the subclasses play.
class KZMediaPlayerViewController : public KZViewController, public KZUIContextInfoProviding {
public:
    using Items = std::vector<KZMediaItemPtr>;
    using Completion = std::function<void()>;
    using PresentCheck = std::function<bool()>;

    // Throws std::invalid_argument "empty playlist" for an empty list.
    explicit KZMediaPlayerViewController(Items items);
    // A one-entry playlist; throws std::invalid_argument "null media item" for no item.
    static Items playlistWithMediaItem(const KZMediaItemPtr& item);

    // ---- Class operations (main thread) ----
    // A new screen for the item: the video player screen, or on the phone without cast receivers the
    // web player when it can play the item. May block (the web player's check): not on the main thread.
    static std::shared_ptr<KZMediaPlayerViewController> playerViewControllerForMediaItem(const KZMediaItemPtr& item,
                                                                                        bool resumePlayback);
    static void showPlayerViewControllerForMediaItem(const KZMediaItemPtr& item, bool resumePlayback,
                                                     const UIViewControllerPtr& presenter);
    // Marks the item watched, chooses the screen on a global queue, then presents it from the main
    // queue unless the check (called on the global queue) says no. When no screen can be made, the
    // unavailable alert shows and both completions run; the check is not asked. Returns at once.
    static void showPlayerViewControllerForMediaItem(const KZMediaItemPtr& item, bool resumePlayback,
                                                     const UIViewControllerPtr& presenter, bool animated,
                                                     Completion completion, Completion dismissedCompletion,
                                                     PresentCheck onPlayerPresent);
    static void showPlayerViewControllerForShareURL(const NSURL& url, const UIViewControllerPtr& presenter, bool animated,
                                                    Completion dismissedCompletion);
    static void dismissCurrentPresentedPlayerViewControllerInWindow(const UIWindowPtr& window, bool animated,
                                                                    Completion completion);
    static bool isPlayerViewControllerPresentedInWindow(const UIWindowPtr& window);
    // The same for the app's main window (the key window, else the first window).
    static bool isPlayerViewControllerPresented();
    static std::shared_ptr<KZMediaPlayerSharedURLResolverViewController> sharedURLResolverViewControllerAsChildInViewController(
        const UIViewControllerPtr& controller);
    static bool canPlayMediaItem(const KZMediaItemPtr& item);

    // ---- Playlist ----
    const Items& mediaItems() const { return mediaItems_; }
    int currentItemIndex() const { return currentItemIndex_; }
    // The same list again does nothing; another list is copied and the index goes back to 0.
    virtual void setMediaItems(const Items& items);
    // The entry at the index; none outside the list.
    KZMediaItemPtr currentItem() const;
    void replaceItemAtIndex(int index, const KZMediaItemPtr& item);
    virtual void playItemAtIndex(int index);
    void advanceToPreviousItem();
    void advanceToNextItem();

    bool resumePlaying() const { return resumePlaying_; }
    void setResumePlaying(bool resume) { resumePlaying_ = resume; }
    const Completion& dismissedCompletion() const { return dismissedCompletion_; }
    void setDismissedCompletion(Completion completion) { dismissedCompletion_ = std::move(completion); }

    // ---- What the subclasses fill ----
    virtual void playItem(const KZMediaItemPtr&) {}
    virtual void play(const NSObjectPtr&) {}
    virtual void pause(const NSObjectPtr&) {}
    virtual void done(const NSObjectPtr&) {}
    virtual void finishPlaybackAndDismissPlayerAnimated(bool, Completion) {}

    // A copy of the item on the phone itself: the item when it is the phone's or has no global id,
    // else the library's local item of that id (none without one). The handler may run on any queue.
    void resolveLocalItemForRemoteMediaItem(const KZMediaItemPtr& item,
                                            std::function<void(const KZMediaItemPtr& item, const NSErrorPtr& error)> handler);
    // Fills the now-playing information with the item's values and the image (the app icon without one).
    virtual void loadRemoteSongInfo(const KZMediaItemPtr& item, const UIImagePtr& image);
    void loadChromeCastMediaItem(const KZMediaItemPtr& item, int videoOrientation);

    // ---- Screen settings ----
    bool wantsFullScreenLayout() const { return true; }
    int modalTransitionStyle() const { return 1; }  // flip horizontal
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    int preferredStatusBarStyle() const override;
    // Actions started in a player screen are tracked as started in the player.
    std::optional<ValueDictionary> UIContextInfo() const override;

protected:
    Items mediaItems_;
    int currentItemIndex_ = 0;
    bool resumePlaying_ = false;
    Completion dismissedCompletion_;
};

using KZMediaPlayerViewControllerPtr = std::shared_ptr<KZMediaPlayerViewController>;
