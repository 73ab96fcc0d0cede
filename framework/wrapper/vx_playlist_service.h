// VXPlaylistService: the process-wide playlist of the player wrapper. An ordered list of meta URLs
// kept in the user defaults (preference 71, "CurrentPlaylist"), stepped forward and backward with
// looping and shuffling, and the item the playlist opened last with the media handler playing it.
// Items open through the player utilities; the owner registers the service for the media
// handlers' state, end and destruction notifications. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/wrapper/vx_media_handler_protocols.h"
#include "framework/wrapper/vx_meta_url.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_image.h"

inline constexpr size_t VXNotFound = static_cast<size_t>(-1);

class VXPlaylistService : public NSObject {
public:
    using Opener = std::function<std::shared_ptr<NSObject>(const VXMetaURLPtr& item)>;
    // Told the list indexes whose items changed ("filesArray", a setting change).
    using FilesArrayObserver = std::function<void(const std::vector<size_t>& indexes)>;

    static std::shared_ptr<VXPlaylistService> sharedPlaylistService();
    // A service of its own (the shared one is made the same way): the stored list, shuffle off.
    static std::shared_ptr<VXPlaylistService> init();
    ~VXPlaylistService() override;

    const VXMetaURLArray& filesArray() const { return mFilesArray; }
    VXMetaURLArray& mutableFilesArray() { return mFilesArray; }
    // Given the current list, nothing; given another, the current list is stored and kept.
    void setFilesArray(const VXMetaURLArray& files);
    bool shouldLoop() const { return mShouldLoop; }
    void setShouldLoop(bool loop) { mShouldLoop = loop; }
    bool shouldShuffle() const { return mShouldShuffle; }
    void setShouldShuffle(bool shuffle) { mShouldShuffle = shuffle; }

    VXMetaURLPtr lastOpenedByPlaylistMetaURL() const { return mLastOpenedByPlaylistMetaURL; }
    std::shared_ptr<NSObject> lastOpenedByPlaylistMediaHandler() const { return mLastOpenedByPlaylistMediaHandler; }
    void setLastOpenedByPlaylistMetaURL(const VXMetaURLPtr& item, const std::shared_ptr<NSObject>& handler);

    size_t indexOfMetaURL(const VXMetaURLPtr& item, const NSObject* handler) const;
    bool canStepForwardForMediaHandler(const NSObject* handler) const;
    bool canStepBackwardForMediaHandler(const NSObject* handler) const;
    void stepForwardForMediaHandler(const NSObject* handler);
    void stepBackwardForMediaHandler(const NSObject* handler);
    void openItemAtIndex(size_t index);
    void shuffleOpenItem(size_t current);
    void concludedPlaybackOf(const VXMetaURLPtr& item);
    bool isPlaylistControllingPlayer(const NSObject* handler) const;
    // The currently open item of the shared service's last-opened handler gets them.
    static void itemGotAnError(const Value& error, const Value& message);

    // Each takes a notification whose object is a media handler.
    void playerStateDidChange(const NSNotification& note);
    void playerMediaDidConclude(const NSNotification& note);
    void mediaHandlerWillBeDestroyed(const NSNotification& note);

    // The status picture of an item: by the last-opened handler's play state for the last-opened
    // item, the error picture for another item with an error, else none.
    std::shared_ptr<UIImage> isPlayingImage(const VXMetaURLPtr& item) const;

    // Seams: how an item opens (the player utilities' reopen with auto-play by default), the list's
    // change observer, and the random numbers of the shuffle.
    void setOpener(Opener opener) { mOpener = std::move(opener); }
    void setFilesArrayObserver(FilesArrayObserver observer) { mFilesArrayObserver = std::move(observer); }
    void setRandom(std::function<int()> random) { mRandom = std::move(random); }
    uint32_t browserEntryCount() const { return mBrowserEntryCount; }

private:
    VXPlaylistService() = default;
    VXMediaHandlerProtocol* lastHandler() const;
    void announce(std::vector<size_t> indexes) const;

    VXMetaURLArray mFilesArray;
    VXMetaURLPtr mLastOpenedByPlaylistMetaURL;
    std::shared_ptr<NSObject> mLastOpenedByPlaylistMediaHandler;
    bool mShouldLoop = false;
    bool mShouldShuffle = false;
    uint32_t mBrowserEntryCount = 0;
    Opener mOpener;
    FilesArrayObserver mFilesArrayObserver;
    std::function<int()> mRandom;
};
