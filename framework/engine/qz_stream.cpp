// The stream object: its interfaces, the reports and times it passes to its source, the
// display-target properties of its record, and its rule stream.
#include "framework/engine/qz_stream.h"

#include <cstdio>
#include <new>

#include "framework/engine/asm/asm_stream.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_registry_interfaces.h"

namespace {

IQZRegistry* RegistryOf(IUnknown* pPlayer)
{
    void* pOut = nullptr;
    if (!pPlayer || QZ_FAILED(pPlayer->QueryInterface(IID_IQZRegistry, &pOut)))
        return nullptr;
    return static_cast<IQZRegistry*>(pOut);
}

IQZRegistry* RegistryOfSource(QZStreamSourceLink* pSource)
{
    if (!pSource)
        return nullptr;
    IQZPlayer* pPlayer = nullptr;
    pSource->GetPlayer(pPlayer);
    IQZRegistry* pRegistry = RegistryOf(pPlayer);
    QZReleaseAndNull(pPlayer);
    return pRegistry;
}

} // namespace

QZStream::~QZStream()
{
    if (registryId) {
        if (IQZRegistry* pRegistry = RegistryOfSource(source)) {
            pRegistry->DeleteById(registryId);
            pRegistry->Release();
        }
    }
    QZReleaseAndNull(source);
    QZReleaseAndNull(header);
    QZReleaseAndNull(renderer);
    if (ruleStream) {
        static_cast<IQZASMStream2*>(ruleStream)->Release();
        ruleStream = nullptr;
    }
}

QZRESULT QZStream::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZStream),
        QZ_QI_ENTRY(IQZStream2),
        QZ_QI_ENTRY(IQZStream3),
        QZ_QI_ENTRY(IQZRegistryID),
        QZ_QI_ENTRY(IQZLayoutStream),
        QZ_QI_UNKNOWN_ENTRY(IQZStream3),
    };
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    if (ruleStream && QZ_SUCCEEDED(ruleStream->QueryInterface(iid, out)) && *out)
        return QZR_OK;
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT QZStream::Init(IUnknown* pPlayer, QZStreamSourceLink* pSource, IQZValues* pHeader, IUnknown* pRenderer)
{
    source = pSource;
    if (source)
        source->AddRef();
    header = pHeader;
    if (header) {
        header->AddRef();
        uint32_t ulNumber = 0;
        if (QZ_SUCCEEDED(header->GetPropertyULONG32("StreamNumber", ulNumber)))
            streamNumber = static_cast<uint16_t>(ulNumber);
    }

    if (IQZRegistry* pRegistry = RegistryOf(pPlayer)) {
        uint32_t ulSourceId = 0;
        IQZBuffer* pName = nullptr;
        if (source && QZ_SUCCEEDED(source->GetID(ulSourceId)) &&
            QZ_SUCCEEDED(pRegistry->GetPropName(ulSourceId, pName)) && pName) {
            char szKey[256];
            std::snprintf(szKey, sizeof szKey, "%s.Stream%d", reinterpret_cast<const char*>(pName->GetBuffer()),
                          static_cast<int>(streamNumber));
            registryId = pRegistry->GetId(szKey);
            pName->Release();
        }
        pRegistry->Release();
    }

    if (pRenderer) {
        renderer = pRenderer;
        renderer->AddRef();
    }

    ruleStream = new (std::nothrow) QZASMStream(this, source);
    if (!ruleStream)
        return QZR_OUTOFMEMORY;
    static_cast<IQZASMStream2*>(ruleStream)->AddRef();
    return QZR_OK;
}

QZRESULT QZStream::SetRenderer(IUnknown* pRenderer)
{
    if (!pRenderer || pRenderer == renderer)
        return QZR_OK;
    QZReleaseAndNull(renderer);
    renderer = pRenderer;
    renderer->AddRef();
    return QZR_OK;
}

IQZValues* QZStream::GetHeader()
{
    if (header)
        header->AddRef();
    return header;
}

uint16_t QZStream::GetRendererCount() { return 1; }

QZRESULT QZStream::GetRenderer(uint16_t unIndex, IUnknown*& pRenderer)
{
    if (unIndex != 0)
        return QZR_INVALID_PARAMETER;
    pRenderer = renderer;
    if (!pRenderer)
        return QZR_FAIL;
    pRenderer->AddRef();
    return QZR_OK;
}

QZRESULT QZStream::GetSource(IQZStreamSource*& pSource)
{
    pSource = nullptr;
    void* pOut = nullptr;
    if (source && QZ_SUCCEEDED(source->QueryInterface(IID_IQZStreamSource, &pOut)))
        pSource = static_cast<IQZStreamSource*>(pOut);
    return QZR_OK;
}

uint16_t QZStream::GetStreamNumber() { return streamNumber; }

const char* QZStream::GetStreamType()
{
    IQZBuffer* pType = nullptr;
    if (!header || QZ_FAILED(header->GetPropertyCString("MimeType", pType)) || !pType)
        return nullptr;
    // The header keeps its own reference to the text.
    const char* pszType = reinterpret_cast<const char*>(pType->GetBuffer());
    pType->Release();
    return pszType;
}

QZRESULT QZStream::ReportQualityOfService(uint32_t) { return QZR_NOTIMPL; }

QZRESULT QZStream::ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable)
{
    if (!source || !header)
        return QZR_OK;
    return source->ReportRebufferStatus(streamNumber, false, unNeeded, unAvailable);
}

QZRESULT QZStream::ReportAudioRebufferStatus(uint8_t unNeeded, uint8_t unAvailable)
{
    if (!source || !header)
        return QZR_OK;
    return source->ReportRebufferStatus(streamNumber, true, unNeeded, unAvailable);
}

QZRESULT QZStream::SetGranularity(uint32_t ulGranularity)
{
    if (!source || !header)
        return QZR_OK;
    return source->SetGranularity(streamNumber, ulGranularity);
}

STREAM_INFO* QZStream::FindRecord()
{
    STREAM_INFO* pRecord = nullptr;
    if (!source || QZ_FAILED(source->GetStreamInfo(streamNumber, pRecord)))
        return nullptr;
    return pRecord;
}

uint32_t QZStream::GetMinimumBufferingInMs()
{
    STREAM_INFO* pRecord = FindRecord();
    return pRecord ? pRecord->bufferingState.minBufferingMs : 0;
}

QZRESULT QZStream::GetID(uint32_t& ulRegistryId)
{
    ulRegistryId = registryId;
    return QZR_OK;
}

QZRESULT QZStream::GetProperties(IQZValues*& pProperties)
{
    STREAM_INFO* pRecord = FindRecord();
    if (!pRecord)
        return QZR_FAIL;
    pProperties = pRecord->displayTarget;
    if (pProperties)
        pProperties->AddRef();
    return QZR_OK;
}

QZRESULT QZStream::SetProperties(IQZValues* pProperties)
{
    STREAM_INFO* pRecord = FindRecord();
    if (!pRecord)
        return QZR_FAIL;
    uint32_t ulValue = 0;
    if (pProperties && QZ_SUCCEEDED(pProperties->GetPropertyULONG32("delay", ulValue)))
        source->UpdateDelay(ulValue);
    if (pProperties && QZ_SUCCEEDED(pProperties->GetPropertyULONG32("duration", ulValue)))
        source->UpdateDuration(ulValue);
    if (pProperties)
        pProperties->AddRef();
    QZReleaseAndNull(pRecord->displayTarget);
    pRecord->displayTarget = pProperties;
    return QZR_OK;
}

QZStreamSourceLink* QZStream::GetQZSource()
{
    if (source)
        source->AddRef();
    return source;
}

bool QZStream::IsTimeStampDelivery() { return ruleStream && ruleStream->IsTimeStampDelivery(); }

// A book without conditions answers two thresholds (room for 0 and its bandwidth) although
// its subscription never changes: it stays single-rate.
bool QZStream::IsCorvanta()
{
    return ruleStream && ruleStream->GetNumThresholds() > 1 && ruleStream->HasExpression();
}

void QZStream::ResetASMRuleState()
{
    if (ruleStream)
        ruleStream->ResetASMRuleState();
}

QZRESULT QZStream::ResetASMSource(QZStreamSourceLink* pNewSource)
{
    return ruleStream ? ruleStream->ResetASMSource(pNewSource) : QZR_FAIL;
}

void QZStream::PostEndTimePacket(IQZPacket* pPacket, bool& bDeliver, bool& bEndReached)
{
    bDeliver = true;
    bEndReached = true;
    if (pPacket && ruleStream)
        ruleStream->PostEndTimePacket(pPacket, bDeliver, bEndReached);
}

void QZStream::SetBufferingFullfilled()
{
    if (STREAM_INFO* pRecord = FindRecord())
        pRecord->bufferingState.Stop();
}
