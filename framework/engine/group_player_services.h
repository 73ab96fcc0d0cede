// What the groups and tracks of a presentation use of their player besides its group-host
// interface: the audio player that a sound-level animation hooks into, the length of one
// mixed audio block, the persistent components that groups nest in, and the source of a
// track's entry. QZPlayer implements it; tests use a fake.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_result.h"

class CQZAudioPlayer;
class SourceInfo;

// A persistent component as the group manager sees it when it places a group nested in it.
class IQZNestingComponent {
public:
    // How many groups are nested in the component so far.
    virtual uint16_t GetNestedGroupCount() = 0;
    virtual void SetNestedGroupCount(uint16_t unCount) = 0;
    // The group index of the component's own source entry.
    virtual uint16_t GetSourceGroupIndex() = 0;

protected:
    ~IQZNestingComponent() = default;
};

class IQZGroupPlayerServices {
public:
    // The player's audio player (not referenced), null without one.
    virtual CQZAudioPlayer* GetGroupAudioPlayer() = 0;
    // The length in ms of one block the audio session mixes, as it granted at set-up.
    virtual uint32_t GetAudioGranularity() = 0;
    // The component with that id (not referenced), null when there is none.
    virtual IQZNestingComponent* GetPersistentComponent(uint32_t ulComponentId) = 0;
    // The source of a source entry as IQZStreamSource, with a reference; a failure without one.
    virtual QZRESULT GetEntryStreamSource(SourceInfo* pEntry, IQZStreamSource*& pSource) = 0;

protected:
    ~IQZGroupPlayerServices() = default;
};
