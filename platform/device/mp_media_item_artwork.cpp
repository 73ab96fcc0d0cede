/*
 * Reads a media file's cover picture at each request and shrinks it to the size asked for. Both
 * public reads go through picture(), which keeps nothing, so each call opens and decodes the file
 * again.
 */
#include "platform/device/mp_media_item_artwork.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

#include "platform/graphics/cg_rgba_pixels.h"

NSData MPMediaItemArtwork::attachedPictureOfFile(const std::string& filePath) {
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    // Together with the "file:" prefix this keeps libavformat on local files: a colon in the path
    // is not taken for a protocol name.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, ("file:" + filePath).c_str(), nullptr, &options);
    // Opening leaves unused options in the dictionary, so it is freed whether or not the open
    // succeeded.
    av_dict_free(&options);
    if (opened < 0) return {};
    NSData data;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            // The packet belongs to the context, so its bytes are copied before the context is
            // closed.
            data.assign(stream->attached_pic.data, stream->attached_pic.data + stream->attached_pic.size);
            break;
        }
    }
    avformat_close_input(&context);
    return data;
}

UIImagePtr MPMediaItemArtwork::picture() const {
    const NSData data = attachedPictureOfFile(filePath_);
    return data.empty() ? nullptr : UIImage::imageWithData(data);
}

UIImagePtr MPMediaItemArtwork::imageWithSize(const CGSize& size) const {
    UIImagePtr image = picture();
    if (!image || !(size.width > 0) || !(size.height > 0)) return image;
    // The smaller ratio fits both sides: 600x400 into 300x300 gives min(0.5, 0.75) = 0.5, hence
    // 300x200.
    const double scale = std::min(size.width / image->pixelWidth(), size.height / image->pixelHeight());
    if (scale >= 1) return image;
    // A thin picture could round to nothing: 1000x2 at scale 0.1 has height 0.2, which is raised
    // to 1.
    const auto width = static_cast<std::size_t>(std::max(1L, std::lround(image->pixelWidth() * scale)));
    const auto height = static_cast<std::size_t>(std::max(1L, std::lround(image->pixelHeight() * scale)));
    std::vector<std::uint8_t> scaled =
        CGScaleRGBAPixels(image->rgbaPixels().data(), image->pixelWidth(), image->pixelHeight(), width, height);
    if (scaled.empty()) return nullptr;
    return std::make_shared<UIImage>(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(scaled));
}

CGRect MPMediaItemArtwork::bounds() const {
    UIImagePtr image = picture();
    return image ? CGRect{{0, 0}, image->size()} : CGRect{};
}
