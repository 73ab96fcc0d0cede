// The syntax-element reader: the element id and what precedes the channel streams of an element, and
// the whole of the data, program config, fill and end elements.
#include <cstring>

#include "framework/codecs/audio/aac/aac_bit_reader.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "framework/codecs/audio/aac/aac_tables.h"

namespace {

constexpr int kSBRExtensionType = 13;
constexpr int kSBRExtensionTypeCRC = 14;

// Reads through the bit reader because the bytes need not lie on byte boundaries. The buffer must
// hold count bytes: up to 269 for a fill element and 510 for a data element.
void readElementBytes(AACBitReader* br, uint8_t* bytes, int count)
{
    for (int i = 0; i < count; i++)
        bytes[i] = static_cast<uint8_t>(ewac_GetBits(br, 8));
}

void decodeFillElement(AACDecoderInstance* inst, AACWorkState* ws, AACBitReader* br)
{
    // A count of 15 is an escape: the next 8 bits are added, less one. An extra byte of 0 gives
    // 14, and 255 gives the maximum of 269.
    int count = static_cast<int>(ewac_GetBits(br, 4));
    if (count == 15)
        count += static_cast<int>(ewac_GetBits(br, 8)) - 1;
    ws->fillCount = count;
    readElementBytes(br, ws->fillBuf, count);
    inst->currInstTag = -1;
    // The type is the upper half of the first byte, so 0xD5 gives 13. An empty element gets 0, as
    // the buffer still holds bytes of an earlier one.
    inst->fillExtType = count ? ws->fillBuf[0] >> 4 : 0;
    if ((inst->fillExtType == kSBRExtensionType || inst->fillExtType == kSBRExtensionTypeCRC) &&
        ewac_SBRDataAccepted(inst->fillExtType))
        inst->sbrEnabled = 1;
    // Shares the work state's buffer, so the next fill element overwrites what the SBR stage reads
    // through it.
    inst->fillBuf = ws->fillBuf;
    inst->fillCount = ws->fillCount;
}

void decodeDataStreamElement(AACDecoderInstance* inst, AACWorkState* ws, AACBitReader* br)
{
    inst->currInstTag = static_cast<int>(ewac_GetBits(br, 4));
    const bool byteAlign = ewac_GetBits(br, 1) != 0;
    // Here 255 is the escape and the second byte is added in full, so the maximum is 510. The
    // alignment flag comes before the count but takes effect after it, just ahead of the payload.
    int count = static_cast<int>(ewac_GetBits(br, 8));
    if (count == 255)
        count += static_cast<int>(ewac_GetBits(br, 8));
    if (byteAlign)
        ewac_ByteAlignBitstream(br);
    ws->dataCount = count;
    readElementBytes(br, ws->dataBuf, count);
}

int decodeChannelPairHead(AACDecoderInstance* inst, AACWorkState* ws, AACBitReader* br)
{
    inst->currInstTag = static_cast<int>(ewac_GetBits(br, 4));
    ws->commonWin = static_cast<int>(ewac_GetBits(br, 1));
    // Without a common window there is no shared window information and no mask, and msMaskPresent
    // keeps the 0 set by ewac_DecodeNextElement.
    if (!ws->commonWin)
        return AACErrNone;
    const int err = ewac_DecodeICSInfo(br, &ws->icsInfo[0], ws->sampRateIdx);
    if (err)
        return err;
    ws->icsInfo[1] = ws->icsInfo[0];
    ws->msMaskPresent = static_cast<int>(ewac_GetBits(br, 2));
    // Mask bits follow for the value 1 only. They are ORed in, so the old mask must be cleared
    // first. Flags run through the bands of one group, then the next: with 10 bands per group,
    // band 1 of the second group is flag 11, which is bit 3 of byte 1.
    if (ws->msMaskPresent == 1) {
        std::memset(ws->msMaskBits, 0, sizeof(ws->msMaskBits));
        const int bands = ws->icsInfo[0].numWinGroup * ws->icsInfo[0].maxSFB;
        for (int i = 0; i < bands; i++)
            ws->msMaskBits[i >> 3] |= static_cast<uint8_t>(ewac_GetBits(br, 1) << (i & 7));
    }
    return AACErrNone;
}

}  // namespace

int ewac_DecodeICSInfo(AACBitReader* br, AACICSInfo* icsInfo, int sampRateIdx)
{
    icsInfo->icsResBit = static_cast<uint8_t>(ewac_GetBits(br, 1));
    icsInfo->winSequence = static_cast<uint8_t>(ewac_GetBits(br, 2));
    icsInfo->winShape = static_cast<uint8_t>(ewac_GetBits(br, 1));
    icsInfo->numWinGroup = 1;
    icsInfo->winGroupLen[0] = 1;
    if (icsInfo->winSequence == AACEightShort) {
        icsInfo->maxSFB = static_cast<uint8_t>(ewac_GetBits(br, 4));
        icsInfo->sfGroup = static_cast<uint8_t>(ewac_GetBits(br, 7));
        // Each bit, highest first, says whether the next of windows 1 to 7 joins the current group
        // (1) or opens a new one (0). 1100101 gives four groups of 3, 1, 2 and 2 windows; the
        // lengths add up to 8 for every pattern.
        for (int bit = 6; bit >= 0; bit--) {
            if (icsInfo->sfGroup & (1 << bit)) {
                icsInfo->winGroupLen[icsInfo->numWinGroup - 1]++;
            } else {
                icsInfo->winGroupLen[icsInfo->numWinGroup] = 1;
                icsInfo->numWinGroup++;
            }
        }
        return icsInfo->maxSFB > ewac_sfBandTotalShort[sampRateIdx] ? AACErrSyntaxElement : AACErrNone;
    }
    icsInfo->maxSFB = static_cast<uint8_t>(ewac_GetBits(br, 6));
    // Keeps later walks over the bands within the band table of this sample rate; the short-window
    // branch makes the same test with its own table.
    if (icsInfo->maxSFB > ewac_sfBandTotalLong[sampRateIdx])
        return AACErrSyntaxElement;
    icsInfo->predictorDataPresent = static_cast<uint8_t>(ewac_GetBits(br, 1));
    if (icsInfo->predictorDataPresent) {
        icsInfo->predictorReset = static_cast<uint8_t>(ewac_GetBits(br, 1));
        if (icsInfo->predictorReset)
            icsInfo->predictorResetGroupNum = static_cast<uint8_t>(ewac_GetBits(br, 5));
        // There is one flag per transmitted band, but none beyond the last band that prediction
        // covers at this rate. Reading more would put the reader out of step with the stream.
        const int flags = icsInfo->maxSFB < ewac_predSFBMax[sampRateIdx] ? icsInfo->maxSFB : ewac_predSFBMax[sampRateIdx];
        for (int sfb = 0; sfb < flags; sfb++)
            icsInfo->predictionUsed[sfb] = static_cast<uint8_t>(ewac_GetBits(br, 1));
    }
    return AACErrNone;
}

int ewac_DecodeNextElement(AACDecoderInstance* inst, AACInputPosition* pos)
{
    AACWorkState* ws = inst->psInfoBase;
    if (!ws)
        return AACErrSyntaxElement;
    AACBitReader br;
    // The reader works from its own copy of the position, and ewac_EndParse brings pos up to date.
    // An error return before that leaves pos at the start of the element.
    ewac_BeginParse(&br, *pos);

    // decodeSBRForElement uses the previous id to tell which channels a fill element belongs to,
    // so it must be saved before the new id is read.
    inst->prevBlockID = inst->currBlockID;
    inst->currBlockID = static_cast<int>(ewac_GetBits(&br, 3));
    // Cleared for each element, so that a single channel after a pair does not inherit the pair's
    // common window or mask.
    ws->commonWin = 0;
    ws->msMaskPresent = 0;
    int err = AACErrNone;
    switch (inst->currBlockID) {
    case AACElementSCE:
    case AACElementLFE:
        inst->currInstTag = static_cast<int>(ewac_GetBits(&br, 4));
        break;
    case AACElementCPE:
        err = decodeChannelPairHead(inst, ws, &br);
        break;
    case AACElementCCE:
        // Coupling channels are not decoded; what follows them cannot be found.
        err = AACErrSyntaxElement;
        break;
    case AACElementDSE:
        decodeDataStreamElement(inst, ws, &br);
        break;
    case AACElementPCE:
        // Each program config element replaces the one before it in the same slot.
        ewac_DecodeProgramConfig(&br, &ws->programs[0]);
        break;
    case AACElementFIL:
        decodeFillElement(inst, ws, &br);
        break;
    default:
        break;
    }
    if (err)
        return err;
    return ewac_EndParse(&br, pos);
}
