// A handle of either entry set driven through Transform calls that collect the pictures that
// come out, for the entry tests; and the version words of the stream kinds.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/codecs/video/entry/vistrel_entry.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace vistrel {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelModelPicture;

using PackedPicture = std::vector<uint8_t>;

inline PackedPicture packed(const VistrelModelPicture& picture)
{
    PackedPicture out(picture.y.samples);
    out.insert(out.end(), picture.u.samples.begin(), picture.u.samples.end());
    out.insert(out.end(), picture.v.samples.begin(), picture.v.samples.end());
    return out;
}

struct Shown {
    PackedPicture picture;
    uint32_t notes = 0;
    uint32_t timestamp = 0;
};

// A handle of one build over a stream (64x48 unless told), with Transform calls that collect
// what comes out.
struct EntryRig {
    EntryRig(const VistrelDecoderEntryPoints& e, uint32_t version, uint32_t streamFlags = 0, uint16_t width = 64,
             uint16_t height = 48)
        : entries(e), picture(size_t(width) * height * 3 / 2)
    {
        DecoderInitRecord record;
        record.outputType = 11;
        record.width = width;
        record.height = height;
        record.streamFlags = streamFlags;
        record.versionWord = version;
        initResult = entries.init(&record, &handle);
    }
    ~EntryRig()
    {
        if (handle) {
            entries.free(handle);
        }
    }
    QZRESULT message(uint32_t id, uint32_t value1, uint32_t value2 = 0)
    {
        uint32_t words[10] = {id, value1, value2};
        const QZRESULT result = entries.customMessage(words, handle);
        answer = words[2];
        return result;
    }
    // One call, repeated while more output is pending; answers the first call's result.
    QZRESULT transform(const VistrelEncodedPicture* p, uint32_t flags = 0)
    {
        std::vector<ILVC_Segment_Info> segments{{1, 0}};
        if (p && !p->frame.segments.empty()) {
            segments.clear();
            for (const auto& s : p->frame.segments) {
                segments.push_back({s.isValid, s.offset});
            }
        }
        H263DecoderInParams in;
        in.dataLength = p ? uint32_t(p->frame.data.size()) : 0;
        in.numSegmentsMinus1 = uint32_t(segments.size() - 1);
        in.segments = segments.data();
        in.flags = flags;
        QZRESULT first = QZR_OK;
        for (int call = 0;; ++call) {
            DecoderOutputParams out;
            const QZRESULT result =
                entries.transform(p ? p->frame.data.data() : nullptr, picture.data(), &in, &out, handle);
            if (call == 0) {
                first = result;
            }
            if (out.numFrames == 1) {
                shown.push_back({picture, out.notes, out.timestamp});
            }
            if (!(out.notes & 0x1)) {
                return first;
            }
            in.flags |= kTransformNextPending;
        }
    }

    // Empty calls without the flush flag: the decoding pool's three calls of latency pass and
    // what was decoded comes out (the class build answers them with no picture).
    void settle()
    {
        for (int call = 0; call < 3; ++call) {
            transform(nullptr);
        }
    }

    const VistrelDecoderEntryPoints& entries;
    VistrelDecoderHandle handle = nullptr;
    QZRESULT initResult = QZR_FAIL;
    uint32_t answer = 0;
    PackedPicture picture;
    std::vector<Shown> shown;
};

constexpr uint32_t kVersionTW910 = 0x40000000;
constexpr uint32_t kVersionTW8 = 0x30200000;
constexpr uint32_t kVersionStartCode = 0x48000000;


}  // namespace vistrel
