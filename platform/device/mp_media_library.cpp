/*
 * Presents the media files of a folder as library items and leads their asset URLs back to the
 * files. Reading walks the folder, probes what is new or changed, and registers the resulting URLs
 * with LibraryItemFiles; the resolver installed here covers other URLs by walking the folder for
 * the id. The probe cache and the registrations are guarded by readMutex_, the watch and
 * notification state by mutex_. Changes reported by the watch pass through noteLibraryChange to
 * the main queue.
 */
#include "platform/device/mp_media_library.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "platform/device/library_item_files.h"
#include "platform/device/mp_media_file_description.h"
#include "platform/device/mp_media_file_probe.h"
#include "platform/device/mp_media_item_artwork.h"
#include "platform/device/mp_media_library_folder_watch.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"

namespace fs = std::filesystem;

namespace {

std::mutex& defaultMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never released, so exit does not tear the default library and its watch down after the queues.
MPMediaLibraryPtr& defaultLibrary() {
    static auto* library = new MPMediaLibraryPtr;
    return *library;
}

bool isMediaExtension(const fs::path& path) {
    static const std::set<std::string> extensions{"mp4", "m4v", "mov", "3gp", "3gpp", "m4a", "m4b",
                                                  "mp3", "aac", "wav", "aif", "aiff", "caf"};
    std::string extension = path.extension().string();
    // The extension still has its dot here, so this drops both a name without one and a name
    // ending in a bare dot.
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extensions.count(extension) != 0;
}

std::int64_t modificationTimeOf(const struct stat& info) {
    // Nanoseconds let the probe cache tell apart two writes that fall within the same second.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The id of an "ipod-library" URL's "id" query parameter; 0 when there is none.
std::uint64_t persistentIDOfAssetURL(const NSURL& url) {
    for (const QueryPair& pair : queryPairs(url.query().value_or(""))) {
        // The largest 64-bit value has 20 digits, but not all 20-digit numbers fit:
        // 99999999999999999999 passes this test, makes stoull throw and ends as 0, the value for
        // no id.
        if (pair.hasValue && pair.name == "id" && !pair.value.empty() && pair.value.size() <= 20 &&
            std::all_of(pair.value.begin(), pair.value.end(), [](unsigned char c) { return std::isdigit(c); })) {
            try {
                return std::stoull(pair.value);
            } catch (const std::out_of_range&) {
                return 0;
            }
        }
    }
    return 0;
}

// The resolver holds no library but asks for the default one at each call, so it follows a
// replacement made through setDefaultMediaLibrary.
void installResolver() {
    static std::once_flag once;
    std::call_once(once, [] {
        LibraryItemFiles::setResolver("ipod-library", [](const NSURL& url) {
            const std::uint64_t id = persistentIDOfAssetURL(url);
            return id == 0 ? std::string() : MPMediaLibrary::defaultMediaLibrary()->pathForPersistentID(id);
        });
    });
}

// XDG_MUSIC_DIR of the user's user-dirs.dirs ("$HOME/Music" style), "" when it names none.
std::string xdgMusicFolder(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && *configHome ? configHome : home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        const std::string key = "XDG_MUSIC_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home "/home/u", the value "$HOME/Music" becomes "/home/u/Music". A value that is
        // still not absolute is passed over and the search goes on to later lines.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
    }
    return "";
}

}  // namespace

MPMediaLibraryPtr MPMediaLibrary::defaultMediaLibrary() {
    installResolver();
    std::lock_guard lock(defaultMutex());
    // Creation under the lock gives threads that race here the same library. The folder setting is
    // read only at this point, so changing it later has no effect on the open library.
    if (!defaultLibrary()) defaultLibrary() = std::make_shared<MPMediaLibrary>(defaultFolderPath());
    return defaultLibrary();
}

void MPMediaLibrary::setDefaultMediaLibrary(MPMediaLibraryPtr library) {
    installResolver();
    std::lock_guard lock(defaultMutex());
    defaultLibrary() = std::move(library);
}

std::string MPMediaLibrary::defaultFolderPath() {
    const std::string configured = NSUserDefaults::standardUserDefaults()->stringForKey(MPMediaLibraryFolderDefaultsKey);
    if (!configured.empty()) return configured;
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable && *homeVariable ? homeVariable : "/";
    const std::string xdg = xdgMusicFolder(home);
    return xdg.empty() ? (fs::path(home) / "Music").string() : xdg;
}

MPMediaLibrary::MPMediaLibrary(std::string folderPath) : folderPath_(std::move(folderPath)) {}

MPMediaLibrary::~MPMediaLibrary() {
    // Takes back the URLs this library registered, which would otherwise outlive it in
    // LibraryItemFiles.
    for (const auto& [url, path] : registered_) LibraryItemFiles::unregisterItem(NSURL::URLWithString(url));
}

bool MPMediaLibrary::walk(std::vector<FileEntry>& files, std::int64_t* newest) const {
    struct stat info {};
    // Because stat follows links, the music folder itself may be a symbolic link to a folder.
    if (::stat(folderPath_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const fs::path root(folderPath_);
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) return false;
    if (newest) *newest = std::max(*newest, modificationTimeOf(info));
    // The iterator's paths begin with the root as given and one separator.
    const std::string rootPrefix = (root / "").string();
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        const bool folder = it->is_directory(error);
        // Skipping a hidden folder's own entry is not enough: without cancelling the descent, the
        // iterator would still go into it. Linked folders are left out too, while links to files
        // are kept.
        if (path.filename().string().front() == '.' || (folder && it->is_symlink(error))) {
            if (folder) it.disable_recursion_pending();
            continue;
        }
        if (folder) {
            // Adding, removing or renaming an entry changes its folder's time, so a deletion shows
            // here although no remaining file became newer.
            if (newest && ::stat(path.c_str(), &info) == 0) *newest = std::max(*newest, modificationTimeOf(info));
            continue;
        }
        // One stat per media file, following links to the file they name.
        if (!isMediaExtension(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        FileEntry entry;
        entry.path = path.string();
        // For the root "/m" the prefix is "/m/", so "/m/a/b.mp3" gives "a/b.mp3". Item ids are
        // derived from this text, so they survive moving the whole folder but not renaming a file
        // in it.
        entry.relativePath = entry.path.substr(rootPrefix.size());
        entry.size = static_cast<std::uintmax_t>(info.st_size);
        entry.modificationTime = modificationTimeOf(info);
        if (newest) *newest = std::max(*newest, entry.modificationTime);
        files.push_back(std::move(entry));
    }
    // Directory order is unspecified; sorting gives callers the same order for the same set of
    // files.
    std::sort(files.begin(), files.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.relativePath < b.relativePath; });
    return true;
}

std::optional<std::vector<MPMediaItemPtr>> MPMediaLibrary::allItems() {
    std::lock_guard lock(readMutex_);
    std::vector<FileEntry> files;
    if (!walk(files, nullptr)) return std::nullopt;

    // A fresh map is filled and then replaces probes_, which drops the entries of files that are
    // gone.
    std::map<std::string, Probe> probes;
    // These pointers lead into files, so that vector must not change until the probing is done.
    std::vector<const FileEntry*> unprobed;
    for (const auto& file : files) {
        auto known = probes_.find(file.path);
        // Size and time must both match. A file that could not be probed is remembered as well,
        // with a null item, and is not opened again until it changes.
        if (known != probes_.end() && known->second.size == file.size &&
            known->second.modificationTime == file.modificationTime) {
            probes.emplace(file.path, known->second);
        } else {
            unprobed.push_back(&file);
        }
    }
    // New and changed files are probed on a few threads of their own.
    std::vector<Probe> results(unprobed.size());
    std::atomic<std::size_t> next{0};
    auto probeFiles = [&] {
        // The atomic counter hands each index to one thread, so each slot of results has a single
        // writer and needs no lock. The vector has its full size beforehand and does not move
        // meanwhile.
        for (std::size_t i = next++; i < unprobed.size(); i = next++) {
            const FileEntry& file = *unprobed[i];
            results[i].size = file.size;
            results[i].modificationTime = file.modificationTime;
            if (auto description = MPProbeMediaFile(file.path)) {
                ValueDictionary properties = MPMediaFileItemProperties::propertiesForFile(file.relativePath, *description);
                if (description->hasArtwork)
                    properties[MPMediaItemPropertyArtwork] = Value(std::make_shared<MPMediaItemArtwork>(file.path));
                results[i].item = std::make_shared<MPMediaItem>(std::move(properties));
            }
        }
    };
    // hardware_concurrency may return 0, hence the lower bound of 1. Three files on 16 cores give
    // min(3, 8) = 3: two new threads plus the calling one. With nothing to probe, no thread
    // starts.
    const std::size_t threadCount =
        std::min<std::size_t>(unprobed.size(), std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < threadCount; ++i) threads.emplace_back(probeFiles);
    probeFiles();
    // The joins must come before results is read: they end the writes to it and to the locals the
    // threads use by reference.
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < unprobed.size(); ++i) probes[unprobed[i]->path] = std::move(results[i]);
    probes_ = std::move(probes);

    std::vector<MPMediaItemPtr> items;
    std::map<std::string, std::string> registered;
    for (const auto& file : files) {
        const MPMediaItemPtr& item = probes_[file.path].item;
        if (!item) continue;
        items.push_back(item);
        registered[item->valueForProperty(MPMediaItemPropertyAssetURL).stringValue()] = file.path;
    }
    updateRegisteredFiles(registered);
    return items;
}

// Applies only the difference from the last read, so an unchanged folder causes no calls to
// LibraryItemFiles. The caller holds readMutex_, which guards registered_.
void MPMediaLibrary::updateRegisteredFiles(const std::map<std::string, std::string>& files) {
    for (const auto& [url, path] : registered_) {
        if (!files.count(url)) LibraryItemFiles::unregisterItem(NSURL::URLWithString(url));
    }
    for (const auto& [url, path] : files) {
        auto known = registered_.find(url);
        if (known == registered_.end() || known->second != path) LibraryItemFiles::registerFile(NSURL::URLWithString(url), path);
    }
    registered_ = files;
}

std::string MPMediaLibrary::pathForPersistentID(std::uint64_t persistentID) const {
    std::vector<FileEntry> files;
    if (!walk(files, nullptr)) return "";
    for (const auto& file : files) {
        // An id cannot be turned back into a path, so each file's id is computed until one
        // matches. The cache is not consulted, so this works before the first allItems() and takes
        // no lock.
        if (MPMediaFileItemProperties::persistentIDForText("item", file.relativePath) == persistentID) return file.path;
    }
    return "";
}

NSDate MPMediaLibrary::lastModifiedDate() const {
    std::vector<FileEntry> files;
    std::int64_t newest = 0;
    // The walk runs before mutex_ is taken, so slow disk access does not hold up
    // noteLibraryChange. If the folder cannot be read, newest stays 0 and the date is 1970 unless
    // a change was recorded.
    walk(files, &newest);
    NSDate date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(newest) / 1e9);
    std::lock_guard lock(mutex_);
    if (newestChangeSeen_ && *newestChangeSeen_ > date) date = *newestChangeSeen_;
    return date;
}

void MPMediaLibrary::beginGeneratingLibraryChangeNotifications() {
    std::lock_guard lock(mutex_);
    // Only the first begin creates the watch; after two begins, the first end leaves it running
    // and the second stops it.
    if (generating_++ > 0) return;
    // The library owns the watch, so a strong pointer in its callback would form a cycle and keep
    // both alive.
    std::weak_ptr<NSObject> weak = weak_from_this();
    watch_ = std::make_unique<MPMediaLibraryFolderWatch>(folderPath_, [weak] {
        if (auto self = weak.lock()) std::static_pointer_cast<MPMediaLibrary>(self)->noteLibraryChange();
    });
}

void MPMediaLibrary::endGeneratingLibraryChangeNotifications() {
    // Declared outside the locked block so that the watch is destroyed after mutex_ is released;
    // its callback takes the same mutex in noteLibraryChange.
    std::unique_ptr<MPMediaLibraryFolderWatch> stopped;
    {
        std::lock_guard lock(mutex_);
        // Testing for 0 first keeps an unmatched end from driving the count negative, which would
        // throw off later begins.
        if (generating_ == 0 || --generating_ > 0) return;
        stopped = std::move(watch_);
    }
}

void MPMediaLibrary::noteLibraryChange() {
    {
        std::lock_guard lock(mutex_);
        // The time is recorded even when a posting is already pending, so lastModifiedDate()
        // reflects the latest change of a burst.
        newestChangeSeen_ = NSDate::date();
        if (postPending_) return;
        postPending_ = true;
    }
    // A library released before the main queue gets to this block is not kept alive for it, and
    // nothing is posted.
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<MPMediaLibrary>(weak.lock());
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // Cleared before posting, so a change that arrives while observers run queues another
            // notification. The lock is released first as well, because observers may call methods
            // that take this non-recursive mutex.
            self->postPending_ = false;
        }
        NSNotificationCenter::defaultCenter().postNotificationName(MPMediaLibraryDidChangeNotification, Value(self));
    });
}
