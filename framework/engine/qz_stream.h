// One stream of a source as its renderer sees it: the way to the source, the stream header
// and number, rebuffer reports, the buffering time, the display-target properties of the
// stream's record, and the stream's rule-subscription object, to which every interface the
// stream does not answer itself is passed on. Engine thread; the count changes atomically.
#pragma once

#include <cstdint>

#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class QZASMStream;
class QZStreamSourceLink;
class STREAM_INFO;

// The renderer's operations on its stream beyond IQZStream; answered on the same pointer.
class IQZStream2 : public IQZStream {
public:
    virtual QZRESULT ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) = 0;
    virtual uint32_t GetMinimumBufferingInMs() = 0;

protected:
    ~IQZStream2() = default;
};

class IQZStream3 : public IQZStream2 {
public:
    virtual QZRESULT GetID(uint32_t& ulRegistryId) = 0;
    virtual QZRESULT GetProperties(IQZValues*& pProperties) = 0;
    virtual QZRESULT SetProperties(IQZValues* pProperties) = 0;

protected:
    ~IQZStream3() = default;
};

// The stream's display-target properties ("delay" and "duration" re-run the clip times).
class IQZLayoutStream : public IUnknown {
public:
    virtual QZRESULT GetProperties(IQZValues*& pProperties) = 0;
    virtual QZRESULT SetProperties(IQZValues* pProperties) = 0;

protected:
    ~IQZLayoutStream() = default;
};

class QZStream final : public IQZStream3, public IQZRegistryID, public IQZLayoutStream {
public:
    // Count 0; Init makes it usable.
    QZStream() = default;
    QZStream(const QZStream&) = delete;
    QZStream& operator=(const QZStream&) = delete;

    // IQZStream, IQZStream2, IQZStream3 (the object itself), IQZRegistryID, IQZLayoutStream,
    // IUnknown; anything else is asked of the rule stream.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    IQZValues* GetHeader() override;
    uint16_t GetRendererCount() override;
    QZRESULT GetRenderer(uint16_t unIndex, IUnknown*& pRenderer) override;
    QZRESULT GetSource(IQZStreamSource*& pSource) override;
    uint16_t GetStreamNumber() override;
    const char* GetStreamType() override;
    QZRESULT ReportQualityOfService(uint32_t ulQuality) override;
    QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override;
    QZRESULT SetGranularity(uint32_t ulGranularity) override;
    QZRESULT ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override;
    uint32_t GetMinimumBufferingInMs() override;
    QZRESULT GetID(uint32_t& ulRegistryId) override;
    QZRESULT GetProperties(IQZValues*& pProperties) override;
    QZRESULT SetProperties(IQZValues* pProperties) override;

    // Holds source and header (and renderer when given), looks up the registry id of the
    // source's "%s.Stream%d" key through the player's registry, and makes the rule stream
    // (QZR_OUTOFMEMORY when that fails).
    QZRESULT Init(IUnknown* pPlayer, QZStreamSourceLink* pSource, IQZValues* pHeader, IUnknown* pRenderer);
    // Holds the new renderer in place of the old one; QZR_OK.
    QZRESULT SetRenderer(IUnknown* pRenderer);
    // The source, add-ref'd; null without one.
    QZStreamSourceLink* GetQZSource();
    bool IsTimeStampDelivery();
    // The stream is multi-rate: its rule stream has more than one bandwidth threshold from
    // conditions.
    bool IsCorvanta();
    void ResetASMRuleState();
    // The rule stream takes the rule delivery of the new source; QZR_FAIL without a rule stream.
    QZRESULT ResetASMSource(QZStreamSourceLink* pNewSource);
    // For a packet past the stream's end: whether it is delivered and whether the stream's
    // end is reached (both true without a packet or rule stream).
    void PostEndTimePacket(IQZPacket* pPacket, bool& bDeliver, bool& bEndReached);
    // Nothing remains to buffer for the stream's record.
    void SetBufferingFullfilled();

    // Bit 0: set by the source entry's seek, never cleared; fast start then treats the
    // stream's video as not ready.
    uint32_t postSeekMark = 0;

private:
    // Deletes the registry entry of registryId, releases what it holds.
    ~QZStream();

    STREAM_INFO* FindRecord();

    QZStreamSourceLink* source = nullptr;
    IQZValues* header = nullptr;
    IUnknown* renderer = nullptr;
    uint16_t streamNumber = 0;
    QZASMStream* ruleStream = nullptr;
    uint32_t registryId = 0;
};
