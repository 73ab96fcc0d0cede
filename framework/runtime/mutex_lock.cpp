/*
 * Takes the mutex from the context's factory if it can and otherwise makes its own, so the caller
 * has one to release either way.
 */
#include "framework/runtime/mutex_lock.h"

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_thread_objects.h"

IQZMutex* CreateRecursiveMutex(IUnknown* pContext)
{
    void* pMutex = nullptr;
    if (pContext && QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZMutex, &pMutex, pContext)) && pMutex)
        return static_cast<IQZMutex*>(pMutex);
    auto* pOwn = new CQZMutex;
    // The factory's mutex already carries the caller's reference; an object made with new needs it
    // added here.
    pOwn->AddRef();
    return pOwn;
}
