/*
 * Makes assets and groups from plain values and serves them through FakeAssetsLibrary, whose two
 * lookups return at once and answer later from the main queue. A test must therefore turn the main
 * run loop to get an answer. Groups, failure and clock are read when the queued block runs, so
 * changes made after the call still count.
 */
#pragma once

// A camera roll held in memory for importer tests: groups of assets made from file records, answered
// on the main queue like the folder-backed one, with a failure, a clock step and a hook between
// groups set by the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZImporterClock.h"
#include "platform/device/al_assets_library.h"
#include "platform/dispatch/queue.h"

namespace camera_roll_test {

// The URL gets the extension after the last dot of the name: clip.mp4 gives mp4, and a name
// without a dot gives MOV.
inline ALAssetPtr asset(const std::string& fileName, const std::string& identifier, double date = 1367680020.0,
                        double duration = 12.5, std::int64_t size = 4096) {
    auto file = std::make_shared<ALAssetFile>();
    file->fileName = fileName;
    file->relativePath = fileName;
    file->identifier = identifier;
    file->size = size;
    file->duration = duration;
    file->date = NSDate::dateWithTimeIntervalSince1970(date);
    const auto dot = fileName.rfind('.');
    file->url = ALAssetURLForIdentifier(identifier, dot == std::string::npos ? "MOV" : fileName.substr(dot + 1));
    return std::make_shared<ALAsset>(file);
}

// An asset whose URL is the given one.
inline ALAssetPtr assetWithURL(const std::string& fileName, const NSURL& url) {
    // Identifier and duration keep the defaults of ALAssetFile.
    auto file = std::make_shared<ALAssetFile>();
    file->fileName = fileName;
    file->relativePath = fileName;
    file->size = 1;
    file->url = url;
    file->date = NSDate::dateWithTimeIntervalSince1970(1367680020.0);
    return std::make_shared<ALAsset>(file);
}

// The queued blocks hold a bare pointer to this object, so it has to outlive the work it put on
// the main queue.
class FakeAssetsLibrary : public ALAssetsLibrary {
public:
    FakeAssetsLibrary() : ALAssetsLibrary(std::string()) {}

    void enumerateGroupsWithTypes(ALAssetsGroupType types, GroupsEnumerationResultsBlock resultBlock,
                                  AccessFailureBlock failureBlock) override {
        // Numbered at the call and not in the block, so the hook gets 1 for the first enumeration,
        // 2 for the second.
        const int call = ++enumerations;
        EXPECT_EQ(types, ALAssetsGroupAlbum | ALAssetsGroupSavedPhotos);
        DispatchQueue::main()->async([this, call, resultBlock, failureBlock] {
            // The clock moves before the answer, even if that is a failure.
            if (clock && clockStep > 0) clock->advance(clockStep);
            if (failure) {
                failureBlock(failure);
                return;
            }
            bool stop = false;
            for (std::size_t index = 0; index < groups.size(); ++index) {
                // The hook runs before the group is fetched and the size is read anew each round,
                // so it may replace or append groups. The current index must stay valid.
                if (beforeGroup) beforeGroup(call, index);
                resultBlock(groups[index], &stop);
                if (stop) return;
            }
            // A null group marks the end; it is not sent when the receiver has stopped the
            // enumeration.
            resultBlock(nullptr, &stop);
        });
    }

    void assetForURL(const NSURL& url, AssetForURLResultBlock resultBlock, AccessFailureBlock failureBlock) override {
        DispatchQueue::main()->async([this, url, resultBlock, failureBlock] {
            if (failure) {
                failureBlock(failure);
                return;
            }
            for (const auto& group : groups) {
                ALAssetPtr found;
                // The first group with a match wins; within a group it is the last match, as the
                // enumeration isn't stopped.
                group->enumerateAssetsUsingBlock([&](const ALAssetPtr& asset, std::size_t, bool*) {
                    if (asset && asset->defaultRepresentation()->url() == url) found = asset;
                });
                if (found) return resultBlock(found);
            }
            // An unknown URL is answered with a null asset, not with a failure.
            resultBlock(nullptr);
        });
    }

    // Read and written on the main thread.
    std::vector<ALAssetsGroupPtr> groups;
    // While set, it replaces the result of both lookups.
    NSErrorPtr failure;
    std::shared_ptr<KZSteppedImporterClock> clock;
    double clockStep = 0;
    std::function<void(int call, std::size_t groupIndex)> beforeGroup;
    std::atomic<int> enumerations{0};
};

inline ALAssetsGroupPtr album(const std::string& name, std::vector<ALAssetPtr> assets) {
    return std::make_shared<ALAssetsGroup>(name, ALAssetsGroupAlbum, name, std::move(assets));
}

inline ALAssetsGroupPtr savedPhotos(std::vector<ALAssetPtr> assets) {
    return std::make_shared<ALAssetsGroup>("Camera Roll", ALAssetsGroupSavedPhotos, "saved", std::move(assets));
}

}  // namespace camera_roll_test
