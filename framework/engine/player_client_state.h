// A player's client state and the configuration kept with it: halting in the connected
// state, the finish mode at the end of the last group and looping of the current group.
// Every change is told to the player's client-state fan-out.
#pragma once

#include <cstdint>

#include "framework/engine/client_state_advise_sink.h"
#include "framework/interfaces/client_state_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

class QZPlayerClientState {
public:
    // The fan-out is not owned and may be null.
    explicit QZPlayerClientState(CQZClientStateAdviseSink* pFanOut) : m_pFanOut(pFanOut) {}

    // No change, no notification. Prefetched is always entered through prefetching; entering
    // connected with halt-in-connected set halts the player.
    void SetClientState(_EQZClientState newState);
    // Applies only the first of "HaltInConnected", "LoopingInCurrentTrack",
    // "RestartToPrefetched" (0 or 1) and "FinishMode" (0, 1 or 2) that the set holds; values
    // outside those ranges are ignored. QZR_OK always, also for a null set.
    QZRESULT SetConfig(IQZValues* pValues);
    // Clears the halted flag so that the timeline loop leaves the connected state.
    QZRESULT Resume();
    _EQZClientState GetState() const { return clientState; }

    _EQZClientState clientState = QZ_CLIENT_STATE_READY;
    bool haltInConnected = false;
    bool halted = false;
    // 0 stop and reset at the end of the last group, 1 report the end, pause and seek to 0,
    // 2 report the end and pause there.
    uint16_t finishMode = 0;
    bool loopCurrentGroup = false;

private:
    CQZClientStateAdviseSink* m_pFanOut;
};
