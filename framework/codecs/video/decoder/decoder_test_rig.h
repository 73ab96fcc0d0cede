// A Decoder with the recording stage stand-ins, driven one compressed buffer at a time, for
// the decoder's tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/nestra.h"
#include "tests/support/vistrel/vistrel_stage_stand_ins.h"
#include "tests/support/vistrel/vistrel_stream_writer.h"

namespace vistrel {

struct DecodedStep {
    int status = 0;
    uint32_t flags = 0;
    uint32_t timestamp = 0;
    uint32_t width = 0, height = 0;
    // The first luma sample written (the stand-in's temporal reference value), or -1.
    int value = -1;
};

// A compressed buffer and its segment table (empty for the start-code form).
struct DecoderTestInput {
    std::vector<uint8_t> data;
    std::vector<ILVC_Segment_Info> segments;
};

// Copies the writer's bytes and turns its segment list into the decoder's table, keeping the
// order. The result owns both, so the writer's frame may go away afterwards.
inline DecoderTestInput segmentedInput(const vistrel_writer::VistrelSegmentedFrame& frame)
{
    DecoderTestInput input{frame.data, {}};
    for (const auto& s : frame.segments) {
        input.segments.push_back({s.isValid, s.offset});
    }
    return input;
}

class DecoderTestRig {
public:
    // realStages: the decoder's own macroblock layer and filters instead of the stand-ins.
    explicit DecoderTestRig(PIA_FID fid = kFidSegmentedStream, uint32_t width = 176, uint32_t height = 144,
                            bool delay = false, bool tw8 = false, bool realStages = false)
        : m_nestra(width, height, fid), m_fid(fid)
    {
        if (realStages) {
            SetVistrelDecoderStagesFactory({});
        }
        int status = 0;
        decoder = std::make_unique<Decoder>(false, fid, &m_nestra, status);
        // Both settings are sent before Start_Sequence, so that they already hold when the
        // sequence starts.
        message({kMsgDelayOutputId, delay ? 1u : 0u, 0});
        message({kMsgTw8Id, tw8 ? 1u : 0u, 0});
        startStatus = decoder->Start_Sequence(PIA_Image_Format::Make(fid, width, height),
                                              PIA_Image_Format::Make(kFidYUV420, width, height));
        // Room for one 4:2:0 picture plus a guard tail: 176 x 144 gives 38016 + 64 = 38080 bytes.
        output.assign(size_t(width) * height * 3 / 2 + kSentinelBytes, kSentinel);
    }

    int message(std::vector<uint32_t> words)
    {
        // Pads with zeros to at least ten words, so a short message such as {21, 1, 0} still gives
        // the decoder a full-sized array to read. Longer messages keep their length.
        words.resize(std::max<size_t>(words.size(), 10), 0);
        return decoder->Custom_Message(words.data());
    }

    DecodedStep decode(const DecoderTestInput& input, uint32_t decodeFlags, uint32_t timestamp = 0)
    {
        // The segment table belongs to the buffer about to be decoded, so it is set before each
        // Decode, even when empty; otherwise the previous buffer's table would remain in force.
        decoder->SetSegmentProperties(uint32_t(input.segments.size()), input.segments.data());
        PIA_Image in;
        in.setFormat(decoder->inputFormat());
        in.dataSize = uint32_t(input.data.size());
        in.timestamp = timestamp;
        in.Set_Buffer_Pointers(const_cast<uint8_t*>(input.data.data()));
        PIA_Image out;
        out.setFormat(decoder->outputFormat());
        out.timestamp = timestamp;
        // Refilled on each call, so that a picture left by an earlier call cannot be mistaken for
        // output of this one.
        std::fill(output.begin(), output.end(), kSentinel);
        out.Set_Buffer_Pointers(output.data());
        DecodedStep step;
        int32_t adjust = 0;
        step.status = decoder->Decode(in, out, decodeFlags, step.flags, adjust);
        // These are read back from the image after the call, since Decode may change them; if it
        // does not, they show what was passed in.
        step.timestamp = out.timestamp;
        step.width = out.width;
        step.height = out.height;
        // A first sample that really is 0xEE (238) reads as nothing written, so test pictures
        // should avoid that value.
        if (output[0] != kSentinel) {
            step.value = output[0];
        }
        return step;
    }

    std::vector<std::string>& calls() { return m_stages.script().calls; }
    vistrel_writer::VistrelStageScript& script() { return m_stages.script(); }

    static constexpr uint8_t kSentinel = 0xEE;
    static constexpr size_t kSentinelBytes = 64;
    static constexpr uint32_t kMsgDelayOutputId = 21;
    static constexpr uint32_t kMsgTw8Id = 56;

    vistrel_writer::VistrelStageStandInScope m_stages;
    Vistrel_Decoder_Nestra m_nestra;
    PIA_FID m_fid;
    std::unique_ptr<Decoder> decoder;
    int startStatus = 0;
    std::vector<uint8_t> output;
};

// Simple pictures of the writer, made once per test executable.
inline const DecoderTestInput& simplePicture(bool tw8, uint32_t picType, uint32_t temporalRef, uint32_t width = 176,
                                             uint32_t height = 144, bool startCode = false)
{
    // References into a std::map survive later insertions, so a returned picture stays valid while
    // others are made. The map has no lock and expects calls from one thread at a time.
    static std::map<std::vector<uint32_t>, DecoderTestInput> made;
    // The key holds every parameter. A new parameter must be added here too, or a call could get a
    // picture made with other settings.
    const std::vector<uint32_t> key = {tw8, picType, temporalRef, width, height, startCode};
    auto found = made.find(key);
    if (found == made.end()) {
        vistrel_writer::VistrelSimplePicture picture;
        picture.tw8 = tw8;
        picture.picType = picType;
        picture.temporalRef = temporalRef;
        picture.width = width;
        picture.height = height;
        DecoderTestInput input = startCode ? DecoderTestInput{vistrel_writer::writeStartCodePicture(picture), {}}
                                           : segmentedInput(vistrel_writer::writeSegmentedPicture(picture));
        found = made.emplace(key, std::move(input)).first;
    }
    return found->second;
}

}  // namespace vistrel
