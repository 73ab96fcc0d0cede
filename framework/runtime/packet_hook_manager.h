// Hands what a player plays to a client's packet hook: a file header, a header per stream,
// the packets of every stream whose renderer can feed a recording, and the end once the last
// of those streams has ended.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet_hook_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class PacketHookManager : public IQZPacketHookManager {
public:
    // Holds a reference on the player, which is also the context its property sets come from.
    explicit PacketHookManager(IQZPlayer* pPlayer);
    virtual ~PacketHookManager();
    PacketHookManager(const PacketHookManager&) = delete;
    PacketHookManager& operator=(const PacketHookManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Holds the hook and prepares the renderers. QZR_NO_DATA (a success) when no source
    // explicitly allows saving; else the last stream-source request's result.
    QZRESULT InitHook(IQZPacketHook* pHook) override;
    QZRESULT CloseHook() override;
    // Sends the file and stream headers and starts the renderers' helpers.
    QZRESULT StartHook() override;
    // Asks the renderers to stop; the hook stays held until the last stream ends.
    QZRESULT StopHook() override;

    // From the response objects: a failing TakePacket ends the whole recording.
    QZRESULT OnPacket(IQZPacket* pPacket);
    QZRESULT OnEndOfPackets(uint32_t ulStreamNumber);

    uint32_t GetStreamCount() const { return m_ulStreamCount; }
    uint32_t GetStreamsRecording() const { return m_ulStreamsRecording; }
    bool HasHook() const { return m_pHook != nullptr; }

private:
    QZRESULT StartStreams(IQZStreamSource* pStreams, uint32_t& ulStreamNumber);
    IQZValues* MakeFileHeader();
    IQZValues* CopyStreamHeader(IQZStream* pStream);

    uint32_t m_ulStreamCount = 0;
    uint32_t m_ulStreamsRecording = 0;
    IQZPlayer* m_pPlayer;
    IQZPacketHook* m_pHook = nullptr;
};

// Forwards one stream's packets from a renderer's helper to the manager.
class PacketHookHelperResponse : public IQZPacketHookHelperResponse {
public:
    // Holds a reference on the manager.
    PacketHookHelperResponse(PacketHookManager* pManager, uint32_t ulStreamNumber);
    virtual ~PacketHookHelperResponse();
    PacketHookHelperResponse(const PacketHookHelperResponse&) = delete;
    PacketHookHelperResponse& operator=(const PacketHookHelperResponse&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // A failure from the manager releases it: nothing more is forwarded.
    QZRESULT OnPacket(IQZPacket* pPacket) override;
    QZRESULT OnEndOfPackets() override;

private:
    uint32_t m_ulStreamNumber;
    PacketHookManager* m_pManager;
};
