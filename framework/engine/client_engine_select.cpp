// The engine's select loop and the descriptors registered with it.
#include "framework/engine/client_engine.h"
#include "framework/engine/engine_factories.h"
#include "framework/engine/qz_player.h"

namespace {

// What one pass offers the sets to and lets handle the result: the network layer first,
// then every player.
class NetworkAndPlayers final : public QZSelectHooks {
public:
    // Runs one select pass for the engine, joining the registered descriptors with the network
    // layer, the players and the scheduler. Select wraps the network object and the player list in
    // a short-lived hooks object and leaves the waiting and dispatching to the callback list. The
    // hooks only borrow what they are given, and the network may be null, in which case the
    // players alone take part.
    NetworkAndPlayers(QZSelectHooks* pNetwork, const CQZSimpleList& players) : m_pNetwork(pNetwork), m_players(players) {}

    void add_select(int32_t* nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) override
    {
        if (m_pNetwork)
            m_pNetwork->add_select(nfds, readfds, writefds, exceptfds);
        for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
            static_cast<QZPlayer*>(pos->item)->CollectSelectInfo(*nfds, readfds, writefds, exceptfds);
    }
    void process_select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds) override
    {
        if (m_pNetwork)
            m_pNetwork->process_select(nfds, readfds, writefds, exceptfds);
        for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
            static_cast<QZPlayer*>(pos->item)->ProcessSelect(nfds, readfds, writefds, exceptfds);
    }

private:
    QZSelectHooks* m_pNetwork;
    // A reference and not a copy: a player created between the two steps is seen by process_select
    // although it added nothing in add_select.
    const CQZSimpleList& m_players;
};

} // namespace

// Close leaves the list null, so registering after it gives QZR_OUTOFMEMORY.
QZRESULT QZClientEngine::Add(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags)
{
    if (!m_pSelectCallbacks)
        return QZR_OUTOFMEMORY;
    return m_pSelectCallbacks->Add(pCallback, lFileDescriptor, ulFlags);
}

QZRESULT QZClientEngine::Remove(int32_t lFileDescriptor, uint32_t ulFlags)
{
    if (!m_pSelectCallbacks)
        return QZR_FAIL;
    return m_pSelectCallbacks->Remove(lFileDescriptor, ulFlags);
}

int32_t QZClientEngine::Select(int32_t nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout)
{
    // A missing network layer does not stop the pass, and its creation is tried again on the next
    // call.
    if (!m_pNetwork) {
        const auto& make = QZGetEngineFactories().newNetwork;
        m_pNetwork = make ? make(AsContext()) : nullptr;
    }
    NetworkAndPlayers hooks(m_pNetwork, m_players);
    QZSelectServices services;
    services.pNetwork = &hooks;
    services.pSchedulerControl = m_pSchedulerControl;
    services.pKicker = m_pKicker;
    // An empty list still runs the pass, so the network layer, players and scheduler are served
    // with no registered descriptors.
    if (!m_pSelectCallbacks) {
        CQZSelectCallbackList none;
        return none.Select(nfds, readfds, writefds, exceptfds, timeout, services);
    }
    return m_pSelectCallbacks->Select(nfds, readfds, writefds, exceptfds, timeout, services);
}
