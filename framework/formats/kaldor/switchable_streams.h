// The logical streams and readers of multi-rate Kaldor files whose subscriptions move the
// reading from one physical stream (bit rate) to another. A reader delivers the packets of the
// subscribed rules of the physical stream it reads, ends an unsubscribed rule with a
// switch-off packet (no buffer, time 0, flags 0x02) at the first packet that allows it, and
// then positions itself in the target physical stream through the INDX chain. The audio
// variants also give the blocks of a group their own timestamps.
#pragma once

#include <memory>
#include <vector>

#include "framework/engine/asm/asm_rule_state.h"
#include "framework/formats/kaldor/logical_stream.h"
#include "framework/formats/kaldor/physical_stream.h"

class CSwitchableLogicalStream : public CLogicalStream {
public:
    explicit CSwitchableLogicalStream(const KDFFPLINMediaProperties& media) : CLogicalStream(media) {}

    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRule) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRule) override;
    CPhysicalStream* CreatePhysicalStream(uint16_t unIndex) override;
    QZRESULT CompleteInitialUnsubscribes() override;
    QZRESULT Init(uint16_t unStreamNumber, IUnknown* pContext, IQZCommonClassFactory* pClassFactory,
                  CStreamResponse* pResponse, IQZFileObject* pFileObject, uint32_t ulDataOffset,
                  uint32_t ulIndexOffset) override;
    uint32_t GetSeekGreaterOnSwitch() override;
    uint32_t GetMinimumSwitchOverlap() override;
    CASMRuleState* CreateASMRuleState() override;
    KaldorRuleFlagMap* CreateRuleToFlagMap() override;
    QZRESULT StreamInitDone(uint16_t unIndex, QZRESULT status) override;
    QZRESULT StreamCloseDone(uint16_t unIndex, QZRESULT status) override;

    void LogRuleMapError(uint16_t unRule);

protected:
    // 0 or 1 from an integer property of the record.
    uint32_t FlagProperty(const char* pszName) const;

    // The rules subscribed while their reader is still opening.
    std::unique_ptr<CASMRuleState> m_pRuleState;
};

class CSwitchablePhysicalStream : public CPhysicalStream {
public:
    explicit CSwitchablePhysicalStream(uint16_t unIndex) : CPhysicalStream(unIndex) {}

    QZRESULT CloseDone(QZRESULT status) override;
    bool CanSubscribeThisPacket(const PacketHeader1& header) override { return (header.asm_flags & 0x01) != 0; }
    void UpdateRuleState(CASMRuleState* pState, PacketHeader1& header) override;
    void CompleteStreamSwitch(uint16_t unPhysicalNumber) override;
    QZRESULT Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext, CLogicalStream* pLogical,
                  IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset) override;
    QZRESULT GetPacket(uint16_t unIndex, uint16_t unStreamNumber) override;
    QZRESULT Seek(uint16_t unIndex, uint32_t ulTime) override;
    bool IsInitialized() override { return m_pRuleState && CPhysicalStream::IsInitialized(); }
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRule) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRule) override;

    const CASMRuleState* RuleState() const { return m_pRuleState.get(); }

protected:
    void PacketHeaderRead(PacketHeader1& header) override;
    void PayloadRead(IQZBuffer* pBuffer) override;
    void SwitchOffSkipDone() override;
    bool SwitchPending() const { return m_unSwitchTarget != 0xFFFF; }
    void EndOfData();
    void SendSwitchOffPacket(uint16_t unRule);
    // Ends the first unsubscribe-pending rule with a switch-off packet.
    void SendNextSwitchOff();

    std::unique_ptr<CASMRuleState> m_pRuleState;
    bool m_bSwitchOffsPending = false;
};

class CEWLogicalStream : public CSwitchableLogicalStream {
public:
    // The stream header shows twice the MDPR's preroll and the MDPR's own as the actual one.
    explicit CEWLogicalStream(const KDFFPLINMediaProperties& media);

    CPhysicalStream* CreatePhysicalStream(uint16_t unIndex) override;
    QZRESULT CreateStreamStructures(const KDFFPLINMediaProperties* pMedia, uint16_t unCount) override;
    // Milliseconds per interleave block of each physical stream.
    std::vector<float> CreateBlockDurations() const { return m_pBlockDurations; }

private:
    void InitBlockDurations(const KDFFPLINMediaProperties* pMedia, uint16_t unCount);

    std::vector<float> m_pBlockDurations;
};

class CEWPhysicalStream : public CSwitchablePhysicalStream {
public:
    explicit CEWPhysicalStream(uint16_t unIndex) : CSwitchablePhysicalStream(unIndex) {}

    QZRESULT Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext, CLogicalStream* pLogical,
                  IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset) override;
    void UpdateRuleState(CASMRuleState* pState, PacketHeader1& header) override;

private:
    std::unique_ptr<KaldorRuleFlagMap> m_pRuleFlags;
    uint32_t m_ulGroupTime = 0;
    uint16_t m_unBlockCount = 1;
    std::vector<float> m_pBlockDurations;
};
