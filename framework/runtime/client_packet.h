// Client packets: a media packet with the sequence numbers and reliability mark of a
// transport, and its packed byte form.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class IQZClientPacket : public IUnknown {
public:
    // Releases the wrapped packet and holds the new one (null allowed).
    virtual void SetPacket(IQZPacket* pPacket) = 0;
    // The wrapped packet with a reference for the caller, or null.
    virtual IQZPacket* GetPacket() = 0;
    // The wrapped packet without a reference.
    virtual IQZPacket* PeekPacket() = 0;
    virtual uint16_t GetSequenceNumber() = 0;
    virtual uint16_t GetReliableSeqNo() = 0;
    virtual uint32_t GetTime() = 0;
    virtual uint16_t GetStreamNumber() = 0;
    // 0 for a lost packet or one without buffer.
    virtual uint32_t GetSize() = 0;
    virtual bool IsReliable() = 0;

protected:
    ~IQZClientPacket() = default;
};

class BasePacket : public IQZClientPacket {
public:
    BasePacket(uint16_t unSequenceNumber, uint16_t unReliableSeqNo, bool bReliable, IQZPacket* pPacket);
    virtual ~BasePacket();
    BasePacket(const BasePacket&) = delete;
    BasePacket& operator=(const BasePacket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    void SetPacket(IQZPacket* pPacket) override;
    IQZPacket* GetPacket() override;
    IQZPacket* PeekPacket() override { return m_pPacket; }
    uint16_t GetSequenceNumber() override { return m_unSequenceNumber; }
    uint16_t GetReliableSeqNo() override { return m_unReliableSeqNo; }
    // The wrapped packet's time, 0 without one.
    uint32_t GetTime() override;
    uint16_t GetStreamNumber() override;
    uint32_t GetSize() override;
    bool IsReliable() override { return m_bReliable; }

protected:
    uint16_t m_unSequenceNumber;
    uint16_t m_unReliableSeqNo;
    bool m_bReliable;
    IQZPacket* m_pPacket = nullptr;
};

class ClientPacket : public BasePacket {
public:
    ClientPacket(uint16_t unSequenceNumber, uint16_t unReliableSeqNo, bool bReliable, IQZPacket* pPacket,
                 uint32_t ulTime, uint32_t ulCarried1, uint32_t ulCarried2);

    uint32_t GetTime() override { return m_ulTime; }

    // Without a destination, sets ulLength to the packed size (14 + the wrapped packet's
    // packed size); with one, writes the packed form there and adds its size to ulLength.
    // Nothing for a null client packet. The carried values are those of a ClientPacket.
    static void Pack(IQZClientPacket* pClientPacket, uint8_t* pDestination, uint32_t& ulLength, IUnknown* pContext);
    // A new client packet (one reference for the caller) from at least 14 bytes; else null.
    static void UnPack(IQZClientPacket*& pClientPacket, const uint8_t* pSource, uint32_t ulLength, IUnknown* pContext);

    static constexpr uint32_t kPackedHeaderSize = 14;

private:
    uint32_t m_ulTime;
    uint32_t m_ulCarried1;
    uint32_t m_ulCarried2;
    uint8_t m_ucReserved = 0;
};
