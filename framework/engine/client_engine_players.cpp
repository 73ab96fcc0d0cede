// The engine's players: made, numbered, listed newest first, found and closed, and told of
// platform events.
#include <cstdio>

#include "framework/engine/client_engine.h"
#include "framework/engine/qz_player.h"
#include "framework/runtime/qz_thread.h"

namespace {

// Makes, finds and closes players through one list whose head is the newest. The list holds one
// reference to each player, given back on close, and a successful creation or lookup gives the
// caller one of its own. The sink control hears of a player after it joins the list and again
// before it is closed. Events go to the listed players under the core mutex, then to the site
// event handler and the kicker outside it.
IUnknown* AsUnknown(QZPlayer* pPlayer)
{
    return static_cast<IQZPlayer*>(pPlayer);
}

} // namespace

QZRESULT QZClientEngine::CreatePlayer(IQZPlayer*& pPlayer)
{
    pPlayer = nullptr;
    InitializeIfNeeded();
    if (m_constructionResult != QZR_OK)
        return m_constructionResult;
    QZPlayer* player = NewPlayer();
    if (!player) {
        // Recorded for good: CreatePlayer and QueryInterface answer with this failure from now on,
        // whereas a failed Init below costs only this one player.
        m_constructionResult = QZR_OUTOFMEMORY;
        return QZR_OUTOFMEMORY;
    }
    player->AddRef();

    char name[256];
    std::snprintf(name, sizeof name, "PlaybackEngine%p.Player%ld", static_cast<void*>(this),
                  static_cast<long>(m_lPlayerCounter));
    // Advanced before the steps that can fail, so a failed player's number is not reused: if
    // Player0 fails, the next is Player1.
    ++m_lPlayerCounter;
    const uint32_t registryId = m_pRegistry ? m_pRegistry->AddComp(name) : 0;

    QZRESULT res = QZR_OK;
    if (m_pAudioSession) {
        CQZAudioPlayer* audioPlayer = nullptr;
        res = m_pAudioSession->CreateAudioPlayer(audioPlayer);
        if (QZ_SUCCEEDED(res)) {
            res = player->Init(static_cast<IQZClientEngine*>(this), registryId, audioPlayer);
            player->SetInterruptSafe(m_bInterruptEnabled);
            QZReleaseAndNull(audioPlayer);
        }
    }
    if (QZ_FAILED(res)) {
        // Nothing of the failed player is kept, its registry entry included; closing it first
        // breaks the references its own brokers hold on it.
        player->ClosePlayer();
        player->Release();
        if (m_pRegistry && registryId != 0)
            m_pRegistry->DeleteById(registryId);
        return res;
    }

    // References, leaving aside those Init may add: the first one passes to the list, the second
    // is the caller's, and a third keeps the player alive while the sinks are told. Two remain at
    // the end.
    pPlayer = static_cast<IQZPlayer*>(player);
    pPlayer->AddRef();
    m_players.AddHead(player);
    player->AddRef();
    if (m_pPlayerSinkControl)
        m_pPlayerSinkControl->PlayerCreated(AsUnknown(player));
    player->Release();
    return QZR_OK;
}

// A pointer that is not in the list, such as null or a player already closed, gives
// QZR_INVALID_PARAMETER.
QZRESULT QZClientEngine::ClosePlayer(IQZPlayer* pPlayer)
{
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next) {
        QZPlayer* player = PlayerAt(pos);
        if (static_cast<IQZPlayer*>(player) != pPlayer)
            continue;
        m_players.RemoveAt(pos);
        if (m_pPlayerSinkControl)
            m_pPlayerSinkControl->PlayerClosed(AsUnknown(player));
        player->ClosePlayer();
        player->Release();
        return QZR_OK;
    }
    return QZR_INVALID_PARAMETER;
}

uint16_t QZClientEngine::GetPlayerCount()
{
    return static_cast<uint16_t>(m_players.GetCount());
}

// Index 0 is the newest: after creating A, B and C, 0 gives C, 2 gives A and 3 fails. Indexes
// shift as players come and go.
QZRESULT QZClientEngine::GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown)
{
    pUnknown = nullptr;
    CQZSimpleList::Position pos = m_players.FindIndex(nPlayerNumber);
    if (!pos)
        return QZR_INVALID_PARAMETER;
    return AsUnknown(PlayerAt(pos))->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
}

QZRESULT QZClientEngine::GetPlayerBySite(IUnknown* pSite, IUnknown*& pUnknown)
{
    pUnknown = nullptr;
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next) {
        if (PlayerAt(pos)->IsSitePresent(pSite))
            return AsUnknown(PlayerAt(pos))->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
    }
    return QZR_FAIL;
}

// A null event still reaches the players and the kicker, but not the site event handler.
QZRESULT QZClientEngine::EventOccurred(const QZPlatformEvent* pEvent)
{
    // Looked up through the engine's own delegation and kept until Close; while nobody offers a
    // handler, each later event asks again.
    if (pEvent && !m_pSiteEventHandler &&
        QZ_FAILED(QueryInterface(IID_IQZSiteEventHandler, reinterpret_cast<void**>(&m_pSiteEventHandler))))
        m_pSiteEventHandler = nullptr;
    if (m_pCoreMutex)
        m_pCoreMutex->Lock();
    for (CQZSimpleList::Position pos = m_players.GetHeadPosition(); pos; pos = pos->next)
        PlayerAt(pos)->EventOccurred(pEvent);
    if (m_pCoreMutex)
        m_pCoreMutex->Unlock();
    if (pEvent && m_pSiteEventHandler)
        m_pSiteEventHandler->EventOccurred(pEvent);
    if (m_pKicker)
        m_pKicker->Kick(QZGetCurrentThreadID(), nullptr);
    return QZR_OK;
}
