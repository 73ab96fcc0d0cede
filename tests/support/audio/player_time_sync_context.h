// The session test context as an audio player's context, plus the engine's time-sync response
// that records every time sync the player sends, and a clock source the test steps. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio/audio_clock_source.h"
#include "framework/interfaces/audio_player_interfaces.h"
#include "framework/runtime/unknown.h"
#include "tests/support/audio/audio_session_test_context.h"

namespace audio_test {

// Records the time syncs the player sends the engine.
class PlayerTimeSyncRecorder final : public IQZAudioPlayerResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayerResponse), QZ_QI_ENTRY(IQZAudioPlayerResponse)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    QZRESULT OnTimeSync(uint32_t ulCurrentTime) override
    {
        syncs.push_back(ulCurrentTime);
        return QZR_OK;
    }
    std::vector<uint32_t> syncs;
};

// The session test context plus the engine's time-sync response.
class PlayerBedContext final : public IUnknown {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IQZAudioPlayerResponse))
            return syncs.QueryInterface(iid, out);
        return base.QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    AudioSessionTestContext base;
    PlayerTimeSyncRecorder syncs;
};

// A clock source whose time the test sets.
class SteppedClockSource final : public IQZClockSource {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClockSource), QZ_QI_ENTRY(IQZClockSource)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    QZRESULT ActivateClock(uint32_t ulCurrentTime) override
    {
        calls.push_back("activate " + std::to_string(ulCurrentTime));
        return QZR_OK;
    }
    QZRESULT StartClock() override
    {
        calls.push_back("start");
        return QZR_OK;
    }
    QZRESULT GetClockTime(uint32_t& ulTime) override
    {
        ulTime = time;
        return QZR_OK;
    }
    QZRESULT StopClock() override
    {
        calls.push_back("stop");
        return QZR_OK;
    }
    QZRESULT DeactivateClock() override
    {
        calls.push_back("deactivate");
        return QZR_OK;
    }
    int refs = 0;
    uint32_t time = 0;
    std::vector<std::string> calls;
};

} // namespace audio_test
