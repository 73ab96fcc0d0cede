// The stream summaries of a Kaldor file's HTML page: one stream info per stream header,
// chosen by its MIME type, reads the header's common properties (MIME type, name, duration,
// stream number, bit rates from its rule book) and its type-specific data (video records,
// Auvela stream headers, multi-rate headers, live text parameters), names every encoding with
// a display name and the player level it needs, and writes its section. One more info sums up
// the file's rule book. Every text taken from the file is HTML-escaped on the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/codecs/audio/stream_param.h"
#include "framework/runtime/byte_queues.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

namespace KaldorSummary {

inline constexpr const char* kFontLine = "<font face=\"Arial, Helvetica, sans-serif\">\n";
inline constexpr const char* kItem = "<li><font face=\"Arial, Helvetica, sans-serif\">";
inline constexpr const char* kBr = "<br>\n";
inline constexpr const char* kEndFont = "</font>";
inline constexpr const char* kEndFontLine = "</font>\n";

void Append(CBigByteGrowingQueue* pQueue, const std::string& text);
// The text with &, <, >, " and ' written as entities.
std::string Escaped(const std::string& text);
// printf into a string of any length.
std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
// "mm:ss.mmm" of minutes, seconds and milliseconds.
std::string DurationText(uint32_t ulMinutes, uint32_t ulSeconds, uint32_t ulMilliseconds);
// The string property's text, or false without it.
bool StringProperty(IQZValues* pValues, const char* pszName, std::string& text);

}  // namespace KaldorSummary

class ITypeSpecificInfo {
public:
    // Holds the context.
    explicit ITypeSpecificInfo(IUnknown* pContext);
    virtual ~ITypeSpecificInfo();
    ITypeSpecificInfo(const ITypeSpecificInfo&) = delete;
    ITypeSpecificInfo& operator=(const ITypeSpecificInfo&) = delete;

    // Kbps.
    virtual float GetMaxBitRate() const { return m_fMaxBitRate; }
    virtual float GetAvgBitRate() const { return m_fAvgBitRate; }
    // Both bit rates known and different.
    virtual bool IsVBR() const;
    virtual bool IsCorvantaStream() const = 0;
    virtual bool IsEncrypted() const { return m_bEncrypted; }
    virtual QZRESULT Attach(IQZValues* pHeader) = 0;
    virtual uint32_t GetWidth() const { return 0; }
    virtual uint32_t GetHeight() const { return 0; }
    virtual int32_t GetPlayerRequired() const = 0;
    virtual QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) = 0;

    // The set's number and string properties that are not already shown elsewhere, each on a
    // line (a list item when asked), when its number "ViewSourceInfoHeaders" is not 0.
    static void EnqueueGenericInfo(CBigByteGrowingQueue* pQueue, IQZValues* pValues, bool bListItems);

    bool HasDuration() const { return !m_bNoDuration; }
    std::string GetDurationText() const { return KaldorSummary::DurationText(m_ulMinutes, m_ulSeconds, m_ulMilliseconds); }

protected:
    // MIME type, stream name, duration, stream number and bit rates; keeps the header for the
    // generic properties.
    QZRESULT AttachCommonStreamInfo(IQZValues* pHeader);
    // The section's head: stream number and name, MIME type, bit rates, duration, generic
    // properties.
    void QueueCommonStreamInfoHTML(CBigByteGrowingQueue* pQueue);
    IUnknown* Context() const { return m_pContext; }

    float m_fMaxBitRate = 0;
    float m_fAvgBitRate = 0;
    uint32_t m_ulMinutes = 0;
    uint32_t m_ulSeconds = 0;
    uint32_t m_ulMilliseconds = 0;
    bool m_bHasStreamName = false;
    std::string m_streamName;
    bool m_bNoDuration = true;
    bool m_bEncrypted = false;
    uint32_t m_ulStreamNumber = 0;
    IQZValues* m_pGenericHeader = nullptr;
    bool m_bHasMimeType = false;
    std::string m_mimeType;

private:
    IUnknown* m_pContext = nullptr;
};

// The OpaqueData buffer's bytes; empty without one. Whether the header has one.
bool KaldorSummaryOpaque(IQZValues* pHeader, std::vector<uint8_t>& bytes);

// A stream of a type without its own summary.
class CUnknownStream final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    bool IsCorvantaStream() const override { return m_bMultiRate; }
    QZRESULT Attach(IQZValues* pHeader) override;
    int32_t GetPlayerRequired() const override { return 0; }
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

    // Bits per second.
    const std::vector<uint32_t>& BitRates() const { return m_bitRates; }

private:
    bool m_bMultiRate = false;
    std::vector<uint8_t> m_opaque;
    std::vector<uint32_t> m_bitRates;
};

// One video encoding.
struct CVideoParam {
    uint32_t ulCodec = 0;
    uint32_t ulMoniker = 0;
    uint32_t ulBitRate = 0;
    uint32_t ulCodecVersion = 0;
    bool bOldPlayer = false;
    int32_t lPlayerLevel = 0;
    const char* pszName = nullptr;
};

class CVideoInfo final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    bool IsCorvantaStream() const override { return m_bMultiRate; }
    QZRESULT Attach(IQZValues* pHeader) override;
    uint32_t GetWidth() const override { return m_ulWidth; }
    uint32_t GetHeight() const override { return m_ulHeight; }
    int32_t GetPlayerRequired() const override;
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

    // Names the encoding by its codec and sets its player level; only for the "VIDO" moniker.
    void SetStreamName(CVideoParam& param) const;
    // Adds the rate as "%.1f" unless the list holds it already.
    void AddToAllFrameRatesList(double dRate);
    const std::string& FrameRates() const { return m_frameRates; }
    const std::vector<CVideoParam>& Encodings() const { return m_encodings; }

private:
    // Width, height and frame rate from one video record; false when it cannot be read.
    bool ReadRecord(const uint8_t* pData, uint32_t ulLength, CVideoParam& param);

    bool m_bMultiRate = false;
    std::vector<uint8_t> m_opaque;
    uint32_t m_ulHeight = 0;
    uint32_t m_ulWidth = 0;
    std::string m_frameRates;
    std::vector<CVideoParam> m_encodings;
};

// One audio encoding: the stream parameters with its display texts and player level.
class CAudioStreamParam : public CStreamParam {
public:
    bool bOldPlayer = false;
    const char* pszFlavourText = "";
    const char* pszCodecLabel = "";
    int32_t lPlayerLevel = 0;
};

class CAudioInfo final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    ~CAudioInfo() override;
    bool IsCorvantaStream() const override { return m_bMultiRate; }
    QZRESULT Attach(IQZValues* pHeader) override;
    int32_t GetPlayerRequired() const override;
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

    // Flavour text, codec label and player level by codec and flavour.
    void SetStreamName(CAudioStreamParam& param) const;
    const std::vector<CAudioStreamParam*>& Encodings() const { return m_encodings; }

private:
    bool m_bMultiRate = false;
    std::vector<CAudioStreamParam*> m_encodings;
    std::vector<uint8_t> m_opaque;
};

// A live timed-text stream: its OpaqueData's parameters are listed.
class CLiveLettoraInfo final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    bool IsCorvantaStream() const override { return false; }
    QZRESULT Attach(IQZValues* pHeader) override;
    int32_t GetPlayerRequired() const override { return 6; }
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

private:
    std::vector<uint8_t> m_opaque;
};

// A live slide-show stream.
class CLiveImagoraInfo final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    bool IsCorvantaStream() const override { return false; }
    QZRESULT Attach(IQZValues* pHeader) override;
    int32_t GetPlayerRequired() const override { return 6; }
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

private:
    std::vector<uint8_t> m_opaque;
};

// The file's rule book: for each bandwidth at which the subscription changes, the properties
// of the rule of that number.
class CASMInfo final : public ITypeSpecificInfo {
public:
    using ITypeSpecificInfo::ITypeSpecificInfo;
    bool IsCorvantaStream() const override { return false; }
    // Keeps the file header's "ASMRuleBook" text; always QZR_OK.
    QZRESULT Attach(IQZValues* pHeader) override;
    int32_t GetPlayerRequired() const override { return 5; }
    QZRESULT QueueInfoInHTML(CBigByteGrowingQueue* pQueue) override;

private:
    std::string m_ruleBook;
};
