/*
 * Answers interface queries from a table holding IUnknown and IQZSystemRequired.
 */
#include "framework/engine/system_required.h"

QZRESULT QZSystemRequired::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZSystemRequired),
        QZ_QI_ENTRY(IQZSystemRequired),
    };
    return QIFind(entries, iid, out);
}
