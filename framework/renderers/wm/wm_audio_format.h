// CWMAudioFormat: the format object of the Windows Media audio renderer. It keeps one decoder
// per sub-stream of a multi-rate stream, follows the sub-stream of each packet (holding a
// switch for a second), and keeps the output time line continuous across switches and lost
// packets: a jump of more than a second restarts it, a small gap after a discontinuity is
// concealed, and a new decoder's first block is cut where it overlaps what was delivered.
// Every call comes from the base audio renderer; the format takes no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/renderers/audio/audio_format.h"
#include "framework/renderers/wm/wm_audio_decoder.h"
#include "framework/runtime/timestamp_converter_fxp.h"

class CWMAudioRenderer;

inline constexpr uint32_t kWMAudioHoldWindowMs = 1000;
inline constexpr uint32_t kWMAudioMinGapMs = 6;

class CWMAudioFormat : public CAudioFormat {
public:
    CWMAudioFormat(IQZCommonClassFactory* pFactory, CWMAudioRenderer* pRenderer);
    ~CWMAudioFormat() override;

    void DiscardAudioUntil(uint32_t ulTime) override;
    QZRESULT Init(IQZValues* pHeader) override;
    void Reset() override;
    uint32_t GetDefaultPreroll(IQZValues* pHeader) override;
    bool CanChangeAudioStream() override;

    // Observers for tests.
    uint32_t SubStreamCount() const { return uint32_t(m_decoders.size()); }
    uint32_t ActiveSubStream() const { return m_ulActiveSubStream; }
    CWMAudioDecoder* Decoder(uint32_t i) const { return i < m_decoders.size() ? m_decoders[i] : nullptr; }
    const std::string& UpgradeCodec() const { return m_upgradeCodec; }
    uint32_t BlockSamplesPerChannel() const { return m_ulBlockSamplesPerChannel; }
    uint32_t MaxOutputBytes() const { return m_ulMaxOutputBytes; }
    uint16_t RuleCount() const { return m_unRuleCount; }

protected:
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override;
    QZRESULT DecodeAudioData(QZAudioData& record, bool bFlush) override;
    virtual CWMAudioDecoder* CreateDecoder() { return new CWMAudioDecoder; }
    virtual void ProcessAssembledFrame(CMediaPacket*) {}
    virtual QZRESULT CheckDecoder(CWMAudioDecoder*) { return QZR_OK; }

private:
    struct SequenceState {
        bool firstPacket = true;
        uint8_t expected = 0;
    };

    QZRESULT ParseOpaqueData(IQZBuffer* pBuffer);
    QZRESULT ChooseInitialActiveSubStream();
    // Names the active decoder's codec in the renderer's statistics.
    void PublishActiveCodec();
    bool AllSubStreamsSameFormat();
    QZRESULT UpdateAudioFormat(uint32_t& ulTime, bool bForced);
    QZRESULT DrainDecoder(QZAudioData& record);
    void ConfigureInputTSConverter(uint32_t ulMs);
    CMediaPacket* GetNextAssembledFrame(bool& bSwitched);
    uint32_t SubStreamOf(const CMediaPacket* pPacket) const;
    void PrivateReset();
    void DeleteDecoders();
    CWMAudioDecoder* ActiveDecoder() const
    {
        return m_ulActiveSubStream < m_decoders.size() ? m_decoders[m_ulActiveSubStream] : nullptr;
    }
    uint32_t TicksToMs(uint32_t ulTicks) { return m_outputConverter.timeConvert(ulTicks, CQZTimestampConverterFXP::SECOND, CQZTimestampConverterFXP::FIRST); }
    uint32_t MsToTicks(uint32_t ulMs) { return m_inputConverter.timeConvert(ulMs, CQZTimestampConverterFXP::SECOND, CQZTimestampConverterFXP::FIRST); }

    CWMAudioRenderer* m_pRenderer;
    std::vector<CWMAudioDecoder*> m_decoders;
    uint32_t m_ulActiveSubStream = 0;
    uint16_t m_unRuleCount = 0;
    std::vector<uint16_t> m_ruleMap;
    std::vector<uint16_t> m_ruleFlagMap;
    bool m_bCanChangeStream = false;
    bool m_bResyncPending = true;
    bool m_bSwitchHold = false;
    bool m_bFirstFrame = true;
    bool m_bLossPending = false;
    uint32_t m_ulMaxSamplesOut = 0;
    uint32_t m_ulMaxOutputBytes = 0;
    uint32_t m_ulBlockSamplesPerChannel = 0;
    uint32_t m_ulDecoderDelay = 0;
    uint32_t m_ulSwitchTime = 0;
    uint32_t m_ulHoldWindow = kWMAudioHoldWindowMs;
    std::vector<int16_t> m_decodeBuffer;
    uint32_t m_ulNextOutputTime = 0;
    uint32_t m_ulSamplesSinceResync = 0;
    uint32_t m_ulOutputEnd = 0;
    IQZValues* m_pHeader = nullptr;
    std::vector<SequenceState> m_sequence;
    CQZTimestampConverterFXP m_inputConverter;
    CQZTimestampConverterFXP m_outputConverter;
    std::string m_upgradeCodec;
    QZRESULT m_lastCheck = QZR_OK;
    bool m_bDrained = false;
};
