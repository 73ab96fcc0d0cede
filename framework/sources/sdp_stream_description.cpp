// The SDP stream-description plug-in.
#include "framework/sources/sdp_stream_description.h"

#include <atomic>
#include <cstring>
#include <new>

#include "framework/interfaces/network_services.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/sources/sdp_media_desc_parser.h"
#include "framework/sources/sdp_payload_tables.h"

namespace {

// Raised by the constructor and lowered by the destructor. Atomic, so the count stays right when
// objects come and go on different threads.
std::atomic<int32_t> g_lSDPLiveObjects{0};

// An array and not a pointer, because Update takes its sizeof: 15 characters and the terminator
// make 16 bytes.
constexpr char kSdpMimeType[] = "application/sdp";

// The collection of the context's player, else of the context itself; null when neither has one.
IQZUpgradeCollection* FindUpgradeCollection(IUnknown* pContext)
{
    // Stays null unless the context has a player and that player hands out a collection.
    IQZUpgradeCollection* pCollection = nullptr;
    IQZPlayer* pPlayer = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&pPlayer))) && pPlayer) {
        pPlayer->QueryInterface(IID_IQZUpgradeCollection, reinterpret_cast<void**>(&pCollection));
        // The collection carries its own reference, which the caller must release, so the player
        // can go here.
        pPlayer->Release();
    }
    return pCollection;
}

} // namespace

// A failed allocation leaves the parser null instead of throwing; InitPlugin then gives
// QZR_OUTOFMEMORY and GetValues QZR_UNEXPECTED.
CSDPStreamDescription::CSDPStreamDescription() : m_pParser(new (std::nothrow) SDPMediaDescParser(kVersion))
{
    ++g_lSDPLiveObjects;
}

CSDPStreamDescription::~CSDPStreamDescription()
{
    // The parser was initialised with the context, so it goes before the context's reference does.
    delete m_pParser;
    QZReleaseAndNull(m_pCCF);
    QZReleaseAndNull(m_pContext);
    --g_lSDPLiveObjects;
}

int32_t CSDPStreamDescription::LiveObjects() { return g_lSDPLiveObjects.load(); }

QZRESULT CSDPStreamDescription::QueryInterface(const GUID& iid, void** out)
{
    // Four base classes each bring an IUnknown, so the first entry names IQZPlugin to settle which
    // one stands for the object's identity.
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),        QZ_QI_ENTRY(IQZPlugin),
        QZ_QI_ENTRY(IQZStreamDescription),     QZ_QI_ENTRY(IQZPayloadFormatInfo),
        QZ_QI_ENTRY(IQZDescriptionOptions),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CSDPStreamDescription::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                              const char*& pszCopyright, const char*& pszMoreInfo,
                                              uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan SDP Stream Description Plugin";
    pszCopyright = "";
    pszMoreInfo = "";
    ulVersion = kVersion;
    return QZR_OK;
}

QZRESULT CSDPStreamDescription::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    QZReleaseAndNull(m_pCCF);
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    m_pContext->AddRef();
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pCCF))) ||
        !m_pCCF) {
        // Nulled so that neither the destructor nor GetOption takes a failed query's leftover for
        // a factory. The context stays held.
        m_pCCF = nullptr;
        return QZR_FAIL;
    }
    return m_pParser ? m_pParser->Init(m_pContext) : QZR_OUTOFMEMORY;
}

QZRESULT CSDPStreamDescription::GetStreamDescriptionInfo(const char*& pszMimeType)
{
    pszMimeType = kSdpMimeType;
    return QZR_OK;
}

QZRESULT CSDPStreamDescription::GetValues(IQZBuffer* pDescription, uint16_t& usCount, IQZValues**& ppValues)
{
    if (!m_pParser)
        return QZR_UNEXPECTED;
    QZRESULT result = m_pParser->Parse(pDescription, usCount, ppValues);
    // The parser only reports the need; the request is filed here. A failure to file it replaces
    // the upgrade code, while having no collection to file it with counts as success.
    if (result == QZR_REQUEST_UPGRADE) {
        QZRESULT update = Update();
        return QZ_FAILED(update) ? update : QZR_REQUEST_UPGRADE;
    }
    return result;
}

QZRESULT CSDPStreamDescription::Update()
{
    if (!m_pContext)
        return QZR_OK;
    IQZUpgradeCollection* pCollection = FindUpgradeCollection(m_pContext);
    if (!pCollection)
        return QZR_OK;
    IQZBuffer* pName = nullptr;
    QZRESULT result = Bufferize(pName, m_pContext, reinterpret_cast<const uint8_t*>(kSdpMimeType), sizeof(kSdpMimeType));
    // A success code without a buffer counts as a failure too, and both end as QZR_OUTOFMEMORY.
    if (QZ_SUCCEEDED(result) && pName)
        pCollection->Add(0, pName, 0, 0);
    else
        result = QZR_OUTOFMEMORY;
    QZReleaseAndNull(pName);
    pCollection->Release();
    return result;
}

QZRESULT CSDPStreamDescription::GetDescription(uint16_t, IQZValues**, IQZBuffer*& pDescription)
{
    // Nulled so that a caller cannot mistake a leftover pointer for a description.
    pDescription = nullptr;
    return QZR_UNEXPECTED;
}

QZRESULT CSDPStreamDescription::SetOption(const char* pszName, IQZBuffer* pValue)
{
    if (!pszName || !pValue)
        return QZR_POINTER;
    const uint8_t* pData = pValue->GetBuffer();
    const uint32_t ulSize = pValue->GetSize();
    // The first zero byte must also be the last byte. "1" with its terminator passes, "ab" without
    // one makes memchr give null, and a zero in the middle is found too early.
    if (!pData || ulSize == 0 || std::memchr(pData, 0, ulSize) != pData + ulSize - 1)
        return QZR_UNEXPECTED;
    return QZR_FAIL;
}

QZRESULT CSDPStreamDescription::GetOption(const char* pszName, IQZBuffer*& pValue)
{
    pValue = nullptr;
    // Tested before the factory, so a null name gives QZR_POINTER even on an object that was never
    // initialised.
    if (!pszName)
        return QZR_POINTER;
    if (!m_pCCF)
        return QZR_UNEXPECTED;
    return QZR_FAIL;
}

bool CSDPStreamDescription::IsPayloadSupported(uint32_t ulPayloadType)
{
    // Being in range is not enough: types 13 and 19 lie inside the table but have no encoding
    // name.
    return SDPIsStaticPayload(ulPayloadType) && SDPMapPayloadToEncodingName(ulPayloadType);
}

QZRESULT CSDPStreamDescription::GetTimestampConversionFactors(uint32_t ulPayloadType, uint32_t& ulRTPFactor,
                                                              uint32_t& ulFrameworkFactor)
{
    // Unknown types also give QZR_OK, with both factors 0, so callers have to check for 0 before
    // dividing.
    ulRTPFactor = SDPMapPayloadToRTPFactor(ulPayloadType);
    ulFrameworkFactor = SDPMapPayloadToKDAFactor(ulPayloadType);
    return QZR_OK;
}

bool CSDPStreamDescription::IsTimestampDeliverable(uint32_t ulPayloadType)
{
    return SDPIsTimestampDeliverable(ulPayloadType);
}

// The pointer handed out is the IQZPlugin side of the object, since a direct conversion to
// IUnknown would be ambiguous among the four bases. A cast back to the class has to go through
// IQZPlugin too.
QZRESULT SDP_QZCREATEINSTANCE(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    auto* pObject = new (std::nothrow) CSDPStreamDescription;
    if (!pObject)
        return QZR_OUTOFMEMORY;
    // This is the caller's reference, to be released by the caller.
    pObject->AddRef();
    *ppObject = static_cast<IQZPlugin*>(pObject);
    return QZR_OK;
}

// Hands over the function alone; no object is made here.
void SDPInstallStreamDescriptionCreator() { QZSetStreamDescriptionCreator(&SDP_QZCREATEINSTANCE); }
