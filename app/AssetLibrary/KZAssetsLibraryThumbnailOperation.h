#pragma once

// Makes one picture of a camera-roll asset at a requested size: scaled to fill the size, centred and
// cropped, never enlarged. It declares itself concurrent: it finishes when its result has been
// delivered (the asset arrives on the main thread), not when main() returns.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/device/al_assets_library.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_image.h"

class KZAssetsLibraryThumbnailOperation : public NSOperation {
public:
    using Completion = std::function<void(const UIImagePtr& image, const NSErrorPtr& error)>;

    // A size of zero asks for the picture's own size.
    KZAssetsLibraryThumbnailOperation(ALAssetsLibraryPtr assetsLibrary, NSURL assetURL, CGSize size,
                                      Completion completion);

    bool isConcurrent() const override { return true; }
    // Runs main() at once.
    void start() override;
    void main() override;
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void setExecuting(bool executing);
    void setFinished(bool finished);
    // Stores the error to report, then cancels.
    void cancelExtractionWithError(const NSErrorPtr& error);

    const NSURL& assetURL() const { return assetURL_; }
    CGSize size() const { return size_; }

    // The picture scaled to fill `size` (zero: its own size), centred and cropped, with scale 1 and its
    // orientation; the picture itself when it would shrink by a hundredth or less or a side is below 1;
    // null when the drawing surface cannot be made.
    static UIImagePtr scaledImage(const CGImageRef& picture, UIImageOrientation orientation, CGSize size);

private:
    void extractFromAsset(const ALAssetPtr& asset);
    void finish(const UIImagePtr& image, const NSErrorPtr& error);

    const ALAssetsLibraryPtr assetsLibrary_;
    const NSURL assetURL_;
    const CGSize size_;
    const Completion completion_;
    std::mutex mutex_;
    NSErrorPtr cancelationError_;
    bool completed_ = false;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

using KZAssetsLibraryThumbnailOperationPtr = std::shared_ptr<KZAssetsLibraryThumbnailOperation>;
