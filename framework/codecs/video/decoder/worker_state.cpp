// What passes between the records of the decoding pool: a worker clone takes the main record's
// request and settings before it starts, then the progress of the worker before it once that one
// processed its picture header; a flush forgets the worker's picture state.
#include <algorithm>

#include "framework/codecs/video/decoder/vistrel_decoder.h"

namespace vistrel {

void Decoder::takeRequestFrom(const Decoder& main)
{
    freeList = main.freeList;
    referenceList = main.referenceList;
    std::copy(std::begin(main.framePool), std::end(main.framePool), std::begin(framePool));
    poolCount = main.poolCount;
    m_inputFormat = main.m_inputFormat;
    m_outputFormat = main.m_outputFormat;
    noBFrames = main.noBFrames;
    forcePostFilter = main.forcePostFilter;
    delayOutput = main.delayOutput;
    cpuSetting = main.cpuSetting;
    concealLosses = main.concealLosses;
    tw8SizeCount = main.tw8SizeCount;
    std::copy(std::begin(main.tw8Sizes), std::end(main.tw8Sizes), std::begin(tw8Sizes));
    upsampleFrameRate = main.upsampleFrameRate;
    tw8Syntax = main.tw8Syntax;
    implementationId = main.implementationId;
    coefficientModeFlag = main.coefficientModeFlag;
    startTimestamp = main.startTimestamp;
    startTR = main.startTR;
    trModulus = main.trModulus;
    runningDelay = main.runningDelay;
    headerTemplate = main.headerTemplate;
    stages->smoothingSetStrength(main.stages->smoothingStrength());
    bitReader->SetFID(main.bitReader->fid());
    const auto& segments = main.bitReader->givenSegments();
    bitReader->PutSliceOffsets(uint32_t(segments.size()), segments.empty() ? nullptr : segments.data());
    m_heldAtDelayOff = nullptr;
}

void Decoder::takeProgressFrom(const Decoder& previous)
{
    startTimestamp = previous.startTimestamp;
    startTR = previous.startTR;
    runningDelay = previous.runningDelay;
    bitReader->copyPictureState(*previous.bitReaderSnapshot);
    freeList = previous.freeList;
    referenceList = previous.referenceList;
}

void Decoder::flushWorker()
{
    bitReader->Reset(nullptr, 0);
    bitReaderSnapshot->Reset(nullptr, 0);
    releaseParsedData();
    lostMBCount = 0;
    currentFrame = pendingOutput = lastBBuffer = nullptr;
}

}  // namespace vistrel
