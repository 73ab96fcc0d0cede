/*
 * Keeps an ordered list of items and decides which one opens next, after a step, the end of an
 * item or a failed opening. Stepping finds the current place through indexOfMetaURL and ends in
 * openItemAtIndex, which calls the opener and records the item and its handler as the last-opened
 * pair. When nothing usable opens, concludedPlaybackOf picks the next item and control returns to
 * openItemAtIndex, so the two call each other. The notification methods compare the sender with
 * the recorded handler and either move on or clear the pair. Items are compared by pointer
 * throughout.
 */
#include "framework/wrapper/vx_playlist_service.h"

#include <algorithm>
#include <cstdlib>

#include "framework/wrapper/vx_player_utils.h"
#include "framework/wrapper/vx_preference_storage.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// init reads the list under this ID and setFilesArray writes under it, so both have to use the
// same one.
constexpr int32_t kCurrentPlaylistPrefID = 71;

// A cast across to the protocol: it gives null for a null object and for one that is not a media
// handler, and callers test for that. The const is dropped because the protocol pointer is not
// const.
VXMediaHandlerProtocol* AsHandler(const NSObject* object)
{
    return dynamic_cast<VXMediaHandlerProtocol*>(const_cast<NSObject*>(object));
}

// The pointer is borrowed and good only while the note or another owner holds the object.
const NSObject* HandlerOf(const NSNotification& note)
{
    return note.object.asObject().get();
}

}  // namespace

std::shared_ptr<VXPlaylistService> VXPlaylistService::sharedPlaylistService()
{
    // A function-local static, so init runs once, at the first call, and the service lives until
    // the process ends.
    static const std::shared_ptr<VXPlaylistService> shared = init();
    return shared;
}

std::shared_ptr<VXPlaylistService> VXPlaylistService::init()
{
    // The constructor is private, so make_shared cannot reach it. The object must be owned by a
    // shared_ptr because playerMediaDidConclude uses weak_from_this.
    std::shared_ptr<VXPlaylistService> service(new VXPlaylistService);
    const Value stored = objectForTQPrefID(*NSUserDefaults::standardUserDefaults(), kCurrentPlaylistPrefID);
    // A missing value, or one that is not an array, leaves the list empty.
    if (const ValueArray* array = stored.asArray()) {
        for (const VXMetaURLPtr& item : VXMetaURL::metaURLArrayWithArrayOfProperties(*array))
            service->mFilesArray.push_back(item);
    }
    service->mOpener = [](const VXMetaURLPtr& item) { return VXPlayerUtils::reopenWith(item, nullptr, true); };
    service->mRandom = [] { return std::rand(); };
    return service;
}

VXPlaylistService::~VXPlaylistService()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void VXPlaylistService::setFilesArray(const VXMetaURLArray& files)
{
    if (files == mFilesArray)
        return;
    // As written: the current list is stored and kept, not the given one.
    setObjectForTQPrefID(*NSUserDefaults::standardUserDefaults(),
                         Value(VXMetaURL::arrayOfPropertiesWithMetaURLArray(mFilesArray)), kCurrentPlaylistPrefID);
}

VXMediaHandlerProtocol* VXPlaylistService::lastHandler() const
{
    return AsHandler(mLastOpenedByPlaylistMediaHandler.get());
}

void VXPlaylistService::announce(std::vector<size_t> indexes) const
{
    // Lookups that found nothing are dropped and repeats merged: {1, 1} is told as {1}, {2,
    // VXNotFound} as {2}. If no index is left, the observer is not called.
    indexes.erase(std::remove(indexes.begin(), indexes.end(), VXNotFound), indexes.end());
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (!indexes.empty() && mFilesArrayObserver)
        mFilesArrayObserver(indexes);
}

void VXPlaylistService::setLastOpenedByPlaylistMetaURL(const VXMetaURLPtr& item,
                                                       const std::shared_ptr<NSObject>& handler)
{
    // Done before the members change, because the old row can only be looked up while the old item
    // is still recorded; the observer therefore runs with the old pair in place. When the pair is
    // cleared, both lookups fall back to the old item, and its row is told once.
    if (item != mLastOpenedByPlaylistMetaURL)
        announce({indexOfMetaURL(mLastOpenedByPlaylistMetaURL, nullptr), indexOfMetaURL(item, nullptr)});
    mLastOpenedByPlaylistMetaURL = item;
    mLastOpenedByPlaylistMediaHandler = handler;
}

// A null item stands for the last-opened one, and a null handler skips the handler check. Any
// other handler than the recorded one gives VXNotFound, which is how the step methods ignore
// foreign players.
size_t VXPlaylistService::indexOfMetaURL(const VXMetaURLPtr& item, const NSObject* handler) const
{
    if (handler && handler != mLastOpenedByPlaylistMediaHandler.get())
        return VXNotFound;
    const VXMetaURLPtr& wanted = item ? item : mLastOpenedByPlaylistMetaURL;
    if (!wanted)
        return VXNotFound;
    // An item that is in the list twice is found at its first place.
    const auto found = std::find(mFilesArray.begin(), mFilesArray.end(), wanted);
    return found == mFilesArray.end() ? VXNotFound : static_cast<size_t>(found - mFilesArray.begin());
}

bool VXPlaylistService::canStepForwardForMediaHandler(const NSObject* handler) const
{
    const size_t index = indexOfMetaURL(nullptr, handler);
    if (index == VXNotFound)
        return false;
    // Looping makes a step possible even from the last or only item.
    if (mShouldLoop)
        return true;
    if (!mShouldShuffle)
        return index + 1 < mFilesArray.size();
    // openItemAtIndex marks each item it opens, so an unmarked one is still to come in this round.
    return std::any_of(mFilesArray.begin(), mFilesArray.end(),
                       [](const VXMetaURLPtr& item) { return !item->didPlayThisShuffleIteration(); });
}

bool VXPlaylistService::canStepBackwardForMediaHandler(const NSObject* handler) const
{
    // Shuffling keeps no record of the order played, so there is nothing to go back to.
    if (mShouldShuffle)
        return false;
    const size_t index = indexOfMetaURL(nullptr, handler);
    if (index == VXNotFound)
        return false;
    return mShouldLoop || index > 0;
}

void VXPlaylistService::stepForwardForMediaHandler(const NSObject* handler)
{
    const size_t index = indexOfMetaURL(nullptr, handler);
    if (index == VXNotFound)
        return;
    // The shuffle handles looping and the end of the round itself, so the wrap below is for the
    // list order only.
    if (mShouldShuffle) {
        shuffleOpenItem(index);
        return;
    }
    size_t next = index + 1;
    if (next >= mFilesArray.size()) {
        if (!mShouldLoop)
            return;
        next = 0;
    }
    openItemAtIndex(next);
}

void VXPlaylistService::stepBackwardForMediaHandler(const NSObject* handler)
{
    const size_t index = indexOfMetaURL(nullptr, handler);
    if (index == VXNotFound)
        return;
    size_t previous = 0;
    if (index == 0) {
        if (!mShouldLoop || mFilesArray.empty())
            return;
        previous = mFilesArray.size() - 1;
    } else {
        previous = index - 1;
    }
    openItemAtIndex(previous);
}

void VXPlaylistService::shuffleOpenItem(size_t current)
{
    const size_t count = mFilesArray.size();
    // There is no other item to choose. Looping plays the single one again, and for an empty list
    // openItemAtIndex ignores index 0.
    if (count < 2) {
        if (mShouldLoop)
            openItemAtIndex(0);
        return;
    }
    // The cast to unsigned keeps a negative random number from giving an index outside the list; 7
    // with three items gives 1.
    const size_t start = static_cast<size_t>(static_cast<unsigned>(mRandom()) % count);
    size_t candidate = start;
    // Two rounds at most: the second after every mark was cleared (looping only).
    for (int round = 0; round < 2; ++round) {
        do {
            // The current item is passed over even when its mark has just been cleared, so the
            // same item does not play twice in a row.
            if (candidate != current && !mFilesArray[candidate]->didPlayThisShuffleIteration()) {
                openItemAtIndex(candidate);
                return;
            }
            // Wraps at the end of the list, so one round looks at each item once and stops back at
            // the start.
            candidate = (candidate + 1) % count;
        } while (candidate != start);
        if (!mShouldLoop)
            return;
        // Afterwards every item but the current one qualifies, and with at least two in the list
        // the second round finds one.
        for (const VXMetaURLPtr& item : mFilesArray)
            item->setDidPlayThisShuffleIteration(false);
    }
}

void VXPlaylistService::openItemAtIndex(size_t index)
{
    if (index >= mFilesArray.size())
        return;
    // Held by its own pointer, not a reference into the list, because the opener may change the
    // list while it runs.
    const VXMetaURLPtr item = mFilesArray[index];
    item->setLastError(Value());
    item->setLastErrMsg(Value());
    // Set before the opening is tried, so a failing item counts as played and is not chosen again
    // in the same shuffle round.
    item->setDidPlayThisShuffleIteration(true);
    // Cleared before the opener runs, so a notification from the previous handler during the
    // opening no longer matches the pair.
    setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
    const std::shared_ptr<NSObject> opened = mOpener ? mOpener(item) : nullptr;
    if (opened && AsHandler(opened.get())) {
        setLastOpenedByPlaylistMetaURL(item, opened);
        mBrowserEntryCount = 0;
        return;
    }
    // Counts openings in a row that gave no handler. Only looping needs it, since without looping
    // the end of the list stops the walk.
    if (mShouldLoop)
        ++mBrowserEntryCount;
    // An object that is no media handler gets no error text, but the playlist still moves on
    // below.
    if (!opened) {
        const NSBundle& bundle = NSBundle::mainBundle();
        item->setLastError(Value(bundle.localizedStringForKey("PlaylistUnplayable")));
        item->setLastErrMsg(Value(bundle.localizedStringForKey("PlaylistUnplayable_Message")));
    }
    concludedPlaybackOf(item);
}

void VXPlaylistService::concludedPlaybackOf(const VXMetaURLPtr& item)
{
    // An item that has left the list has no place to go on from, so nothing opens.
    const size_t index = indexOfMetaURL(item, nullptr);
    if (index == VXNotFound)
        return;
    if (mShouldShuffle) {
        shuffleOpenItem(index);
        return;
    }
    const size_t count = mFilesArray.size();
    size_t next = index + 1;
    if (mShouldLoop && next == count)
        next = 0;
    if (next >= count) {
        // The end without looping: no item belongs to the playlist any more.
        setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
        return;
    }
    // With three failing items the count is 1, then 2, and the next one opens; at 3 it is no
    // longer below the list's size and the walk ends.
    if (mBrowserEntryCount < count) {
        openItemAtIndex(next);
        return;
    }
    // Every item failed once in a row while looping: stop.
    mBrowserEntryCount = 0;
}

bool VXPlaylistService::isPlaylistControllingPlayer(const NSObject* handler) const
{
    // The null test is needed because a null handler would otherwise equal an empty pair.
    if (!handler || handler != mLastOpenedByPlaylistMediaHandler.get())
        return false;
    const VXMediaHandlerProtocol* mediaHandler = lastHandler();
    // The handler may have opened something else since, so its present item has to be the recorded
    // one too.
    return mediaHandler && mediaHandler->currentlyOpen() == mLastOpenedByPlaylistMetaURL;
}

void VXPlaylistService::itemGotAnError(const Value& error, const Value& message)
{
    const auto service = sharedPlaylistService();
    const VXMediaHandlerProtocol* handler = service->lastHandler();
    if (!handler)
        return;
    if (const VXMetaURLPtr item = handler->currentlyOpen()) {
        item->setLastError(error);
        item->setLastErrMsg(message);
    }
}

void VXPlaylistService::playerStateDidChange(const NSNotification& note)
{
    const NSObject* object = HandlerOf(note);
    const VXMediaHandlerProtocol* handler = AsHandler(object);
    const VXMetaURLPtr open = handler ? handler->currentlyOpen() : nullptr;
    // Both rows are told before the pair can be cleared, as the old row is found through it.
    announce({indexOfMetaURL(mLastOpenedByPlaylistMetaURL, nullptr), open ? indexOfMetaURL(open, nullptr) : VXNotFound});
    // The pair stays as long as the handler still has the same item open; closing it or turning to
    // another one ends the playlist's hold.
    if (object && object == mLastOpenedByPlaylistMediaHandler.get() && open != mLastOpenedByPlaylistMetaURL)
        setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
}

void VXPlaylistService::playerMediaDidConclude(const NSNotification& note)
{
    const NSObject* object = HandlerOf(note);
    if (!object || object != mLastOpenedByPlaylistMediaHandler.get())
        return;
    const VXMediaHandlerProtocol* handler = AsHandler(object);
    if (handler && handler->currentlyOpen() == mLastOpenedByPlaylistMetaURL) {
        // Held weakly, so that a queued step does not keep the service alive; if it is gone by
        // then, nothing happens.
        std::weak_ptr<NSObject> weak = weak_from_this();
        const VXMetaURLPtr item = mLastOpenedByPlaylistMetaURL;
        // Queued, so the handler finishes its notification before the next item opens. The item is
        // captured because the pair may have changed when the block runs.
        DispatchQueue::main()->async([weak, item] {
            if (auto service = std::static_pointer_cast<VXPlaylistService>(weak.lock()))
                service->concludedPlaybackOf(item);
        });
        return;
    }
    setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
}

void VXPlaylistService::mediaHandlerWillBeDestroyed(const NSNotification& note)
{
    const NSObject* object = HandlerOf(note);
    if (object && object == mLastOpenedByPlaylistMediaHandler.get())
        setLastOpenedByPlaylistMetaURL(nullptr, nullptr);
}

std::shared_ptr<UIImage> VXPlaylistService::isPlayingImage(const VXMetaURLPtr& item) const
{
    if (item && item == mLastOpenedByPlaylistMetaURL) {
        const VXMediaHandlerProtocol* handler = lastHandler();
        // 0 also stands for no handler and gives no picture. States with a picture return at once,
        // even when the item carries an error; only state 3 goes on to the error check below.
        switch (handler ? handler->playState() : 0) {
        case 4:
            return UIImage::imageNamed("playlistPlayIcon.png");
        case 1:
        case 2:
        case 5:
            return UIImage::imageNamed("playlistWillPlayIcon.png");
        case 3:
            break;
        default:
            return nullptr;
        }
    }
    if (item && item->lastError())
        return UIImage::imageNamed("playlistError.png");
    return nullptr;
}
