// The decoder road of the conversion tests: the chain's entry port feeds a splitter with the
// selector given, whose output goes through a port to the decode merge sorter and through
// another port to the sink. Header-only.
#pragma once

#include "framework/pipeline/merge_sort_src_handler.h"
#include "framework/pipeline/source_handler_selector.h"
#include "framework/pipeline/source_splitter.h"
#include "framework/pipeline/source_transfer_port.h"
#include "framework/runtime/unknown.h"

namespace pipeline_test {

struct DecodeChainRig {
    // Takes the selector; `ok` tells whether every piece was made.
    DecodeChainRig(IUnknown* pContext, IQZValues* pOptions, IQZSourceInput* pSink, ISourceHandlerSelector* pSelector)
    {
        ok = QZ_SUCCEEDED(CQZMergeSortSourceHandler::Create(&sorter, pContext, QZMergeSortDecode)) &&
             QZ_SUCCEEDED(CSourceTransferPort::Create(&sorterInput, sorter, pOptions, pSink, pContext)) &&
             QZ_SUCCEEDED(CSourceSplitter::Create(&splitter, pContext, pSelector)) &&
             QZ_SUCCEEDED(CSourceTransferPort::Create(&entry, splitter, pOptions, sorterInput, pContext));
    }
    ~DecodeChainRig()
    {
        QZReleaseAndNull(entry);
        QZReleaseAndNull(splitter);
        QZReleaseAndNull(sorterInput);
        QZReleaseAndNull(sorter);
    }
    DecodeChainRig(const DecodeChainRig&) = delete;
    DecodeChainRig& operator=(const DecodeChainRig&) = delete;

    bool ok = false;
    IQZSourceHandler* sorter = nullptr;
    IQZSourceInput* sorterInput = nullptr;
    IQZSourceHandler* splitter = nullptr;
    IQZSourceInput* entry = nullptr;
};

}  // namespace pipeline_test
