/*
 * Books one scheduler entry, which ends either by running through Func or by Unschedule;
 * m_bPending marks the time between.
 */
#include "framework/net/scheduled_socket_callback.h"

QZRESULT ScheduledSocketCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback),
                                  QZ_QI_ENTRY(IQZInterruptSafe)};
    return QIFind(entries, iid, out);
}

QZRESULT ScheduledSocketCallback::Func()
{
    // The entry is marked as used up before the owner is called, so HandleCallback can schedule
    // the next one from inside.
    m_ulHandle = 0;
    m_bPending = false;
    return m_pOwner ? m_pOwner->HandleCallback(m_ulType, m_argument) : QZR_OK;
}

bool ScheduledSocketCallback::ScheduleCallback(uint32_t ulType, IQZScheduler* pScheduler, uint32_t ulDelayMs,
                                               QZRESULT argument)
{
    if (!m_pOwner || !pScheduler || m_bPending)
        return false;
    // Type and argument are in place before the scheduler gets the entry, so Func finds them
    // whenever it runs.
    m_bPending = true;
    m_ulType = ulType;
    m_argument = argument;
    m_ulHandle = pScheduler->RelativeEnter(this, ulDelayMs);
    return true;
}

void ScheduledSocketCallback::Unschedule(IQZScheduler* pScheduler)
{
    if (m_bPending && pScheduler) {
        pScheduler->Remove(m_ulHandle);
        m_bPending = false;
        m_ulHandle = 0;
    }
}
