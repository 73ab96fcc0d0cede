// Packets: a buffer with the presentation time, stream number, stream-switching flags and
// rule number that route and schedule it, and a lost mark. Also the RTP, multi-payload and
// payload-extension packets, and the packed byte form of a packet.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class IQZPacket : public IUnknown {
public:
    // All fields; the buffer with one reference added (null when none).
    virtual QZRESULT Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber, uint8_t& unASMFlags,
                         uint16_t& unASMRuleNumber) = 0;
    // The buffer with one reference added, or null.
    virtual IQZBuffer* GetBuffer() = 0;
    virtual uint32_t GetTime() = 0;
    virtual uint16_t GetStreamNumber() = 0;
    virtual uint8_t GetASMFlags() = 0;
    virtual uint16_t GetASMRuleNumber() = 0;
    virtual bool IsLost() = 0;
    virtual QZRESULT SetAsLost() = 0;
    // Sets all but the lost mark.
    virtual QZRESULT Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                         uint16_t unASMRuleNumber) = 0;

protected:
    ~IQZPacket() = default;
};

class IQZRTPPacket : public IQZPacket {
public:
    virtual uint32_t GetRTPTime() = 0;
    virtual QZRESULT GetRTP(IQZBuffer*& pBuffer, uint32_t& ulTime, uint32_t& ulRTPTime, uint16_t& unStreamNumber,
                            uint8_t& unASMFlags, uint16_t& unASMRuleNumber) = 0;
    virtual QZRESULT SetRTP(IQZBuffer* pBuffer, uint32_t ulTime, uint32_t ulRTPTime, uint16_t unStreamNumber,
                            uint8_t unASMFlags, uint16_t unASMRuleNumber) = 0;

protected:
    ~IQZRTPPacket() = default;
};

class IQZMultiPayloadPacket : public IQZPacket {
public:
    virtual uint32_t GetNumPayloads() = 0;
    virtual QZRESULT SetNumPayloads(uint32_t ulCount) = 0;
    virtual QZRESULT GetPayloadInfo(uint32_t ulIndex, uint32_t& ulOffset, uint32_t& ulSize) = 0;
    virtual QZRESULT SetPayloadInfo(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulSize) = 0;

protected:
    ~IQZMultiPayloadPacket() = default;
};

class IQZPayloadExtPacket : public IQZMultiPayloadPacket {
public:
    virtual QZRESULT SetReplicatedData(IQZBuffer* pBuffer) = 0;
    // With one reference added, or null.
    virtual IQZBuffer* GetReplicatedData() = 0;

protected:
    ~IQZPayloadExtPacket() = default;
};

// The plain packet. It carries the RTP operations too, and refuses them. Once shared
// (more than one reference) Set and SetRTP answer QZR_UNEXPECTED.
class CQZPacket : public IQZRTPPacket {
public:
    CQZPacket() = default;
    virtual ~CQZPacket();
    CQZPacket(const CQZPacket&) = delete;
    CQZPacket& operator=(const CQZPacket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber, uint8_t& unASMFlags,
                 uint16_t& unASMRuleNumber) override;
    IQZBuffer* GetBuffer() override;
    uint32_t GetTime() override { return m_ulTime; }
    uint16_t GetStreamNumber() override { return m_unStreamNumber; }
    uint8_t GetASMFlags() override { return m_unASMFlags; }
    uint16_t GetASMRuleNumber() override { return m_unASMRuleNumber; }
    bool IsLost() override { return m_bIsLost != 0; }
    // QZR_UNEXPECTED for a packet that carries a buffer.
    QZRESULT SetAsLost() override;
    QZRESULT Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                 uint16_t unASMRuleNumber) override;
    // 0xFFFFFFFF on a plain packet.
    uint32_t GetRTPTime() override { return 0xFFFFFFFF; }
    QZRESULT GetRTP(IQZBuffer*&, uint32_t&, uint32_t&, uint16_t&, uint8_t&, uint16_t&) override
    {
        return QZR_UNEXPECTED;
    }
    QZRESULT SetRTP(IQZBuffer*, uint32_t, uint32_t, uint16_t, uint8_t, uint16_t) override { return QZR_UNEXPECTED; }

    // Without a destination, sets ulLength to the packed size (10 + the buffer's size);
    // with one, writes the packed form there and adds its size to ulLength. Nothing for a
    // null packet.
    static void Pack(IQZPacket* pPacket, uint8_t* pDestination, uint32_t& ulLength, IUnknown* pContext);
    // A new packet (one reference for the caller) from a packed form of at least 10 bytes,
    // its bytes in a buffer made through the context; else null.
    static void UnPack(IQZPacket*& pPacket, const uint8_t* pSource, uint32_t ulLength, IUnknown* pContext);

    static constexpr uint32_t kPackedHeaderSize = 10;

protected:
    bool IsShared() const { return m_lRefCount.load() > 1; }
    void Store(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
               uint16_t unASMRuleNumber);

private:
    IQZBuffer* m_pBuffer = nullptr;
    uint32_t m_ulTime = 0;
    uint16_t m_unStreamNumber = 0;
    uint8_t m_unASMFlags = 0;
    uint16_t m_unASMRuleNumber = 0;
    uint32_t m_bIsLost = 0;
};

class CQZRTPPacket : public CQZPacket {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override;

    // Also sets the RTP time to the given time.
    QZRESULT Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                 uint16_t unASMRuleNumber) override;
    uint32_t GetRTPTime() override { return m_ulRTPTime; }
    QZRESULT GetRTP(IQZBuffer*& pBuffer, uint32_t& ulTime, uint32_t& ulRTPTime, uint16_t& unStreamNumber,
                    uint8_t& unASMFlags, uint16_t& unASMRuleNumber) override;
    QZRESULT SetRTP(IQZBuffer* pBuffer, uint32_t ulTime, uint32_t ulRTPTime, uint16_t unStreamNumber,
                    uint8_t unASMFlags, uint16_t unASMRuleNumber) override;

private:
    uint32_t m_ulRTPTime = 0;
};

// A packet whose buffer holds several payloads, with a table of their offsets and sizes.
// Readers see the payloads once the table covers the buffer exactly.
class CQZMultiPayloadPacket : public IQZMultiPayloadPacket {
public:
    CQZMultiPayloadPacket();
    virtual ~CQZMultiPayloadPacket();
    CQZMultiPayloadPacket(const CQZMultiPayloadPacket&) = delete;
    CQZMultiPayloadPacket& operator=(const CQZMultiPayloadPacket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber, uint8_t& unASMFlags,
                 uint16_t& unASMRuleNumber) override;
    IQZBuffer* GetBuffer() override;
    uint32_t GetTime() override;
    uint16_t GetStreamNumber() override;
    uint8_t GetASMFlags() override;
    uint16_t GetASMRuleNumber() override;
    bool IsLost() override;
    QZRESULT SetAsLost() override;
    QZRESULT Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                 uint16_t unASMRuleNumber) override;

    uint32_t GetNumPayloads() override { return m_ulNumPayloads; }
    QZRESULT SetNumPayloads(uint32_t ulCount) override;
    QZRESULT GetPayloadInfo(uint32_t ulIndex, uint32_t& ulOffset, uint32_t& ulSize) override;
    QZRESULT SetPayloadInfo(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulSize) override;

private:
    struct PayloadInfo {
        uint32_t ulOffset;
        uint32_t ulSize;
    };
    bool TableCoversBuffer();
    // The table: the one entry in place, more on the heap; null without payloads.
    PayloadInfo* Table();

    // Private to this packet: its own count never goes above 0, so Set is never refused.
    CQZPacket m_Packet;
    uint32_t m_ulNumPayloads = 0;
    uint32_t m_bTableValid = 0;
    PayloadInfo m_OnePayload = {0, 0};
    std::unique_ptr<PayloadInfo[]> m_pPayloads;
};

// A multi-payload packet that also carries a buffer of replicated data.
class CQZPayloadExtPacket : public IQZPayloadExtPacket {
public:
    CQZPayloadExtPacket();
    virtual ~CQZPayloadExtPacket();
    CQZPayloadExtPacket(const CQZPayloadExtPacket&) = delete;
    CQZPayloadExtPacket& operator=(const CQZPayloadExtPacket&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(IQZBuffer*& pBuffer, uint32_t& ulTime, uint16_t& unStreamNumber, uint8_t& unASMFlags,
                 uint16_t& unASMRuleNumber) override;
    IQZBuffer* GetBuffer() override;
    uint32_t GetTime() override;
    uint16_t GetStreamNumber() override;
    uint8_t GetASMFlags() override;
    uint16_t GetASMRuleNumber() override;
    bool IsLost() override;
    QZRESULT SetAsLost() override;
    QZRESULT Set(IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStreamNumber, uint8_t unASMFlags,
                 uint16_t unASMRuleNumber) override;
    uint32_t GetNumPayloads() override;
    QZRESULT SetNumPayloads(uint32_t ulCount) override;
    QZRESULT GetPayloadInfo(uint32_t ulIndex, uint32_t& ulOffset, uint32_t& ulSize) override;
    QZRESULT SetPayloadInfo(uint32_t ulIndex, uint32_t ulOffset, uint32_t ulSize) override;

    // QZR_UNEXPECTED while the packet is shared.
    QZRESULT SetReplicatedData(IQZBuffer* pBuffer) override;
    IQZBuffer* GetReplicatedData() override;

private:
    CQZMultiPayloadPacket* m_pPacket = nullptr;
    IQZBuffer* m_pReplicatedData = nullptr;
};
