/*
 * Finds or makes a picture for a source URL and keeps the result as image files in a persistent
 * cache. posterImageForSize first tries the file cached for the requested size, then calls the
 * virtual readPosterImageFromFileURLForSize, which starts from the own-size cached file or
 * extracts the picture and scales it. Each such call overwrites parseError_, isFileCached_ and
 * cachedImageURL_, so their getters describe only the latest read. The static helpers for
 * decoding, video frames and encoding touch none of that state.
 */
#include "app/ArtworkSupport/KZArtworkReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/Categories/UIImage+KZ.h"
#include "platform/avfoundation/av_asset_image_generator.h"
#include "platform/avfoundation/av_utilities.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/graphics/cg_bitmap_context.h"
#include "platform/graphics/cg_cairo.h"
#include "platform/graphics/cg_image_source.h"

namespace {

// Both sides must be zero: a size such as 100 x 0 counts as a requested size.
bool isZero(const CGSize& size) { return size.width == 0 && size.height == 0; }

bool fileExistsAt(const NSURL& url) { return url && NSFileManager::defaultManager().fileExistsAtPath(url.path()); }

}  // namespace

std::string KZArtworkReader::lowercasedExtension(const NSURL& url) {
    std::string extension = url.pathExtension();
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which non-ASCII bytes can be.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

UIImagePtr KZArtworkReader::posterImageForSize(const CGSize& size) {
    parseError_.reset();
    isFileCached_ = false;
    cachedImageURL_ = KZArtworkManager::persistentCacheImageURLForSourceURL(fileURL_, size);
    if (fileExistsAt(cachedImageURL_)) {
        // A cached file that exists but does not decode is not an error: control falls through and
        // the picture is made again from the source.
        if (UIImagePtr cached = readImageFromFileURL(cachedImageURL_, CGSize{})) {
            isFileCached_ = true;
            triggerImageDecoding(cached);
            return cached;
        }
    }
    NSErrorPtr error;
    UIImagePtr picture = readPosterImageFromFileURLForSize(fileURL_, size, &error);
    parseError_ = error;
    // The own-size picture is cached even when resized caching is off. A failed write only leaves
    // isFileCached_ false; the picture is still returned.
    if (picture && !error && cachedImageURL_ && (isZero(size) || allowResizedImageCaching_)) {
        isFileCached_ = saveImage(picture, cachedImageURL_.path(), lowercasedExtension(fileURL_), nullptr);
    }
    return picture;
}

// Goes through posterImageForSize, so it also updates the state of the last read and may write
// cache files.
std::optional<NSData> KZArtworkReader::encodedPosterImageForSize(const CGSize& size, const std::string& fileExtension) {
    UIImagePtr picture = posterImageForSize(size);
    return picture ? encodeImage(picture, fileExtension) : std::nullopt;
}

UIImagePtr KZArtworkReader::readPosterImageFromFileURLForSize(const NSURL& url, const CGSize& size, NSErrorPtr*) {
    const NSURL full = KZArtworkManager::persistentCacheImageURLForSourceURL(url, CGSize{});
    UIImagePtr picture = fileExistsAt(full) ? readImageFromFileURL(full, CGSize{}) : nullptr;
    if (!picture) {
        picture = readPosterImageFromFileURL(url);
        // This save ignores allowResizedImageCaching_, so later requests at other sizes can scale
        // from the file instead of extracting again. For the zero size the file is the one
        // posterImageForSize writes itself, so nothing is saved here.
        if (picture && !isZero(size) && full) saveImage(picture, full.path(), lowercasedExtension(url), nullptr);
    }
    if (picture && !isZero(size) && picture->size() != size) return imageScaledToSize(*picture, size);
    return picture;
}

// The null result makes the caller skip saving and scaling, so without an override only pictures
// already in the cache are returned.
UIImagePtr KZArtworkReader::readPosterImageFromFileURL(const NSURL&) { return nullptr; }

UIImagePtr KZArtworkReader::readImageFromFileURL(const NSURL& url, const CGSize& size) {
    CGImageSourceRef source = CGImageSourceCreateWithURL(url);
    if (!source) return nullptr;
    // Kept in the drawing surface's layout: the image (a tile's artwork, which the artwork cache keeps at
    // the cost of one copy) holds its pixels once, not again in the surface it is drawn from.
    auto imageOf = [](std::optional<CGImageSourcePixels> pixels) -> UIImagePtr {
        if (!pixels) return nullptr;
        return UIImage::imageWithCGImage(CGCairoImageFromRGBA(pixels->rgba.data(), pixels->width, pixels->height));
    };
    if (isZero(size)) return imageOf(CGImageSourceCopyPixelsAtIndex(source, 0, {{kCGImageSourceShouldCache, Value(true)}}));
    const ValueDictionary properties = CGImageSourceCopyPropertiesAtIndex(source, 0);
    auto width = properties.find(kCGImagePropertyPixelWidth);
    auto height = properties.find(kCGImagePropertyPixelHeight);
    const double w = width == properties.end() ? 0 : width->second.doubleValue();
    const double h = height == properties.end() ? 0 : height->second.doubleValue();
    // Used as it stands when the source does not report its pixel dimensions.
    double longest = std::max(size.width, size.height);
    if (w > 0 && h > 0) {
        // The scale at which the picture fills the size.
        const double m = std::max(size.width / w, size.height / h);
        longest = std::max(w * m, h * m);
    }
    const ValueDictionary options{{kCGImageSourceShouldCache, Value(true)},
                                  {kCGImageSourceCreateThumbnailFromImageIfAbsent, Value(true)},
                                  {kCGImageSourceThumbnailMaxPixelSize, Value(static_cast<long long>(longest))}};
    return imageOf(CGImageSourceCopyPixelsAtIndex(source, 0, options));
}

UIImagePtr KZArtworkReader::decodedImage(const UIImagePtr& image, const CGSize& size) {
    // The zero checks also protect the divisions by w0 and h0 below.
    if (!image || image->pixelWidth() == 0 || image->pixelHeight() == 0) return nullptr;
    const long long w0 = image->pixelWidth();
    const long long h0 = image->pixelHeight();
    // A requested side of 1 or less, or one not below the bitmap's, falls back to the bitmap's own
    // side, so the picture is never enlarged.
    long long w = size.width > 1 && size.width < w0 ? static_cast<long long>(size.width) : w0;
    long long h = size.height > 1 && size.height < h0 ? static_cast<long long>(size.height) : h0;
    // A strip of a requested size keeps the picture's aspect.
    if (static_cast<double>(w) / h > 5) {
        // A 1000 x 500 bitmap asked for at 600 x 100 has ratio 6, so h becomes 600 * 500 / 1000 =
        // 300.
        h = w * h0 / w0;
    } else if (static_cast<double>(h) / w > 5) {
        w = h * w0 / h0;
    }
    double width = static_cast<double>(w);
    double height = static_cast<double>(h);
    if (w != w0 || h != h0) {
        const CGRect fitted = AVMakeRectWithAspectRatioInsideRect(CGSize{static_cast<double>(w0), static_cast<double>(h0)},
                                                                  CGRectMake(0, 0, width, height));
        // The fitted rectangle is centred, so twice its origin is the empty margin to cut off. A
        // 1000 x 500 bitmap at 300 x 300 fits as 300 x 150 with y = 75, and height becomes 300 -
        // 150 = 150.
        width -= 2 * fitted.origin.x;
        height -= 2 * fitted.origin.y;
    }
    // A very thin picture can round to 0 on one side, and a bitmap context needs at least one
    // pixel each way.
    const auto pixelsWide = static_cast<std::size_t>(std::max(1L, std::lround(width)));
    const auto pixelsHigh = static_cast<std::size_t>(std::max(1L, std::lround(height)));
    CGContextRef context =
        CGBitmapContextCreate(pixelsWide, pixelsHigh, 8, pixelsWide * 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipFirst);
    CGImageRef picture = image->CGImage();
    if (!context || !picture) return nullptr;
    CGContextDrawImage(context, CGRectMake(0, 0, static_cast<double>(pixelsWide), static_cast<double>(pixelsHigh)), picture);
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
}

UIImagePtr KZArtworkReader::videoThumbnailFromAsset(const AVAssetPtr& asset, const std::string& allowedDataReferencePath) {
    if (!asset) return nullptr;
    const CMTime duration = asset->duration();
    if (!CMTIME_IS_VALID(duration) || duration.value <= 0) return nullptr;
    // Halving the value and keeping the timescale stays in integers: 9001/600 gives 4500/600,
    // which is 7.5 seconds.
    const CMTime middle = CMTimeMake(duration.value / 2, duration.timescale);
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    // Without the track's transform, a movie recorded with the camera turned would give a sideways
    // frame.
    generator->setAppliesPreferredTrackTransform(true);
    if (!allowedDataReferencePath.empty()) generator->setAllowedDataReferencePath(allowedDataReferencePath);
    NSErrorPtr error;
    CGImageRef frame = generator->copyCGImageAtTime(middle, nullptr, &error);
    return frame && !error ? UIImage::imageWithCGImage(frame) : nullptr;
}

void KZArtworkReader::triggerImageDecoding(const UIImagePtr& image) {
    if (!image) return;
    CGContextRef context = CGBitmapContextCreate(1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    // The rectangle has the image's full pixel size although the context holds one pixel; the
    // drawing serves only to make the image decode, and its result is dropped.
    CGContextDrawImage(context, CGRectMake(0, 0, image->pixelWidth(), image->pixelHeight()), image->CGImage());
}

bool KZArtworkReader::saveImage(const UIImagePtr& image, const std::string& path, const std::string& sourceExtension,
                                NSErrorPtr* error) {
    std::optional<NSData> data = encodeImage(image, sourceExtension);
    // A failed encoding returns before the path is touched. The error pointer may be null, as it
    // is for both cache saves above.
    if (!data) {
        if (error) *error = NSError::errorWithDomain(NSCocoaErrorDomain, 4, {{NSLocalizedDescriptionKey, Value("The image cannot be encoded")}});
        return false;
    }
    return writeFileContentsAtomically(path, *data, error);
}

std::optional<NSData> KZArtworkReader::encodeImage(const UIImagePtr& image, const std::string& fileExtension) {
    // Lower-cased here as well because encodedPosterImageForSize passes on its caller's extension
    // unchanged.
    std::string extension = fileExtension;
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == "jpg" || extension == "jpeg") return UIImageJPEGRepresentation(image, 0.9);
    if (extension == "png") return UIImagePNGRepresentation(image);
    std::optional<NSData> jpeg = UIImageJPEGRepresentation(image, 0.9);
    std::optional<NSData> png = UIImagePNGRepresentation(image);
    // If one encoding fails the other is returned, and if both fail the result is empty. Equal
    // lengths give PNG.
    if (jpeg && (!png || jpeg->size() < png->size())) return jpeg;
    return png;
}
