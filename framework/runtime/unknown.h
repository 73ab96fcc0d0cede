// The component model: the base interface, the table-driven QueryInterface, the aggregatable
// object base with its two-phase creation, and the live-object counting base.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_result.h"

// Every interface starts with these three operations, in this order. Objects are destroyed
// through their own virtual destructor, never through an interface pointer.
class IUnknown {
public:
    virtual QZRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// One entry of an interface table: the identifier and the interface pointer handed out for it
// (null declines the interface).
struct QZInterfaceEntry {
    const GUID* piid;
    IUnknown* pInterface;
};

// Entry mapping interface I to this object converted to I.
#define QZ_QI_ENTRY(I) QZInterfaceEntry{&IID_##I, static_cast<I*>(this)}
// Entry for IUnknown, mapped to the object's primary interface I.
#define QZ_QI_UNKNOWN_ENTRY(I) QZInterfaceEntry{&IID_IUnknown, static_cast<IUnknown*>(static_cast<I*>(this))}

// Walks the entries in order and answers the first whose identifier equals iid. Inline, as
// it runs on every interface hand-over.
inline QZRESULT QIFind(const QZInterfaceEntry* entries, uint32_t count, const GUID& iid, void** out)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (IsEqualGUID(*entries[i].piid, iid)) {
            IUnknown* found = entries[i].pInterface;
            *out = found;
            if (!found)
                return QZR_NOINTERFACE;
            found->AddRef();
            return QZR_OK;
        }
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

template <uint32_t N>
QZRESULT QIFind(const QZInterfaceEntry (&entries)[N], const GUID& iid, void** out)
{
    return QIFind(entries, N, iid, out);
}

// QIFind for callers that may pass a null out-pointer: QZR_POINTER for one, else as QIFind.
template <uint32_t N>
QZRESULT QIFindChecked(const QZInterfaceEntry (&entries)[N], const GUID& iid, void** out)
{
    return out ? QIFind(entries, N, iid, out) : QZR_POINTER;
}

// Hands out the interface iid of a new object (count 0) with one reference; the object is
// destroyed when it does not answer iid. QZR_OUTOFMEMORY for a null object.
template <class T>
QZRESULT HandOutNewObject(T* pObject, const GUID& iid, void** ppObject)
{
    if (!pObject)
        return QZR_OUTOFMEMORY;
    pObject->AddRef();
    QZRESULT res = pObject->QueryInterface(iid, ppObject);
    pObject->Release();
    return res;
}

// Base of aggregatable objects. A class takes it as its first base and its interfaces as
// further bases, implements _ActualQI and places QZ_UNKNOWN_IMPL(ClassName) in its body.
class CUnknownIMP : public IUnknown {
public:
    CUnknownIMP() = default;
    CUnknownIMP(const CUnknownIMP&) = delete;
    CUnknownIMP& operator=(const CUnknownIMP&) = delete;

    // Delegating operations: to the outer unknown when aggregated, else to the Actual ones.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        return m_pOuterUnknown ? m_pOuterUnknown->QueryInterface(iid, out) : _ActualQI(iid, out);
    }
    uint32_t AddRef() override { return m_pOuterUnknown ? m_pOuterUnknown->AddRef() : ActualAddRef(); }
    uint32_t Release() override { return m_pOuterUnknown ? m_pOuterUnknown->Release() : ActualRelease(); }

    virtual ~CUnknownIMP() = default;

    virtual QZRESULT SetupAggregation(IUnknown* outer, IUnknown** inner);
    virtual QZRESULT _ActualQI(const GUID& iid, void** out) = 0;
    virtual uint32_t ActualAddRef() { return static_cast<uint32_t>(m_lCount.fetch_add(1) + 1); }
    virtual uint32_t ActualRelease();
    virtual QZRESULT FinalConstruct() { return QZR_OK; }
    virtual void FinalRelease() {}

    // Runs FinalConstruct under a temporary reference; the count is back at 0 afterwards.
    QZRESULT RunFinalConstruct();

protected:
    std::atomic<int32_t> m_lCount{0};
    IUnknown* m_pOuterUnknown = nullptr;
    IUnknown* m_pInnerUnknown = this;
};

// The inner unknown of an aggregated object: its own count, and it owns the object.
class CAggregateImpl final : public IUnknown {
public:
    explicit CAggregateImpl(CUnknownIMP* object) : m_pObject(object) {}
    CAggregateImpl(const CAggregateImpl&) = delete;
    CAggregateImpl& operator=(const CAggregateImpl&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    virtual ~CAggregateImpl();

private:
    CUnknownIMP* m_pObject;
};

// Allocates a T (count 0) and runs its FinalConstruct; on failure the object is destroyed.
template <class T>
QZRESULT QZCreateObject(T** out)
{
    T* object = new (std::nothrow) T;
    *out = object;
    if (!object)
        return QZR_OUTOFMEMORY;
    QZRESULT result = object->RunFinalConstruct();
    if (QZ_FAILED(result)) {
        delete object;
        *out = nullptr;
        return result;
    }
    return QZR_OK;
}

// QZCreateObject followed by SetupAggregation: *out receives one reference for the caller.
template <class T>
QZRESULT QZCreateInstance(IUnknown* outer, IUnknown** out)
{
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    T* object = nullptr;
    QZRESULT result = QZCreateObject(&object);
    if (QZ_FAILED(result))
        return result;
    result = object->SetupAggregation(outer, out);
    if (QZ_FAILED(result))
        delete object;
    return result;
}

// Routes the three operations of every interface base to the delegating ones of CUnknownIMP
// and gives the class its creation pair.
#define QZ_UNKNOWN_IMPL(ClassName)                                                                  \
    QZRESULT QueryInterface(const GUID& iid, void** out) override                                 \
    {                                                                                              \
        return CUnknownIMP::QueryInterface(iid, out);                                              \
    }                                                                                              \
    uint32_t AddRef() override { return CUnknownIMP::AddRef(); }                                   \
    uint32_t Release() override { return CUnknownIMP::Release(); }                                 \
    static QZRESULT CreateObject(ClassName** out) { return QZCreateObject<ClassName>(out); }      \
    static QZRESULT CreateInstance(IUnknown* outer, IUnknown** out)                               \
    {                                                                                              \
        return QZCreateInstance<ClassName>(outer, out);                                            \
    }

// Counts live objects of derived classes, for diagnostics.
class CQZBaseCountingObject {
public:
    CQZBaseCountingObject() { m_lNumObjects.fetch_add(1); }
    CQZBaseCountingObject(const CQZBaseCountingObject&) { m_lNumObjects.fetch_add(1); }
    CQZBaseCountingObject& operator=(const CQZBaseCountingObject&) = default;
    virtual ~CQZBaseCountingObject() { m_lNumObjects.fetch_sub(1); }

    static inline std::atomic<int32_t> m_lNumObjects{0};
};

// The interface pointer with one more reference, for a holder that keeps it; null stays null.
template <class I>
I* QZHeld(I* p)
{
    if (p)
        p->AddRef();
    return p;
}

// Releases and nulls an interface pointer when it is set.
template <class I>
void QZReleaseAndNull(I*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}
