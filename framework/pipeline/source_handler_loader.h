// Finds source handlers by class id through the context's plug-in handler, for the data-type
// converter.
#pragma once

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/unknown.h"

class SourceHandlerLoader {
public:
    // Holds the context, its class factory and its plug-in handler (each when offered).
    explicit SourceHandlerLoader(IUnknown* pContext);
    ~SourceHandlerLoader();
    SourceHandlerLoader(const SourceHandlerLoader&) = delete;
    SourceHandlerLoader& operator=(const SourceHandlerLoader&) = delete;

    // The source handler registered under the GUID (one reference); QZR_FAIL when anything
    // needed is missing.
    QZRESULT GetSourceHandler(const GUID* pGuid, IQZSourceHandler*& pHandler);

private:
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZPlugin2Handler* m_pPluginHandler = nullptr;
};
