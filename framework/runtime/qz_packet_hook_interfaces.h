// Recording what a player plays: the client's packet hook, the player's hook manager, the
// helper a renderer offers to feed a recording with its response object, and the sink a
// renderer offers to prepare and finish one.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPacketHook = {0x00002000, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPacketHookHelper = {0x00002002, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPacketHookSink = {0x00002004, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// Supplied by the recording client.
class IQZPacketHook : public IUnknown {
public:
    virtual QZRESULT BeginRecording() = 0;
    virtual QZRESULT EndRecording() = 0;
    virtual QZRESULT TakeFileHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT TakeStreamHeader(IQZValues* pHeader) = 0;
    virtual QZRESULT TakePacket(IQZPacket* pPacket) = 0;

protected:
    ~IQZPacketHook() = default;
};

class IQZPacketHookManager : public IUnknown {
public:
    virtual QZRESULT InitHook(IQZPacketHook* pHook) = 0;
    virtual QZRESULT CloseHook() = 0;
    virtual QZRESULT StartHook() = 0;
    virtual QZRESULT StopHook() = 0;

protected:
    ~IQZPacketHookManager() = default;
};

// Where a renderer's helper delivers the packets of its stream.
class IQZPacketHookHelperResponse : public IUnknown {
public:
    virtual QZRESULT OnPacket(IQZPacket* pPacket) = 0;
    virtual QZRESULT OnEndOfPackets() = 0;

protected:
    ~IQZPacketHookHelperResponse() = default;
};

class IQZPacketHookHelper : public IUnknown {
public:
    virtual QZRESULT StartHook(uint32_t ulStreamNumber, uint32_t ulOffset, IQZPacketHookHelperResponse* pResponse) = 0;
    virtual QZRESULT StopHook() = 0;

protected:
    ~IQZPacketHookHelper() = default;
};

class IQZPacketHookSink : public IUnknown {
public:
    virtual QZRESULT PrepareRecording() = 0;
    virtual QZRESULT FinishRecording() = 0;

protected:
    ~IQZPacketHookSink() = default;
};
