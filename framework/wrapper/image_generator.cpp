/*
 * Turns a time in a local file into a scaled image by calling the thumbnail service, checking the
 * raw pixels and drawing them into a bitmap of the final size. The list request and the poster
 * both go through copyCGImageAtTime, the former on a detached thread. The poster is shared under a
 * mutex, while the duration and the cancel generation are atomics.
 */
#include "framework/wrapper/image_generator.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/thumbnail/get_thumbnail.h"
#include "framework/wrapper/framework_start.h"
#include "platform/graphics/cg_bitmap_context.h"

namespace {

constexpr double kFirstPosterTime = 30;

NSErrorPtr ThumbnailError(double seconds)
{
    char text[96];
    std::snprintf(text, sizeof text, "Fail to get thumbnail at time %f.", seconds);
    return NSError::errorWithDomain(ImageGeneratorDomain, 1, {{NSLocalizedDescriptionKey, Value(std::string(text))}});
}

}  // namespace

std::shared_ptr<ImageGenerator> ImageGenerator::initWithContentURL(const NSURL& url)
{
    return std::shared_ptr<ImageGenerator>(new ImageGenerator(url));
}

CGImageRef ImageGenerator::posterImage() const
{
    // copyPosterCGImage may be replacing the picture on another thread, so the reference is copied
    // under the lock.
    std::lock_guard lock(mPosterMutex);
    return mPosterImage;
}

NSErrorPtr ImageGenerator::posterError() const
{
    std::lock_guard lock(mPosterMutex);
    return mPosterError;
}

// Returns null on failure and then fills error, if given, leaving actualTime untouched; on success
// error is reset to null. A URL that is not a file URL leaves the path empty and fails without
// starting the framework.
CGImageRef ImageGenerator::copyCGImageAtTime(double seconds, double* actualTime, NSErrorPtr* error)
{
    // The path goes as its file-system bytes (UTF-8), so names beyond ASCII work.
    const std::string path = mContentURL.isFileURL() ? mContentURL.path() : std::string();
    char* pixels = nullptr;
    int width = 0, height = 0, bitsPerPixel = 0;
    unsigned actualMs = 0, durationMs = 0;
    if (!path.empty())
        StartFramework();
    const QZRESULT result = path.empty() ? QZR_FAIL
                                         : getThumbnail(path.c_str(), static_cast<unsigned>(seconds * 1000), &pixels,
                                                        &width, &height, &bitsPerPixel, &actualMs, &durationMs);
    // The depth must be 32 bits because the rows are taken below as width * 4 bytes. Freeing is
    // fine here even if no buffer came back, as free accepts null.
    if (QZ_FAILED(result) || !pixels || width <= 0 || height <= 0 || bitsPerPixel != 32) {
        std::free(pixels);
        if (error)
            *error = ThumbnailError(seconds);
        return nullptr;
    }
    // The exchange succeeds only while the duration is still 0, so the first one found stays. It
    // is kept in whole seconds, and a file shorter than one second leaves it at 0, which reads as
    // unknown.
    uint32_t known = 0;
    if (durationMs != 0)
        mDuration.compare_exchange_strong(known, durationMs / 1000);
    // The decoder's pixels with no alpha: the fourth byte of each is not looked at.
    CGImageRef decoded = CGImageCreateWithCopiedBytes(
        static_cast<size_t>(width), static_cast<size_t>(height), static_cast<size_t>(width) * 4,
        CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast, reinterpret_cast<const uint8_t*>(pixels));
    std::free(pixels);
    float finalWidth = static_cast<float>(width);
    float finalHeight = static_cast<float>(height);
    const float maxWidth = static_cast<float>(mMaximumSize.width);
    const float maxHeight = static_cast<float>(mMaximumSize.height);
    // A zero in either direction turns the limit off, and pictures are never enlarged. Both steps
    // work from the original size: 1080x1920 into 640x480 first becomes 640 wide and about 1138
    // high, then 480 high and 480 * 1080 / 1920 = 270 wide.
    if (maxWidth != 0 && maxHeight != 0) {
        if (finalWidth > maxWidth) {
            finalWidth = maxWidth;
            finalHeight = maxWidth * static_cast<float>(height) / static_cast<float>(width);
        }
        if (finalHeight > maxHeight) {
            finalHeight = maxHeight;
            finalWidth = maxHeight * static_cast<float>(width) / static_cast<float>(height);
        }
    }
    const auto outWidth = static_cast<size_t>(finalWidth);
    const auto outHeight = static_cast<size_t>(finalHeight);
    CGContextRef context =
        CGBitmapContextCreate(outWidth, outHeight, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast);
    if (!decoded || !context) {
        if (error)
            *error = ThumbnailError(seconds);
        return nullptr;
    }
    CGContextDrawImage(context, CGRectMake(0, 0, static_cast<double>(outWidth), static_cast<double>(outHeight)),
                       decoded);
    // The time of the picture given, to the millisecond: whole seconds would tell a picture at
    // 1.526 s as one at 1 s.
    if (actualTime)
        *actualTime = actualMs / 1000.0;
    if (error)
        *error = nullptr;
    return CGBitmapContextCreateImage(context);
}

// Needs an object owned by a shared_ptr, which the factory ensures; the captured self keeps it
// alive until the detached thread ends. A time that fails is reported with its error and the loop
// goes on.
void ImageGenerator::generateCGImagesAsynchronuouslyForTimes(const std::vector<double>& times, Handler handler)
{
    // A request belongs to the cancel generation it started in; a later cancel stops it, and a later
    // request does not revive it.
    const uint64_t generation = mCancelGeneration.load();
    std::thread([self = shared_from_this(), times, handler = std::move(handler), generation] {
        for (double time : times) {
            if (self->isCancelled(generation))
                return;
            double actual = 0;
            NSErrorPtr error;
            CGImageRef image = self->copyCGImageAtTime(time, &actual, &error);
            // Checked again because decoding takes time: a picture finished after a cancel is
            // dropped. A cancel that lands after this check can still be followed by one handler
            // call.
            if (self->isCancelled(generation))
                return;
            if (handler)
                handler(time, image, actual, image ? nullptr : error);
        }
    }).detach();
}

// Makes the poster on first need and reuses it afterwards, trying up to three times in the file.
CGImageRef ImageGenerator::copyPosterCGImage()
{
    if (!posterImage()) {
        double time = kFirstPosterTime;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            NSErrorPtr error;
            CGImageRef image = copyCGImageAtTime(time, nullptr, &error);
            {
                // The lock covers only the store, not the decoding, so readers of the poster do
                // not wait for a decode.
                std::lock_guard lock(mPosterMutex);
                mPosterImage = image;
            }
            if (image && !error)
                break;
            const uint32_t known = mDuration;
            // With a known duration of 60 s the attempts are at 30, 20 and 40 s; with none known
            // they are at 30, 60 and 90 s.
            time = known ? static_cast<double>(known * static_cast<uint32_t>(attempt) / 3) : time + 30;
        }
    }
    CGImageRef poster = posterImage();
    if (!poster)
        return nullptr;
    // The caller gets a new image built from the kept one's bytes, not the kept reference.
    return CGImageCreateWithCopiedBytes(poster->width(), poster->height(), poster->bytesPerRow(), poster->colorSpace(),
                                        poster->bitmapInfo(), poster->data());
}
