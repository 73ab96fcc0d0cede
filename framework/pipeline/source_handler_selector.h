// What a splitter asks once per stream: decode the stream with a new handler, pass it on
// unchanged, or leave it out of the output.
#pragma once

#include "framework/pipeline/source_handler_interfaces.h"

class ISourceHandlerSelector {
public:
    virtual ~ISourceHandlerSelector() = default;

    // 0 with a handler: process the stream with it (one reference for the caller); 0 without
    // one: pass the stream on; QZR_IGNORE with or without a handler: leave it out; any other
    // failure: an error. The stream header comes with its upstream "StreamNumber".
    virtual QZRESULT CreateHandler(IQZSourceHandler** ppHandler, IQZValues* pFileHeader, IQZValues* pStreamHeader,
                                   IUnknown* pContext, IQZValues* pOptions) = 0;
};
