/*
 * Creates framework objects by comparing the class id with a fixed set of interface ids and
 * returning the new object through that same interface. Both creation methods clear the output
 * before comparing, so an unknown id leaves null behind. Property sets go through CQZHeader, which
 * also takes the outer object for aggregation.
 */
#include "framework/runtime/mini_ccf.h"

#include <new>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_list.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/qz_time_stamped_buffer.h"

QZRESULT CQZMiniCCF::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZMiniCCF::CreateInstance(const GUID& clsid, void** ppObject)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    if (IsEqualGUID(clsid, IID_IQZBuffer))
        return HandOutNewObject(new (std::nothrow) CQZBuffer, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZTimeStampedBuffer))
        return HandOutNewObject(new (std::nothrow) CQZTimeStampedBuffer, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZValues) || IsEqualGUID(clsid, IID_IQZValues2)) {
        IUnknown* pUnknown = nullptr;
        QZRESULT res = CQZHeader::CreateInstance(nullptr, &pUnknown);
        if (QZ_FAILED(res))
            return res;
        res = pUnknown->QueryInterface(clsid, ppObject);
        // Drops the reference from creation. After a successful query the caller's reference is
        // the one left; after a failed one the object goes away here.
        pUnknown->Release();
        return res;
    }
    if (IsEqualGUID(clsid, IID_IQZList))
        return HandOutNewObject(new CQZList(nullptr), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZMutex))
        return HandOutNewObject(new (std::nothrow) CQZMutex, clsid, ppObject);
    return QZR_NOINTERFACE;
}

QZRESULT CQZMiniCCF::CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    // IID_IQZValues2 is refused here although CreateInstance takes it. The caller gets the inner
    // unknown and has to query it for IQZValues.
    if (IsEqualGUID(clsid, IID_IQZValues))
        return CQZHeader::CreateInstance(pUnkOuter, reinterpret_cast<IUnknown**>(ppObject));
    return QZR_NOINTERFACE;
}
