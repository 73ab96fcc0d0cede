#include "framework/engine/player_brokers.h"

PlayerHyperNavigate::~PlayerHyperNavigate() { Close(); }

QZRESULT PlayerHyperNavigate::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate2),
                                  QZ_QI_ENTRY(IQZHyperNavigateHint), QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate)};
    return QIFind(entries, iid, out);
}

QZRESULT PlayerHyperNavigate::Init(IUnknown* pPlayer, IQZHyperNavigate* pHyperNavigate,
                                   IQZHyperNavigateWithContext* pWithContext)
{
    Close();
    m_pPlayer = pPlayer;
    m_pHyperNavigate = pHyperNavigate;
    if (m_pHyperNavigate)
        m_pHyperNavigate->AddRef();
    m_pWithContext = pWithContext;
    if (m_pWithContext)
        m_pWithContext->AddRef();
    return QZR_OK;
}

void PlayerHyperNavigate::Close()
{
    QZReleaseAndNull(m_pHyperNavigate);
    QZReleaseAndNull(m_pWithContext);
}
