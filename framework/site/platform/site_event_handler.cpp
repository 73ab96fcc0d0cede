#include "framework/site/platform/site_event_handler.h"

QZRESULT CQZSiteEventHandler::CreateInstance(void** ppOut, IUnknown* /*pContext*/)
{
    if (ppOut)
        *ppOut = nullptr;
    return QZR_NOTIMPL;
}
