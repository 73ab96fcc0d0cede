#include "framework/engine/player_callbacks.h"

#include "framework/engine/qz_player.h"

QZPlayerCallback::QZPlayerCallback(QZPlayer* pPlayer, Function pfFunction, bool bInterruptSafe, bool bInterruptOnly)
    : CQZGenericCallback(pPlayer, pfFunction),
      m_pPlayer(pPlayer),
      m_bInterruptSafe(bInterruptSafe),
      m_bInterruptOnly(bInterruptOnly)
{
}

QZRESULT QZPlayerCallback::QueryInterface(const GUID& iid, void** out)
{
    if (IsEqualGUID(iid, IID_IQZInterruptSafe) || IsEqualGUID(iid, IID_IQZInterruptOnly)) {
        const bool safe = IsEqualGUID(iid, IID_IQZInterruptSafe);
        if (!(safe ? m_bInterruptSafe : m_bInterruptOnly)) {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        *out = safe ? static_cast<void*>(static_cast<IQZInterruptSafe*>(this))
                    : static_cast<void*>(static_cast<IQZInterruptOnly*>(this));
        AddRef();
        return QZR_OK;
    }
    return CQZGenericCallback::QueryInterface(iid, out);
}

bool QZPlayerCallback::IsInterruptSafe()
{
    return m_bInterruptSafe && m_pPlayer->IsInitialized() && !m_pPlayer->IsStopped();
}

QZRESULT UpdateStatsCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZCallback), QZ_QI_UNKNOWN_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT UpdateStatsCallback::Func()
{
    m_ulPendingHandle = 0;
    m_bIsCallbackPending = false;
    m_pPlayer->UpdateStatistics();
    return QZR_OK;
}
