/*
 * Lists one folder level, follows its media files across scans and sorts them against the
 * library's items. A build takes the previous file map out of the shared state, updates it locally
 * without holding the lock, and publishes it at the end; until then readers see an empty snapshot.
 * Files gain stability through repeated builds that list files, so the caller is expected to build
 * again around the recommended time and compare after a build that returned true. The lock guards
 * the maps, counters and timestamps, while the atomic cancel flag is polled inside the loops.
 */
#include "app/AssetLibrary/KZSandboxScanner.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/foundation/ns_directory_enumerator.h"
#include "platform/foundation/ns_file_manager.h"

namespace {

std::string lowercasedName(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which bytes of non-ASCII names can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, and an empty prefix matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A value of the entry: the listing's while the URL is the listed entry itself, else read.
bool entryAttribute(const std::string& key, const NSURL& url, bool isListedEntry, NSDirectoryEnumerator& enumerator,
                    Value& value) {
    // The enumerator's values describe the listed entry, which for a link is the link itself, so
    // the target's values have to be read from the resolved URL.
    if (!isListedEntry) return KZSandboxScanner::attribute(key, url, value);
    value = enumerator.resourceValue(key);
    return static_cast<bool>(value);
}

}  // namespace

KZSandboxScanner::KZSandboxScanner(const NSURL& directoryURL, const NSURL& rootDirectoryURL,
                                   std::set<NSURL> ignoredDirectoryURLs, bool superior, KZImporterClockPtr clock)
    : directoryURL_(directoryURL),
      rootDirectoryURL_(rootDirectoryURL),
      ignoredDirectoryURLs_(std::move(ignoredDirectoryURLs)),
      superior_(superior),
      clock_(clock ? std::move(clock) : KZImporterClock::systemClock()),
      resolvedDirectoryURL_(NSURLByResolvingSymlinksInPath(directoryURL)) {
    const std::string relative = pathRelativeToURL(directoryURL_, rootDirectoryURL_);
    // The closing slash keeps sibling folders apart in prefix tests: "sbxtrip/" is no prefix of
    // "sbxtrips/". The root gets a bare "sbx", which is a prefix of every other scanner's value.
    rootRelativePrefix_ = relative.empty() ? "sbx" : "sbx" + relative + "/";
}

bool KZSandboxScanner::attribute(const std::string& key, const NSURL& url, Value& value) {
    NSErrorPtr error;
    Value read;
    // The result goes through a local, so the caller's value stays untouched on failure.
    if (!NSURLGetResourceValue(url, key, read, &error) || error || !read) return false;
    value = std::move(read);
    return true;
}

std::optional<ValueDictionary> KZSandboxScanner::fileAttributesAtPath(const std::string& path) {
    return NSFileManager::defaultManager().attributesOfItemAtPath(path);
}

std::optional<NSDate> KZSandboxScanner::modificationDate(const NSURL& url) {
    auto attributes = fileAttributesAtPath(url.path());
    if (!attributes) return std::nullopt;
    auto found = attributes->find(NSFileModificationDate);
    if (found == attributes->end() || !found->second.asDate()) return std::nullopt;
    return *found->second.asDate();
}

bool KZSandboxScanner::storeDirectoryAtURL(const NSURL& url, DirectoryMap& directories) {
    auto date = modificationDate(url);
    if (!date) return false;
    directories[url.absoluteString()] = std::make_shared<KZSandboxDirectory>(url, *date);
    return true;
}

std::string KZSandboxScanner::persistentIDForFile(const NSURL& resolvedFileURL, std::uint64_t fileSize,
                                                  std::uint64_t fileSystemFileNumber) const {
    const NSURL stem = resolvedFileURL.URLByDeletingPathExtension();
    const std::string stemPath = stem.path();
    const std::string rootPath = rootDirectoryURL_.path();
    // A file below the root: its path past the root's; anything else as the URL helper relates it.
    const std::string relative = stemPath.size() > rootPath.size() + 1 && stemPath.compare(0, rootPath.size(), rootPath) == 0 &&
                                         stemPath[rootPath.size()] == '/' && rootPath != "/"
                                     ? stemPath.substr(rootPath.size() + 1)
                                     : pathRelativeToURL(stem, rootDirectoryURL_);
    return "sbx://" + relative + "_size" + std::to_string(fileSize) + "_fsfn" + std::to_string(fileSystemFileNumber) +
           "." + resolvedFileURL.pathExtension();
}

// Returns false when the folder's date cannot be read or the scanner is canceled. The snapshot is
// then left empty and the followed files are dropped, so a later build starts their unchanged
// intervals from zero.
bool KZSandboxScanner::buildSnapshotWithRegularFiles(bool withRegularFiles) {
    DirectoryMap directories;
    FileMap working;
    {
        std::lock_guard lock(snapshotLock_);
        // Taking the old map out, rather than copying it, lets the walk below run without the
        // lock; the file objects keep their timestamps from earlier scans.
        working.swap(regularFiles_);
        directories_.clear();
    }
    if (withRegularFiles) {
        const double now = clock_->now();
        std::lock_guard lock(snapshotLock_);
        lastRegularFileScanTimestamp_ = now;
        nextRegularFileScanTimestamp_ = now + 1.5;
    }
    // Without a file listing this is still the time of the last scan that had one. The files carry
    // that same time, so the removal loop below keeps them all.
    const double scanTimestamp = lastRegularFileScanTimestamp();
    if (!storeDirectoryAtURL(directoryURL_, directories)) return false;

    const auto& extensions = KZAVMediaUtils::supportedVideoFileExtensions();
    std::size_t enumerationErrors = 0;
    auto enumerator = NSFileManager::defaultManager().enumeratorAtURL(
        resolvedDirectoryURL_,
        {NSURLIsReadableKey, NSURLIsRegularFileKey, NSURLIsDirectoryKey, NSURLFileSizeKey, NSURLIsSymbolicLinkKey,
         NSURLFileResourceIdentifierKey, NSURLContentModificationDateKey},
        NSDirectoryEnumerationSkipsHiddenFiles, [&](const NSURL&, const NSErrorPtr&) {
            ++enumerationErrors;
            // Returning true makes the enumerator go on after an entry it could not read.
            return true;
        });
    // Starts at the time set above, 1.5 seconds after this scan began, and can only be lowered by
    // files that may become stable sooner.
    double nextScan = 0;
    {
        std::lock_guard lock(snapshotLock_);
        nextScan = nextRegularFileScanTimestamp_;
    }
    while (NSURL entry = enumerator->nextObject()) {
        if (canceled_) return false;
        const bool isLink = enumerator->resourceValue(NSURLIsSymbolicLinkKey).boolValue();
        // From here on the link's target supplies the attributes, the path and the ID; the entry
        // itself is used again just for the extension test.
        const NSURL resolved = isLink ? NSURLByResolvingSymlinksInPath(entry) : entry;

        Value isDirectory;
        if (!entryAttribute(NSURLIsDirectoryKey, resolved, !isLink, *enumerator, isDirectory)) continue;
        if (isDirectory.boolValue()) {
            // Keeps the scan to a single level: subfolders are neither entered nor recorded.
            enumerator->skipDescendants();
            continue;
        }
        if (!withRegularFiles) continue;
        Value isRegular;
        if (!entryAttribute(NSURLIsRegularFileKey, resolved, !isLink, *enumerator, isRegular) || !isRegular.boolValue())
            continue;
        // A link is tested by its own name but stands for its target, wherever that lies: a dangling or
        // looping link resolves to nothing and is no regular file above. Deleting a vanished link's item
        // leaves its target alone (the importer takes the item's file away first).
        if (!extensions.count(lowercasedName(entry.pathExtension()))) continue;
        // Readable last: it is the one value read with a call of its own.
        Value isReadable;
        if (!entryAttribute(NSURLIsReadableKey, resolved, !isLink, *enumerator, isReadable) || !isReadable.boolValue())
            continue;

        // The listing read the attributes of an entry that is not a link already.
        std::optional<ValueDictionary> attributes;
        if (isLink) {
            attributes = fileAttributesAtPath(resolved.path());
            if (!attributes) continue;
        } else {
            attributes = ValueDictionary{
                {NSFileSystemFileNumber, enumerator->resourceValue(NSURLFileResourceIdentifierKey)},
                {NSFileSize, enumerator->resourceValue(NSURLFileSizeKey)},
                {NSFileModificationDate, enumerator->resourceValue(NSURLContentModificationDateKey)},
            };
        }
        const Value& number = (*attributes)[NSFileSystemFileNumber];
        const Value& size = (*attributes)[NSFileSize];
        const Value& date = (*attributes)[NSFileModificationDate];
        // An entry lacking one of the three values is passed over, because neither an ID nor a
        // change test could be made for it.
        if (!number.isNumber() || !size.isNumber() || !date.asDate()) continue;
        const auto fileNumber = static_cast<std::uint64_t>(number.integerValue());
        const auto fileSize = static_cast<std::uint64_t>(size.integerValue());

        const std::string persistentID = persistentIDForFile(resolved, fileSize, fileNumber);
        // An unknown ID creates a null slot, which the reference lets the code below fill in
        // place. As size and number are part of the ID, a file growing from 100 to 250 bytes lands
        // in a new slot with a fresh interval, and for a file found here it is the date that can
        // have changed. Two entries yielding the same ID share one record.
        KZSandboxMediaFilePtr& file = working[persistentID];
        if (file) {
            file->updateFileSize(fileSize, fileNumber, *date.asDate(), scanTimestamp);
        } else {
            file = std::make_shared<KZSandboxMediaFile>(persistentID, resolved, fileNumber, fileSize, *date.asDate(),
                                                        scanTimestamp);
        }
        // With scans at 10, 11.5 and 13 and no change, the interval is 0, then 1.5, then 3, so the
        // file turns stable at the third.
        if (file->stableFileAttributeInterval() >= kStableFileAttributeInterval) {
            file->setFileAttributesStable();
        } else {
            // Asks for a scan at the moment the file could become stable, if that comes before the
            // default. A file last changed at 10 and scanned at 12 gives min(13.5, 13), so 13.
            nextScan = std::min(nextScan, file->lastChangeTimestamp() + kStableFileAttributeInterval);
        }
    }
    // Drops files this scan did not meet, recognised by their older scan time. That covers deleted
    // files and the former IDs of files whose size changed.
    for (auto it = working.begin(); it != working.end() && !canceled_;) {
        if (it->second->lastScanTimestamp() < scanTimestamp)
            it = working.erase(it);
        else
            ++it;
    }
    // cancel() sets its flag under this same lock. A cancel that came first is seen by the check
    // below, and one that comes later empties the maps just published.
    std::lock_guard lock(snapshotLock_);
    if (withRegularFiles) {
        nextRegularFileScanTimestamp_ = nextScan;
        ++numCompletedRegularFileScans_;
    }
    if (canceled_) return false;
    directories_ = std::move(directories);
    regularFiles_ = std::move(working);
    return true;
}

// The lists are appended to, not cleared first, so pass them in empty. An empty snapshot, as after
// a failed build, makes every non-null library item count as missing.
void KZSandboxScanner::compareWithLibraryMediaItems(const std::vector<KZMediaItemPtr>& libraryItems,
                                                    std::vector<KZMediaItemPtr>& missingMediaItems,
                                                    std::vector<KZSandboxMediaFilePtr>& addedFiles,
                                                    std::vector<KZSandboxMediaFilePtr>& unstableFiles) const {
    // One copy serves both loops, so they judge the same snapshot even if a build starts
    // meanwhile.
    const FileMap files = regularFiles();
    std::unordered_set<std::string> libraryIDs;
    for (const auto& item : libraryItems) {
        if (canceled_) break;
        if (item) libraryIDs.insert(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue());
    }
    for (const auto& [persistentID, file] : files) {
        if (canceled_) break;
        // Stability is tested before the library lookup, so an unstable file is reported as such
        // even if the library has its ID.
        if (!file->fileAttributesStable())
            unstableFiles.push_back(file);
        else if (!libraryIDs.count(persistentID))
            addedFiles.push_back(file);
    }
    for (const auto& item : libraryItems) {
        if (canceled_) break;
        // Looks at the whole map, unstable files included: a file still being followed keeps its
        // item. After a size change the old ID is gone, so the old item is missing while the new
        // file waits to become stable.
        if (item && !files.count(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue()))
            missingMediaItems.push_back(item);
    }
    // A cancel may have cut a loop short, and a partial list could pass for a full result.
    if (canceled_) {
        missingMediaItems.clear();
        addedFiles.clear();
        unstableFiles.clear();
    }
}

void KZSandboxScanner::cancel() {
    std::lock_guard lock(snapshotLock_);
    canceled_ = true;
    directories_.clear();
    regularFiles_.clear();
}

// Does not stop a build that is under way, which will still publish its maps and raise the counter
// afterwards.
void KZSandboxScanner::reset() {
    std::lock_guard lock(snapshotLock_);
    numCompletedRegularFileScans_ = 0;
    lastRegularFileScanTimestamp_ = 0;
    nextRegularFileScanTimestamp_ = 0;
    directories_.clear();
    regularFiles_.clear();
}

bool KZSandboxScanner::isRegularFileStabilitySnapshotReady() const {
    // The first scan creates each file with an interval of 0, so it takes a second one before any
    // file can be stable.
    return numCompletedRegularFileScans() > 1;
}

double KZSandboxScanner::recommendedNextScanTimestamp() const {
    // Stays 0 until a scan with files has begun.
    std::lock_guard lock(snapshotLock_);
    return nextRegularFileScanTimestamp_;
}

double KZSandboxScanner::lastRegularFileScanTimestamp() const {
    std::lock_guard lock(snapshotLock_);
    return lastRegularFileScanTimestamp_;
}

std::uint32_t KZSandboxScanner::numCompletedRegularFileScans() const {
    std::lock_guard lock(snapshotLock_);
    return numCompletedRegularFileScans_;
}

std::size_t KZSandboxScanner::regularFileCount() const {
    std::lock_guard lock(snapshotLock_);
    return regularFiles_.size();
}

KZSandboxScanner::FileMap KZSandboxScanner::regularFiles() const {
    std::lock_guard lock(snapshotLock_);
    // Copies the map but shares the file objects, which later scans update in place.
    return regularFiles_;
}

KZSandboxScanner::DirectoryMap KZSandboxScanner::directories() const {
    std::lock_guard lock(snapshotLock_);
    return directories_;
}

KZSandboxDirectoryPtr KZSandboxScanner::mostRecentlyModifiedDirectory() const {
    KZSandboxDirectoryPtr latest;
    for (const auto& [url, directory] : directories()) {
        if (!latest || directory->modificationDate() > latest->modificationDate()) latest = directory;
    }
    return latest;
}

std::optional<NSDate> KZSandboxScanner::mostRecentlyModifiedDirectoryDate() const {
    auto latest = mostRecentlyModifiedDirectory();
    if (!latest) return std::nullopt;
    return latest->modificationDate();
}

bool KZSandboxScanner::matchingSubtreeScanner(const KZSandboxScanner& other) const {
    // Compares only the path relative to the root; the roots, ignored folders and superior flag
    // play no part.
    return rootRelativePrefix_ == other.rootRelativePrefix_;
}

KZSandboxScannerPtr KZSandboxScanner::higherLevelScanner(const KZSandboxScannerPtr& other) {
    if (!other) return nullptr;
    const std::string& mine = rootRelativePrefix_;
    const std::string& theirs = other->rootRelativePrefix_;
    if (mine.empty()) return other;
    // The shorter prefix belongs to the higher folder: "sbxtrip/day/" against "sbxtrip/" returns
    // the other scanner. Equal prefixes also end here, so the other one wins a tie.
    if (startsWith(mine, theirs)) return other;
    if (theirs.empty()) return shared_from_this();
    // shared_from_this requires that this scanner is already owned by a shared_ptr.
    if (startsWith(theirs, mine)) return shared_from_this();
    return nullptr;
}
