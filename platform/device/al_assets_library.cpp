/*
 * Turns scans of the folder into asset groups and single assets. The public methods queue their
 * work on the state's queue, where the folder is read, and pass finished objects to the main queue
 * for the caller's blocks. Reads rebuild the identifier map and the item URL registrations, which
 * have no lock and rely on being used on that queue. Queued blocks hold the state and not the
 * library, so a library may go away while a read is under way.
 */
#include "platform/device/al_assets_library.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/device/al_camera_roll_scanner.h"
#include "platform/device/library_item_files.h"
#include "platform/device/mp_media_library_folder_watch.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// XDG_PICTURES_DIR of the user-dirs file, with $HOME expanded; empty when it names none.
std::string xdgPicturesFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    const std::string config = configHome != nullptr && *configHome != '\0' ? configHome : homeFolder() + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(dirs, line)) {
        // The key must start the line, so a line commented out with # does not match.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/user, "$HOME/Photos" becomes /home/user/Photos once its quotes are off.
        if (value.compare(0, 5, "$HOME") == 0) value = homeFolder() + value.substr(5);
        // An empty or relative value is passed over and the search goes on, so the first absolute
        // path wins.
        if (!value.empty() && value.front() == '/') return value;
    }
    return "";
}

// The value of the query parameter "id" of an asset URL; empty when there is none.
std::string identifierOfURL(const NSURL& url) {
    return queryValue(url.query().value_or(""), "id").value_or("");
}

}  // namespace

// The reading and watching side, shared with the blocks it queues so that they outlive nothing they use.
struct ALAssetsLibrary::State : std::enable_shared_from_this<ALAssetsLibrary::State> {
    State(std::string folder, ALAssetsLibrary* owner)
        : folder(std::move(folder)), queue(DispatchQueue::create("ALAssetsLibrary")), owner(owner) {}

    ~State() {
        // Runs when the last holder lets go, which may be a queued block that outlives the
        // library; until then the item URLs stay registered.
        for (const auto& url : registered) LibraryItemFiles::unregisterItem(url);
    }

    // Reads the folder on the state's queue, keeping the item URLs of its files registered.
    NSErrorPtr read(ALCameraRollContents* contents) {
        NSErrorPtr error = scanner.scan(folder, contents);
        std::set<NSURL> current;
        // Cleared before the error is looked at, so after a failed scan no identifier is known and
        // lookUp has to read again.
        byIdentifier.clear();
        if (!error) {
            for (const auto& file : contents->assets) {
                current.insert(file->url);
                byIdentifier[file->identifier] = file;
                LibraryItemFiles::registerFile(file->url, file->path);
            }
        }
        // Drops what this read did not find. URLs still present are never unregistered in between,
        // and after a failed scan the current set is empty, so all earlier ones go.
        for (const auto& url : registered) {
            if (current.count(url) == 0) LibraryItemFiles::unregisterItem(url);
        }
        registered.swap(current);
        return error;
    }

    // On the state's queue: the file of an identifier as last read while it keeps its size, else as
    // the folder reads now; null when there is none or the folder cannot be read (error set).
    ALAssetFilePtr lookUp(const std::string& identifier, NSErrorPtr* error) {
        // Checked before the map, so a folder that has since gone or been locked gives its error
        // and not a remembered file.
        if ((*error = ALCameraRollScanner::folderError(folder))) return nullptr;
        auto found = byIdentifier.find(identifier);
        struct stat info {};
        if (found != byIdentifier.end() && ::stat(found->second->path.c_str(), &info) == 0 &&
            info.st_size == found->second->size) {
            return found->second;
        }
        ALCameraRollContents contents;
        if ((*error = read(&contents))) return nullptr;
        // The read cleared and refilled the map, so the earlier iterator is no longer valid and
        // the search has to be repeated.
        found = byIdentifier.find(identifier);
        return found == byIdentifier.end() ? nullptr : found->second;
    }

    // On the state's queue: watches the whole tree on one inotify instance.
    void watchFolders() {
        // The state owns the watch, and the watch owns this callback; a strong pointer here would
        // keep both alive for good.
        std::weak_ptr<State> weak = weak_from_this();
        watch = std::make_unique<MPMediaLibraryFolderWatch>(folder, [weak] {
            if (auto state = weak.lock()) state->folderChanged();
        });
    }

    // Takes a strong reference to the library under the lock, then posts without it. A library
    // that is being destroyed, or that no shared pointer owns, gives null here and no
    // notification.
    void folderChanged() {
        std::shared_ptr<NSObject> library;
        {
            std::lock_guard lock(ownerMutex);
            if (owner != nullptr) library = owner->weak_from_this().lock();
        }
        if (!library) return;
        // The block holds the library, so the notification's object is alive while the observers
        // run.
        DispatchQueue::main()->async([library] {
            NSNotificationCenter::defaultCenter().postNotificationName(ALAssetsLibraryChangedNotification, Value(library));
        });
    }

    // Waits for a folderChanged that is just reading the pointer; later ones find null and post
    // nothing.
    void detach() {
        std::lock_guard lock(ownerMutex);
        owner = nullptr;
    }

    const std::string folder;
    const DispatchQueuePtr queue;
    ALCameraRollScanner scanner;
    // The item URLs this state has registered, kept so that the next read or the destructor can
    // take them back.
    std::set<NSURL> registered;
    // The files of the last read by identifier; empty before the first read and after a failed
    // one.
    std::map<std::string, ALAssetFilePtr> byIdentifier;
    // Made and released in blocks on the state's queue.
    std::unique_ptr<MPMediaLibraryFolderWatch> watch;
    std::mutex ownerMutex;
    // A plain pointer back, guarded by ownerMutex and null once the library's destructor has
    // begun.
    ALAssetsLibrary* owner;
};

std::string ALAssetsLibrary::defaultFolderPath() {
    const std::string configured = NSUserDefaults::standardUserDefaults()->stringForKey(ALAssetsLibraryFolderDefaultsKey);
    if (!configured.empty()) return configured;
    const std::string xdg = xdgPicturesFolder();
    return xdg.empty() ? homeFolder() + "/Pictures" : xdg;
}

ALAssetsLibrary::ALAssetsLibrary() : ALAssetsLibrary(defaultFolderPath()) {}

ALAssetsLibrary::ALAssetsLibrary(std::string folderPath)
    : folderPath_(std::move(folderPath)), state_(std::make_shared<State>(folderPath_, this)) {
    // Returns before the resolver is set, so a library without a folder leaves the present
    // resolver in place.
    if (folderPath_.empty()) return;
    // Cannot be done in the state's constructor, as weak_from_this works only once a shared
    // pointer owns the state.
    state_->queue->async([state = state_] { state->watchFolders(); });
    // Item URLs asked for before a read (stored ones, after a restart) are found by reading the folder.
    std::weak_ptr<State> weak = state_;
    // The resolver may outlast the library, so it holds the state weakly and answers an empty path
    // when the state is gone.
    LibraryItemFiles::setResolver("assets-library", [weak](const NSURL& itemURL) {
        auto state = weak.lock();
        if (!state) return std::string();
        const std::string identifier = identifierOfURL(itemURL);
        std::string path;
        // The caller waits here, possibly for a whole scan. The folder's error is dropped, so an
        // unreadable folder and an unknown identifier both give the empty path.
        state->queue->sync([&] {
            NSErrorPtr error;
            if (auto file = state->lookUp(identifier, &error)) path = file->path;
        });
        return path;
    });
}

ALAssetsLibrary::~ALAssetsLibrary() {
    // Comes first, so that changes seen before the watch is released below no longer reach this
    // object.
    state_->detach();
    state_->queue->async([state = state_] { state->watch.reset(); });
}

void ALAssetsLibrary::enumerateGroupsWithTypes(ALAssetsGroupType types, GroupsEnumerationResultsBlock resultBlock,
                                               AccessFailureBlock failureBlock) {
    auto state = state_;
    state->queue->async([state, types, resultBlock = std::move(resultBlock), failureBlock = std::move(failureBlock)] {
        ALCameraRollContents contents;
        NSErrorPtr error = state->read(&contents);
        std::vector<ALAssetsGroupPtr> groups;
        if (!error) {
            auto assetsOf = [](const std::vector<ALAssetFilePtr>& files) {
                std::vector<ALAssetPtr> assets;
                for (const auto& file : files) assets.push_back(std::make_shared<ALAsset>(file));
                return assets;
            };
            // The types are tested bit by bit: Album | SavedPhotos is 2 | 16 = 18 and gives both
            // kinds, as does ALAssetsGroupAll. Other bits add nothing.
            if (types & ALAssetsGroupAlbum) {
                for (const auto& [name, files] : contents.albums) {
                    groups.push_back(std::make_shared<ALAssetsGroup>(name, ALAssetsGroupAlbum,
                                                                     ALAssetIdentifierForRelativePath(name + "/"),
                                                                     assetsOf(files)));
                }
            }
            if (types & ALAssetsGroupSavedPhotos) {
                groups.push_back(std::make_shared<ALAssetsGroup>("Camera Roll", ALAssetsGroupSavedPhotos,
                                                                 ALAssetIdentifierForRelativePath("/"),
                                                                 assetsOf(contents.assets)));
            }
        }
        // The groups are complete by now, so the main queue does not touch the state. A video in
        // an album and in saved photos has two ALAsset objects over one file record.
        DispatchQueue::main()->async([error, groups, resultBlock, failureBlock] {
            if (error) {
                if (failureBlock) failureBlock(error);
                return;
            }
            if (!resultBlock) return;
            bool stop = false;
            for (const auto& group : groups) {
                resultBlock(group, &stop);
                if (stop) return;
            }
            resultBlock(nullptr, &stop);
        });
    });
}

void ALAssetsLibrary::assetForURL(const NSURL& assetURL, AssetForURLResultBlock resultBlock,
                                  AccessFailureBlock failureBlock) {
    auto state = state_;
    const std::string identifier = identifierOfURL(assetURL);
    state->queue->async([state, identifier, resultBlock = std::move(resultBlock), failureBlock = std::move(failureBlock)] {
        NSErrorPtr error;
        ALAssetFilePtr file = identifier.empty() ? nullptr : state->lookUp(identifier, &error);
        // A URL without an id skips the look-up, but the folder is still checked, so a missing
        // folder is reported as an error and not as an asset that was not found.
        if (identifier.empty()) error = ALCameraRollScanner::folderError(state->folder);
        ALAssetPtr asset = file ? std::make_shared<ALAsset>(file) : nullptr;
        DispatchQueue::main()->async([error, asset, resultBlock, failureBlock] {
            if (error) {
                if (failureBlock) failureBlock(error);
            } else if (resultBlock) {
                resultBlock(asset);
            }
        });
    });
}
