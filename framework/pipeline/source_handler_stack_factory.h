// Builds the chain of stages for one conversion pass: the stages the options ask for (sync
// adjuster, decoder with its merge sorter, encoder, multiplexer) interleaved with the caller's
// own stages in the order of their positions, each linked to its downstream neighbour through
// a transfer port, from the final sink back to the source side.
#pragma once

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CSourceHandlerStackFactory {
public:
    // Holds the context given to every stage and port it makes.
    explicit CSourceHandlerStackFactory(IUnknown* pContext);
    virtual ~CSourceHandlerStackFactory();
    CSourceHandlerStackFactory(const CSourceHandlerStackFactory&) = delete;
    CSourceHandlerStackFactory& operator=(const CSourceHandlerStackFactory&) = delete;

    // pOptions may be null (only the extras are chained); ppExtraStages is a null-terminated
    // list (may be null). *ppInput receives the chain's entry, held; *pppList (when given) a
    // null-terminated list of the stages, the one nearest the final sink first, for
    // ReleaseSourceHandlerList.
    virtual QZRESULT CreateSourceHandlerStack(IQZValues* pOptions, IQZSourceHandler** ppExtraStages,
                                              IQZSourceInput* pFinalSink, IQZSourceInput** ppInput,
                                              IQZSourceHandler*** pppList);
    // Each makes one stage (one reference) into pHandler; QZR_IGNORE: no stage, no failure.
    virtual QZRESULT CreateAVSyncAdjuster(IQZSourceHandler*& pHandler);
    virtual QZRESULT CreateDecoder(IQZSourceHandler*& pHandler);
    virtual QZRESULT CreatePostDecodeMergeSorter(IQZSourceHandler*& pHandler);
    virtual QZRESULT CreateMuxer(IQZSourceHandler*& pHandler);
    virtual QZRESULT CreateEncoder(IQZSourceHandler*& pHandler);
    // Wraps pHandler so that it delivers to pSink; pInput receives the handler's input.
    virtual QZRESULT CreateTransferPort(IQZSourceInput*& pInput, IQZSourceHandler* pHandler, IQZValues* pOptions,
                                        IQZSourceInput* pSink);

    // Closes and releases every stage of the list, frees it and sets pList to null.
    static void ReleaseSourceHandlerList(IQZSourceHandler**& pList);

protected:
    IUnknown* m_pContext = nullptr;
};
