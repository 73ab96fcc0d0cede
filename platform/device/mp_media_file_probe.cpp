#include "platform/device/mp_media_file_probe.h"

#include <algorithm>
#include <cctype>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// The containers a phone's music library holds; anything else the demuxers might take a file for
// (a raw stream guessed from the extension, say) is no item.
bool isLibraryContainer(const AVInputFormat* format) {
    static const std::set<std::string> names{"mov,mp4,m4a,3gp,3g2,mj2", "mp3", "aac", "wav", "aiff", "caf"};
    return format && names.count(format->name) != 0;
}

}  // namespace

std::optional<MPMediaFileDescription> MPProbeMediaFile(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    if (!isLibraryContainer(context->iformat)) {
        avformat_close_input(&context);
        return std::nullopt;
    }
    // Containers without a header that gives the duration (MP3, ADTS) need a look at the packets.
    if (context->nb_streams == 0 || context->duration == AV_NOPTS_VALUE) {
        if (avformat_find_stream_info(context, nullptr) < 0) {
            avformat_close_input(&context);
            return std::nullopt;
        }
    }
    MPMediaFileDescription file;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            file.hasArtwork = true;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            file.hasVideo = true;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            file.hasAudio = true;
        }
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        file.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    }
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = entry->key;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        file.tags.emplace(std::move(key), entry->value);
    }
    avformat_close_input(&context);
    if (!file.hasVideo && !file.hasAudio) return std::nullopt;
    return file;
}
