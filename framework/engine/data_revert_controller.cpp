/*
 * Runs a revert as a chain of callbacks: RevertHeaders picks a reverter, queues the stream headers
 * and calls StartRevert, and each answer from the reverter brings on the next request.
 * DataRevertInitDone flushes the queued control buffers and asks for the file header, whose answer
 * starts the stream headers, and the last of those leads to RevertHeadersDone. Packets take a
 * separate path, where a queue pairs each answer with the oldest packet still waiting. While
 * m_pReverter is null, packets go straight to the next filter. An item in a list carries a
 * reference, which whoever removes it takes over.
 */
#include "framework/engine/data_revert_controller.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/text_codecs.h"

namespace {

constexpr const char kConvertPrefix[] = "application/vnd.tq.dataconvert.";
// sizeof counts the closing NUL, so one is taken off. That leaves 31 characters, the last of them
// the dot, and the conversion name starts right behind it.
constexpr size_t kConvertPrefixLength = sizeof kConvertPrefix - 1;

// The C-string property as text; false when absent.
bool PropertyText(IQZValues* pValues, const char* pszName, std::string& text)
{
    IQZBuffer* pText = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pText)) || !pText)
        return false;
    // strnlen keeps the read inside the buffer when the value has no terminator, and drops the
    // terminator when it has one.
    text.assign(reinterpret_cast<const char*>(pText->GetBuffer()),
                strnlen(reinterpret_cast<const char*>(pText->GetBuffer()), pText->GetSize()));
    pText->Release();
    return true;
}

// The buffer comes with a reference that the caller must release. Null stands for an absent
// property and for a null property set alike.
IQZBuffer* PropertyBuffer(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)))
        return nullptr;
    return pBuffer;
}

} // namespace

DataRevertController::DataRevertController(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext) {
        m_pContext->AddRef();
        // The handler is optional: while the pointer is null, RevertHeaders skips the search and
        // hands the headers back.
        m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&m_pPluginHandler));
    }
}

DataRevertController::~DataRevertController()
{
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pPluginHandler);
    QZReleaseAndNull(m_pReverter);
    QZReleaseAndNull(m_pCurrentStreamHeader);
    CleanStreamHeaders();
    ReleaseAll(m_queuedControlBuffers);
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pValues);
    ReleaseAll(m_pendingPackets);
}

// Serves lists of property sets, buffers and packets alike, since it needs no more than Release.
// The list is empty afterwards and can be filled again.
void DataRevertController::ReleaseAll(CQZSimpleList& list)
{
    while (!list.IsEmpty())
        static_cast<IUnknown*>(list.RemoveHead())->Release();
}

void DataRevertController::CleanStreamHeaders()
{
    ReleaseAll(m_pendingStreamHeaders);
    ReleaseAll(m_revertedStreamHeaders);
}

QZRESULT DataRevertController::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZDataRevertResponse),
        QZ_QI_ENTRY(IQZDataRevertResponse),
    };
    return QIFind(entries, iid, out);
}

QZRESULT DataRevertController::SetFilterResponse(RawPacketFilter* pNext)
{
    m_pFilterResponse = pNext;
    return QZR_OK;
}

QZRESULT DataRevertController::NotReverted(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues)
{
    return m_pControlResponse ? m_pControlResponse->RevertHeadersDone(pFileHeader, pStreamHeaders, pValues, false)
                              : QZR_OK;
}

QZRESULT DataRevertController::RevertHeaders(IQZValues* pFileHeader, CQZSimpleList* pStreamHeaders, IQZValues* pValues)
{
    // A new description (a re-describe) starts over: the next reverter is not ready yet and
    // the headers of an earlier revert are not part of this one.
    QZReleaseAndNull(m_pReverter);
    m_bReady = false;
    QZReleaseAndNull(m_pCurrentStreamHeader);
    CleanStreamHeaders();
    // The first stream header alone decides whether there is a conversion and which one; a
    // converted type on a later header is not looked for.
    std::string mimeType;
    if (!pStreamHeaders || pStreamHeaders->IsEmpty() ||
        !PropertyText(static_cast<IQZValues*>(pStreamHeaders->GetHead()), "MimeType", mimeType))
        return NotReverted(pFileHeader, pStreamHeaders, pValues);
    if (mimeType.size() < kConvertPrefixLength || strncasecmp(mimeType.c_str(), kConvertPrefix, kConvertPrefixLength) != 0)
        return NotReverted(pFileHeader, pStreamHeaders, pValues);

    IUnknown* pPlugin = nullptr;
    // The name keeps the case it arrived in: "APPLICATION/VND.TQ.DATACONVERT.xyz" gives "xyz".
    const std::string conversion = mimeType.substr(kConvertPrefixLength);
    if (m_pPluginHandler) {
        m_pPluginHandler->FindPluginByProperties("PluginType", "PLUGIN_REVERTER", "ReverterMime", conversion.c_str(),
                                                 nullptr, nullptr, pPlugin);
    }
    if (pPlugin)
        pPlugin->QueryInterface(IID_IQZDataRevert, reinterpret_cast<void**>(&m_pReverter));
    // Covers both a search without result and a plug-in that lacks the revert interface. In the
    // second case pPlugin still holds a reference, hence the release here.
    if (!m_pReverter) {
        QZReleaseAndNull(pPlugin);
        return NotReverted(pFileHeader, pStreamHeaders, pValues);
    }
    IQZPlugin* pInit = nullptr;
    if (QZ_SUCCEEDED(pPlugin->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pInit))) && pInit) {
        pInit->InitPlugin(m_pContext);
        pInit->Release();
    }
    // m_pReverter has a reference of its own from QueryInterface, so the one from the search can
    // go.
    pPlugin->Release();

    for (CQZSimpleList::Position pos = pStreamHeaders->GetHeadPosition(); pos; pos = pos->next) {
        auto* pHeader = static_cast<IQZValues*>(pos->item);
        // A packed header stands for the whole original: the unpacked set is queued in place of
        // the outer header, and the list takes over its reference.
        if (IQZBuffer* pPacked = PropertyBuffer(pHeader, "DataConvertStreamHeader")) {
            if (IQZValues* pUnpacked = InflateConvertHeader(pPacked))
                m_pendingStreamHeaders.AddTail(pUnpacked);
            pPacked->Release();
            continue;
        }
        // The type is restored in the caller's own header, not in a copy, so everyone holding that
        // header sees the change.
        std::string preConvert;
        if (PropertyText(pHeader, "PreConvertMimeType", preConvert))
            SetCStringPropertyCCF(pHeader, "MimeType", preConvert.c_str(), m_pContext);
        pHeader->AddRef();
        m_pendingStreamHeaders.AddTail(pHeader);
    }

    QZReleaseAndNull(m_pValues);
    m_pValues = pValues;
    if (m_pValues)
        m_pValues->AddRef();

    if (IQZBuffer* pEncoded = PropertyBuffer(pFileHeader, "DataConvertBuffer")) {
        const auto* pText = reinterpret_cast<const char*>(pEncoded->GetBuffer());
        const auto lLength = static_cast<int32_t>(strnlen(pText, pEncoded->GetSize()));
        // Four characters give three bytes, and the extra 3 cover an incomplete last group. "AQID"
        // has 4 characters, so 6 bytes are reserved for the 3 that come out.
        std::vector<unsigned char> decoded(static_cast<size_t>(lLength) / 4 * 3 + 3);
        const int32_t lDecoded = BinFrom64(pText, lLength, decoded.data());
        IQZBuffer* pControl = nullptr;
        // ControlBufferReady queues the data because m_bReady is still false, which puts it ahead
        // of control buffers the server sends while this reverter starts.
        if (lDecoded > 0 &&
            QZ_SUCCEEDED(CreateAndSetBufferCCF(pControl, decoded.data(), static_cast<uint32_t>(lDecoded), m_pContext)) &&
            pControl)
            ControlBufferReady(pControl);
        QZReleaseAndNull(pControl);
        pEncoded->Release();
    }

    QZReleaseAndNull(m_pFileHeader);
    if (IQZBuffer* pPacked = PropertyBuffer(pFileHeader, "DataConvertFileHeader")) {
        m_pFileHeader = InflateConvertHeader(pPacked);
        pPacked->Release();
    }
    // Without a usable packed file header the announced one goes to the reverter.
    if (!m_pFileHeader && pFileHeader) {
        m_pFileHeader = pFileHeader;
        m_pFileHeader->AddRef();
    }
    // Comes last so that DataRevertInitDone finds the file header, stream headers and control data
    // in place, even when it is called from inside StartRevert.
    return m_pReverter->StartRevert(this);
}

QZRESULT DataRevertController::ControlBufferReady(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return QZR_INVALID_PARAMETER;
    if (m_bReady && m_pReverter)
        return m_pReverter->RevertControlBuffer(pBuffer);
    pBuffer->AddRef();
    m_queuedControlBuffers.AddTail(pBuffer);
    return QZR_OK;
}

QZRESULT DataRevertController::SendControlBuffer(IQZBuffer* pBuffer)
{
    if (m_pControlResponse)
        m_pControlResponse->SendControlBuffer(pBuffer);
    return QZR_OK;
}

QZRESULT DataRevertController::DataRevertInitDone(QZRESULT)
{
    m_bReady = true;
    // The reverter gets its control data before the first header. The buffers are released even if
    // it has gone in the meantime.
    while (!m_queuedControlBuffers.IsEmpty()) {
        auto* pBuffer = static_cast<IQZBuffer*>(m_queuedControlBuffers.RemoveHead());
        if (m_pReverter)
            m_pReverter->RevertControlBuffer(pBuffer);
        pBuffer->Release();
    }
    if (m_pReverter)
        m_pReverter->RevertFileHeader(m_pFileHeader);
    return QZR_OK;
}

bool DataRevertController::RevertNextStreamHeader()
{
    if (m_pendingStreamHeaders.IsEmpty())
        return false;
    QZReleaseAndNull(m_pCurrentStreamHeader);
    // The list's reference moves to the member without an AddRef. The header stays there so that
    // RevertedStreamHeaderReady can fall back on it.
    m_pCurrentStreamHeader = static_cast<IQZValues*>(m_pendingStreamHeaders.RemoveHead());
    if (m_pReverter)
        m_pReverter->RevertStreamHeader(m_pCurrentStreamHeader);
    return true;
}

QZRESULT DataRevertController::HeadersDone()
{
    return m_pControlResponse
               ? m_pControlResponse->RevertHeadersDone(m_pFileHeader, &m_revertedStreamHeaders, m_pValues, true)
               : QZR_OK;
}

QZRESULT DataRevertController::RevertedFileHeaderReady(QZRESULT, IQZValues* pHeader)
{
    if (pHeader) {
        // AddRef comes before the release because the reverter may answer with the very header it
        // was given.
        pHeader->AddRef();
        QZReleaseAndNull(m_pFileHeader);
        m_pFileHeader = pHeader;
    }
    if (!RevertNextStreamHeader())
        HeadersDone();
    return QZR_OK;
}

QZRESULT DataRevertController::RevertedStreamHeaderReady(QZRESULT, IQZValues* pHeader)
{
    IQZValues* pReverted = pHeader ? pHeader : m_pCurrentStreamHeader;
    if (pReverted) {
        // The list needs a second reference, since m_pCurrentStreamHeader keeps its own until the
        // next header replaces it.
        pReverted->AddRef();
        m_revertedStreamHeaders.AddTail(pReverted);
    }
    if (!RevertNextStreamHeader())
        HeadersDone();
    return QZR_OK;
}

QZRESULT DataRevertController::FilterPacket(IQZPacket* pPacket)
{
    if (!m_pReverter)
        return m_pFilterResponse ? m_pFilterResponse->FilterPacket(pPacket) : QZR_FAIL;
    if (!pPacket)
        return QZR_INVALID_PARAMETER;
    // Queued before the call, because an answer from inside RevertPacket must already find this
    // packet in the list.
    pPacket->AddRef();
    m_pendingPackets.AddTail(pPacket);
    return m_pReverter->RevertPacket(pPacket);
}

QZRESULT DataRevertController::RevertedDataReady(QZRESULT, IQZPacket* pPacket)
{
    // Answers are matched by position, so the reverter has to give one for each packet, in order.
    // A null packet lets the original through; any other takes its place.
    IQZPacket* pOldest = m_pendingPackets.IsEmpty() ? nullptr : static_cast<IQZPacket*>(m_pendingPackets.RemoveHead());
    if (pPacket) {
        pPacket->AddRef();
        QZReleaseAndNull(pOldest);
        pOldest = pPacket;
    }
    if (pOldest) {
        if (m_pFilterResponse)
            m_pFilterResponse->FilterPacket(pOldest);
        pOldest->Release();
    }
    return QZR_OK;
}

void DataRevertController::Done()
{
    QZReleaseAndNull(m_pReverter);
}

IQZValues* DataRevertController::InflateConvertHeader(IQZBuffer* pBuffer)
{
    IQZValues* pValues = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pValues, m_pContext)) || !pValues)
        return nullptr;
    const uint8_t* pData = pBuffer ? pBuffer->GetBuffer() : nullptr;
    // A null buffer counts as size 0, so the loop is skipped and the result is an empty set, not
    // null.
    const size_t size = pData ? pBuffer->GetSize() : 0;
    size_t pos = 0;
    // An entry starts with 5 bytes, the type and the name length. pos never exceeds size, so the
    // subtraction cannot wrap.
    while (size - pos >= 5) {
        const uint8_t type = pData[pos];
        const uint32_t ulNameLength = QZReadBE32(pData + pos + 1);
        size_t next = pos + 5;
        // The length is compared with the bytes left, not added to the position first, so a huge
        // value such as 0x7FFFFFFF cannot overflow the test.
        if (ulNameLength > size - next)
            break;
        const std::string name(reinterpret_cast<const char*>(pData + next), ulNameLength);
        next += ulNameLength;
        if (size - next < 4 || (type != 'u' && type != 's' && type != 'b'))
            break;
        // For 'u' these four bytes are the value itself; for 's' and 'b' they give the number of
        // bytes that follow.
        const uint32_t ulValue = QZReadBE32(pData + next);
        next += 4;
        if (type == 'u') {
            pValues->SetPropertyULONG32(name.c_str(), ulValue);
            pos = next;
            continue;
        }
        if (ulValue > size - next)
            break;
        // A string value gets its terminator when its bytes lack one.
        std::vector<uint8_t> bytes(pData + next, pData + next + ulValue);
        if (type == 's' && (bytes.empty() || bytes.back() != 0))
            bytes.push_back(0);
        IQZBuffer* pValue = nullptr;
        if (QZ_SUCCEEDED(CreateAndSetBufferCCF(pValue, bytes.data(), static_cast<uint32_t>(bytes.size()), m_pContext)) &&
            pValue) {
            if (type == 's')
                pValues->SetPropertyCString(name.c_str(), pValue);
            else
                pValues->SetPropertyBuffer(name.c_str(), pValue);
        }
        QZReleaseAndNull(pValue);
        // Also reached when no buffer could be made: that property is left out and the walk goes
        // on.
        pos = next + ulValue;
    }
    return pValues;
}
