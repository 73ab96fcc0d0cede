// Image files of any content through the image source: properties, the full picture and a thumbnail.

#include <cstddef>
#include <cstdint>

#include "platform/graphics/cg_image_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CGImageSourceRef source = CGImageSourceCreateWithData(NSData(data, data + size));
    if (!source) return 0;
    CGImageSourceCopyPropertiesAtIndex(source, 0);
    CGImageSourceCreateImageAtIndex(source, 0);
    CGImageSourceCreateThumbnailAtIndex(source, 0, {{kCGImageSourceThumbnailMaxPixelSize, Value(32)}});
    return 0;
}
