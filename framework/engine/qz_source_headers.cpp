// The file header and the stream headers of a source: meta texts, seekability, the stream
// records with their buffering states, and the stream objects added for them.
#include <array>
#include <string>

#include "framework/engine/client_preroll_helper.h"
#include "framework/engine/qz_buffering_state.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistics_sets.h"

namespace {

// The status of the getter is not looked at: a null set, or a property whose getter leaves value
// untouched, reads as 0. Callers therefore cannot tell an absent number from a stored zero.
uint32_t ReadNumber(IQZValues* pValues, const char* pszName)
{
    uint32_t value = 0;
    if (pValues)
        pValues->GetPropertyULONG32(pszName, value);
    return value;
}

// The text of a buffer property, or of a C-string property, up to its NUL.
bool ReadText(IQZValues* pValues, const char* pszName, bool bAsBuffer, std::string& text)
{
    IQZBuffer* buffer = nullptr;
    const QZRESULT res =
        bAsBuffer ? pValues->GetPropertyBuffer(pszName, buffer) : pValues->GetPropertyCString(pszName, buffer);
    // On this path text stays as it was, and the false result lets ProcessFileHeader try its next
    // place for the same text.
    if (QZ_FAILED(res) || !buffer)
        return false;
    const char* data = reinterpret_cast<const char*>(buffer->GetBuffer());
    const uint32_t size = buffer->GetSize();
    uint32_t length = 0;
    // The size bounds the scan, so a buffer without a NUL is not read past its end. Six bytes
    // holding "Title" and a NUL give length 5. A null data pointer gives an empty text that still
    // counts as found.
    while (data && length < size && data[length] != '\0')
        ++length;
    text.assign(data ? data : "", length);
    // The reference goes back only after assign has copied the bytes, because data points into the
    // buffer.
    buffer->Release();
    return true;
}

struct MetaText {
    const char* pszName;
    // How the file header carries it.
    bool bHeaderBuffer;
};

// The order matters: texts, found and the statistics entries in ProcessFileHeader are matched to
// this table by index. A text added or moved here must be added or moved in that entries array
// too.
constexpr std::array<MetaText, 6> kMetaTexts = {{
    {"Title", true},
    {"Author", true},
    {"Copyright", true},
    {"Abstract", false},
    {"Description", false},
    {"Keywords", false},
}};

} // namespace

// Failures, whether handed in or met while processing, go out through ReportFailure; the return
// value is QZR_OK either way, so a caller learns nothing from it.
QZRESULT QZSource::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    QZRESULT res = status;
    if (QZ_SUCCEEDED(status)) {
        // The new reference is taken before the old header is released, so being handed the header
        // already held cannot destroy it in between.
        if (pHeader)
            pHeader->AddRef();
        QZReleaseAndNull(m_pFileHeader);
        m_pFileHeader = pHeader;
        res = ProcessFileHeader();
    }
    if (QZ_FAILED(res))
        ReportFailure(res);
    return QZR_OK;
}

// The record is needed here only as an output argument; the stream table keeps it. A header
// without values or with a stream number already known ends in ReportFailure.
QZRESULT QZSource::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    QZRESULT res = status;
    if (QZ_SUCCEEDED(status)) {
        STREAM_INFO* record = nullptr;
        res = ProcessStreamHeaders(pHeader, record);
    }
    if (QZ_FAILED(res))
        ReportFailure(res);
    return QZR_OK;
}

// Each text comes from the options of the URL first and from the file header second. The results
// then go to the statistics entries and, for a source that is not persistent, to the player
// services.
QZRESULT QZSource::ProcessFileHeader()
{
    std::array<std::string, kMetaTexts.size()> texts;
    std::array<bool, kMetaTexts.size()> found{};

    if (m_pURL) {
        if (IQZValues* options = m_pURL->GetOptions()) {
            for (size_t i = 0; i < kMetaTexts.size(); ++i)
                found[i] = ReadText(options, kMetaTexts[i].pszName, true, texts[i]);
            options->Release();
        }
    }
    if (m_pFileHeader) {
        for (size_t i = 0; i < kMetaTexts.size(); ++i) {
            // Only texts the options did not supply are read, so an option overrides the header
            // even when its text is empty.
            if (!found[i])
                found[i] = ReadText(m_pFileHeader, kMetaTexts[i].pszName, kMetaTexts[i].bHeaderBuffer, texts[i]);
        }
    }

    const uint32_t nonSeekable = ReadNumber(m_pFileHeader, "NonSeekable");
    // The bit is cleared as well as set, so a later header that allows seeking undoes an earlier
    // one that did not.
    if (nonSeekable)
        m_ulSourceState |= STATE_NON_SEEKABLE;
    else
        m_ulSourceState &= ~STATE_NON_SEEKABLE;
    if (nonSeekable && m_pPlayer)
        m_pPlayer->Report(6, QZR_NO_SEEK, 0, "content not seekable", nullptr);

    // The table is set up anew only while it holds no record, and only for a nonzero count below
    // its present bucket count. With 16 buckets, 2 streams give InitHashTable(2), while 0 or 20
    // leave it alone.
    m_ulStreamCount = ReadNumber(m_pFileHeader, "StreamCount");
    if (m_pStreamTable->IsEmpty() && m_ulStreamCount && m_ulStreamCount < m_pStreamTable->GetBucketCount())
        m_pStreamTable->InitHashTable(m_ulStreamCount);

    if (m_pSourceStats) {
        // Same order as kMetaTexts, since the loop below uses one index for both.
        CStatisticEntry* entries[] = {m_pSourceStats->m_pTitle,    m_pSourceStats->m_pAuthor,
                                      m_pSourceStats->m_pCopyright, m_pSourceStats->m_pAbstract,
                                      m_pSourceStats->m_pDescription, m_pSourceStats->m_pKeywords};
        for (size_t i = 0; i < kMetaTexts.size(); ++i) {
            if (found[i] && entries[i])
                entries[i]->SetStr(texts[i].c_str());
        }
    }

    CopyMetaDataToRegistry(m_pFileHeader);

    bool anyFound = false;
    for (bool f : found)
        anyFound = anyFound || f;
    if (anyFound && !IsPersistentSource()) {
        if (IQZSourcePlayerServices* services = AskPlayerServices()) {
            IQZValues* info = nullptr;
            if (QZ_SUCCEEDED(CreateValuesCCF(info, m_pContext)) && info) {
                for (size_t i = 0; i < kMetaTexts.size(); ++i) {
                    // The size includes the closing NUL, so "News" is stored as 5 bytes.
                    if (found[i])
                        SetBufferPropertyCCF(info, kMetaTexts[i].pszName,
                                             reinterpret_cast<const uint8_t*>(texts[i].c_str()),
                                             static_cast<uint32_t>(texts[i].size() + 1), m_pContext);
                }
                services->UpdateMetaInfo(info);
                info->Release();
            }
            services->Release();
        }
    }

    m_ulSourceState |= STATE_FILE_HEADER_DONE;
    return QZR_OK;
}

// pStreamInfo stays null on each failing return and is set only once the record is in the table.
QZRESULT QZSource::ProcessStreamHeaders(IQZValues* pHeader, STREAM_INFO*& pStreamInfo)
{
    pStreamInfo = nullptr;
    if (!pHeader)
        return QZR_INVALID_PARAMETER;

    // The file's duration only fills in an unknown one; the streams can then raise it. A file
    // value of 30000 and a stream of 45000 end at 45000.
    const uint32_t fileDuration = ReadNumber(m_pFileHeader, "Duration");
    if (m_ulDuration == 0 && fileDuration)
        m_ulDuration = fileDuration;

    const uint32_t streamNumber = ReadNumber(pHeader, "StreamNumber");
    const uint32_t avgBitRate = ReadNumber(pHeader, "AvgBitRate");
    const uint32_t maxBitRate = ReadNumber(pHeader, "MaxBitRate");
    const uint32_t preData = ReadNumber(pHeader, "Predata");
    const uint32_t streamDuration = ReadNumber(pHeader, "Duration");

    if (ReadNumber(pHeader, "HasSubordinateLifetime") == 1) {
        m_ulSourceFlags2 |= FLAGS2_SUBORDINATE_LIFETIME;
        if (IQZSourcePlayerServices* services = AskPlayerServices()) {
            // The services are told of the subordinate lifetime only while the presentation has no
            // duration, whereas the source's own flag is set regardless.
            if (services->GetPresentationDuration() == 0)
                services->SetSubordinateLifetimeStream();
            services->Release();
        }
    }

    // A repeated number is refused before the preroll and bit rate are added up, so a header
    // delivered twice does not count its bit rate twice.
    if (LookupStreamInfo(static_cast<uint16_t>(streamNumber)))
        return QZR_INVALID_PARAMETER;

    const uint32_t preroll = ClientPrerollHelper::GetPreroll(pHeader);
    if (preroll > m_ulMaxPreroll)
        m_ulMaxPreroll = preroll;
    // This sum over the streams is what GetPalomirTime divides by 8 to get bytes per second.
    m_ulTotalAvgBitRate += avgBitRate;
    if (streamDuration > m_ulDuration)
        m_ulDuration = streamDuration;

    auto* record = new (std::nothrow) STREAM_INFO;
    if (!record)
        return QZR_OUTOFMEMORY;
    // The record holds its own reference, because GetStreamHeaderInfo and SetMinimumPreroll read
    // the header long after this call.
    pHeader->AddRef();
    record->header = pHeader;
    record->flags &= ~(STREAM_INFO::kNoMorePackets | STREAM_INFO::kSourceMark2 | STREAM_INFO::kPacketRequested | STREAM_INFO::kEndTimeSet);
    record->streamNumber = static_cast<uint16_t>(streamNumber);
    record->durationEnd = streamDuration;

    // Stays null if the header gives no type, and is then passed on as null. The reference
    // obtained here is dropped after the buffering state has been set up.
    IQZBuffer* mimeType = nullptr;
    pHeader->GetPropertyCString("MimeType", mimeType);
    record->bufferingState.OnStreamHeader(static_cast<uint16_t>(streamNumber), preroll, preData,
                                            ReadNumber(pHeader, "PreDataAtStart") != 0,
                                            ReadNumber(pHeader, "PreDataAfterSeek") != 0,
                                            ReadNumber(pHeader, "PrerollAtStart") != 0,
                                            ReadNumber(pHeader, "PrerollAfterSeek") != 0, avgBitRate, maxBitRate,
                                            mimeType);
    QZReleaseAndNull(mimeType);

    // Insertion comes last, so a lookup finds the record only with its header, number and
    // buffering state filled in.
    m_pStreamTable->SetAt(static_cast<int32_t>(streamNumber), record);
    pStreamInfo = record;
    return QZR_OK;
}

// unIndex is a position in the table's iteration order, not a stream number. On success the caller
// owns a reference to the header and must release it.
QZRESULT QZSource::GetStreamHeaderInfo(uint16_t unIndex, IQZValues*& pHeader)
{
    pHeader = nullptr;
    if (unIndex >= m_unStreamHeaderCount)
        return QZR_INVALID_PARAMETER;
    uint16_t index = 0;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        if (index++ != unIndex)
            continue;
        pHeader = static_cast<STREAM_INFO*>(*it)->header;
        if (pHeader)
            pHeader->AddRef();
        return QZR_OK;
    }
    // Reached when the table holds fewer records than m_unStreamHeaderCount promises.
    return QZR_FAIL;
}

QZRESULT QZSource::AddQZStream(QZStream* pStream)
{
    if (!pStream)
        return QZR_INVALID_PARAMETER;
    pStream->AddRef();
    m_streams.AddTail(pStream);
    const uint16_t number = pStream->GetStreamNumber();
    STREAM_INFO* record = LookupStreamInfo(number);
    // A stream without a record is still kept in the list and counts as success; it is neither
    // enabled nor disabled.
    if (!record)
        return QZR_OK;
    record->OnStream(pStream);
    // The stream object may arrive after the record's enabled state was decided, so that state is
    // applied now and its result returned.
    return (record->flags & STREAM_INFO::kEnabled) ? Enable(number) : Disable(number);
}
