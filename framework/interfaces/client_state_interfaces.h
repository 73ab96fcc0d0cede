// Client states of a player and the application sinks told of their changes.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

// Numbers the client states of a player and declares the sink that is handed the old and the new
// state at a change.
inline constexpr GUID IID_IQZClientStateAdviseSink = {0x5A0C93E2, 0x61B7, 0x4F0E, {0x8D, 0x2A, 0x37, 0xC1, 0x04, 0x9B, 0x52, 0xE6}};

enum _EQZClientState : uint32_t {
    QZ_CLIENT_STATE_READY = 0,
    QZ_CLIENT_STATE_CONNECTING = 1,
    QZ_CLIENT_STATE_CONNECTED = 2,
    QZ_CLIENT_STATE_OPENING = 3,
    QZ_CLIENT_STATE_OPENED = 4,
    QZ_CLIENT_STATE_PREFETCHING = 5,
    QZ_CLIENT_STATE_PREFETCHED = 6,
    QZ_CLIENT_STATE_PLAYING = 7,
    QZ_CLIENT_STATE_PAUSED = 8,
    QZ_CLIENT_STATE_SEEKING = 9,
};

class IQZClientStateAdviseSink : public IUnknown {
public:
    // The states travel as 16 bits although the enum is 32 bits wide; the values 0 to 9 fit
    // without loss.
    virtual QZRESULT OnStateChange(uint16_t unOldState, uint16_t unNewState) = 0;

protected:
    ~IQZClientStateAdviseSink() = default;
};
