#include "framework/engine/connection_bw_info.h"

QZRESULT QZConnectionBWInfo::Create(IUnknown*, IUnknown*& pOut)
{
    return CreateInstance(nullptr, &pOut);
}

QZRESULT QZConnectionBWInfo::_ActualQI(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZStatistics),
    };
    return QIFind(entries, iid, out);
}
