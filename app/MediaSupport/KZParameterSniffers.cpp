#include "app/MediaSupport/KZParameterSniffers.h"

#include <cstddef>

#include "app/MediaSupport/KZH264Sniffer.h"

void KZApplyParameterSniffers(AVFormatContext* context) {
    if (!context) return;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_id != AV_CODEC_ID_H264 || parameters->extradata_size <= 0) continue;
        KZH264Sniffer sniffer;
        // The probe's frame rate as a time base of one tick per frame, as a decoder starts from.
        const AVRational rate = av_guess_frame_rate(context, stream, nullptr);
        if (rate.num > 0 && rate.den > 0) sniffer.storeOriginalParameters(1, av_inv_q(rate));
        if (!sniffer.decodeExtradata(parameters->extradata, static_cast<std::size_t>(parameters->extradata_size)))
            continue;
        sniffer.exportToCodecParameters(parameters);
    }
}
