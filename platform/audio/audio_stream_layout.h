#pragma once

#include <cstddef>

#include "platform/audio/audio_queue.h"

// How a queue's buffers turn into sink frames: linear PCM as it lies (interleaved, or one block per
// channel), or compressed packets decoded to float.
struct AudioStreamLayout {
    bool compressed = false;
    AudioSinkFormat sinkFormat;
    bool planar = false;          // linear PCM, one block of samples per channel
    std::size_t bytesPerFrame = 0;  // linear PCM, all channels
};

// noErr and the layout, or why the format cannot be played.
OSStatus describeAudioStream(const AudioStreamBasicDescription& format, AudioStreamLayout* layout);
