/*
 * Recognises an image file by its leading bytes and decodes its first picture to RGBA. JPEG and
 * PNG go to their own libraries, which can read the dimensions from the header alone and decode
 * afresh on each request. The other formats go through FFmpeg, where even the dimensions need a
 * full decode, so the source object keeps that one result for later calls. Thumbnails take the
 * decoded pixels, already reduced by the codec for a JPEG, and scale them down the rest of the
 * way. Failures come back as null or empty results.
 */
#include "platform/graphics/cg_image_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <png.h>
#include <turbojpeg.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/graphics/cg_rgba_pixels.h"

namespace {

struct Dimensions {
    std::size_t width = 0;
    std::size_t height = 0;
};

// Callers pass values of at most 32 bits, so the 64-bit product cannot wrap. 8192 x 8192 is
// exactly 2^26 pixels and still passes; 60000 x 60000 is 3.6 billion and does not.
bool acceptable(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width * height <= kCGImageSourceMaximumPixelCount;
}

// The length is tested first, so data shorter than the pattern gives false and memcmp never reads
// past its end.
bool startsWith(const NSData& data, const char* bytes, std::size_t size, std::size_t at = 0) {
    return data.size() >= at + size && std::memcmp(data.data() + at, bytes, size) == 0;
}

// Looks only at the signature: a truncated or damaged file still gets a type here and fails later,
// when it is decoded.
std::optional<CGImageSourceType> typeOfContent(const NSData& data) {
    if (startsWith(data, "\xFF\xD8\xFF", 3)) return CGImageSourceType::JPEG;
    if (startsWith(data, "\x89PNG\r\n\x1A\n", 8)) return CGImageSourceType::PNG;
    if (startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6)) return CGImageSourceType::GIF;
    // Two letters are a weak signature, so a minimum length is asked for as well.
    if (startsWith(data, "BM", 2) && data.size() >= 26) return CGImageSourceType::BMP;
    // The lengths are given explicitly because these patterns contain a zero byte, at which a
    // string function would stop.
    if (startsWith(data, "II*\0", 4) || startsWith(data, "MM\0*", 4)) return CGImageSourceType::TIFF;
    // RIFF is a container shared with other kinds of file, so the form name at offset 8 has to
    // match too.
    if (startsWith(data, "RIFF", 4) && startsWith(data, "WEBP", 4, 8)) return CGImageSourceType::WebP;
    return std::nullopt;
}

// ---- JPEG ----

struct TurboJPEG {
    // Owns the handle, so that each early return in the JPEG functions destroys it.
    explicit TurboJPEG(tjhandle h) : handle(h) {}
    ~TurboJPEG() {
        if (handle) tjDestroy(handle);
    }
    tjhandle handle;
};

// Reads the header only. The pixel limit is not applied, so a picture too large to decode can
// still report its size.
std::optional<Dimensions> jpegDimensions(const NSData& data) {
    TurboJPEG decoder(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!decoder.handle || tjDecompressHeader3(decoder.handle, data.data(), static_cast<unsigned long>(data.size()),
                                               &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) return std::nullopt;
    return Dimensions{static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

using Pixels = CGImageSourcePixels;

// Decodes at the smallest of the codec's scales whose longest side still reaches `longestSide` (0: full size).
// A warning (a truncated or damaged file) fails the decode.
std::optional<Pixels> decodeJPEG(const NSData& data, std::size_t longestSide) {
    TurboJPEG decoder(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // The header must be read before decoding: the limit check, the choice of scale and the buffer
    // size all depend on it.
    if (!decoder.handle || tjDecompressHeader3(decoder.handle, data.data(), static_cast<unsigned long>(data.size()),
                                               &width, &height, &subsampling, &colorspace) != 0 ||
        !acceptable(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0))))
        return std::nullopt;
    int scaledWidth = width;
    int scaledHeight = height;
    if (longestSide > 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i) {
            const tjscalingfactor factor = factors[i];
            // Factors above 1 would enlarge the picture.
            if (factor.num > factor.denom) continue;
            const int w = TJSCALED(width, factor);
            const int h = TJSCALED(height, factor);
            // Starting from full size, keeps the candidate with the smallest area that still
            // covers the request. For 4000 x 3000 and a longest side of 266, a factor of 1/8 gives
            // 500 x 375, which qualifies. If the picture is already smaller than the request, no
            // factor qualifies and full size stays.
            if (static_cast<std::size_t>(std::max(w, h)) >= longestSide && w * static_cast<long long>(h) <
                                                                               scaledWidth * static_cast<long long>(scaledHeight)) {
                scaledWidth = w;
                scaledHeight = h;
            }
        }
    }
    Pixels pixels{std::vector<std::uint8_t>(static_cast<std::size_t>(scaledWidth) * scaledHeight * 4),
                  static_cast<std::size_t>(scaledWidth), static_cast<std::size_t>(scaledHeight)};
    // The codec derives its scale from the width and height passed here, so they must be the pair
    // computed with TJSCALED above.
    if (tjDecompress2(decoder.handle, data.data(), static_cast<unsigned long>(data.size()), pixels.rgba.data(), scaledWidth,
                      scaledWidth * 4, scaledHeight, TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
        return std::nullopt;
    return pixels;
}

// ---- PNG ----

struct PNGImage {
    // libpng expects a zeroed structure with its version set before the first read call; the
    // destructor releases what a read that stopped half way still holds.
    PNGImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PNGImage() { png_image_free(&image); }
    png_image image;
};

std::optional<Dimensions> pngDimensions(const NSData& data) {
    PNGImage png;
    if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size())) return std::nullopt;
    return Dimensions{png.image.width, png.image.height};
}

std::optional<Pixels> decodePNG(const NSData& data) {
    PNGImage png;
    if (!png_image_begin_read_from_memory(&png.image, data.data(), data.size()) ||
        !acceptable(png.image.width, png.image.height))
        return std::nullopt;
    // Must come after the header read, which stores the file's own format here, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it. libpng then converts palette, grey
    // or 16-bit files to 8-bit RGBA.
    png.image.format = PNG_FORMAT_RGBA;
    Pixels pixels{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png.image)), png.image.width, png.image.height};
    if (!png_image_finish_read(&png.image, nullptr, pixels.rgba.data(), 0, nullptr)) return std::nullopt;
    return pixels;
}

// ---- GIF, BMP, TIFF, WebP ----

constexpr std::size_t kConverterSlack = 64;

// JPEG and PNG map to no codec, since they are decoded by their own libraries.
AVCodecID codecOf(CGImageSourceType type) {
    switch (type) {
    case CGImageSourceType::GIF: return AV_CODEC_ID_GIF;
    case CGImageSourceType::BMP: return AV_CODEC_ID_BMP;
    case CGImageSourceType::TIFF: return AV_CODEC_ID_TIFF;
    case CGImageSourceType::WebP: return AV_CODEC_ID_WEBP;
    default: return AV_CODEC_ID_NONE;
    }
}

CGImageRef decodeWithFFmpeg(const NSData& data, CGImageSourceType type) {
    const AVCodec* codec = avcodec_find_decoder(codecOf(type));
    // The packet size is an int and FFmpeg adds padding behind the data, so both together must
    // stay within its range.
    if (!codec || data.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    CGImageRef picture;
    // The decoders refuse larger pictures before allocating them.
    if (context) {
        context->max_pixels = static_cast<std::int64_t>(kCGImageSourceMaximumPixelCount);
        context->thread_count = 1;
    }
    if (context && packet && frame && avcodec_open2(context, codec, nullptr) == 0 &&
        av_new_packet(packet, static_cast<int>(data.size())) == 0) {
        // av_new_packet allocated the padded buffer the decoders need; the file's own bytes have
        // no such padding, hence the copy.
        std::memcpy(packet->data, data.data(), data.size());
        packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(context, packet) == 0) {
            // A null packet marks the end of input, so a decoder that holds frames back gives out
            // the one it has.
            avcodec_send_packet(context, nullptr);
            // The frame's real size is checked again, because the buffer below is sized from it.
            if (avcodec_receive_frame(context, frame) == 0 && acceptable(std::max(frame->width, 0), std::max(frame->height, 0))) {
                // Source and target sizes are equal, so this converts the pixel format only.
                SwsContext* converter = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                                       frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT,
                                                       nullptr, nullptr, nullptr);
                if (converter) {
                    const std::size_t size = static_cast<std::size_t>(frame->width) * frame->height * 4;
                    // The converter's vector code may write a little past the last row.
                    std::vector<std::uint8_t> pixels(size + kConverterSlack);
                    std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
                    const int strides[4] = {frame->width * 4, 0, 0, 0};
                    const int rows = sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    // Drops the slack again, leaving exactly width * height * 4 bytes.
                    pixels.resize(size);
                    if (rows == frame->height)
                        picture = CGImageCreateWithRGBAPixels(std::move(pixels), static_cast<std::size_t>(frame->width),
                                                              static_cast<std::size_t>(frame->height));
                    sws_freeContext(converter);
                }
            }
        }
    }
    // Each of these calls accepts a pointer to null, so this one exit serves whichever allocation
    // or step failed.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return picture;
}

bool isIndex0(const CGImageSourceRef& source, std::size_t index) { return source && index == 0; }

// The full picture, or for a JPEG the smallest scaled decode that still covers the longest side.
std::optional<Pixels> fullPixels(const CGImageSource& source, std::size_t longestSide) {
    switch (source.type()) {
    case CGImageSourceType::JPEG: return decodeJPEG(source.data(), longestSide);
    case CGImageSourceType::PNG: return decodePNG(source.data());
    // The picture is kept by the source and shared, so its pixels are copied for a caller that
    // wants its own. The copy takes the rows to be tight, 4 bytes per pixel. The longest side has
    // no effect here or for PNG.
    default: {
        CGImageRef picture = source.decodedPicture();
        if (!picture) return std::nullopt;
        Pixels pixels{std::vector<std::uint8_t>(picture->data(), picture->data() + picture->width() * picture->height() * 4),
                      picture->width(), picture->height()};
        return pixels;
    }
    }
}

CGImageRef pictureOf(std::optional<Pixels> pixels) {
    return pixels ? CGImageCreateWithRGBAPixels(std::move(pixels->rgba), pixels->width, pixels->height) : nullptr;
}

}  // namespace

CGImageRef CGImageSource::decodedPicture() const {
    // Concurrent callers wait for the one decode. A failed decode is remembered as null and not
    // tried again.
    std::call_once(decodeOnce_, [this] { decoded_ = decodeWithFFmpeg(data_, type_); });
    return decoded_;
}

CGImageSourceRef CGImageSourceCreateWithData(NSData data) {
    const auto type = typeOfContent(data);
    if (!type) return nullptr;
    return std::make_shared<const CGImageSource>(std::move(data), *type);
}

CGImageSourceRef CGImageSourceCreateWithURL(const NSURL& url) {
    if (!url.isFileURL()) return nullptr;
    const std::string path = url.path();
    struct stat info {};
    // The size is checked before anything is allocated, and directories, pipes and devices are
    // turned away before the file is opened.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > kCGImageSourceMaximumFileSize)
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    NSData data(static_cast<std::size_t>(info.st_size));
    // Fails when the file has become shorter than the size stat gave, so no partly filled data
    // goes on.
    if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return nullptr;
    return CGImageSourceCreateWithData(std::move(data));
}

std::size_t CGImageSourceGetCount(const CGImageSourceRef& source) { return source ? 1 : 0; }

ValueDictionary CGImageSourceCopyPropertiesAtIndex(const CGImageSourceRef& source, std::size_t index) {
    if (!isIndex0(source, index)) return {};
    std::optional<Dimensions> dimensions;
    switch (source->type()) {
    case CGImageSourceType::JPEG: dimensions = jpegDimensions(source->data()); break;
    case CGImageSourceType::PNG: dimensions = pngDimensions(source->data()); break;
    default:
        // This decodes the whole picture, but a later request for the image reuses the result.
        if (CGImageRef picture = source->decodedPicture()) dimensions = Dimensions{picture->width(), picture->height()};
        break;
    }
    if (!dimensions) return {};
    return {{kCGImagePropertyPixelWidth, Value(static_cast<unsigned long long>(dimensions->width))},
            {kCGImagePropertyPixelHeight, Value(static_cast<unsigned long long>(dimensions->height))}};
}

CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef& source, std::size_t index, const ValueDictionary&) {
    if (!isIndex0(source, index)) return nullptr;
    // These two are decoded anew on each call; the other formats return the shared picture without
    // copying it.
    if (source->type() == CGImageSourceType::JPEG || source->type() == CGImageSourceType::PNG)
        return pictureOf(fullPixels(*source, 0));
    return source->decodedPicture();
}

CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef& source, std::size_t index,
                                               const ValueDictionary& options) {
    return pictureOf(CGImageSourceCopyPixelsAtIndex(source, index, options));
}

std::optional<CGImageSourcePixels> CGImageSourceCopyPixelsAtIndex(const CGImageSourceRef& source, std::size_t index,
                                                                  const ValueDictionary& options) {
    if (!isIndex0(source, index)) return std::nullopt;
    auto maximum = options.find(kCGImageSourceThumbnailMaxPixelSize);
    const double requested = maximum == options.end() ? 0 : maximum->second.doubleValue();
    // Written as a negation so that NaN also lands here. A missing option, 0.5 or a huge value all
    // give the full picture, while 40.9 is cut to 40.
    if (!(requested >= 1) || requested > static_cast<double>(kCGImageSourceMaximumPixelCount)) return fullPixels(*source, 0);
    const auto longest = static_cast<std::size_t>(requested);
    std::optional<Pixels> pixels = fullPixels(*source, longest);
    // Also the way out for a picture smaller than the request, which is not enlarged.
    if (!pixels || std::max(pixels->width, pixels->height) <= longest) return pixels;
    const std::size_t width = pixels->width;
    const std::size_t height = pixels->height;
    const double scale = static_cast<double>(longest) / static_cast<double>(std::max(width, height));
    Pixels scaled;
    // The longer side is set directly, so rounding cannot miss the requested size. The shorter one
    // follows the ratio but stays at least 1: 10000 x 10 at 100 would otherwise round 0.1 down to
    // 0.
    scaled.width = width >= height ? longest : std::max<std::size_t>(1, std::lround(width * scale));
    scaled.height = height > width ? longest : std::max<std::size_t>(1, std::lround(height * scale));
    scaled.rgba = CGScaleRGBAPixels(pixels->rgba.data(), width, height, scaled.width, scaled.height);
    if (scaled.rgba.empty()) return std::nullopt;
    return scaled;
}
