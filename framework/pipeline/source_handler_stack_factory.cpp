/*
 * Turns numeric options into places, makes the stages in the order of those places, and then links
 * them from the final sink back to the source. Making and linking are separate passes: no port
 * exists until every stage has been made, so a failed create only has to release plain stages. The
 * stages vector owns one reference per stage until linking takes it over, and the optional list
 * holds a second one for the caller. On failure the out parameters are left untouched.
 */
#include "framework/pipeline/source_handler_stack_factory.h"

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "framework/pipeline/encoder_source_handler.h"
#include "framework/pipeline/merge_sort_src_handler.h"
#include "framework/pipeline/mux_source_handler.h"
#include "framework/pipeline/source_decoder_selector.h"
#include "framework/pipeline/source_splitter.h"
#include "framework/pipeline/source_sync_handler.h"
#include "framework/pipeline/source_transfer_port.h"
#include "framework/runtime/qz_object_setup_interface.h"

namespace {

// The option-driven stages, in the order they are made when their places meet.
enum Stage { kSync, kDecoder, kMergeSorter, kEncoder, kMuxer, kStageCount };

// The default also replaces whatever a failed read may have left in the value.
uint32_t NumberOr(IQZValues* pOptions, const char* pszName, uint32_t ulDefault)
{
    uint32_t ulValue = ulDefault;
    if (pOptions && QZ_FAILED(pOptions->GetPropertyULONG32(pszName, ulValue)))
        ulValue = ulDefault;
    return ulValue;
}

// Tells an option set to 0 from one that is absent, which NumberOr with a default of 0 cannot do.
bool Has(IQZValues* pOptions, const char* pszName)
{
    uint32_t ulValue = 0;
    return pOptions && QZ_SUCCEEDED(pOptions->GetPropertyULONG32(pszName, ulValue));
}

// The 1-based place of every stage (0: not wanted).
std::array<uint32_t, kStageCount> StagePositions(IQZValues* pOptions)
{
    std::array<uint32_t, kStageCount> positions{};
    if (!pOptions)
        return positions;
    // A present VideoTimeOffset wins even when it is 0: with VideoTimeOffset 0 and
    // SourceTimeOffset 5 the offset is 0, and no sync stage is wanted unless a time scale asks for
    // one.
    uint32_t ulOffset = Has(pOptions, "VideoTimeOffset") ? NumberOr(pOptions, "VideoTimeOffset", 0)
                                                         : NumberOr(pOptions, "SourceTimeOffset", 0);
    positions[kSync] = (ulOffset != 0 || NumberOr(pOptions, "VideoTimeScale", 0) != 0) ? 1 : 0;
    positions[kEncoder] = NumberOr(pOptions, "EncodeSource", 0);
    // Encoding implies decoding: EncodeSource 1 alone gives decoder, merge sorter and encoder
    // place 1. An explicit DecodeSource of 0 still switches the decoder off.
    positions[kDecoder] = NumberOr(pOptions, "DecodeSource", positions[kEncoder]);
    positions[kMergeSorter] = positions[kDecoder];
    if (Has(pOptions, "MergeSortDecode") && NumberOr(pOptions, "MergeSortDecode", 0) == 0)
        positions[kMergeSorter] = 0;
    positions[kMuxer] = NumberOr(pOptions, "MuxAudioVideo", 0);
    return positions;
}

// The merge sorter is left out because its place is either 0 or the decoder's, so it is handled in
// the same round, right after the decoder.
bool LoopStageWanted(const std::array<uint32_t, kStageCount>& positions)
{
    return positions[kSync] || positions[kDecoder] || positions[kEncoder] || positions[kMuxer];
}

uint32_t SmallestLoopPosition(const std::array<uint32_t, kStageCount>& positions)
{
    uint32_t ulSmallest = 0;
    for (Stage stage : {kSync, kDecoder, kEncoder, kMuxer}) {
        if (positions[stage] && (!ulSmallest || positions[stage] < ulSmallest))
            ulSmallest = positions[stage];
    }
    return ulSmallest;
}

void ReleaseAll(std::vector<IQZSourceHandler*>& stages)
{
    for (IQZSourceHandler*& pStage : stages) {
        if (pStage)
            pStage->Release();
        pStage = nullptr;
    }
}

}  // namespace

CSourceHandlerStackFactory::CSourceHandlerStackFactory(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CSourceHandlerStackFactory::~CSourceHandlerStackFactory()
{
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CSourceHandlerStackFactory::CreateSourceHandlerStack(IQZValues* pOptions, IQZSourceHandler** ppExtraStages,
                                                              IQZSourceInput* pFinalSink, IQZSourceInput** ppInput,
                                                              IQZSourceHandler*** pppList)
{
    if (!pFinalSink)
        return QZR_INVALID_PARAMETER;
    std::array<uint32_t, kStageCount> positions = StagePositions(pOptions);
    std::vector<IQZSourceHandler*> stages;
    QZRESULT result = QZR_OK;
    size_t nextExtra = 0;
    auto extraLeft = [&] { return ppExtraStages && ppExtraStages[nextExtra]; };

    uint32_t ulCounter = 1;
    while (QZ_SUCCEEDED(result) && (LoopStageWanted(positions) || extraLeft())) {
        // Without a list of extras nothing can fill a gap between places, so each round jumps
        // straight to the smallest one. With a list, c counts the places filled so far, and a
        // stage waits until its place is reached.
        uint32_t c = ppExtraStages ? ulCounter : SmallestLoopPosition(positions);
        for (int stage = kSync; stage < kStageCount && QZ_SUCCEEDED(result); ++stage) {
            // Since c grows with each stage handled, a later stage can fall due in the same round:
            // with decoder 1 and muxer 3, the decoder and merge sorter raise c from 1 to 3 and the
            // muxer follows at once.
            if (!positions[stage] || positions[stage] > c)
                continue;
            IQZSourceHandler* pStage = nullptr;
            QZRESULT made = QZR_FAIL;
            switch (stage) {
            case kSync: made = CreateAVSyncAdjuster(pStage); break;
            case kDecoder: made = CreateDecoder(pStage); break;
            case kMergeSorter: made = CreatePostDecodeMergeSorter(pStage); break;
            case kEncoder: made = CreateEncoder(pStage); break;
            default: made = CreateMuxer(pStage); break;
            }
            // QZR_IGNORE adds no stage but still uses up the place below; success without a
            // pointer counts as a failure.
            if (made != QZR_IGNORE) {
                if (QZ_SUCCEEDED(made) && pStage)
                    stages.push_back(pStage);
                else if (QZ_FAILED(made))
                    result = made;
                else
                    result = QZR_FAIL;
            }
            // A place of 0 marks the stage as handled, which is also what ends the outer loop.
            positions[stage] = 0;
            ++c;
        }
        // One extra per round, after the stages that are due. With DecodeSource 2 and extras X and
        // Y, round one adds X and raises c to 2; round two adds decoder, merge sorter and then Y.
        if (QZ_SUCCEEDED(result) && extraLeft()) {
            IQZSourceHandler* pExtra = ppExtraStages[nextExtra++];
            ++c;
            // The vector needs its own reference, as the caller keeps the one it came with.
            pExtra->AddRef();
            stages.push_back(pExtra);
            RARIdizirIziruridovodi* pConfigurable = nullptr;
            if (QZ_SUCCEEDED(pExtra->QueryInterface(IID_RARIdizirIziruridovodi,
                                                    reinterpret_cast<void**>(&pConfigurable))) &&
                pConfigurable) {
                pConfigurable->SetContext(m_pContext);
                pConfigurable->Release();
            }
        }
        // A round that placed nothing still advances by one; otherwise a place beyond the last
        // extra would never be reached.
        ulCounter = c == ulCounter ? c + 1 : c;
    }
    if (QZ_FAILED(result)) {
        ReleaseAll(stages);
        return result;
    }

    IQZSourceInput* pCurrent = pFinalSink;
    pCurrent->AddRef();
    IQZSourceHandler** pList = nullptr;
    if (pppList && !stages.empty()) {
        // The extra slot and the zero fill keep the list null-terminated even while it is partly
        // filled, which the cleanup relies on.
        pList = new (std::nothrow) IQZSourceHandler*[stages.size() + 1]();
        if (!pList)
            result = QZR_OUTOFMEMORY;
    }
    size_t slot = 0;
    for (size_t k = stages.size(); k-- > 0 && QZ_SUCCEEDED(result);) {
        IQZSourceHandler* pStage = stages[k];
        // This slot's reference is released at the end of the pass, so it is emptied to keep
        // ReleaseAll from releasing it again.
        stages[k] = nullptr;
        if (pList) {
            pStage->AddRef();
            pList[slot++] = pStage;
        }
        IQZSourceInput* pPortInput = nullptr;
        result = CreateTransferPort(pPortInput, pStage, pOptions, pCurrent);
        if (QZ_SUCCEEDED(result) && !pPortInput)
            result = QZR_FAIL;
        // The local reference moves from the downstream input to the new one, so pCurrent ends as
        // the chain's entry.
        if (QZ_SUCCEEDED(result)) {
            pCurrent->Release();
            pCurrent = pPortInput;
        }
        pStage->Release();
    }
    if (QZ_SUCCEEDED(result)) {
        if (ppInput) {
            pCurrent->AddRef();
            *ppInput = pCurrent;
        }
        if (pppList)
            *pppList = pList;
    } else {
        // Listed stages are closed and released, including the one whose port failed; ReleaseAll
        // then covers those the loop never reached.
        ReleaseSourceHandlerList(pList);
        ReleaseAll(stages);
    }
    pCurrent->Release();
    return result;
}

QZRESULT CSourceHandlerStackFactory::CreateAVSyncAdjuster(IQZSourceHandler*& pHandler)
{
    return CSourceSyncHandler::Create(&pHandler, m_pContext);
}

QZRESULT CSourceHandlerStackFactory::CreateDecoder(IQZSourceHandler*& pHandler)
{
    auto* pSelector = new (std::nothrow) CSourceDecoderSelector;
    if (!pSelector)
        return QZR_OUTOFMEMORY;
    // The splitter owns the selector, and deletes it when it cannot be made.
    return CSourceSplitter::Create(&pHandler, m_pContext, pSelector);
}

QZRESULT CSourceHandlerStackFactory::CreatePostDecodeMergeSorter(IQZSourceHandler*& pHandler)
{
    return CQZMergeSortSourceHandler::Create(&pHandler, m_pContext, QZMergeSortDecode);
}

QZRESULT CSourceHandlerStackFactory::CreateMuxer(IQZSourceHandler*& pHandler)
{
    return CMuxSourceHandler::Create(&pHandler, m_pContext);
}

QZRESULT CSourceHandlerStackFactory::CreateEncoder(IQZSourceHandler*& pHandler)
{
    return CEncoderSourceHandler::Create(&pHandler, m_pContext);
}

QZRESULT CSourceHandlerStackFactory::CreateTransferPort(IQZSourceInput*& pInput, IQZSourceHandler* pHandler,
                                                        IQZValues* pOptions, IQZSourceInput* pSink)
{
    return CSourceTransferPort::Create(&pInput, pHandler, pOptions, pSink, m_pContext);
}

// Accepts null, so the failure path can call it when no list was made. Stages are closed from the
// final sink's side upstream.
void CSourceHandlerStackFactory::ReleaseSourceHandlerList(IQZSourceHandler**& pList)
{
    if (!pList)
        return;
    for (IQZSourceHandler** ppEntry = pList; *ppEntry; ++ppEntry) {
        (*ppEntry)->Close();
        (*ppEntry)->Release();
        *ppEntry = nullptr;
    }
    delete[] pList;
    pList = nullptr;
}
