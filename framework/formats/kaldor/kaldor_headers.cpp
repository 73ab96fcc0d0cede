// The file header and the stream headers of a Kaldor file: built once the open has ended,
// from the PROP, CONT and "logical-fileinfo" records kept during the open and the stream
// headers the readers prepare, then handed out one stream header at a time.
#include <strings.h>

#include <cstring>
#include <string>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/runtime/buffer_text.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

// Whether the property's name, compared over its own length with case ignored, begins the
// table name ("Abs" names "Abstract"). An empty name names nothing.
bool HeadersNameBegins(const std::string& name, const char* pszName)
{
    // The length is that of the text up to its first NUL, not name.size(). A stored name "Abs"
    // followed by a NUL byte is therefore compared over three characters.
    const size_t length = strlen(name.c_str());
    return length != 0 && strncasecmp(name.c_str(), pszName, length) == 0;
}

// A buffer property holding the text and a NUL; absent for an empty text.
void HeadersSetText(IQZValues* pValues, const char* pszName, const uint8_t* pText, uint32_t ulLength,
                    IUnknown* pContext)
{
    if (pText && ulLength)
        SetCStringPropertyCCFWithNullTerm(pValues, pszName, pText, ulLength, pContext, true);
}

}  // namespace

// Slots may be null here, either because a header was never prepared or because GetStreamHeader
// has already handed it out.
void CKaldorFileFormat::ClearStreamHeaders()
{
    for (IQZValues*& pHeader : m_StreamHeaders)
        QZReleaseAndNull(pHeader);
    m_StreamHeaders.clear();
}

// Sorts the file info properties into two places: the four known string names go to the file
// header or m_ruleBook, and the rest go to m_pFileInfoValues, which GetFileHeader must have
// created first.
void CKaldorFileFormat::ReadFileInfo(IQZValues* pFileHeader)
{
    if (!m_pFileInfo)
        return;
    for (const NameValueProperty& property : m_pFileInfo->m_logicalStream.properties) {
        // The stored name comes with a length, so it is copied by length, and a missing one
        // becomes an empty string.
        const std::string name(reinterpret_cast<const char*>(property.name), property.name ? property.name_length : 0);
        const bool bFilled = !name.empty() && property.value_length && property.value_data;
        switch (property.type) {
        case NameValueProperty::kInteger: {
            uint32_t ulValue = 0;
            if (bFilled && property.IntegerValue(ulValue))
                m_pFileInfoValues->SetPropertyULONG32(name.c_str(), ulValue);
            break;
        }
        case NameValueProperty::kBuffer:
            if (bFilled)
                SetBufferPropertyCCF(m_pFileInfoValues, name.c_str(), property.value_data, property.value_length,
                                     m_pContext);
            break;
        case NameValueProperty::kString: {
            const char* pszTable = nullptr;
            // The first match in this order wins, so the order matters for short names: "A"
            // selects "ASMRuleBook", while "Abs" gets past it and selects "Abstract".
            for (const char* pszCandidate : {"ASMRuleBook", "Keywords", "Abstract", "Description"})
                if (!pszTable && HeadersNameBegins(name, pszCandidate))
                    pszTable = pszCandidate;
            if (pszTable && strcmp(pszTable, "ASMRuleBook") == 0) {
                m_ruleBook.assign(reinterpret_cast<const char*>(property.value_data), property.value_length);
                // Cuts the rule book at its first NUL, since value_length may count a terminator
                // or padding.
                m_ruleBook = m_ruleBook.c_str();
                // Presence is kept apart from the text, so an empty rule book still counts as
                // given.
                m_bHasRuleBook = true;
            } else if (pszTable) {
                SetCStringPropertyCCFWithNullTerm(pFileHeader, pszTable, property.value_data, property.value_length,
                                                  m_pContext);
            } else if (bFilled) {
                SetCStringPropertyCCFWithNullTerm(m_pFileInfoValues, name.c_str(), property.value_data,
                                                  property.value_length, m_pContext);
            }
            break;
        }
        default:
            break;
        }
    }
}

// Works once per open: it needs KDStateInitDone and leaves KDStateStreamHeaders, and it frees the
// content, file info and media properties as it uses them. The early QZR_UNEXPECTED returns do not
// call the response.
QZRESULT CKaldorFileFormat::GetFileHeader()
{
    if (m_bPlainAudio)
        return m_pPlainAudioFormat ? m_pPlainAudioFormat->GetFileHeader() : QZR_UNEXPECTED;
    if (m_ulState != KDStateInitDone)
        return QZR_UNEXPECTED;
    KaldorFormatHold hold(this);
    QZReleaseAndNull(m_pFileInfoValues);
    IQZValues* pFileHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(m_pFileInfoValues, m_pContext)) || !m_pFileInfoValues ||
        QZ_FAILED(CreateValuesCCF(pFileHeader, m_pContext)) || !pFileHeader) {
        QZReleaseAndNull(m_pFileInfoValues);
        QZReleaseAndNull(pFileHeader);
        return QZR_UNEXPECTED;
    }
    m_ruleBook.clear();
    m_bHasRuleBook = false;
    ReadFileInfo(pFileHeader);

    if (!m_bInterleaved) {
        // The fix-up has to come before the rule book is written to the header further down.
        if (m_bHasRuleBook)
            FixupFileRuleBook(m_ruleBook);
    } else if (m_pInterleavedStreams) {
        // The interleaved reader gets these settings before PrefetchStreamHeader asks it for the
        // stream headers.
        uint32_t ulValue = 0;
        if (QZ_SUCCEEDED(m_pFileInfoValues->GetPropertyULONG32("VideoPostDecodeDelay", ulValue)))
            m_pInterleavedStreams->SetVideoPostDecodeDelay(ulValue);
        // Recording as live takes a non-zero value and a "LiveStream" property that was really
        // set; otherwise the reader is not told.
        if (QZ_SUCCEEDED(m_pFileInfoValues->GetPropertyULONG32("RecordedAsLive", ulValue)) && ulValue &&
            QZ_SUCCEEDED(pFileHeader->SetPropertyULONG32("LiveStream", 1)))
            m_pInterleavedStreams->SetRecordedAsLive(true);
    }
    if (!m_pInterleavedStreams || m_pInterleavedStreams->HasKnownKind()) {
        pFileHeader->SetPropertyULONG32("IsTessolanDataType", 1);
        // Must precede the "Flags" property below to be seen there. With a content marker of 1,
        // flags of 0x0102 go out as 0x0112.
        if (m_ucContentMarker == 1)
            m_unFileFlags |= 0x10;
    }
    pFileHeader->SetPropertyULONG32("StreamCount", m_unStreamCount);
    pFileHeader->SetPropertyULONG32("Flags", m_unFileFlags);
    if (m_pContent) {
        HeadersSetText(pFileHeader, "Title", m_pContent->title, m_pContent->title_len, m_pContext);
        HeadersSetText(pFileHeader, "Author", m_pContent->author, m_pContent->author_len, m_pContext);
        HeadersSetText(pFileHeader, "Copyright", m_pContent->copyright, m_pContent->copyright_len, m_pContext);
    }
    if (m_bHasRuleBook)
        SetCStringPropertyCCF(pFileHeader, "ASMRuleBook", m_ruleBook.c_str(), m_pContext);
    m_ruleBook.clear();
    m_bHasRuleBook = false;
    m_pContent.reset();

    ClearStreamHeaders();
    // A failed prefetch does not stop the loop; it leaves a gap that the later steps check for. A
    // logical stream's media properties are released only after its header has been prepared.
    for (uint16_t i = 0; i < m_unStreamCount; ++i) {
        PrefetchStreamHeader(i);
        if (!m_bInterleaved && LogicalStream(i))
            LogicalStream(i)->ReleaseMediaProperties();
    }
    for (const auto& [index, pRecord] : m_StreamFileInfo)
        if (index < m_unStreamCount && index < m_StreamHeaders.size() && m_StreamHeaders[index] && pRecord)
            ExtractMetaInfo(m_StreamHeaders[index], *pRecord);
    InjectMetaInfoIntoStreamHeaders();
    m_StreamFileInfo.clear();
    m_pFileInfo.reset();
    if (m_bInterleaved && m_pInterleavedStreams)
        m_pInterleavedStreams->ReleaseMediaProperties();
    m_mediaProperties.clear();

    // Has to run while the slots are still filled, because GetStreamHeader empties them one by
    // one.
    const QZRESULT res = ExtractFromStreamHeaders();

    if (!m_pInterleavedStreams || m_pInterleavedStreams->AllKnownKinds()) {
        if (m_pAcceptMetaInfo)
            AddMetaInfo(pFileHeader, static_cast<const char*>(TextOfBuffer(m_pAcceptMetaInfo)));
    } else {
        CopyHeader(pFileHeader, m_pFileInfoValues);
    }
    CopyMetaInfo(m_pFileInfoValues, pFileHeader);
    QZReleaseAndNull(m_pFileInfoValues);

    // State and count are set before the response is called, so that it can ask for stream headers
    // from inside FileHeaderReady.
    m_ulState = KDStateStreamHeaders;
    m_unPending = m_unStreamCount;
    // A failure to take the streams' MIME types is the header's status too.
    if (m_pFormatResponse)
        m_pFormatResponse->FileHeaderReady(res, pFileHeader);
    pFileHeader->Release();
    return res;
}

QZRESULT CKaldorFileFormat::PrefetchStreamHeader(uint16_t unStreamNumber)
{
    if (unStreamNumber >= m_unStreamCount)
        return QZR_UNEXPECTED;
    IQZValues* pHeader = nullptr;
    QZRESULT res = CreateValuesCCF(pHeader, m_pContext);
    if (QZ_FAILED(res) || !pHeader)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    if (m_bInterleaved && m_pInterleavedStreams)
        res = m_pInterleavedStreams->GetStreamHeader(unStreamNumber, pHeader, m_bRemoteURL);
    else if (CLogicalStream* pStream = LogicalStream(unStreamNumber))
        res = pStream->GetStreamHeader(unStreamNumber, pHeader, m_bRemoteURL);
    else
        res = QZR_UNEXPECTED;
    if (QZ_SUCCEEDED(res)) {
        // Growing fills skipped slots with null, so a stream whose header failed keeps its
        // position. The vector takes over the reference to pHeader.
        if (m_StreamHeaders.size() <= unStreamNumber)
            m_StreamHeaders.resize(unStreamNumber + 1, nullptr);
        QZReleaseAndNull(m_StreamHeaders[unStreamNumber]);
        m_StreamHeaders[unStreamNumber] = pHeader;
    } else {
        pHeader->Release();
    }
    return res;
}

QZRESULT CKaldorFileFormat::ExtractFromStreamHeaders()
{
    for (IQZBuffer*& pMime : m_ppStreamMimeTypes)
        QZReleaseAndNull(pMime);
    m_ppStreamMimeTypes.assign(m_unStreamCount, nullptr);
    // The vector reaches only as far as the last header prepared. With three streams, a failure at
    // stream 1 leaves a null slot and passes, while a failure at stream 2 leaves two slots and
    // returns QZR_UNEXPECTED.
    if (m_StreamHeaders.size() < m_unStreamCount) {
        m_ppStreamMimeTypes.clear();
        return QZR_UNEXPECTED;
    }
    for (uint16_t i = 0; i < m_unStreamCount; ++i)
        if (m_StreamHeaders[i])
            m_StreamHeaders[i]->GetPropertyCString("MimeType", m_ppStreamMimeTypes[i]);
    return QZR_OK;
}

// Hands each prepared header out once: its slot is emptied, so a second request for the same
// stream finds null and reports QZR_FAIL.
QZRESULT CKaldorFileFormat::GetStreamHeader(uint16_t unStreamNumber)
{
    if (m_bPlainAudio)
        return m_pPlainAudioFormat ? m_pPlainAudioFormat->GetStreamHeader(unStreamNumber) : QZR_UNEXPECTED;
    KaldorFormatHold hold(this);
    IQZValues* pHeader = unStreamNumber < m_StreamHeaders.size() ? m_StreamHeaders[unStreamNumber] : nullptr;
    QZRESULT status = QZR_OK;
    if (!pHeader)
        status = QZR_FAIL;
    else if (m_ulState != KDStateStreamHeaders || unStreamNumber >= m_unStreamCount)
        status = QZR_UNEXPECTED;
    // Emptying the slot moves the reference to this call. Without it, ClearStreamHeaders below
    // would release the header before the response receives it.
    if (pHeader)
        m_StreamHeaders[unStreamNumber] = nullptr;
    // Each call in this state lowers the count, with or without a header. For two streams it goes
    // 2, 1, 0, and the second call moves on to the packet state before the response hears of it,
    // so packets can be requested from inside the callback.
    if (m_ulState == KDStateStreamHeaders && m_unPending && --m_unPending == 0) {
        m_ulState = m_bInterleaved ? KDStateReady : KDStatePacketsUnprimed;
        ClearStreamHeaders();
    }
    if (m_pFormatResponse)
        m_pFormatResponse->StreamHeaderReady(status, pHeader);
    if (pHeader)
        pHeader->Release();
    return status;
}
