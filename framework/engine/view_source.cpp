#include "framework/engine/view_source.h"

QZRESULT QZViewSource::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientViewSource),
        QZ_QI_ENTRY(IQZClientViewSource),
        QZ_QI_ENTRY(IQZClientViewSourceSink),
    };
    return QIFind(entries, iid, out);
}
