// The Vistrel decoder's procedural-build entry points driven by arbitrary data: the version
// word (the start-code form included), picture size, messages and compressed frames with their
// segment tables all come from the input, decoded through the procedural road with its vector
// kernels, on the decoding pool's workers or (the input's first byte odd: every pool slot of the
// process taken by other decoders first) on one thread. A valid writer picture heads the input's
// frames now and then, so that the decoder gets past the headers into the macroblock layer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_encoder.h"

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

// Writer pictures of 64x48 for a start: I, P and B in both syntaxes and both forms, and with
// the extended types.
const std::vector<uint8_t>& seedPicture(uint32_t which)
{
    static const std::vector<std::vector<uint8_t>> pictures = [] {
        std::vector<std::vector<uint8_t>> made;
        for (int form = 0; form < 4; ++form) {
            vistrel_writer::VistrelEncoderSettings settings;
            settings.tw8 = form & 1;
            settings.segmented = (form & 2) == 0;
            settings.procedural = true;
            vistrel_writer::VistrelEncoder encoder(settings);
            std::mt19937 random{uint32_t(form)};
            for (uint32_t type : {0u, 1u, 2u}) {
                made.push_back(encoder.encode(vistrel_writer::randomPictureScript(settings, type, type, random)).frame.data);
            }
        }
        // Segmented TW9/10 pictures with the extended types.
        vistrel_writer::VistrelEncoderSettings settings;
        settings.procedural = true;
        vistrel_writer::VistrelEncoder encoder(settings);
        std::mt19937 random{4};
        for (uint32_t type : {0u, 1u, 2u}) {
            made.push_back(
                encoder.encode(vistrel_writer::randomPictureScript(settings, type, type, random, true)).frame.data);
        }
        return made;
    }();
    return pictures[which % pictures.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> picture(2048 * 1152 * 3 / 2);
    FuzzInput in{data, size};
    std::vector<VistrelDecoderHandle> slotTakers;
    if (in.take(1) & 1) {
        DecoderInitRecord plain;
        plain.width = 64;
        plain.height = 48;
        plain.versionWord = 0x40000000;
        for (int i = 0; i < 3; ++i) {
            VistrelDecoderHandle taker = nullptr;
            if (OPT_DTWC_TW40toYUV420Init(&plain, &taker) == QZR_OK) {
                slotTakers.push_back(taker);
            }
        }
    }
    static constexpr uint32_t kVersions[4] = {0x40000000, 0x30200000, 0x48000000, 0};
    DecoderInitRecord record;
    const uint32_t versionChoice = in.take(1) % 4;
    record.versionWord = versionChoice < 3 ? kVersions[versionChoice] : in.take(4);
    record.width = uint16_t(versionChoice < 3 && (in.take(1) & 1) ? 64 : in.take(2) % 2100);
    record.height = uint16_t(record.width == 64 ? 48 : in.take(2) % 1200);
    record.streamFlags = in.take(2);
    VistrelDecoderHandle handle = nullptr;
    if (OPT_DTWC_TW40toYUV420Init(&record, &handle) != QZR_OK) {
        handle = nullptr;
    }
    uint32_t sizeTable[18];
    std::vector<ILVC_Segment_Info> segments;
    while (handle && in.size > 0) {
        const uint32_t kind = in.take(1);
        if (kind < 64) {
            uint32_t message[10] = {};
            static constexpr uint32_t kSteering[8] = {23, 30, 36, 49, 2002, 17, 21, 56};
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
            OPT_DTWC_TW40toYUV420CustomMessage(message, handle);
        } else if (kind < 72) {
            uint32_t message[3] = {kind % 2 ? 20u : 0u, 0, 0};
            OPT_DTWC_TW40toYUV420NestraMessage(message, handle);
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
            std::vector<uint8_t> frame;
            if (kind >= 240) {
                frame = seedPicture(kind);
            }
            // Taken before the bytes left are counted: the order of a call's arguments is the compiler's.
            const uint32_t asked = in.take(2);
            const uint32_t length = std::min<uint32_t>(asked, uint32_t(in.size));
            frame.insert(frame.end(), in.data, in.data + length);
            in.data += length, in.size -= length;
            params.dataLength = uint32_t(frame.size());
            for (int repeat = 0; repeat < 4; ++repeat) {
                DecoderOutputParams out;
                OPT_DTWC_TW40toYUV420Transform(frame.data(), picture.data(), &params, &out, handle);
                if (!(out.notes & 0x1)) {
                    break;
                }
                params.flags |= kTransformNextPending;
            }
        }
    }
    if (handle) {
        OPT_DTWC_TW40toYUV420Free(handle);
    }
    for (VistrelDecoderHandle taker : slotTakers) {
        OPT_DTWC_TW40toYUV420Free(taker);
    }
    return 0;
}
