#include "framework/site/base_site_callback.h"

QZRESULT BaseSiteCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}
