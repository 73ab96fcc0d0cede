// Stand-ins for the tests of the mini host context and its users: a context whose plug-in
// handler the test gives (the platform offers none), and an owner that constructs one on the
// real platform and ends it.
#pragma once

#include <cstdint>

#include "framework/pipeline/mini_context.h"

namespace pipeline_test {

class HandlerContext : public MiniContext {
public:
    void SetPluginHandler(IQZPluginHandler3* pHandler)
    {
        pHandler->AddRef();
        QZReleaseAndNull(m_pPluginHandler);
        m_pPluginHandler = pHandler;
    }
};

template <class Context = MiniContext>
struct ConstructedContext {
    explicit ConstructedContext(uint32_t ulServerMode = 0, IUnknown* pClient = nullptr)
    {
        result = pContext->Construct(ulServerMode, nullptr, nullptr, 0, 0, pClient);
    }
    ~ConstructedContext()
    {
        pContext->Destruct();
        MiniContext* p = pContext;
        MiniContext::Dispose(p);
    }
    ConstructedContext(const ConstructedContext&) = delete;
    ConstructedContext& operator=(const ConstructedContext&) = delete;

    Context* pContext = new Context;
    QZRESULT result = QZR_FAIL;
};

}  // namespace pipeline_test
