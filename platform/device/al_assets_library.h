#pragma once

// The camera roll: the videos of a folder of the user's (the user defaults key "cameraRollFolder",
// by default the XDG pictures folder). Saved photos are every video of the tree; each sub-folder of
// the top folder is an album of the videos in it. Results and change notifications arrive on the
// main queue. The files behind the asset URLs are library item files; the library made last answers
// for asset URLs not yet read. A folder that cannot be listed answers the access-denied error, a missing one the
// data-unavailable error.

#include <functional>
#include <memory>
#include <string>

#include "platform/device/al_asset.h"
#include "platform/device/al_assets_group.h"
#include "platform/device/al_assets_library_errors.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"

// Posted on the main queue, object the library, when the folder's tree changed.
inline const char* const ALAssetsLibraryChangedNotification = "ALAssetsLibraryChangedNotification";
inline const char* const ALAssetsLibraryFolderDefaultsKey = "cameraRollFolder";

class ALAssetsLibrary : public NSObject {
public:
    using GroupsEnumerationResultsBlock = std::function<void(const ALAssetsGroupPtr& group, bool* stop)>;
    using AssetForURLResultBlock = std::function<void(const ALAssetPtr& asset)>;
    using AccessFailureBlock = std::function<void(const NSErrorPtr& error)>;

    // The folder the user defaults name, else the XDG pictures folder.
    static std::string defaultFolderPath();

    ALAssetsLibrary();
    // An empty path reads nothing and watches nothing (for stand-ins that override the reads).
    explicit ALAssetsLibrary(std::string folderPath);
    ~ALAssetsLibrary() override;
    ALAssetsLibrary(const ALAssetsLibrary&) = delete;
    ALAssetsLibrary& operator=(const ALAssetsLibrary&) = delete;

    const std::string& folderPath() const { return folderPath_; }

    // Reads the folder off the main thread, then on the main queue calls the block with each group of
    // the types (the albums by name, then saved photos) and once with no group at the end, unless it
    // stopped; or the failure block with the folder's error.
    virtual void enumerateGroupsWithTypes(ALAssetsGroupType types, GroupsEnumerationResultsBlock resultBlock,
                                          AccessFailureBlock failureBlock);
    // On the main queue: the asset of an asset URL, null when there is none; or the folder's error.
    virtual void assetForURL(const NSURL& assetURL, AssetForURLResultBlock resultBlock, AccessFailureBlock failureBlock);

private:
    struct State;
    const std::string folderPath_;
    std::shared_ptr<State> state_;
};

using ALAssetsLibraryPtr = std::shared_ptr<ALAssetsLibrary>;
