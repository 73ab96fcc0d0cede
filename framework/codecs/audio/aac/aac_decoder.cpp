// The entry points and the road of one raw data block through the stages.
#include "framework/codecs/audio/aac/aac_decoder.h"

#include <cstdlib>
#include <cstring>

#include "framework/codecs/audio/aac/aac_computed_tables.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// Finds the first ADTS sync word: the bytes before it are consumed.
int skipToADTSSync(AACInputPosition* pos, int bytes)
{
    // The loop stops one byte short of the end because each test reads two bytes. With zero or one
    // byte it does not run, and the result is an underflow with pos unmoved. For the bytes 00 FF
    // F1 the match is at i = 1, so buf moves by one byte and bitsAvail drops by 8.
    for (int i = 0; i < bytes - 1; i++) {
        if (pos->buf[i] == 0xff && (pos->buf[i + 1] & 0xf0) == 0xf0) {
            pos->buf += i;
            pos->bitsAvail -= 8 * i;
            return AACErrNone;
        }
    }
    return AACErrInputUnderflow;
}

// Works in two loops because stereo processing needs the dequantised coefficients of both channels
// of a pair before either goes on to the filters. ch selects the state within the element, chBase
// + ch the channel in the output. With zero channels both loops are empty.
int decodeElementChannels(AACDecoderInstance* inst, AACInputPosition* pos, int channels, int chBase, int16_t* outbuf)
{
    for (int ch = 0; ch < channels; ch++) {
        const int err = ewac_DecodeNoiselessData(inst, pos, ch);
        if (err)
            return err;
        if (ewac_Dequantize(inst, ch))
            return AACErrDequantize;
    }
    if (inst->currBlockID == AACElementCPE && ewac_StereoProcess(inst))
        return AACErrStereo;
    for (int ch = 0; ch < channels; ch++) {
        if (ewac_PNS(inst, ch))
            return AACErrNoiseSubst;
        if (ewac_TNSFilter(inst, ch))
            return AACErrTNS;
        if (ewac_IMDCT(inst, ch, chBase + ch, outbuf))
            return AACErrIMDCT;
    }
    return AACErrNone;
}

// SBR output for the element just decoded: after an LFE, or in a fill element after a single channel or
// channel pair element.
int decodeSBRForElement(AACDecoderInstance* inst, int* sbrChBase, int16_t* outbuf)
{
    // -1 stands for an element that triggers no SBR work. 0 stands for a fill element that follows
    // neither a single channel nor a pair: the SBR calls still run, but the base stays. sbrChBase
    // trails the caller's chBase, since a single channel or pair is counted here when its fill
    // element arrives.
    int channels = -1;
    if (inst->currBlockID == AACElementLFE)
        channels = 1;
    else if (inst->currBlockID == AACElementFIL)
        channels = inst->prevBlockID == AACElementSCE ? 1 : inst->prevBlockID == AACElementCPE ? 2 : 0;
    if (channels < 0)
        return AACErrNone;
    if (*sbrChBase + channels > inst->psInfoBase->nChans)
        return AACErrTooManyChannels;
    if (ewac_DecodeSBRBitstream(inst, *sbrChBase))
        return AACErrSBRBitstream;
    if (ewac_DecodeSBRData(inst, *sbrChBase, outbuf))
        return AACErrSBRData;
    *sbrChBase += channels;
    return AACErrNone;
}

int decodeRawDataBlock(AACDecoderInstance* inst, AACInputPosition* pos, int16_t* outbuf)
{
    AACWorkState* ws = inst->psInfoBase;
    // ewac_Dequantize ORs its result into pnsUsed, so a flag left from the previous block would be
    // reported for this one too.
    inst->tnsUsed = 0;
    inst->pnsUsed = 0;
    int chBase = 0;
    int sbrChBase = 0;
    do {
        int err = ewac_DecodeNextElement(inst, pos);
        if (err)
            return err;
        // The test comes before any sample of the element is written: with two channels in the
        // stream, a second pair gives 2 + 2 > 2 and ends the block.
        const int channels = ewac_elementNumChans[inst->currBlockID];
        // The output holds the stream's channels only.
        if (chBase + channels > ws->nChans)
            return AACErrTooManyChannels;
        err = decodeElementChannels(inst, pos, channels, chBase, outbuf);
        // A fill element can set sbrEnabled inside ewac_DecodeNextElement, so SBR may start in
        // this same pass of the loop.
        if (!err && inst->sbrEnabled)
            err = decodeSBRForElement(inst, &sbrChBase, outbuf);
        if (err)
            return err;
        chBase += channels;
    } while (inst->currBlockID != AACElementEND);

    // Drops the rest of a begun byte, so that the next block starts on a byte boundary: a
    // bitOffset of 3 takes 5 more bits from bitsAvail and moves buf on by one.
    if (pos->bitOffset) {
        pos->bitsAvail -= 8 - pos->bitOffset;
        pos->bitOffset = 0;
        pos->buf++;
    }
    return pos->bitsAvail < 0 ? AACErrInputUnderflow : AACErrNone;
}

}  // namespace

AACDecoderInstance* AACInitDecoder()
{
    ewac_Tables();
    auto* inst = static_cast<AACDecoderInstance*>(std::calloc(1, sizeof(AACDecoderInstance)));
    if (!inst)
        return nullptr;
    inst->psInfoBase = static_cast<AACWorkState*>(std::calloc(1, sizeof(AACWorkState)));
    // When the work state cannot be had, ewac_InitSBR is skipped, so AACFreeDecoder also runs on a
    // half-built instance; the zeroed memory makes its missing pointers null, which std::free
    // accepts.
    if (!inst->psInfoBase || ewac_InitSBR(inst)) {
        AACFreeDecoder(inst);
        return nullptr;
    }
    return inst;
}

void AACFreeDecoder(AACDecoderInstance* inst)
{
    if (!inst)
        return;
    ewac_FreeSBR(inst);
    std::free(inst->psInfoBase);
    std::free(inst);
}

// Works on a local position and writes *input and *bytesLeft back after the block has decoded,
// which is what leaves both alone on an error. The instance's own state, such as format and
// adtsBlocksLeft, does change on the way.
int AACDecode(AACDecoderInstance* inst, const uint8_t** input, int* bytesLeft, int16_t* output)
{
    if (!inst || !inst->psInfoBase || !inst->psInfoSBR || !input || !*input || !bytesLeft || !output)
        return AACErrNullPointer;
    AACWorkState* ws = inst->psInfoBase;
    const int bytes = *bytesLeft;
    AACInputPosition pos = {*input, 0, bytes * 8};

    // The format is settled once and kept for later calls. Four bytes are needed for the
    // comparison; whatever is not ADIF is taken as ADTS, and the sync search further down tests
    // that choice.
    if (inst->format == AACFormatUnknown) {
        if (bytes < 4)
            return AACErrInputUnderflow;
        if (std::memcmp(*input, "ADIF", 4) == 0) {
            inst->format = AACFormatADIF;
            const int err = ewac_UnpackADIFHeader(inst, &pos);
            if (err)
                return err;
        } else {
            inst->format = AACFormatADTS;
        }
    }
    // A raw block has no header to set these, so they start afresh on each call. SBR stays off
    // until a fill element of this very block turns it on.
    if (inst->format == AACFormatRaw) {
        inst->prevBlockID = -1;
        inst->currBlockID = -1;
        inst->currInstTag = -1;
        inst->bitRate = 0;
        inst->sbrEnabled = 0;
    }
    bool parsedHeader = false;
    // An ADTS frame may hold several raw data blocks. The header is read when none is left, and
    // the calls for the remaining blocks go straight to the data.
    if (inst->format == AACFormatADTS && inst->adtsBlocksLeft == 0) {
        int err = skipToADTSSync(&pos, bytes);
        if (!err)
            err = ewac_UnpackADTSHeader(inst, &pos);
        // -1 means that the header left the channel count open; it has to be settled before the
        // range check below.
        if (!err && ws->nChans == -1)
            err = ewac_GetADTSChannelMapping(inst, pos);
        if (err) {
            inst->adtsBlocksLeft = 0;
            return err;
        }
        parsedHeader = true;
    }
    if (inst->format == AACFormatADTS)
        inst->adtsBlocksLeft--;

    if (ws->nChans < 1 || ws->nChans > kAACMaxChannels)
        return AACErrTooManyChannels;
    const int err = decodeRawDataBlock(inst, &pos, output);
    if (err) {
        // A frame that fails with its header is looked for again from the header on the next call.
        if (parsedHeader)
            inst->adtsBlocksLeft = 0;
        return err;
    }
    inst->frameCount++;
    // Measured from the caller's pointer, so the count covers bytes skipped before the sync word
    // and the header as well as the block.
    const int consumed = static_cast<int>(pos.buf - *input);
    *bytesLeft -= consumed;
    *input = pos.buf;
    return AACErrNone;
}

int AACFlushCodec(AACDecoderInstance* inst)
{
    if (!inst || !inst->psInfoBase)
        return AACErrNullPointer;
    inst->prevBlockID = -1;
    inst->currBlockID = -1;
    inst->currInstTag = -1;
    // Makes an ADTS stream look for a header at the new position, even if the last frame still had
    // blocks to come.
    inst->adtsBlocksLeft = 0;
    inst->tnsUsed = 0;
    inst->pnsUsed = 0;
    ewac_FlushCodec(inst);
    ewac_FlushCodecSBR(inst);
    return AACErrNone;
}

void AACGetLastFrameInfo(AACDecoderInstance* inst, AACFrameInfo* info)
{
    if (!info)
        return;
    if (!inst) {
        std::memset(info, 0, sizeof(*info));
        return;
    }
    // SBR doubles both the rate and the samples per channel: a stereo core at 24000 Hz reports
    // 48000 Hz and 2 x 1024 x 2 = 4096 samples.
    const int factor = inst->sbrEnabled ? 2 : 1;
    info->bitRate = inst->bitRate;
    info->nChans = inst->nChans;
    info->sampRateCore = inst->sampRate;
    info->sampRateOut = inst->sampRate * factor;
    info->bitsPerSample = 16;
    info->outputSamps = inst->nChans * kAACFrameLength * factor;
    info->profile = inst->profile;
    info->tnsUsed = inst->tnsUsed;
    info->pnsUsed = inst->pnsUsed;
}

int AACSetRawBlockParams(AACDecoderInstance* inst, int copyLast, const AACFrameInfo* info)
{
    if (!inst || !inst->psInfoBase || (!copyLast && !info))
        return AACErrNullPointer;
    // info may be null when copyLast is set, so it is read in the other case only and zeros are
    // passed instead.
    return ewac_SetRawBlockParams(inst, copyLast, copyLast ? 0 : info->nChans, copyLast ? 0 : info->sampRateCore,
                                  copyLast ? 0 : info->profile);
}
