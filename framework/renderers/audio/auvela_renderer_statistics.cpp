// CAuvelaRenderer's reporting facets: registry statistics, the codec list, the property set
// that describes the source audio, and the fixed codec bandwidth table. They read the
// sub-streams' formats and change nothing on the audio path.
#include <cstring>
#include <string>

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/text_helpers.h"

namespace {

// One line of the table that GetBandwidthInfo publishes. A codec may have several rows, each
// pairing another bandwidth with its own priority.
struct BandwidthRow {
    const char* codec;
    uint32_t bandwidth;
    uint32_t priority;
};

// Row order is part of the result, since a row's position becomes the number in its property
// names. Rows stand in falling priority, and every codec id is exactly four characters, which the
// fixed copy length in GetBandwidthInfo relies on.
constexpr BandwidthRow kBandwidths[] = {
    {"dnet", 100, 100}, {"dnet", 50, 50}, {"dnet", 40, 40}, {"dnet", 25, 25}, {"sipr", 20, 21},
    {"dnet", 20, 20},   {"28_8", 36, 19}, {"dnet", 15, 15}, {"sipr", 10, 11}, {"dnet", 10, 10},
    {"sipr", 8, 9},     {"sipr", 6, 8},   {"lpcJ", 18, 7},  {"05_6", 7, 6},
};

// Bits per second, rounded down. Multiplying before dividing keeps the fraction as long as
// possible: 100 bytes a minute gives 800 / 60 = 13, where dividing first would give 8. The product
// is 32 bits wide, so it holds up to 536870911 bytes a minute.
uint32_t BitRate(const CStreamParam& param) { return param.ulBytesPerMinute * 8u / 60u; }

}  // namespace

// Picks the sub-stream with the highest bit rate, which DescribingFormat falls back on while no
// current one can be used. Rates of 20000, 32000 and 32000 choose index 1, because a tie keeps the
// earlier stream. If no format exists or all rates are zero, index 0 stays.
void CAuvelaRenderer::ChooseDefaultSubStream()
{
    m_unDefaultSubStream = 0;
    if (m_unSubStreams < 2)
        return;
    uint32_t best = 0;
    for (uint16_t i = 0; i < m_unSubStreams && i < m_formats.size(); ++i) {
        if (!m_formats[i])
            continue;
        const uint32_t rate = BitRate(m_formats[i]->StreamParam());
        if (rate > best) {
            best = rate;
            m_unDefaultSubStream = i;
        }
    }
}

// Chooses the format whose parameters stand for the source audio. The result can be null, so
// callers check it before reading parameters.
CEwFormat* CAuvelaRenderer::DescribingFormat() const
{
    // The whole "or" expression is the condition: either the flag or the lack of a current
    // sub-stream selects the default one.
    const uint16_t s = (m_ulFlags & kDryOnFirstPacket) || m_unCurrent == EW_NO_SUBSTREAM ? m_unDefaultSubStream
                                                                                           : m_unCurrent;
    if (s == EW_NO_SUBSTREAM || s >= m_unSubStreams)
        return nullptr;
    return Format(s);
}

// Computes numeric source properties on demand from the describing format, so they follow a change
// of sub-stream. An unknown name fails and leaves ulValue untouched, which lets GetPropertyULONG32
// go on to the stored set.
QZRESULT CAuvelaRenderer::SourceValue(const char* pName, uint32_t& ulValue) const
{
    const CEwFormat* format = DescribingFormat();
    if (!format || !pName)
        return QZR_FAIL;
    const CStreamParam& param = format->StreamParam();
    if (std::strcmp(pName, "SrcBitRate") == 0)
        ulValue = BitRate(param);
    else if (std::strcmp(pName, "SrcVBREnabled") == 0)
        ulValue = 0;
    else if (std::strcmp(pName, "SrcSamplesPerSecond") == 0)
        ulValue = param.ulSampleRate;
    else if (std::strcmp(pName, "SrcBitsPerSample") == 0)
        ulValue = param.usBitsPerSample;
    else if (std::strcmp(pName, "SrcNumChannels") == 0)
        ulValue = param.usNumChannels;
    else if (std::strcmp(pName, "SrcInterleaved") == 0)
        ulValue = param.ucIsInterleaved ? 1 : 0;
    else
        return QZR_FAIL;
    return QZR_OK;
}

// The text counterpart of SourceValue. On success the caller owns one reference to the new buffer
// and must release it.
QZRESULT CAuvelaRenderer::SourceText(const char* pName, IQZBuffer*& pValue) const
{
    // Cleared first so that a caller never sees a stale pointer after one of the early failures.
    pValue = nullptr;
    const CEwFormat* format = DescribingFormat();
    if (!format || !pName)
        return QZR_FAIL;
    const CStreamParam& param = format->StreamParam();
    const std::string* text = nullptr;
    if (std::strcmp(pName, "SrcCodec") == 0)
        text = &param.codecId;
    else if (std::strcmp(pName, "SrcInterleaver") == 0)
        text = &param.interleaverId;
    if (!text)
        return QZR_FAIL;
    return CreateStringBufferCCF(pValue, text->c_str(), m_pContext);
}

// Creates the stored property set on first need and copies the source values into it. A new set is
// always filled; an existing one is rewritten only when bRefill is true, so a plain set or a step
// of an enumeration leaves the other stored values alone.
void CAuvelaRenderer::CheckForSetSourceProperties(bool bRefill)
{
    if (!m_pSourceProperties) {
        if (!m_pFactory ||
            QZ_FAILED(m_pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&m_pSourceProperties))) ||
            !m_pSourceProperties) {
            // Back to null, so the callers' null checks report failure and the next call tries the
            // creation again.
            m_pSourceProperties = nullptr;
            return;
        }
        bRefill = true;
    }
    if (!bRefill)
        return;
    for (const char* name : {"SrcCodec", "SrcInterleaver"}) {
        IQZBuffer* text = nullptr;
        if (QZ_SUCCEEDED(SourceText(name, text)) && text)
            m_pSourceProperties->SetPropertyCString(name, text);
        // Drops the reference obtained from SourceText on every pass, whether or not the text was
        // stored.
        ReleaseHeld(text);
    }
    for (const char* name :
         {"SrcBitRate", "SrcVBREnabled", "SrcSamplesPerSecond", "SrcBitsPerSample", "SrcNumChannels", "SrcInterleaved"}) {
        uint32_t value = 0;
        if (QZ_SUCCEEDED(SourceValue(name, value)))
            m_pSourceProperties->SetPropertyULONG32(name, value);
    }
}

// The computed value wins over a stored one of the same name; the set is consulted only when
// SourceValue fails. Reading does not create the set, so an unknown name fails until some other
// call has made it.
QZRESULT CAuvelaRenderer::GetPropertyULONG32(const char* pName, uint32_t& ulValue)
{
    if (QZ_SUCCEEDED(SourceValue(pName, ulValue)))
        return QZR_OK;
    return m_pSourceProperties ? m_pSourceProperties->GetPropertyULONG32(pName, ulValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::GetPropertyCString(const char* pName, IQZBuffer*& pValue)
{
    if (QZ_SUCCEEDED(SourceText(pName, pValue)))
        return QZR_OK;
    return m_pSourceProperties ? m_pSourceProperties->GetPropertyCString(pName, pValue) : QZR_FAIL;
}

// None of the computed source properties is a raw buffer, so only the stored set can answer.
QZRESULT CAuvelaRenderer::GetPropertyBuffer(const char* pName, IQZBuffer*& pValue)
{
    return m_pSourceProperties ? m_pSourceProperties->GetPropertyBuffer(pName, pValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::SetPropertyULONG32(const char* pName, uint32_t ulValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->SetPropertyULONG32(pName, ulValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::SetPropertyBuffer(const char* pName, IQZBuffer* pValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->SetPropertyBuffer(pName, pValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::SetPropertyCString(const char* pName, IQZBuffer* pValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->SetPropertyCString(pName, pValue) : QZR_FAIL;
}

// Passes false because a refill here would write to the set in the middle of the caller's
// enumeration.
QZRESULT CAuvelaRenderer::GetNextPropertyULONG32(const char*& pName, uint32_t& ulValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->GetNextPropertyULONG32(pName, ulValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::GetNextPropertyBuffer(const char*& pName, IQZBuffer*& pValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->GetNextPropertyBuffer(pName, pValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::GetNextPropertyCString(const char*& pName, IQZBuffer*& pValue)
{
    CheckForSetSourceProperties(false);
    return m_pSourceProperties ? m_pSourceProperties->GetNextPropertyCString(pName, pValue) : QZR_FAIL;
}

// Starting an enumeration refills the set, so the listing shows the sub-stream described now. This
// also overwrites values stored earlier under the source names.
QZRESULT CAuvelaRenderer::GetFirstPropertyULONG32(const char*& pName, uint32_t& ulValue)
{
    CheckForSetSourceProperties(true);
    return m_pSourceProperties ? m_pSourceProperties->GetFirstPropertyULONG32(pName, ulValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::GetFirstPropertyBuffer(const char*& pName, IQZBuffer*& pValue)
{
    CheckForSetSourceProperties(true);
    return m_pSourceProperties ? m_pSourceProperties->GetFirstPropertyBuffer(pName, pValue) : QZR_FAIL;
}

QZRESULT CAuvelaRenderer::GetFirstPropertyCString(const char*& pName, IQZBuffer*& pValue)
{
    CheckForSetSourceProperties(true);
    return m_pSourceProperties ? m_pSourceProperties->GetFirstPropertyCString(pName, pValue) : QZR_FAIL;
}

// Writes the table as numbered property triples. Row 4, for example, becomes Codec.004 = sipr,
// Bandwidth.004 = 20 and Priority.004 = 21. A null pValues counts as success with nothing to do.
QZRESULT CAuvelaRenderer::GetBandwidthInfo(IQZValues* pValues)
{
    if (!pValues)
        return QZR_OK;
    char name[256];
    int index = 0;
    for (const BandwidthRow& row : kBandwidths) {
        IQZCommonClassFactory* factory = nullptr;
        IQZBuffer* codec = nullptr;
        if (m_pContext &&
            QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory))) &&
            factory && QZ_SUCCEEDED(factory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&codec))) && codec) {
            // Five bytes are the four characters of the id and its terminating null.
            codec->Set(reinterpret_cast<const uint8_t*>(row.codec), 5);
            SafeSprintf(name, sizeof name, "Codec.%03d", index);
            pValues->SetPropertyBuffer(name, codec);
            SafeSprintf(name, sizeof name, "Bandwidth.%03d", index);
            pValues->SetPropertyULONG32(name, row.bandwidth);
            SafeSprintf(name, sizeof name, "Priority.%03d", index);
            pValues->SetPropertyULONG32(name, row.priority);
        }
        ReleaseHeld(codec);
        ReleaseHeld(factory);
        // Advances even when the row's buffer could not be created, so the numbers keep matching
        // table positions and CodecCount can remain the full table size.
        ++index;
    }
    pValues->SetPropertyULONG32("CodecCount", uint32_t(std::size(kBandwidths)));
    return QZR_OK;
}

// Zero ids mean "not added yet". Clearing them makes the next UpdateStatistics add entries under
// the new registry id instead of writing to those of the old one.
QZRESULT CAuvelaRenderer::InitializeStatistics(uint32_t ulRegistryID)
{
    m_ulStatisticsId = ulRegistryID;
    m_ulNameEntryId = 0;
    m_ulMultiRateEntryId = 0;
    m_codecEntryIds = CEwStatisticsIds();
    return QZR_OK;
}

// Fetches the name under which this renderer's entries are built. A true result also guarantees
// that m_pRegistry is not null, which WriteCodecsToRegistry depends on.
bool CAuvelaRenderer::StatisticsName(std::string& name) const
{
    IQZBuffer* buffer = nullptr;
    if (!m_pRegistry || QZ_FAILED(m_pRegistry->GetPropName(m_ulStatisticsId, buffer)) || !buffer)
        return false;
    name.assign(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
    // Cuts the text at its first null, since the buffer's size may count the terminator. Without
    // this a name holding only a terminator would have length 1 and pass the empty test below.
    name = name.c_str();
    buffer->Release();
    return !name.empty();
}

// Refreshes the current format's statistics, then the renderer's own two text entries. These are
// added on the first successful pass and updated by id afterwards.
QZRESULT CAuvelaRenderer::UpdateStatistics()
{
    if (!m_pRegistry)
        return QZR_OK;
    if (CEwFormat* current = Format(m_unCurrent))
        current->UpdateStatistics(m_pRegistry, m_ulStatisticsId, m_codecEntryIds, m_bTessolanDataType);
    const char* multiRate = (m_ulFlags & kMultiRate) && m_unSubStreams > 1 ? "TRUE" : "FALSE";
    const char* name = "";
    if (m_bTessolanDataType) {
        name = "Auvela";
    } else if (CEwFormat* current = Format(m_unCurrent)) {
        const char* mapped = nullptr;
        uint32_t length = 0;
        if (QZ_SUCCEEDED(current->MapTessolanToNonTessolanProperty(4095, mapped, length)) && mapped)
            name = mapped;
    }
    IQZBuffer* multiRateText = nullptr;
    IQZBuffer* nameText = nullptr;
    CreateStringBufferCCF(multiRateText, multiRate, m_pContext);
    // With no name known, an empty buffer object takes its place, so the entry can still be added
    // and gets its text on a later update.
    if (*name)
        CreateStringBufferCCF(nameText, name, m_pContext);
    else
        CreateBufferCCF(nameText, m_pContext);
    // Both ids must be known to update in place; if either is zero, the other branch looks up the
    // parent name and adds the pair.
    if (m_ulNameEntryId && m_ulMultiRateEntryId) {
        if (multiRateText)
            m_pRegistry->SetStrById(m_ulMultiRateEntryId, multiRateText);
        if (nameText)
            m_pRegistry->SetStrById(m_ulNameEntryId, nameText);
    } else {
        std::string parent;
        if (StatisticsName(parent) && multiRateText && nameText) {
            char entry[256];
            SafeSprintf(entry, sizeof entry, "%s.Corvanta", parent.c_str());
            m_ulMultiRateEntryId = m_pRegistry->AddStr(entry, multiRateText);
            SafeSprintf(entry, sizeof entry, "%s.Name", parent.c_str());
            m_ulNameEntryId = m_pRegistry->AddStr(entry, nameText);
        }
    }
    ReleaseHeld(multiRateText);
    ReleaseHeld(nameText);
    return QZR_OK;
}

void CAuvelaRenderer::WriteCodecsToRegistry(const char* pszCodecList)
{
    std::string parent;
    if (!pszCodecList || !StatisticsName(parent))
        return;
    IQZBuffer* list = nullptr;
    if (QZ_FAILED(CreateBufferCCF(list, m_pContext)) || !list)
        return;
    // The stored length includes the terminating null, so readers can treat the buffer as a C
    // string.
    list->Set(reinterpret_cast<const uint8_t*>(pszCodecList), uint32_t(std::strlen(pszCodecList) + 1));
    char entry[256];
    SafeSprintf(entry, sizeof entry, "%s.AllCodecs", parent.c_str());
    m_pRegistry->AddStr(entry, list);
    list->Release();
}
