// The interleaving state of one audio-family sub-stream: the interleaved super block being
// filled from packets (the I side) and the de-interleaved one being decoded block by block
// (the D side), with the received flag and time of every slot and the decoded timeline. Used
// by its format front end and feeder under the renderer's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/audio/interleave.h"
#include "framework/codecs/audio/stream_param.h"

inline constexpr QZRESULT QZR_BUFFER_NOT_AVAILABLE = static_cast<QZRESULT>(0x800401CFu);
// Rule flag of a packet that begins a super block.
inline constexpr uint16_t EW_RULE_FLAG_SUPER_BLOCK_START = 0x0002;

class CInterleaveBufs {
public:
    CInterleaveBufs(CStreamParam* pParam, uint16_t unSubStream);
    ~CInterleaveBufs();
    CInterleaveBufs(const CInterleaveBufs&) = delete;
    CInterleaveBufs& operator=(const CInterleaveBufs&) = delete;

    QZRESULT InitDeinterleaver();
    QZRESULT AllocIBufs();
    void DeallocIBufs();

    QZRESULT OnPacket(const uint8_t* pData, uint32_t ulLength, uint16_t unSequence, uint32_t ulTime, bool bLost,
                      uint16_t unPacketFlags);
    QZRESULT DeInterleaveData();
    QZRESULT GetBlock(const uint8_t*& pData, uint32_t& ulSize, uint32_t& ulBlockFlags, uint32_t& ulTime) const;
    QZRESULT NextBlock();

    bool DataAvailable(uint32_t ulAudioState) const;
    bool IsISuperBlockFilled() const { return m_bIFilled; }
    bool IsDSuperBlockEmpty() const { return m_bDEmpty; }
    // No block of the next interleaved super block has arrived yet.
    bool IsAwaitingSuperBlock() const { return m_bAwaitingSuperBlock; }
    bool IsStreamDone() const { return m_bAwaitingSuperBlock && m_bDEmpty && m_bEndOfPackets; }

    void NumDecodedBytes(uint32_t ulBytes);
    void NumDecodedBytes(uint32_t ulTime, uint32_t ulBytes);
    double CalcMs(uint32_t ulBytes) const { return ulBytes * m_dMsPerByte; }
    uint32_t CalcBytes(double dMs) const;

    void OnEndofPackets();
    void OnSeek();
    void SwitchOff();
    // Drops the interleaved super block being filled; the de-interleaved one stays.
    void RestartISuperBlock();

    // Set by the format front end before InitDeinterleaver.
    void SetSamplesPerBlock(uint32_t ulSamples) { m_ulSamplesPerBlock = ulSamples; }
    void SetVBR(bool bVBR) { m_bVBR = bVBR; }

    uint32_t IStart() const { return m_ulIStart; }
    uint32_t IEnd() const { return m_ulIEnd; }
    uint32_t DTime() const { return m_ulDTime; }
    uint32_t DEnd() const { return m_ulDEnd; }
    uint16_t SubStream() const { return m_unSubStream; }
    uint32_t SuperBlockLength() const { return m_ulSuperBlockLength; }
    double BlockDuration() const { return m_dBlockDuration; }
    bool IsVBRInterleaver() const { return m_bVBRInterleaver; }
    uint16_t ICount() const { return m_unICount; }
    uint32_t IBase() const { return m_ulIBase; }
    const std::vector<uint32_t>& IFlags() const { return m_iFlags; }
    const std::vector<double>& ITimes() const { return m_iTimes; }

private:
    uint8_t* DBuffer() { return m_bInPlace ? m_iBuffer.data() : m_dBuffer.data(); }
    const uint8_t* DBuffer() const { return m_bInPlace ? m_iBuffer.data() : m_dBuffer.data(); }
    uint16_t Factor() const { return m_pParam->usInterleaveFactor; }
    uint32_t BlockSize() const { return m_pParam->usInterleaveBlockSize; }
    void AwaitSuperBlock();
    void DropBothSides();

    uint32_t m_ulIStart = 0xFFFFFFFF;
    uint32_t m_ulIEnd = 0xFFFFFFFF;
    uint32_t m_ulDTime = 0xFFFFFFFF;
    uint32_t m_ulDEnd = 0xFFFFFFFF;
    CStreamParam* m_pParam;
    std::unique_ptr<CInterleave> m_pDeinterleaver;
    uint16_t m_unSubStream;
    uint32_t m_ulSuperBlockLength = 0;
    double m_dBlockDuration = 0;
    uint32_t m_ulSamplesPerBlock = 0;
    std::vector<uint8_t> m_iBuffer;
    std::vector<uint8_t> m_dBuffer;
    std::vector<uint32_t> m_iFlags;
    std::vector<uint32_t> m_dFlags;
    std::vector<double> m_iTimes;
    std::vector<double> m_dTimes;
    uint16_t m_unDIndex = 0;
    uint16_t m_unICount = 0;
    uint32_t m_ulIBase = 0;
    uint32_t m_ulVBRBufferSize = 8192;
    uint32_t m_ulVBRDataLength = 0;
    double m_dRunningTime = 0;
    double m_dMsPerByte = 0;
    double m_dDecodedTime = 0;
    bool m_bDecodedTimeValid = false;
    bool m_bInPlace = false;
    bool m_bVBR = false;
    bool m_bVBRInterleaver = false;
    bool m_bIFilled = false;
    bool m_bAwaitingSuperBlock = true;
    bool m_bITimesKnown = false;
    bool m_bDEmpty = true;
    bool m_bEndOfPackets = false;
};
