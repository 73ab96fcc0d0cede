#pragma once

// Collects the videos of the camera roll as media items of the local device: every group of the
// album and saved-photos types, each video once across the groups, handed over in one batch.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/device/al_assets_library.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_operation.h"

class KZAssetsLibraryAssetCollectionOperation : public NSOperation {
public:
    using BatchBlock = std::function<void(const std::vector<KZMediaItemPtr>& items, const NSErrorPtr& error)>;
    using CompletionBlock = std::function<void(std::uint32_t count, const NSErrorPtr& error)>;
    // Whether the export session can write a container type (the item's file name and container follow it).
    using ExportTest = std::function<bool(std::int64_t containerType)>;
    // "Now", for the title of a video without a date.
    using Clock = std::function<double()>;

    KZAssetsLibraryAssetCollectionOperation(ALAssetsLibraryPtr assetsLibrary, std::uint32_t batchSize,
                                            BatchBlock batchBlock, CompletionBlock completionBlock);

    void setExportTest(ExportTest test) { exportTest_ = std::move(test); }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Runs main() also when cancelled before it started, so a cancelled collection still completes.
    bool isConcurrent() const override { return true; }
    void start() override;
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    // Blocks until the collection has finished and the completion block has run.
    void main() override;

    // The media item of one camera-roll video; null when the asset has no representation.
    static KZMediaItemPtr mediaItemForAsset(const ALAsset& asset, bool canExportMP4, double now);

    std::uint32_t batchSize() const { return batchSize_; }

private:
    void setExecuting(bool executing);
    void setFinished(bool finished);

    const ALAssetsLibraryPtr assetsLibrary_;
    const std::uint32_t batchSize_;
    const BatchBlock batchBlock_;
    const CompletionBlock completionBlock_;
    ExportTest exportTest_;
    Clock clock_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

using KZAssetsLibraryAssetCollectionOperationPtr = std::shared_ptr<KZAssetsLibraryAssetCollectionOperation>;
