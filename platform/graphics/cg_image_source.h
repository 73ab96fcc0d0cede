#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_image.h"

// Image files read by content: JPEG (libturbojpeg), PNG (libpng), and GIF, BMP, TIFF and WebP (FFmpeg's
// image decoders; a GIF gives its first frame). Pictures come as 8-bit RGBA, alpha last, not premultiplied.
// Every decoder checks the picture's dimensions against its data, and a picture of more pixels than
// kCGImageSourceMaximumPixelCount is refused before anything is allocated for it.

inline constexpr std::uint64_t kCGImageSourceMaximumPixelCount = std::uint64_t{1} << 26;
// Files above this size are not read.
inline constexpr std::uint64_t kCGImageSourceMaximumFileSize = std::uint64_t{256} << 20;

// Property keys (numbers of pixels).
inline const char* const kCGImagePropertyPixelWidth = "PixelWidth";
inline const char* const kCGImagePropertyPixelHeight = "PixelHeight";
// Option keys. Decoded pictures are never cached by the source, so the caching option is accepted and
// has no effect; thumbnails are always made from the full image (no file here carries one of its own).
inline const char* const kCGImageSourceShouldCache = "kCGImageSourceShouldCache";
inline const char* const kCGImageSourceCreateThumbnailFromImageIfAbsent = "kCGImageSourceCreateThumbnailFromImageIfAbsent";
inline const char* const kCGImageSourceCreateThumbnailFromImageAlways = "kCGImageSourceCreateThumbnailFromImageAlways";
// The longest side of a thumbnail, in pixels; a smaller picture is not enlarged.
inline const char* const kCGImageSourceThumbnailMaxPixelSize = "kCGImageSourceThumbnailMaxPixelSize";

enum class CGImageSourceType { JPEG, PNG, GIF, BMP, TIFF, WebP };

// The bytes of one image file and the format their content shows.
class CGImageSource {
public:
    CGImageSource(NSData data, CGImageSourceType type) : data_(std::move(data)), type_(type) {}

    const NSData& data() const { return data_; }
    CGImageSourceType type() const { return type_; }
    // The full picture of an FFmpeg-decoded format, decoded once (those formats tell their size only so).
    CGImageRef decodedPicture() const;

private:
    NSData data_;
    CGImageSourceType type_;
    mutable std::once_flag decodeOnce_;
    mutable CGImageRef decoded_;
};
using CGImageSourceRef = std::shared_ptr<const CGImageSource>;

// Decoded pixels for callers that keep them in an object of their own: straight RGBA rows, tight.
struct CGImageSourcePixels {
    std::vector<std::uint8_t> rgba;
    std::size_t width = 0;
    std::size_t height = 0;
};

// Null when the data is of no format above.
CGImageSourceRef CGImageSourceCreateWithData(NSData data);
// The file of a "file" URL; null for other URLs, unreadable or oversized files and unknown formats.
CGImageSourceRef CGImageSourceCreateWithURL(const NSURL& url);
// 1 for a source (only the first picture of a file is read).
std::size_t CGImageSourceGetCount(const CGImageSourceRef& source);
// The pixel width and height of picture 0 when its header gives them; empty otherwise.
ValueDictionary CGImageSourceCopyPropertiesAtIndex(const CGImageSourceRef& source, std::size_t index);
// The full picture; null when it cannot be decoded or is too large.
CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef& source, std::size_t index,
                                           const ValueDictionary& options = {});
// The picture scaled down so that its longest side is the maximum pixel size (the full picture without
// that option). JPEGs are decoded straight at the smallest scale of the codec that still covers it.
CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef& source, std::size_t index,
                                               const ValueDictionary& options);
// The pixels of the thumbnail the options ask for (the full picture without a maximum pixel size).
std::optional<CGImageSourcePixels> CGImageSourceCopyPixelsAtIndex(const CGImageSourceRef& source, std::size_t index,
                                                                  const ValueDictionary& options);
