// The stage that puts the packets of all streams back into one time order. Each stream's
// packets wait in the merge sorter until the earliest is known, or a queue limit forces it out.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/pipeline/stream_merge_sorter.h"
#include "framework/runtime/qz_ref_count.h"

// Where the stage sits in the chain; the word names it in option keys and log lines.
enum QZMergeSortType : uint32_t {
    QZMergeSortGeneric = 0,
    QZMergeSortFileFormat = 1,
    QZMergeSortDecode = 2,
    QZMergeSortEncode = 3,
};

class CQZMergeSortSourceHandler final : public IQZSourceHandler {
public:
    static constexpr uint32_t kDefaultMaxQueueDepth = 1000;
    static constexpr int32_t kDefaultMaxQueueTimespan = 5000;
    static constexpr uint32_t kDefaultMaxQueueBytes = 0xFFFFFFFF;
    static const char* const m_ppszSortPosition[4];

    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext, QZMergeSortType position);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Sink and options are both required; reads the three queue limits.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    // Lets go of everything without telling the sink.
    QZRESULT Close() override;

    // The preference of name + position word, else the option of that key, else unchanged.
    void GetMergeSortOption(IQZValues* pOptions, const char* pszName, uint32_t& ulValue);

private:
    CQZMergeSortSourceHandler(IUnknown* pContext, QZMergeSortType position);
    virtual ~CQZMergeSortSourceHandler();
    CQZMergeSortSourceHandler(const CQZMergeSortSourceHandler&) = delete;
    CQZMergeSortSourceHandler& operator=(const CQZMergeSortSourceHandler&) = delete;

    const char* PositionWord() const;
    void DequeueSortedPackets();
    void ResetLimits();

    IUnknown* m_pContext;
    QZMergeSortType m_position;
    std::unique_ptr<CStreamMergeSorter> m_pSorter;
    IQZSourceInput* m_pSink = nullptr;
    uint32_t m_ulMaxQueueDepth = kDefaultMaxQueueDepth;
    int32_t m_lMaxQueueTimespan = kDefaultMaxQueueTimespan;
    uint32_t m_ulMaxQueueBytes = kDefaultMaxQueueBytes;
    bool m_bPassThrough = false;
    bool m_bPacketLogging = false;
};
