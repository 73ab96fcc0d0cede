// A playback engine on the stand-in media platform for tests: the engine's factories answer
// with stand-ins, the platform is registered as the engine's context, and the players the
// engine makes are recording players. The fixture checks that the live-object count is back
// where it started once the engine is closed and released. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/client_engine.h"
#include "framework/engine/qz_player.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_media_platform.h"

namespace engine_test {

// A player that records in a log what the engine asks of it, and can be told to fail Init
// (after the player's own Init ran) and to report that it plays.
class RecordingPlayer final : public QZPlayer {
public:
    RecordingPlayer(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    ~RecordingPlayer() override { m_pLog->push_back(m_name + ".destroyed"); }

    QZRESULT Init(IUnknown* pEngine, uint32_t ulRegistryId, CQZAudioPlayer* pAudioPlayer) override
    {
        m_pLog->push_back(m_name + ".Init");
        registryId = ulRegistryId;
        const QZRESULT res = QZPlayer::Init(pEngine, ulRegistryId, pAudioPlayer);
        return QZ_FAILED(initResult) ? initResult : res;
    }
    bool IsPlaying() override { return playing; }
    QZRESULT Stop() override
    {
        m_pLog->push_back(m_name + ".Stop");
        return QZR_OK;
    }
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override
    {
        m_pLog->push_back(m_name + ".Report(" + std::to_string(ulUserCode) + ")");
        return QZPlayer::Report(unSeverity, ulCode, ulUserCode, pszUserString, pszMoreInfoURL);
    }

    const std::string& Name() const { return m_name; }

    QZRESULT initResult = QZR_OK;
    bool playing = false;
    uint32_t registryId = 0;

private:
    std::vector<std::string>* m_pLog;
    std::string m_name;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_lStartCount = CQZBaseCountingObject::m_lNumObjects.load();
        platform = FakeMediaPlatform::Make();
        MakeEngine();
    }
    void TearDown() override
    {
        CloseEngine();
        ReleaseCreated();
        platform->Close();
        platform->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_lStartCount);
    }

    // A new engine with the platform registered; players are named player0, player1, ...
    void MakeEngine(bool bRegisterContext = true)
    {
        engine = new QZClientEngine;
        engine->AddRef();
        if (bRegisterContext)
            engine->RegisterContext(platform);
        engine->SetPlayerMaker([this]() -> QZPlayer* {
            auto* player = new RecordingPlayer(&fakes.log, "player" + std::to_string(players.size()));
            player->initResult = nextInitResult;
            players.push_back(player);
            return player;
        });
    }
    void CloseEngine()
    {
        if (!engine)
            return;
        engine->Close();
        engine->Release();
        engine = nullptr;
    }

    // Creates a player; the reference handed out is kept in created.
    IQZPlayer* Create()
    {
        IQZPlayer* player = nullptr;
        EXPECT_EQ(engine->CreatePlayer(player), QZR_OK);
        if (player)
            created.push_back(player);
        return player;
    }
    // Closes a created player and drops the reference handed out.
    void CloseAndRelease(IQZPlayer* pPlayer)
    {
        EXPECT_EQ(engine->ClosePlayer(pPlayer), QZR_OK);
        for (auto it = created.begin(); it != created.end(); ++it) {
            if (*it == pPlayer) {
                created.erase(it);
                break;
            }
        }
        pPlayer->Release();
    }
    void ReleaseCreated()
    {
        for (IQZPlayer* player : created)
            player->Release();
        created.clear();
    }

    // Entries of the log that start with the prefix, in order.
    std::vector<std::string> LogOf(const std::string& prefix) const
    {
        std::vector<std::string> entries;
        for (const std::string& entry : fakes.log) {
            if (entry.compare(0, prefix.size(), prefix) == 0)
                entries.push_back(entry);
        }
        return entries;
    }

    ScopedFakeEngineFactories fakes;
    FakeMediaPlatform* platform = nullptr;
    QZClientEngine* engine = nullptr;
    std::vector<RecordingPlayer*> players;
    std::vector<IQZPlayer*> created;
    QZRESULT nextInitResult = QZR_OK;

private:
    int32_t m_lStartCount = 0;
};

} // namespace engine_test
