// The SBR tool's state and its per-frame processing of one element's channels: QMF analysis of the
// core output, high-frequency generation and adjustment where a header gave SBR bands, and QMF
// synthesis into PCM at twice the core rate.
#include <cstdlib>
#include <cstring>

#include "framework/codecs/audio/aac/aac_fixed_point.h"
#include "framework/codecs/audio/aac/aac_sbr_state.h"
#include "framework/codecs/audio/aac/aac_stages.h"

namespace {

// Stands in for the crossover and the synthesis band count when a channel has no SBR bands, so all
// 32 core subbands pass through.
constexpr int kUpsampleBands = 32;

// Sets the non-zero starting values in a state both callers have just zeroed. With kStartPrev at
// 32 and numQMFBandsPrev at 0, the slots ahead of the first envelope are synthesised with 32 + 0
// bands, the same as plain upsampling.
void resetChannels(SBRWorkState* psi)
{
    for (int ch = 0; ch < kAACMaxChannels; ch++) {
        psi->chan[ch].reset = 1;
        psi->chan[ch].laPrev = -1;
        psi->freq[ch].kStartPrev = kUpsampleBands;
        psi->freq[ch].numQMFBandsPrev = 0;
    }
}

// Channels of the element whose SBR output is due, or 0.
int elementChannels(const AACDecoderInstance* inst)
{
    // An LFE element is due at once; a single or pair element waits for the fill element behind
    // it, when prevBlockID names the element being extended.
    if (inst->currBlockID == AACElementLFE)
        return 1;
    if (inst->currBlockID != AACElementFIL || !ewac_SBRDataAccepted(inst->fillExtType))
        return 0;
    return inst->prevBlockID == AACElementSCE ? 1 : inst->prevBlockID == AACElementCPE ? 2 : 0;
}

// Synthesis of the frame's 32 slots, read 2 slots into the matrix; the first `before` with the previous
// frame's bands.
void synthesise(SBRWorkState* psi, int ch, int before, int bandsBefore, int bands, int16_t* out, int nChans)
{
    int slotBands[kSBRFrameSlots];
    for (int l = 0; l < kSBRFrameSlots; l++)
        slotBands[l] = l < before ? bandsBefore : bands;
    ewac_QMFSynthesis(psi->XBuf + kSBRAdjustOffset, kSBRFrameSlots, slotBands, psi->delayQMFS[ch],
                      &psi->delayIdxQMFS[ch], out, nChans);
}

void processChannel(AACDecoderInstance* inst, SBRWorkState* psi, int c, int ch, bool withBands, int16_t* outbuf)
{
    SBRFreqTables* freq = &psi->freq[ch];
    SBRChannel* chan = &psi->chan[ch];
    SBRGrid* grid = &psi->grid[ch];
    const int kx = withBands ? freq->kStart : kUpsampleBands;
    const int nChans = inst->nChans;
    int16_t* out = outbuf + ch;

    // XBuf is shared by all channels, so this channel's history rows must be back in place before
    // analysis appends the new slots behind them.
    std::memcpy(psi->XBuf, psi->XBufDelay[ch], sizeof(psi->XBufDelay[ch]));
    uint32_t magnitudes[kSBRFrameSlots];
    ewac_QMFAnalysis(inst->rawSampleBuf[c], psi->delayQMFA[ch], psi->XBuf + kSBRHistorySlots, kSBRFrameSlots,
                     inst->rawSampleFBits, &psi->delayIdxQMFA[ch], kx, magnitudes);
    // Mask 0 gathers the magnitude bits of matrix rows 0 to 31, mask 1 those from row 32 on, which
    // become the next frame's history.
    for (int slot = 0; slot < kSBRFrameSlots; slot++)
        chan->gbMask[kSBRHistorySlots + slot >= 32] |= magnitudes[slot];

    if (withBands) {
        const int prevKx = freq->kStartPrev;
        const int first = 2 * grid->envTimeBorder[0] + kSBRAdjustOffset;
        // The subbands that were high band before kx grew are no source for the predictor.
        int32_t saved[kSBRHistorySlots][32][2];  // the first border is at most slot 8
        // If kx grows from 16 to 20, grown is 4: subbands 16 to 19 of the rows before the first
        // envelope are set aside and zeroed while the generator runs.
        const int grown = kx > prevKx ? kx - prevKx : 0;
        for (int l = 0; l < first && grown; l++) {
            std::memcpy(saved[l], psi->XBuf[l][prevKx], sizeof(int32_t) * 2 * grown);
            std::memset(psi->XBuf[l][prevKx], 0, sizeof(int32_t) * 2 * grown);
        }
        ewac_GenerateHighFreq(psi, grid, freq, chan, ch);
        // Must precede synthesis, which still plays these rows with the previous frame's band
        // total.
        for (int l = 0; l < first && grown; l++)
            std::memcpy(psi->XBuf[l][prevKx], saved[l], sizeof(int32_t) * 2 * grown);
        ewac_AdjustHighFreq(psi, &psi->header[ch], grid, freq, chan, ch);
        synthesise(psi, ch, 2 * grid->envTimeBorder[0], freq->kStartPrev + freq->numQMFBandsPrev,
                   kx + freq->numQMFBands, out, nChans);
    } else {
        synthesise(psi, ch, 0, kUpsampleBands, kUpsampleBands, out, nChans);
    }

    // Taken after adjustment, so high-band content in these last rows is carried over too; the
    // masks move along with them.
    std::memcpy(psi->XBufDelay[ch], psi->XBuf[kSBRFrameSlots], sizeof(psi->XBufDelay[ch]));
    chan->gbMask[0] = chan->gbMask[1];
    chan->gbMask[1] = 0;
    if (psi->header[ch].count)
        chan->reset = 0;
}

}  // namespace

int ewac_InitSBR(AACDecoderInstance* inst)
{
    if (!inst)
        return AACErrNullPointer;
    inst->psInfoSBR = static_cast<SBRWorkState*>(std::calloc(1, sizeof(SBRWorkState)));
    if (!inst->psInfoSBR)
        return AACErrSBRInit;
    resetChannels(inst->psInfoSBR);
    return AACErrNone;
}

void ewac_FreeSBR(AACDecoderInstance* inst)
{
    std::free(inst->psInfoSBR);
    inst->psInfoSBR = nullptr;
}

void ewac_FlushCodecSBR(AACDecoderInstance* inst)
{
    if (!inst || !inst->psInfoSBR)
        return;
    // The allocation is kept but the header counts fall to 0, so channels are only upsampled until
    // a new header arrives.
    std::memset(inst->psInfoSBR, 0, sizeof(SBRWorkState));
    resetChannels(inst->psInfoSBR);
}

int ewac_DecodeSBRData(AACDecoderInstance* inst, int chBase, int16_t* outbuf)
{
    if (!inst || !inst->psInfoSBR || !outbuf)
        return AACErrNullPointer;
    SBRWorkState* psi = inst->psInfoSBR;
    const int channels = elementChannels(inst);
    if (channels == 0)
        return AACErrNone;
    if (chBase + channels > kAACMaxChannels)
        return AACErrSBRTooManyChannels;
    // The whole element is checked before any channel is processed, so a refusal leaves the delay
    // lines untouched.
    for (int c = 0; c < channels; c++) {
        if (!inst->rawSampleBuf[c] || inst->rawSampleBytes != 4)
            return AACErrSBRFormat;
    }
    for (int c = 0; c < channels; c++) {
        const int ch = chBase + c;
        const bool withBands = inst->currBlockID != AACElementLFE && psi->header[ch].count > 0;
        processChannel(inst, psi, c, ch, withBands, outbuf);
        SBRFreqTables* freq = &psi->freq[ch];
        // Stored after processChannel, which still needs the previous frame's values.
        freq->kStartPrev = withBands ? freq->kStart : kUpsampleBands;
        freq->numQMFBandsPrev = withBands ? freq->numQMFBands : 0;
    }
    // Advances only with the element that ends at the last output channel, not with each element.
    if (chBase + channels == inst->nChans)
        psi->frameCount++;
    return AACErrNone;
}
