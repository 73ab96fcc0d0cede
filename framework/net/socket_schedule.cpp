#include "framework/net/socket_schedule.h"

#include "framework/runtime/query_helpers.h"

namespace {

ScheduledSocketCallback* NewSocketCallback(SocketCallbackInterface* pOwner, bool bInterruptSafe)
{
    auto* pCallback = new ScheduledSocketCallback(pOwner, bInterruptSafe);
    pCallback->AddRef();
    return pCallback;
}

}  // namespace

SocketSchedule::SocketSchedule(IUnknown* pContext, SocketCallbackInterface* pOwner)
{
    m_pScheduler = QZQueryAs<IQZScheduler>(pContext, IID_IQZScheduler);
    m_pInterruptState = QZQueryAs<IQZInterruptState>(pContext, IID_IQZInterruptState);
    if (m_pScheduler) {
        m_pReadCallback = NewSocketCallback(pOwner, true);
        m_pWriteCallback = NewSocketCallback(pOwner, true);
        m_pDeliveryCallback = NewSocketCallback(pOwner, false);
    }
}

SocketSchedule::~SocketSchedule()
{
    for (ScheduledSocketCallback* pCallback : {m_pReadCallback, m_pWriteCallback, m_pDeliveryCallback}) {
        if (pCallback) {
            pCallback->SetOwner(nullptr);
            pCallback->Release();
        }
    }
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
}

void SocketSchedule::Unschedule()
{
    for (ScheduledSocketCallback* pCallback : {m_pReadCallback, m_pWriteCallback, m_pDeliveryCallback})
        if (pCallback)
            pCallback->Unschedule(m_pScheduler);
}

void SocketSchedule::ScheduleRead(uint32_t ulType, uint32_t ulDelayMs)
{
    if (m_pReadCallback)
        m_pReadCallback->ScheduleCallback(ulType, m_pScheduler, ulDelayMs, QZR_OK);
}

void SocketSchedule::ScheduleWrite(uint32_t ulDelayMs)
{
    if (m_pWriteCallback)
        m_pWriteCallback->ScheduleCallback(QZ_SOCKET_CALLBACK_WRITE, m_pScheduler, ulDelayMs, QZR_OK);
}

bool SocketSchedule::DeliveryDeferred(IQZInterruptSafe* pResponseSafe)
{
    if (!m_pInterruptState || !m_pInterruptState->AtInterruptTime())
        return false;
    if (pResponseSafe && pResponseSafe->IsInterruptSafe())
        return false;
    if (m_pDeliveryCallback)
        m_pDeliveryCallback->ScheduleCallback(QZ_SOCKET_CALLBACK_READ, m_pScheduler, 0, QZR_OK);
    return true;
}
