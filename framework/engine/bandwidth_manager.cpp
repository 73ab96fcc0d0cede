#include "framework/engine/bandwidth_manager.h"

#include <new>

QZSM* QZSM::Create()
{
    return new (std::nothrow) QZSM;
}

QZRESULT QZSM::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZBandwidthManager),
        QZ_QI_ENTRY(IQZBandwidthManager),
    };
    return QIFind(entries, iid, out);
}
