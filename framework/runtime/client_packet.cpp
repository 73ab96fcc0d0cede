/*
 * Pairs sequence numbers and a reliable flag with a counted reference to a packet, which may be
 * null, and converts the pair to and from bytes. The base class answers time, stream and size
 * queries from the held packet, with 0 when there is none. Pack writes a little-endian header
 * followed by the packet's own packed form, and UnPack reads the same layout back.
 */
#include "framework/runtime/client_packet.h"

#include <new>

namespace {

// Stores the low byte first whatever the host's byte order, and needs no alignment: 0x1234 becomes
// 34 12.
void WriteLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void WriteLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLE32(const uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

BasePacket::BasePacket(uint16_t unSequenceNumber, uint16_t unReliableSeqNo, bool bReliable, IQZPacket* pPacket)
    : m_unSequenceNumber(unSequenceNumber), m_unReliableSeqNo(unReliableSeqNo), m_bReliable(bReliable)
{
    // Takes a reference of its own, so the caller still has to release the one it holds.
    SetPacket(pPacket);
}

BasePacket::~BasePacket()
{
    if (m_pPacket)
        m_pPacket->Release();
}

QZRESULT BasePacket::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientPacket), QZ_QI_ENTRY(IQZClientPacket)};
    return QIFind(entries, iid, out);
}

void BasePacket::SetPacket(IQZPacket* pPacket)
{
    // The new packet is referenced before the old one is released. If both are the same object and
    // this is its last reference, the other order would destroy it.
    if (pPacket)
        pPacket->AddRef();
    if (m_pPacket)
        m_pPacket->Release();
    m_pPacket = pPacket;
}

// Adds a reference for the caller, who must release it; returns null when no packet is set.
IQZPacket* BasePacket::GetPacket()
{
    if (m_pPacket)
        m_pPacket->AddRef();
    return m_pPacket;
}

uint32_t BasePacket::GetTime() { return m_pPacket ? m_pPacket->GetTime() : 0; }

uint16_t BasePacket::GetStreamNumber() { return m_pPacket ? m_pPacket->GetStreamNumber() : 0; }

uint32_t BasePacket::GetSize()
{
    if (!m_pPacket || m_pPacket->IsLost())
        return 0;
    // GetBuffer hands over a reference, so the size is read before that reference is released.
    IQZBuffer* pBuffer = m_pPacket->GetBuffer();
    if (!pBuffer)
        return 0;
    uint32_t ulSize = pBuffer->GetSize();
    pBuffer->Release();
    return ulSize;
}

ClientPacket::ClientPacket(uint16_t unSequenceNumber, uint16_t unReliableSeqNo, bool bReliable, IQZPacket* pPacket,
                           uint32_t ulTime, uint32_t ulCarried1, uint32_t ulCarried2)
    : BasePacket(unSequenceNumber, unReliableSeqNo, bReliable, pPacket),
      m_ulTime(ulTime),
      m_ulCarried1(ulCarried1),
      m_ulCarried2(ulCarried2)
{
}

// With a null destination this only sets ulLength to the size needed. When writing, it adds to the
// value ulLength already holds, so the caller must initialise it. A null client packet leaves
// ulLength unchanged.
void ClientPacket::Pack(IQZClientPacket* pClientPacket, uint8_t* pDestination, uint32_t& ulLength, IUnknown* pContext)
{
    if (!pClientPacket)
        return;
    IQZPacket* pPacket = pClientPacket->PeekPacket();
    uint32_t ulPacketSize = 0;
    if (pPacket)
        CQZPacket::Pack(pPacket, nullptr, ulPacketSize, pContext);
    if (!pDestination) {
        ulLength = kPackedHeaderSize + ulPacketSize;
        return;
    }
    // Another implementation of the interface has no carried values to offer; the cast then gives
    // null and zeros are written.
    auto* pClient = dynamic_cast<ClientPacket*>(pClientPacket);
    pDestination[0] = pClientPacket->IsReliable() ? 1 : 0;
    pDestination[1] = 0;
    WriteLE16(pDestination + 2, pClientPacket->GetSequenceNumber());
    WriteLE16(pDestination + 4, pClientPacket->GetReliableSeqNo());
    WriteLE32(pDestination + 6, pClient ? pClient->m_ulCarried1 : 0);
    WriteLE32(pDestination + 10, pClient ? pClient->m_ulCarried2 : 0);
    ulLength += kPackedHeaderSize;
    if (pPacket)
        CQZPacket::Pack(pPacket, pDestination + kPackedHeaderSize, ulLength, pContext);
}

void ClientPacket::UnPack(IQZClientPacket*& pClientPacket, const uint8_t* pSource, uint32_t ulLength,
                          IUnknown* pContext)
{
    pClientPacket = nullptr;
    // Input shorter than the header yields null. A header alone is accepted and gives a client
    // packet without a packet.
    if (!pSource || ulLength < kPackedHeaderSize)
        return;
    IQZPacket* pPacket = nullptr;
    if (ulLength > kPackedHeaderSize)
        CQZPacket::UnPack(pPacket, pSource + kPackedHeaderSize, ulLength - kPackedHeaderSize, pContext);
    // The reliable flag survives only if a packet was unpacked and byte 0 is exactly 1. The header
    // holds no time, so it is taken from the packet.
    auto* pNew = new (std::nothrow) ClientPacket(ReadLE16(pSource + 2), ReadLE16(pSource + 4), pPacket && pSource[0] == 1,
                                                 pPacket, pPacket ? pPacket->GetTime() : 0, ReadLE32(pSource + 6),
                                                 ReadLE32(pSource + 10));
    // The new object has its own reference by now. Releasing before the null check also covers a
    // failed allocation.
    if (pPacket)
        pPacket->Release();
    if (!pNew)
        return;
    pNew->AddRef();
    pClientPacket = pNew;
}
