/*
 * Runs AAC data through the decoder one call at a time, collecting each call's PCM as its own
 * frame, then measures such frames against a reference decoder's floating-point output. Decoding
 * stops at the first error and keeps the frames gathered before it.
 */
#include "tests/support/aac/aac_decode_helpers.h"

#include <cmath>

namespace {

constexpr int kMaxInterleaved = 6 * 2048;

}  // namespace

// The caller keeps ownership of the decoder, whose state carries over from earlier calls.
AACDecodedStream decodeAACBytes(AACDecoderInstance* decoder, const std::vector<uint8_t>& bytes)
{
    AACDecodedStream stream;
    const uint8_t* input = bytes.data();
    int left = static_cast<int>(bytes.size());
    std::vector<int16_t> pcm(kMaxInterleaved);
    while (left > 0) {
        // Advances input and lowers left through their pointers, which is what ends the loop.
        const int err = AACDecode(decoder, &input, &left, pcm.data());
        if (err) {
            stream.error = err;
            break;
        }
        AACGetLastFrameInfo(decoder, &stream.info);
        // The buffer is reused by every call, so only the outputSamps samples just written are
        // copied out.
        stream.frames.emplace_back(pcm.begin(), pcm.begin() + stream.info.outputSamps);
    }
    return stream;
}

AACDecodedStream decodeAACBytes(const std::vector<uint8_t>& bytes)
{
    AACDecoderInstance* decoder = AACInitDecoder();
    AACDecodedStream stream = decodeAACBytes(decoder, bytes);
    AACFreeDecoder(decoder);
    return stream;
}

AACDecodedStream decodeAACRawBlocks(const std::vector<std::vector<uint8_t>>& blocks, int channels, int sampleRate)
{
    AACDecodedStream stream;
    AACDecoderInstance* decoder = AACInitDecoder();
    AACFrameInfo params{};
    params.nChans = channels;
    params.sampRateCore = sampleRate;
    params.profile = AACProfileLC;
    // Raw blocks carry no header giving channels or sample rate, so these are set before the first
    // decode; a failure here skips every block.
    stream.error = AACSetRawBlockParams(decoder, 0, &params);
    std::vector<int16_t> pcm(kMaxInterleaved);
    for (const auto& block : blocks) {
        if (stream.error)
            break;
        const uint8_t* input = block.data();
        int left = static_cast<int>(block.size());
        stream.error = AACDecode(decoder, &input, &left, pcm.data());
        if (!stream.error) {
            AACGetLastFrameInfo(decoder, &stream.info);
            stream.frames.emplace_back(pcm.begin(), pcm.begin() + stream.info.outputSamps);
        }
    }
    AACFreeDecoder(decoder);
    return stream;
}

AACMatchFigures compareWithReference(const std::vector<std::vector<int16_t>>& ours,
                                     const std::vector<std::vector<float>>& reference, int channels,
                                     const std::vector<int>& order)
{
    AACMatchFigures figures;
    double signal = 0.0;
    double noise = 0.0;
    const size_t frames = ours.size() < reference.size() ? ours.size() : reference.size();
    for (size_t f = 0; f < frames; f++) {
        const size_t samples = ours[f].size() / static_cast<size_t>(channels);
        // Frames of unequal length are left out of all figures, which also keeps the reference
        // index in range.
        if (reference[f].size() != ours[f].size())
            continue;
        for (size_t i = 0; i < samples; i++) {
            for (int c = 0; c < channels; c++) {
                // With 3 channels and order {2, 0, 1}, i = 4 and c = 0 compare our sample 12 with
                // reference sample 14.
                const double ref = reference[f][i * channels + order[c]];
                const double diff = ours[f][i * channels + c] - ref;
                signal += ref * ref;
                noise += diff * diff;
                // A reference beyond 16-bit range can't be matched by our PCM, so it is kept from
                // the maximum but still counts towards noise.
                if (std::fabs(ref) <= 32767.0 && std::fabs(diff) > figures.maxDifference)
                    figures.maxDifference = std::fabs(diff);
                figures.samples++;
            }
        }
    }
    // Zero noise would divide by zero, so 200 stands in; signal 1000000 over noise 1 gives 60 dB.
    figures.snrDecibels = noise > 0.0 ? 10.0 * std::log10(signal / noise) : 200.0;
    figures.rmsDifference = figures.samples ? std::sqrt(noise / static_cast<double>(figures.samples)) : 0.0;
    return figures;
}
