#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

// Runs the app's parameter sniffers over the streams of a probed input and writes what they learn into
// each stream's codec parameters. So far the H.264 sniffer over each H.264 stream's extradata, which carries
// the parameter sets of avcC-framed input; streams whose parameters come only in packets keep the library's.
void KZApplyParameterSniffers(AVFormatContext* context);
