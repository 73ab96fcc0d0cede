// ADTS and ADIF headers, program configs, raw-block parameters and the flush.
#include <cstring>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

// The stream parameters every header sets.
void startHeaderStream(AACDecoderInstance* inst, AACWorkState* ws, int profile)
{
    // -1 marks that no element has been decoded yet in this stream.
    inst->prevBlockID = -1;
    inst->currBlockID = -1;
    inst->currInstTag = -1;
    inst->bitRate = 0;
    // The channel count and rate are copied from the work state, so a header parser must store
    // ws->nChans and a range-checked ws->sampRateIdx before calling this.
    inst->nChans = ws->nChans;
    inst->sampRate = ewac_sampRateTab[ws->sampRateIdx];
    inst->profile = profile;
    // While this is 0, ewac_IMDCT writes the PCM itself.
    inst->sbrEnabled = 0;
}

// Packs each entry into one byte, the flag in bit 4 and the tag in bits 0 to 3: a set flag with
// tag 3 becomes 0x13. Lists without a flag consume four bits per entry, not five.
void readProgramElementList(AACBitReader* br, uint8_t* list, int count, bool withFlag)
{
    for (int i = 0; i < count; i++) {
        // The flag is read in its own statement because the operands of | have no fixed order of
        // evaluation, and the stream has the flag first.
        const uint8_t flag = withFlag ? static_cast<uint8_t>(ewac_GetBits(br, 1) << 4) : 0;
        list[i] = static_cast<uint8_t>(flag | ewac_GetBits(br, 4));
    }
}

// Channels of a program config, or -1 when it cannot be decoded by this decoder.
int programConfigChannels(const AACProgramConfig& pce)
{
    if (pce.profile != AACProfileLC || pce.numCCE != 0)
        return -1;
    // Each element counts once here, and the loops add a second channel for each one whose flag
    // marks a pair. Two front elements with one flag set, one flagged back element and one LFE
    // give 4 + 1 + 1 = 6.
    int channels = pce.numFCE + pce.numSCE + pce.numBCE + pce.numLCE;
    for (int i = 0; i < pce.numFCE; i++)
        channels += (pce.fce[i] >> 4) & 1;
    for (int i = 0; i < pce.numSCE; i++)
        channels += (pce.sce[i] >> 4) & 1;
    for (int i = 0; i < pce.numBCE; i++)
        channels += (pce.bce[i] >> 4) & 1;
    return channels;
}

}  // namespace

// Reads the fields strictly in stream order, since the counts at the start determine how many
// entries each later list has. Values are stored unchecked; the ADIF parser judges them afterwards
// through programConfigChannels.
void ewac_DecodeProgramConfig(AACBitReader* br, AACProgramConfig* pce)
{
    pce->elemInstTag = static_cast<uint8_t>(ewac_GetBits(br, 4));
    pce->profile = static_cast<uint8_t>(ewac_GetBits(br, 2));
    pce->sampRateIdx = static_cast<uint8_t>(ewac_GetBits(br, 4));
    pce->numFCE = static_cast<uint8_t>(ewac_GetBits(br, 4));
    pce->numSCE = static_cast<uint8_t>(ewac_GetBits(br, 4));
    pce->numBCE = static_cast<uint8_t>(ewac_GetBits(br, 4));
    pce->numLCE = static_cast<uint8_t>(ewac_GetBits(br, 2));
    pce->numADE = static_cast<uint8_t>(ewac_GetBits(br, 3));
    pce->numCCE = static_cast<uint8_t>(ewac_GetBits(br, 4));

    // The presence bit stays in bit 4, so a mixdown element numbered 0 (0x10) differs from no
    // mixdown (0).
    pce->monoMixdown = static_cast<uint8_t>(ewac_GetBits(br, 1) << 4);
    if (pce->monoMixdown)
        pce->monoMixdown |= ewac_GetBits(br, 4);
    pce->stereoMixdown = static_cast<uint8_t>(ewac_GetBits(br, 1) << 4);
    if (pce->stereoMixdown)
        pce->stereoMixdown |= ewac_GetBits(br, 4);
    pce->matrixMixdown = static_cast<uint8_t>(ewac_GetBits(br, 1) << 4);
    if (pce->matrixMixdown) {
        // The two-bit index goes to bits 1 and 2 and the last bit to bit 0: index 2 followed by a
        // 1 gives 0x15.
        pce->matrixMixdown |= ewac_GetBits(br, 2) << 1;
        pce->matrixMixdown |= ewac_GetBits(br, 1);
    }

    readProgramElementList(br, pce->fce, pce->numFCE, true);
    readProgramElementList(br, pce->sce, pce->numSCE, true);
    readProgramElementList(br, pce->bce, pce->numBCE, true);
    readProgramElementList(br, pce->lce, pce->numLCE, false);
    readProgramElementList(br, pce->ade, pce->numADE, false);
    readProgramElementList(br, pce->cce, pce->numCCE, true);

    ewac_ByteAlignBitstream(br);
    // The comment, up to 255 bytes, is read and dropped so that the reader ends right behind the
    // config.
    const int commentBytes = static_cast<int>(ewac_GetBits(br, 8));
    for (int i = 0; i < commentBytes; i++)
        ewac_GetBits(br, 8);
}

// Parses with a local reader and moves *pos only when the whole header is accepted, so after an
// error the caller still holds the old position. The fields of ws->adtsHeader may have been
// overwritten by then, but the stream parameters have not.
int ewac_UnpackADTSHeader(AACDecoderInstance* inst, AACInputPosition* pos)
{
    AACWorkState* ws = inst->psInfoBase;
    AACADTSHeader* fh = &ws->adtsHeader;
    AACBitReader br;
    ewac_BeginParse(&br, *pos);

    if (ewac_GetBits(&br, 12) != 0xfff)
        return AACErrBadADTSHeader;
    fh->id = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->layer = static_cast<uint8_t>(ewac_GetBits(&br, 2));
    fh->protectBit = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->profile = static_cast<uint8_t>(ewac_GetBits(&br, 2));
    fh->sampRateIdx = static_cast<uint8_t>(ewac_GetBits(&br, 4));
    fh->privateBit = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->channelConfig = static_cast<uint8_t>(ewac_GetBits(&br, 3));
    fh->origCopy = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->home = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->copyBit = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->copyStart = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->frameLength = static_cast<int32_t>(ewac_GetBits(&br, 13));
    fh->bufferFull = static_cast<int32_t>(ewac_GetBits(&br, 11));
    // The field holds the number of blocks minus one, so 0 to 3 become 1 to 4.
    fh->numRawDataBlocks = static_cast<uint8_t>(ewac_GetBits(&br, 2) + 1);
    // A protectBit of 0 means that a CRC word follows. It has to be read to get past it, and is
    // only stored here.
    if (fh->protectBit == 0)
        fh->crcCheckWord = static_cast<int32_t>(ewac_GetBits(&br, 16));
    ewac_ByteAlignBitstream(&br);

    AACInputPosition after = *pos;
    const int err = ewac_EndParse(&br, &after);
    if (err)
        return err;
    // The rate index needs this check before startHeaderStream uses it to index ewac_sampRateTab.
    if (fh->layer != 0 || fh->profile != AACProfileLC || fh->sampRateIdx >= kAACNumSampleRates)
        return AACErrBadADTSHeader;
    *pos = after;

    ws->sampRateIdx = fh->sampRateIdx;
    // Once ewac_GetADTSChannelMapping has counted the channels, that count outranks the header's
    // channel configuration.
    if (!ws->useImpChanMap)
        ws->nChans = ewac_channelMapTab[fh->channelConfig];
    startHeaderStream(inst, ws, fh->profile);
    inst->adtsBlocksLeft = fh->numRawDataBlocks;
    return AACErrNone;
}

// Finds the channel count by decoding one raw block up to its END element and adding up the
// channels of its elements. pos is passed by value, so the caller's position does not move and the
// block can be decoded again for output.
int ewac_GetADTSChannelMapping(AACDecoderInstance* inst, AACInputPosition pos)
{
    AACWorkState* ws = inst->psInfoBase;
    int channels = 0;
    do {
        const int err = ewac_DecodeNextElement(inst, &pos);
        if (err)
            return err;
        const int elementChannels = ewac_elementNumChans[inst->currBlockID];
        for (int ch = 0; ch < elementChannels; ch++) {
            // The channel data has to be decoded even though only the count is wanted, because the
            // next element begins where this data ends.
            const int chErr = ewac_DecodeNoiselessData(inst, &pos, ch);
            if (chErr)
                return chErr;
        }
        channels += elementChannels;
    } while (inst->currBlockID != AACElementEND);

    if (channels <= 0)
        return AACErrChannelMap;
    ws->nChans = channels;
    inst->nChans = channels;
    ws->useImpChanMap = 1;
    return AACErrNone;
}

int ewac_UnpackADIFHeader(AACDecoderInstance* inst, AACInputPosition* pos)
{
    AACWorkState* ws = inst->psInfoBase;
    AACADIFHeader* fh = &ws->adifHeader;
    AACBitReader br;
    ewac_BeginParse(&br, *pos);

    // || evaluates from left to right, so the four letters are read in order and reading stops at
    // the first mismatch.
    if (ewac_GetBits(&br, 8) != 'A' || ewac_GetBits(&br, 8) != 'D' || ewac_GetBits(&br, 8) != 'I' ||
        ewac_GetBits(&br, 8) != 'F')
        return AACErrBadADIFHeader;
    fh->copyBit = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    if (fh->copyBit) {
        for (uint8_t& byte : fh->copyID)
            byte = static_cast<uint8_t>(ewac_GetBits(&br, 8));
    }
    fh->origCopy = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->home = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->bsType = static_cast<uint8_t>(ewac_GetBits(&br, 1));
    fh->bitRate = static_cast<int32_t>(ewac_GetBits(&br, 23));
    // Stored as count minus one, so there are 1 to 16 programs.
    fh->numPCE = static_cast<uint8_t>(ewac_GetBits(&br, 4) + 1);
    for (int i = 0; i < fh->numPCE; i++) {
        // The fullness field precedes each program config only when bsType is 0; with several
        // programs the last value remains.
        if (fh->bsType == 0)
            fh->bufferFull = static_cast<int32_t>(ewac_GetBits(&br, 20));
        ewac_DecodeProgramConfig(&br, &ws->programs[i]);
    }
    ewac_ByteAlignBitstream(&br);
    AACInputPosition after = *pos;
    const int err = ewac_EndParse(&br, &after);
    if (err)
        return err;

    // Adds up the channels of all programs, so one with 2 and one with 6 give 8. A program that is
    // not decodable, or whose rate index differs from the first one's, sets the sum to -1, which
    // also ends the loop.
    int channels = 0;
    for (int i = 0; i < fh->numPCE && channels >= 0; i++) {
        const int programChannels = programConfigChannels(ws->programs[i]);
        channels = programChannels < 0 ? -1 : channels + programChannels;
        if (ws->programs[i].sampRateIdx != ws->programs[0].sampRateIdx)
            channels = -1;
    }
    if (channels < 0 || ws->programs[0].sampRateIdx >= kAACNumSampleRates)
        return AACErrBadADIFHeader;
    *pos = after;

    ws->nChans = channels;
    ws->sampRateIdx = ws->programs[0].sampRateIdx;
    startHeaderStream(inst, ws, ws->programs[0].profile);
    return AACErrNone;
}

// A nonzero copyLast keeps the stored profile, channel count and rate and ignores the last three
// arguments.
int ewac_SetRawBlockParams(AACDecoderInstance* inst, int copyLast, int nChans, int sampRate, int profile)
{
    AACWorkState* ws = inst->psInfoBase;
    inst->format = AACFormatRaw;
    if (!copyLast) {
        inst->profile = profile;
        ws->nChans = nChans;
        int idx = 0;
        // The rate must equal a table entry exactly; there is no rounding to the nearest one.
        while (idx < kAACNumSampleRates && ewac_sampRateTab[idx] != sampRate)
            idx++;
        if (idx == kAACNumSampleRates)
            return AACErrBadSampleRate;
        ws->sampRateIdx = idx;
    }
    inst->nChans = ws->nChans;
    // Also covers the copyLast path, where the stored index and profile did not pass through the
    // search above.
    if (ws->sampRateIdx < 0 || ws->sampRateIdx >= kAACNumSampleRates || inst->profile != AACProfileLC)
        return AACErrRawBlockParams;
    inst->sampRate = ewac_sampRateTab[ws->sampRateIdx];
    return AACErrNone;
}

// Clears the state that links one frame to the next, so audio from before a jump is not added to
// the first frame after it. Both arrays are cleared whole, for all output channels and not just
// those in use.
void ewac_FlushCodec(AACDecoderInstance* inst)
{
    AACWorkState* ws = inst->psInfoBase;
    std::memset(ws->overlap, 0, sizeof(ws->overlap));
    std::memset(ws->prevWinShape, 0, sizeof(ws->prevWinShape));
}
