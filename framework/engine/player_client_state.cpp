#include "framework/engine/player_client_state.h"

void QZPlayerClientState::SetClientState(_EQZClientState newState)
{
    if (newState == clientState)
        return;
    if (newState == QZ_CLIENT_STATE_PREFETCHED && clientState != QZ_CLIENT_STATE_PREFETCHING)
        SetClientState(QZ_CLIENT_STATE_PREFETCHING);
    else if (haltInConnected && newState == QZ_CLIENT_STATE_CONNECTED)
        halted = true;
    if (m_pFanOut)
        m_pFanOut->OnStateChange(static_cast<uint16_t>(clientState), static_cast<uint16_t>(newState));
    clientState = newState;
}

QZRESULT QZPlayerClientState::SetConfig(IQZValues* pValues)
{
    if (!pValues)
        return QZR_OK;
    uint32_t value = 0;
    if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("HaltInConnected", value))) {
        haltInConnected = value != 0;
    } else if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("LoopingInCurrentTrack", value))) {
        loopCurrentGroup = value != 0;
    } else if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("RestartToPrefetched", value))) {
        if (value <= 1)
            finishMode = static_cast<uint16_t>(value);
    } else if (QZ_SUCCEEDED(pValues->GetPropertyULONG32("FinishMode", value))) {
        if (value <= 2)
            finishMode = static_cast<uint16_t>(value);
    }
    return QZR_OK;
}

QZRESULT QZPlayerClientState::Resume()
{
    halted = false;
    return QZR_OK;
}
