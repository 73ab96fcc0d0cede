// SBR payloads for the decoder's tests, spliced as fill elements into Low Complexity ADTS frames made
// by ffmpeg (which has no HE-AAC encoder): each frame gets one SBR fill element right after its
// channel element. The payload's header, grid, envelopes, noise floors and sinusoids are chosen by the
// options; band counts come from the frequency tables of the decoder under test.
#pragma once

#include <cstdint>
#include <vector>

struct SBRPayloadOptions {
    bool header = true;  // a header in this payload
    int extensionType = 13;  // 14: with 10 CRC bits
    int ampRes = 1;
    int startFreq = 5;
    int stopFreq = 9;
    int crossOverBand = 0;
    bool headerExtra1 = false;
    int freqScale = 2;
    int alterScale = 1;
    int noiseBands = 2;
    bool headerExtra2 = false;
    int limiterBands = 2;
    int limiterGains = 2;
    int interpFreq = 1;
    int smoothMode = 1;

    // Grid: FIXFIX with 2^envelopesLog2 envelopes, or VARVAR with the given borders.
    int frameClass = 0;
    int envelopesLog2 = 0;
    int freqRes = 1;
    int leadingBorder = 0;   // VARFIX and VARVAR
    int trailingBorder = 0;  // FIXVAR and VARVAR: 0 to 3 past the frame's end
    std::vector<int> relativeLeading;   // each 2, 4, 6 or 8
    std::vector<int> relativeTrailing;
    int pointer = 0;
    bool timeDeltas = false;  // envelopes after the first coded in time

    int envelopeStart = 26;  // first band's value in 3 dB steps (26: about -30 dBFS)
    int envelopeSlope = -1;  // change from band to band
    int noiseLevel = 30;     // noise floor value of every band: 30 is the lowest
    int inverseFilterMode = 0;
    bool coupling = false;   // channel pairs: level and balance
    int balance = 12;        // the coupled second channel's balance index 0 to 24 (12: centre)
    std::vector<int> sinusoidBands;  // high-resolution bands with an added sinusoid
    int extendedDataBytes = 0;
};

// The bytes of the fill element's payload (extension type first), for `channels` 1 or 2 at the core rate.
std::vector<uint8_t> writeSBRPayload(const SBRPayloadOptions& options, int channels, int coreRate);

// The ADTS frame with the payload spliced in as a fill element after its channel element; empty when
// the frame cannot be parsed.
std::vector<uint8_t> spliceSBRFill(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& payload);
// The same after every single channel and channel pair element, each with its own payload.
std::vector<uint8_t> spliceSBRFillEveryElement(const std::vector<uint8_t>& frame, const SBRPayloadOptions& options,
                                               int coreRate);
// Every frame of the stream spliced with the payload of options(frame index); streams of more than two
// channels get a payload after every element.
std::vector<uint8_t> spliceSBRStream(const std::vector<uint8_t>& adts, int channels, int coreRate,
                                     SBRPayloadOptions (*options)(int frame));

// Options of frame `frame` for streams that several tests share: the inverse filtering mode stepping
// through its four values every four frames; noise floors of changing level with sinusoids in bands 1,
// 4 and 7 (2 and 4 in every fourth frame).
SBRPayloadOptions inverseFilteringPayload(int frame);
SBRPayloadOptions noiseAndSinusoidsPayload(int frame);
