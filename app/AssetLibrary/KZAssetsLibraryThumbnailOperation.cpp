/*
 * Looks an asset up by URL, takes a picture from it and hands the scaled picture or an error to
 * the completion. Control runs from main() to the library's callback, then extractFromAsset() and
 * scaledImage(), and each path ends in finish(), which reports once and then marks the operation
 * finished. Cancelling does not interrupt a running step: isCancelled() is checked between steps
 * and a last time in finish(). The mutex covers the stored cancellation error and the completed
 * flag.
 */
#include "app/AssetLibrary/KZAssetsLibraryThumbnailOperation.h"

#include <algorithm>
#include <cmath>

#include "app/Categories/NSError+KZ.h"
#include "platform/graphics/cg_bitmap_context.h"

namespace {

NSErrorPtr extractionError(long code, const std::string& description) {
    return NSError::errorWithDomain(KZErrorDomain, code, {{NSLocalizedDescriptionKey, Value(description)}});
}

}  // namespace

KZAssetsLibraryThumbnailOperation::KZAssetsLibraryThumbnailOperation(ALAssetsLibraryPtr assetsLibrary, NSURL assetURL,
                                                                     CGSize size, Completion completion)
    : assetsLibrary_(std::move(assetsLibrary)),
      assetURL_(std::move(assetURL)),
      size_(size),
      completion_(std::move(completion)) {}

void KZAssetsLibraryThumbnailOperation::setExecuting(bool executing) {
    // exchange() returns the old value, so observers are told only when the state really changes,
    // and after the new value is in place.
    if (executing_.exchange(executing) != executing) didChangeValueForKey(NSOperationIsExecutingKey);
}

void KZAssetsLibraryThumbnailOperation::setFinished(bool finished) {
    if (finished_.exchange(finished) != finished) didChangeValueForKey(NSOperationIsFinishedKey);
}

void KZAssetsLibraryThumbnailOperation::start() { main(); }

void KZAssetsLibraryThumbnailOperation::cancelExtractionWithError(const NSErrorPtr& error) {
    {
        // The error is stored before cancel(): finish() reads it once it sees the cancelled state,
        // and in the other order could report the default -5 error instead.
        std::lock_guard lock(mutex_);
        cancelationError_ = error;
    }
    cancel();
}

void KZAssetsLibraryThumbnailOperation::main() {
    setExecuting(true);
    if (isCancelled()) {
        finish(nullptr, nullptr);
        return;
    }
    // The callbacks hold a strong reference, which keeps the operation alive after main() returns;
    // shared_from_this() needs it to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<KZAssetsLibraryThumbnailOperation>(shared_from_this());
    assetsLibrary_->assetForURL(
        assetURL_, [self](const ALAssetPtr& asset) { self->extractFromAsset(asset); },
        [self](const NSErrorPtr& error) { self->finish(nullptr, error); });
}

void KZAssetsLibraryThumbnailOperation::extractFromAsset(const ALAssetPtr& asset) {
    if (isCancelled() || !asset) {
        finish(nullptr, nullptr);
        return;
    }
    auto representation = asset->defaultRepresentation();
    if (isCancelled()) {
        finish(nullptr, nullptr);
        return;
    }
    CGImageRef picture = representation ? representation->fullResolutionImage() : nullptr;
    UIImageOrientation orientation =
        representation ? static_cast<UIImageOrientation>(representation->orientation()) : UIImageOrientationUp;
    if (!picture) {
        if (isCancelled()) {
            finish(nullptr, nullptr);
            return;
        }
        // The fallback is taken as upright; the representation's orientation goes only with its
        // own full-resolution picture.
        picture = asset->aspectRatioThumbnail();
        orientation = UIImageOrientationUp;
    }
    if (isCancelled() || !picture) {
        finish(nullptr, nullptr);
        return;
    }
    finish(scaledImage(picture, orientation, size_), nullptr);
}

UIImagePtr KZAssetsLibraryThumbnailOperation::scaledImage(const CGImageRef& picture, UIImageOrientation orientation,
                                                          CGSize size) {
    if (!picture) return nullptr;
    const double w = static_cast<double>(picture->width());
    const double h = static_cast<double>(picture->height());
    double a = size.width;
    double b = size.height;
    if (a == 0 && b == 0) {
        a = w;
        b = h;
    }
    // The larger ratio makes the picture cover both sides. For 400x200 into 100x100 it is
    // max(0.25, 0.5) = 0.5, so the picture is drawn 200x100 at x = -50 and loses 50 drawn pixels
    // left and right.
    const double e = std::min(1.0, std::max(a / w, b / h));
    if (a < 1 || b < 1 || e > 0.99) return UIImage::imageWithCGImage(picture, 1.0, orientation);
    const auto width = static_cast<std::size_t>(a);
    const auto height = static_cast<std::size_t>(b);
    CGContextRef context = CGBitmapContextCreate(width, height, 8, 4 * width, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaNoneSkipFirst);
    if (!context) return nullptr;
    const double drawnWidth = std::ceil(w * e);
    const double drawnHeight = std::ceil(h * e);
    const double x = drawnWidth == a ? 0 : -(drawnWidth - a) / 2;
    const double y = drawnHeight == b ? 0 : -(drawnHeight - b) / 2;
    CGContextDrawImage(context, CGRect{{x, y}, {drawnWidth, drawnHeight}}, picture);
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), 1.0, orientation);
}

void KZAssetsLibraryThumbnailOperation::finish(const UIImagePtr& image, const NSErrorPtr& error) {
    NSErrorPtr reported;
    UIImagePtr delivered;
    {
        std::lock_guard lock(mutex_);
        if (completed_) return;
        completed_ = true;
        // Cancellation wins even over a picture that is ready or an error from the library.
        if (isCancelled()) {
            reported = cancelationError_ ? cancelationError_ : extractionError(-5, "Extraction canceled");
        } else {
            reported = error ? error : (image ? nullptr : extractionError(-1, "Unknown extraction error"));
            if (!reported) delivered = image;
        }
    }
    // Called outside the lock, since std::mutex is not recursive and the completion may call
    // cancelExtractionWithError().
    if (completion_) completion_(delivered, reported);
    setFinished(true);
    setExecuting(false);
}
