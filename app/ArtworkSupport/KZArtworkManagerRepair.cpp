// The launch repair: the artwork URLs of videos downloaded to the phone are pointed again at files that
// exist, after the home folder moved (an update gives the app a new container) or the artwork was left in
// the cache folder.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/Categories/NSURL+KZ.h"

namespace {

// The copy on the phone itself; an item whose device is not registered counts by its device id.
bool isLocalCopy(const KZMediaItem& item) {
    // The type is tested as a bit mask, so a device that carries other type bits beside the local
    // one still counts as local.
    if (KZDevicePtr device = item.device()) return (device->type() & KZDeviceType_Local) != 0;
    return item.deviceId() == std::optional<std::string>(KZLocalDeviceIdentifier);
}

}  // namespace

// Copies the URL-to-file map, asks the library for the downloaded videos and hands them to the
// overload below, which works through them one at a time. With no library, a failed query or an
// empty list, the path still ends in finish, so the caller's completion is not lost.
void KZArtworkManager::fixBrokenArtworkURLsForDownloadedMediaItems(std::function<void()> completion) {
    const ValueDictionary snapshot = persistentImageMap();
    auto library = environment_.mediaLibrary ? environment_.mediaLibrary : KZMediaLibrary::sharedMediaLibrary();
    auto self = shared();
    // The captured self keeps the manager alive through the query and the whole walk.
    auto finish = [self, completion] { self->finishArtworkCacheFixup(completion); };
    if (!library) return DispatchQueue::main()->async(finish);
    auto query = KZMediaQuery::queryForItemsWithMediaType(KZMediaTypeAnyVideo, KZLocalDeviceIdentifier,
                                                         KZMediaLocalFileLocationAppSandboxDownloads, "");
    library->executeQuery(query, true, std::nullopt,
                          [self, snapshot, finish](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                   const NSErrorPtr& error) {
                              if (!results || error) return finish();
                              std::vector<KZMediaItemPtr> items;
                              for (const auto& entity : *results)
                                  if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
                              DispatchQueue::main()->async([self, items, snapshot, finish] {
                                  self->fixBrokenArtworkURLsForDownloadedMediaItems(items, snapshot, finish);
                              });
                          });
}

// Comes after the walk, because the walk may still read files in the cache folder and move them to
// the kept one. The clearing is only started here; the completion is called without waiting for
// it.
void KZArtworkManager::finishArtworkCacheFixup(const std::function<void()>& completion) {
    auto appSettings = settings();
    // Read before the next line overwrites it. A stored 0 leads to a clearing, any other number
    // does not.
    const unsigned old = appSettings->artworkCacheFixupVersion();
    appSettings->setArtworkCacheFixupVersion(KZArtworkCacheFixupCurrentVersion);
    if (old == 0) clearPersistentCacheWithCompletionHandler([](const NSErrorPtr&) {});
    if (completion) completion();
}

// Repairs the last item of the list and leaves the rest to a new turn on the main queue, so three
// items are handled third, second, first. Each path must end in exactly one nextTurn or the
// completion: with none the walk would stop, with two the completion would run twice. Queueing the
// turns also keeps the stack from growing with the number of items.
void KZArtworkManager::fixBrokenArtworkURLsForDownloadedMediaItems(std::vector<KZMediaItemPtr> items,
                                                                    const ValueDictionary& imageURLToImageFilePathMap,
                                                                    std::function<void()> completion) {
    if (items.empty()) {
        if (completion) DispatchQueue::main()->async(completion);
        return;
    }
    const KZMediaItemPtr item = items.back();
    items.pop_back();
    auto self = shared();
    // The remaining list is moved out by the call, so a nextTurn can be used once.
    auto nextTurn = [self, items, imageURLToImageFilePathMap, completion]() mutable {
        DispatchQueue::main()->async([self, items = std::move(items), imageURLToImageFilePathMap, completion]() mutable {
            self->fixBrokenArtworkURLsForDownloadedMediaItems(std::move(items), imageURLToImageFilePathMap, std::move(completion));
        });
    };
    const std::string kept = downloadedItemsImageDownloadDirectoryURL_.path();
    const std::string cache = imageDownloadDirectoryURL_.path();
    const NSURL current = item->artworkURL();
    if (current.isFileURL() && KZPathLiesInFolder(current.path(), kept) && fileExists(current)) return nextTurn();

    std::vector<KZMediaItemPtr> candidates{item};
    // A virtual item is replaced by its members, so a picture found on one of them can serve the
    // local copy.
    if (auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) candidates = virtualItem->items();
    KZMediaItemPtr local;
    NSURL good;
    NSURL fallback;
    for (const auto& candidate : candidates) {
        if (!local && isLocalCopy(*candidate)) local = candidate;
        if (!good) {
            const NSURL artwork = candidate->artworkURL();
            auto mapped = imageURLToImageFilePathMap.find(artwork.absoluteString());
            // The mapped URL was stored earlier and may name a former container, so it is
            // rewritten before its file is looked for.
            const NSURL remapped = mapped == imageURLToImageFilePathMap.end()
                                       ? NSURL()
                                       : sandboxFileURLWithCurrentAppContainerUUID(NSURL::URLWithString(mapped->second.stringValue()));
            // The candidate's own URL goes before the mapped file. A file in the kept folder
            // settles the search; the first one in the cache folder is only remembered; a file
            // anywhere else is ignored.
            for (const NSURL& attempt : {artwork, remapped}) {
                if (!attempt.isFileURL() || !fileExists(attempt)) continue;
                if (KZPathLiesInFolder(attempt.path(), kept)) {
                    good = attempt;
                    break;
                }
                if (!fallback && KZPathLiesInFolder(attempt.path(), cache)) fallback = attempt;
            }
        }
        // A good picture alone does not end the loop, since the local copy that is to receive it
        // may come later in the list.
        if (good && local) break;
    }
    if (!local) return nextTurn();

    // A picture in the kept folder is used as it is, one in the cache folder is moved first, and
    // only when neither was found is the importer asked for one.
    NSURL repaired = good;
    if (!repaired && fallback) {
        if (auto moved = moveFile(fallback.path(), kept, fallback.lastPathComponent(), nullptr))
            repaired = NSURL::fileURLWithPath(*moved);
    } else if (!repaired) {
        repaired = KZSandboxImporter::artworkURLForMediaItem(*local);
    }
    if (!repaired) return nextTurn();
    local->setValue(Value(repaired), KZMediaItemPropertyArtworkURL);
    auto library = environment_.mediaLibrary ? environment_.mediaLibrary : KZMediaLibrary::sharedMediaLibrary();
    if (!library) return nextTurn();
    // The next item waits for this save, and an error is passed over so that one failed save does
    // not end the walk.
    library->saveWithCompletion([nextTurn](const NSErrorPtr&) mutable { nextTurn(); });
}
