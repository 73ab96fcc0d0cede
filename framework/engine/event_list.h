// Packet events on their way from a source to a renderer, and the time-ordered list that the
// player keeps for all its sources and every stream record keeps for itself. Engine thread
// only, under the engine's core mutex; the list has no lock of its own.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/simple_list.h"

class QZStreamSourceLink;
struct RendererInfo;

// One packet event. It holds a reference on its packet; deleting the event releases it, so
// whoever takes an event out of a list deletes it once.
struct CQZEvent {
    // Holds pPacket (may be null for an event that only carries time).
    explicit CQZEvent(IQZPacket* pPacket = nullptr, uint32_t ulTime = 0, int32_t lTimeOffset = 0);
    ~CQZEvent();
    CQZEvent(const CQZEvent&) = delete;
    CQZEvent& operator=(const CQZEvent&) = delete;

    // ms on the player's timeline (QZSource::CalcEventTime).
    uint32_t time = 0;
    // Set to 0 by every maker.
    uint32_t reserved = 0;
    IQZPacket* packet = nullptr;
    // Delivered to its renderer at once instead of at its time.
    uint32_t isPreSeek = 0;
    // Ordered ahead of every event without the flag.
    uint32_t isImmediate = 0;
    // The renderer record that receives the event; not owned.
    RendererInfo* rendererInfo = nullptr;
    // The source's clip start minus its delay, passed to the renderer with the packet.
    int32_t timeOffset = 0;
};

// A list of CQZEvent pointers. Destroying the list does not free the events still in it.
class CQZEventList : public CQZSimpleList {
public:
    CQZEventList() = default;
    ~CQZEventList() override = default;

    using CQZSimpleList::InsertAfter;
    using CQZSimpleList::InsertBefore;
    Position InsertBefore(Position pos, void* item) override;
    Position InsertAfter(Position pos, void* item) override;
    void Dump(const char* title) const override;

    // Inserts by time (ascending forward, descending in reverse play), immediate events ahead
    // of the others, equal times in arrival order. QZR_OUTOFMEMORY when the list cannot grow
    // (the event stays with the caller).
    QZRESULT InsertEvent(CQZEvent* pEvent);
    // Later inserts order by it; the list is not reordered.
    void SetVelocity(int32_t lVelocity) { m_lVelocity = lVelocity; }
    int32_t GetVelocity() const { return m_lVelocity; }
    // Moves every event of the source's streams (a QZSource, as its streams know it) ahead of the others, marked immediate.
    // QZR_INVALID_PARAMETER for no source; QZR_UNEXPECTED for an event without renderer
    // record, stream record or stream; QZR_OUTOFMEMORY when a move fails (the events taken
    // so far are freed and their renderer records' queued counts lowered).
    QZRESULT MakeSourceEventsImmediate(QZStreamSourceLink* pSource);
    // Removes and deletes every event (releasing its packet).
    void DeleteAllEvents();

private:
    int32_t m_lVelocity = 100;
};
