// The Vistrel decoder's class-build entry points driven by arbitrary data: the version word,
// picture size, messages and compressed frames with their segment tables all come from the
// input. The stages are the recording stand-ins or, chosen by the input, the built-in ones
// (macroblock layer, concealment, resampling, filters and the frame-rate upsampler); messages
// favour the ones that steer those.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_stage_stand_ins.h"

namespace {

struct FuzzInput {
    const uint8_t* data;
    size_t size;

    uint32_t take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size) {
            value = (value << 8) | *data;
        }
        return value;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> picture(2048 * 1152 * 3 / 2);
    FuzzInput in{data, size};
    const bool builtIn = in.take(1) & 1;
    std::optional<vistrel_writer::VistrelStageStandInScope> standIns;
    if (!builtIn) {
        standIns.emplace();
    }
    DecoderInitRecord record;
    record.versionWord = in.take(4);
    record.width = uint16_t(in.take(2) % 2100);
    record.height = uint16_t(in.take(2) % 1200);
    record.streamFlags = in.take(2);
    const uint32_t fruPictures = in.take(1) % 3;
    if (standIns) {
        standIns->script().fruPictures = int(fruPictures);
    }
    VistrelDecoderHandle handle = nullptr;
    if (NONOPT_DTWC_TW40toYUV420Init(&record, &handle) != QZR_OK) {
        return 0;
    }
    uint32_t sizeTable[18];
    std::vector<ILVC_Segment_Info> segments;
    while (in.size > 0) {
        const uint32_t kind = in.take(1);
        if (kind < 64) {
            uint32_t message[10] = {};
            // Concealment, smoothing level, the TW8 size table, the upsampler, the CPU setting,
            // forced smoothing, the output delay and the timings.
            static constexpr uint32_t kSteering[8] = {23, 30, 36, 49, 2002, 17, 5, 42};
            message[0] = kind < 32 ? kSteering[kind % 8] : in.take(2);
            for (int i = 1; i < 10; ++i) {
                message[i] = in.take(1);
            }
            if (message[0] == 28 || message[0] == 36) {
                for (uint32_t& s : sizeTable) {
                    s = in.take(2);
                }
                vistrel::putMessagePointer(message + 2, sizeTable);
                message[1] %= 9;
            }
            NONOPT_DTWC_TW40toYUV420CustomMessage(message, handle);
        } else if (kind < 72) {
            uint32_t message[3] = {kind % 2 ? 20u : 0u, 0, 0};
            NONOPT_DTWC_TW40toYUV420NestraMessage(message, handle);
        } else {
            segments.clear();
            const uint32_t count = in.take(1) % 5;
            for (uint32_t i = 0; i < count; ++i) {
                segments.push_back({in.take(1) & 1, in.take(2)});
            }
            if (segments.empty()) {
                segments.push_back({1, 0});
            }
            H263DecoderInParams params;
            params.numSegmentsMinus1 = uint32_t(segments.size() - 1);
            params.segments = segments.data();
            params.flags = kind & 0x3;
            params.flags |= (kind & 4) ? kTransformFlush : 0;
            params.timestamp = in.take(2);
            // Taken before the bytes left are counted: the order of a call's arguments is the compiler's.
            const uint32_t asked = in.take(2);
            const uint32_t length = std::min<uint32_t>(asked, uint32_t(in.size));
            std::vector<uint8_t> frame(in.data, in.data + length);
            in.data += length, in.size -= length;
            params.dataLength = length;
            for (int repeat = 0; repeat < 4; ++repeat) {
                DecoderOutputParams out;
                NONOPT_DTWC_TW40toYUV420Transform(frame.data(), picture.data(), &params, &out, handle);
                if (!(out.notes & 0x1)) {
                    break;
                }
                params.flags |= kTransformNextPending;
            }
        }
    }
    NONOPT_DTWC_TW40toYUV420Free(handle);
    return 0;
}
