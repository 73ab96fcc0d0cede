/*
 * Carries component objects from first reference to destruction. SetupAggregation hands out that
 * reference: on the object itself when there is no outer object, otherwise on a CAggregateImpl
 * that owns the object and deletes it.
 */
#include "framework/runtime/unknown.h"

uint32_t CUnknownIMP::ActualRelease()
{
    // The count after this release comes from the decrement itself: reading the field again could
    // touch an object that another thread's last release has just freed.
    auto remaining = m_lCount.fetch_sub(1) - 1;
    if (remaining != 0)
        return static_cast<uint32_t>(remaining);
    FinalRelease();
    delete this;
    return 0;
}

QZRESULT CUnknownIMP::RunFinalConstruct()
{
    // Without this reference, a balanced AddRef and Release inside FinalConstruct would reach 0
    // and delete the object midway.
    m_lCount.fetch_add(1);
    QZRESULT result = FinalConstruct();
    m_lCount.fetch_sub(1);
    return result;
}

QZRESULT CUnknownIMP::SetupAggregation(IUnknown* outer, IUnknown** inner)
{
    if (!inner)
        return QZR_POINTER;
    *inner = nullptr;
    if (m_lCount.load() != 0)
        return QZR_FAIL;
    if (outer) {
        auto* aggregate = new (std::nothrow) CAggregateImpl(this);
        if (!aggregate)
            return QZR_OUTOFMEMORY;
        m_pOuterUnknown = outer;
        m_pInnerUnknown = aggregate;
        aggregate->AddRef();
        *inner = aggregate;
        return QZR_OK;
    }
    void* unknown = nullptr;
    QZRESULT result = QueryInterface(IID_IUnknown, &unknown);
    if (QZ_FAILED(result))
        return result;
    m_pInnerUnknown = static_cast<IUnknown*>(unknown);
    *inner = m_pInnerUnknown;
    return result;
}

QZRESULT CAggregateImpl::QueryInterface(const GUID& iid, void** out)
{
    // Bypasses the object's own QueryInterface, which would ask the outer object instead.
    return m_pObject->_ActualQI(iid, out);
}

CAggregateImpl::~CAggregateImpl()
{
    delete m_pObject;
}
