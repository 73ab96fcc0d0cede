// The velocity proxy's set-up: construction with its preferences and velocity tiers, the
// stream records from the headers, the velocity operations, the back channel and Close.
#include "framework/engine/playback_velocity_proxy.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <string_view>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/rule_flags.h"

namespace {

// A larger NumVelocityTiers is cut to this count, while an out-of-range velocity or frame rate
// makes the whole preference table be dropped.
constexpr uint32_t kMaxTiers = 10;
constexpr uint32_t kMaxTierVelocity = 10000;
constexpr uint32_t kMaxTierFrameRate = 30;
// The tiers used when the preferences give none.
constexpr uint32_t kBuiltInVelocities[] = {600, 1200, 2000};
// One entry more than the velocities, because three limits split the range into four bands.
constexpr uint32_t kBuiltInFrameRates[] = {2, 3, 4, 5};
constexpr char kKeyFrameModeRequest[] = "SetKeyFrameMode: TRUE";

bool IsEventStreamType(std::string_view mimeType)
{
    // The sizes must match exactly, so a type followed by parameters is not recognised. Letter
    // case is ignored.
    for (const char* type : {"application/x-qj-tallivo", "application/x-qj-multirate-tallivo"}) {
        if (mimeType.size() == std::strlen(type) && strncasecmp(mimeType.data(), type, mimeType.size()) == 0)
            return true;
    }
    return false;
}

// The frame rate of the tier that holds the velocity (a magnitude).
uint32_t TierFrameRate(uint32_t ulVelocity, const uint32_t* pVelocities, const uint32_t* pFrameRates, uint32_t ulCount)
{
    // These two returns cover the open-ended bands below the first limit and from the last limit
    // up. What remains lies between two limits, so the search can start at 1 and read i - 1.
    if (ulVelocity < pVelocities[0])
        return pFrameRates[0];
    if (ulVelocity >= pVelocities[ulCount - 1])
        return pFrameRates[ulCount];
    uint32_t i = 1;
    // A limit belongs to the band above it. With the built-in tiers, 599 gives 2 frames per
    // second, 600 gives 3, 1999 gives 4 and 2000 gives 5.
    while (i < ulCount && !(pVelocities[i - 1] <= ulVelocity && ulVelocity < pVelocities[i]))
        ++i;
    return pFrameRates[i];
}

} // namespace

CORE_CQZStreamInfo::~CORE_CQZStreamInfo()
{
    // The queue holds raw pointers, each owning a reference, so destroying the deque alone would
    // leak the packets.
    EmptyReversalQueue();
}

void CORE_CQZStreamInfo::EmptyReversalQueue()
{
    for (IQZPacket* packet : reversalQueue)
        packet->Release();
    reversalQueue.clear();
}

CQZPlaybackVelocityProxy::CQZPlaybackVelocityProxy(IUnknown* pContext) : m_pContext(pContext)
{
    // Without a context the proxy keeps its member defaults and has neither class factory nor
    // regulator.
    if (!m_pContext)
        return;
    m_pContext->AddRef();
    m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
    m_pContext->QueryInterface(IID_IQZPlaybackVelocityTimeRegulator, reinterpret_cast<void**>(&m_pRegulator));
    // The preferences are needed only during construction, so their reference is dropped here,
    // while the factory and regulator are held until CloseProxy.
    IQZPreferences* prefs = nullptr;
    if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs))) && prefs) {
        ReadVelocityPrefs(prefs);
        prefs->Release();
    }
}

CQZPlaybackVelocityProxy::~CQZPlaybackVelocityProxy()
{
    // Calls the non-virtual CloseProxy rather than Close, since a virtual call from this
    // destructor would not reach a derived override.
    CloseProxy();
}

QZRESULT CQZPlaybackVelocityProxy::QueryProxyInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZFormatResponse),
        QZ_QI_ENTRY(IQZBackChannel),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZPacketTimeOffsetHandlerResponse),
    };
    return QIFind(entries, iid, out);
}

void CQZPlaybackVelocityProxy::ReadVelocityPrefs(IQZPreferences* pPrefs)
{
    // These two settings stand on their own and are kept even if the tier table below is rejected.
    ReadPrefBOOL(pPrefs, "PlaybackVelocity\\DisableRTS", m_bReTimeStampDisabled);
    ReadPrefUINT32(pPrefs, "PlaybackVelocity\\BackwardsSeekInterval", m_ulBackwardsSeekInterval);
    uint32_t ulTiers = 0;
    if (QZ_FAILED(ReadPrefUINT32(pPrefs, "PlaybackVelocity\\NumVelocityTiers", ulTiers)) || ulTiers == 0)
        return;
    if (ulTiers > kMaxTiers)
        ulTiers = kMaxTiers;
    // The table is read into locals and stored only after every check passes. Any earlier return
    // leaves the tier count at zero, which makes SetVelocity use the built-in tiers.
    std::vector<uint32_t> velocities(ulTiers);
    std::vector<uint32_t> frameRates(ulTiers + 1);
    if (QZ_FAILED(ReadPrefUINT32Array(pPrefs, "PlaybackVelocity\\Velocity", ulTiers, velocities.data())) ||
        QZ_FAILED(ReadPrefUINT32Array(pPrefs, "PlaybackVelocity\\FrameRate", ulTiers + 1, frameRates.data())))
        return;
    for (uint32_t i = 0; i < ulTiers; ++i) {
        // Limits must rise strictly, as TierFrameRate depends on ordered bands. For example, 600,
        // 600, 1200 is rejected as a whole.
        if (velocities[i] < 1 || velocities[i] > kMaxTierVelocity || (i > 0 && velocities[i] <= velocities[i - 1]))
            return;
    }
    for (uint32_t rate : frameRates) {
        // The lower bound of 1 also protects SetVelocity, which divides by the chosen rate.
        if (rate < 1 || rate > kMaxTierFrameRate)
            return;
    }
    m_ulTierCount = ulTiers;
    m_tierVelocities = std::move(velocities);
    m_tierFrameRates = std::move(frameRates);
}

CORE_CQZStreamInfo* CQZPlaybackVelocityProxy::Record(uint32_t ulStreamNumber) const
{
    // Callers must expect null: before a file header, after CloseProxy, for a number out of range,
    // or for a slot whose allocation failed.
    return m_ppRecords && ulStreamNumber < m_ulStreamCount ? m_ppRecords[ulStreamNumber] : nullptr;
}

void CQZPlaybackVelocityProxy::DeleteRecords()
{
    if (m_ppRecords) {
        // Relies on the stream count still being the one the array was built with, so this must
        // run before the count changes.
        for (uint32_t i = 0; i < m_ulStreamCount; ++i)
            delete m_ppRecords[i];
        delete[] m_ppRecords;
        m_ppRecords = nullptr;
    }
}

QZRESULT CQZPlaybackVelocityProxy::InitFileHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_FAIL;
    // The old records go first, while m_ulStreamCount still describes them; the next line may
    // overwrite it.
    DeleteRecords();
    pHeader->GetPropertyULONG32("StreamCount", m_ulStreamCount);
    // The trailing parentheses set each slot to null, so a failure part way through the loop
    // leaves an array that Record and DeleteRecords can still handle. A count of zero still
    // allocates one slot.
    m_ppRecords = new (std::nothrow) CORE_CQZStreamInfo*[m_ulStreamCount ? m_ulStreamCount : 1]();
    if (!m_ppRecords) {
        m_ulStreamCount = 0;
        return QZR_FAIL;
    }
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        m_ppRecords[i] = new (std::nothrow) CORE_CQZStreamInfo(i);
        if (!m_ppRecords[i])
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::InitStreamHeader(IQZValues* pHeader)
{
    uint32_t ulStreamNumber = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("StreamNumber", ulStreamNumber);
    CORE_CQZStreamInfo* record = pHeader ? Record(ulStreamNumber) : nullptr;
    if (!record)
        return QZR_FAIL;

    const std::string mimeType = PropertyText(pHeader, "MimeType");
    // The prefix match is case-sensitive, and at least one character must follow the slash.
    record->bVideo = mimeType.size() >= 7 && mimeType.compare(0, 6, "video/") == 0;
    if (record->bVideo) {
        pHeader->GetPropertyULONG32("SamplesPerSecond", record->ulSamplesPerSecond);
        // Converts the interval from milliseconds to samples, using the velocity in force when the
        // header arrives. At the default 200 ms and 90000 samples per second this gives 18000. The
        // product is formed in 64 bits so it cannot overflow before the division.
        record->ulKeyFrameIntervalSamples =
            static_cast<uint32_t>(static_cast<uint64_t>(m_ulKeyFrameInterval) * record->ulSamplesPerSecond / 1000);
    }
    record->bEventStream = IsEventStreamType(mimeType);

    IQZBuffer* flags = nullptr;
    if (QZ_SUCCEEDED(pHeader->GetPropertyBuffer("KDFF 1.0 Flags", flags)) && flags) {
        record->bHasRuleTable = QZReadRuleFlags(flags->GetBuffer(), flags->GetSize(), record->ruleFlags);
        flags->Release();
    }

    // Init normally fetches the handler already; this tries again if none was available then.
    if (!m_pOffsetHandler)
        _GetOffsetHandler(m_pOffsetHandler);
    if (!m_pOffsetHandler)
        return QZR_OK;
    // The proxy passes itself as the response. A refusal leaves bHandlerReady unset but does not
    // fail the stream header.
    if (QZ_SUCCEEDED(m_pOffsetHandler->Init(this, pHeader, m_pContext)))
        record->bHandlerReady = true;
    return QZR_OK;
}

bool CQZPlaybackVelocityProxy::IsKeyFramePacket(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord)
{
    // With a rule table the packet's rule number decides alone, and a rule beyond the table's end
    // counts as a delta frame.
    if (pRecord->bHasRuleTable) {
        const uint16_t rule = pPacket->GetASMRuleNumber();
        return rule < pRecord->ruleFlags.size() && (pRecord->ruleFlags[rule] & 2) != 0;
    }
    const uint32_t ulTime = pPacket->GetTime();
    // Without a table, a flagged packet sets the key-frame time, and later packets with the same
    // time count as part of that frame. After a flagged packet at 4000, an unflagged one at 4000
    // is accepted and one at 4040 is not. The call changes the record, so packets must be tested
    // in arrival order.
    if (pPacket->GetASMFlags() & 1)
        pRecord->ulLastKeyFrameTime = ulTime;
    return ulTime == pRecord->ulLastKeyFrameTime;
}

QZRESULT CQZPlaybackVelocityProxy::InitDone(QZRESULT status)
{
    return m_pResponse ? m_pResponse->InitDone(status) : QZR_UNEXPECTED;
}


QZRESULT CQZPlaybackVelocityProxy::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    // The set-up result is not used: the consumer receives the wrapped object's status and header
    // either way.
    InitFileHeader(pHeader);
    return m_pResponse ? m_pResponse->FileHeaderReady(status, pHeader) : QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    InitStreamHeader(pHeader);
    return m_pResponse ? m_pResponse->StreamHeaderReady(status, pHeader) : QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::PacketReady(IQZPacket* pPacket)
{
    IQZBuffer* buffer = pPacket ? pPacket->GetBuffer() : nullptr;
    if (!buffer)
        return QZR_FAIL;
    const uint32_t ulSize = buffer->GetSize();
    const auto* text = reinterpret_cast<const char*>(buffer->GetBuffer());
    if (!text || ulSize == 0) {
        buffer->Release();
        return QZR_FAIL;
    }
    // The compare is bounded by the buffer size because the payload need not end in a null
    // character.
    const bool bKeyFrameRequest = std::strncmp(text, kKeyFrameModeRequest, ulSize) == 0;
    buffer->Release();
    // The key-frame request goes to the player's velocity response and is not forwarded to the
    // wrapped object; other packets are forwarded, and their result is dropped.
    if (bKeyFrameRequest)
        return m_pVelocityResponse ? m_pVelocityResponse->UpdateKeyFrameMode(true) : QZR_FAIL;
    _BackChannelPacketReady(pPacket);
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::InitVelocityControl(IQZPlaybackVelocityResponse* pResponse)
{
    if (pResponse) {
        // The new reference is taken before the old one is released, so passing the same object
        // again cannot destroy it in between.
        pResponse->AddRef();
        QZReleaseAndNull(m_pVelocityResponse);
        m_pVelocityResponse = pResponse;
    }
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::QueryVelocityCaps(IQZPlaybackVelocityCaps*&)
{
    IQZPlaybackVelocityCaps* caps = nullptr;
    // Asks about normal speed backwards. If the wrapped object can do it, PlaysForwards is true
    // even for negative velocities, and the proxy's own stepping is not needed. The caller's
    // argument is left untouched.
    m_bWrappedPlaysBackwards = QZ_SUCCEEDED(_QueryVelocityCaps(caps)) && caps && caps->IsCapable(-100);
    QZReleaseAndNull(caps);
    return QZR_NOTIMPL;
}

QZRESULT CQZPlaybackVelocityProxy::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch)
{
    // The wrapped object gets velocity and key-frame mode together here, so a mode change needs no
    // separate _SetKeyFrameMode call. Its result does not stop the proxy from adopting the new
    // values.
    _SetVelocity(lVelocity, bKeyFrameMode, bAutoSwitch);
    m_lVelocity = lVelocity;
    if (bKeyFrameMode != m_bKeyFrameMode) {
        m_bKeyFrameMode = bKeyFrameMode;
        for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
            // After a mode switch in either direction, each stream is marked to wait for a key
            // frame, since a delta frame whose predecessors were dropped cannot be decoded.
            if (CORE_CQZStreamInfo* record = Record(i))
                record->bWaitForKeyFrame = true;
        }
    }
    // Negating in unsigned arithmetic keeps the most negative int32_t well defined, where a signed
    // negation would overflow.
    const uint32_t ulMagnitude = lVelocity < 0 ? 0u - static_cast<uint32_t>(lVelocity) : static_cast<uint32_t>(lVelocity);
    m_ulFrameRate = m_ulTierCount
                        ? TierFrameRate(ulMagnitude, m_tierVelocities.data(), m_tierFrameRates.data(), m_ulTierCount)
                        : TierFrameRate(ulMagnitude, kBuiltInVelocities, kBuiltInFrameRates,
                                        static_cast<uint32_t>(std::size(kBuiltInVelocities)));
    // The timeline distance between key frames that yields the tier's frame rate at this speed,
    // 100 being normal speed. Velocity 800 falls in the built-in 3 frames per second tier, giving
    // 800 * 10 / 3 = 2666 ms; the sign of the velocity plays no part.
    m_ulKeyFrameInterval = static_cast<uint32_t>(static_cast<uint64_t>(ulMagnitude) * 10 / m_ulFrameRate);
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::SetKeyFrameMode(bool bKeyFrameMode)
{
    // An unchanged mode returns early, so streams are not made to wait for a key frame again and
    // the wrapped object is not called.
    if (bKeyFrameMode == m_bKeyFrameMode)
        return QZR_OK;
    m_bKeyFrameMode = bKeyFrameMode;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (CORE_CQZStreamInfo* record = Record(i))
            record->bWaitForKeyFrame = true;
    }
    _SetKeyFrameMode(bKeyFrameMode);
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::CloseVelocityControl()
{
    QZReleaseAndNull(m_pVelocityResponse);
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::Init(IQZFormatResponse* pResponse)
{
    if (!pResponse)
        return QZR_FAIL;
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    // The handler is fetched afresh for the new consumer, replacing one kept from an earlier Init.
    QZReleaseAndNull(m_pOffsetHandler);
    _GetOffsetHandler(m_pOffsetHandler);
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::Close()
{
    CloseProxy();
    return QZR_OK;
}

void CQZPlaybackVelocityProxy::CloseProxy()
{
    // Must precede clearing the count, which DeleteRecords uses as its loop bound. Pointers are
    // nulled as they are released, so running this from Close and again from the destructor
    // releases nothing twice.
    DeleteRecords();
    m_ulStreamCount = 0;
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pOffsetHandler);
    QZReleaseAndNull(m_pVelocityResponse);
    QZReleaseAndNull(m_pRegulator);
    // Count and vectors are cleared together, because SetVelocity reads the vectors whenever the
    // count is not zero.
    m_ulTierCount = 0;
    m_tierVelocities.clear();
    m_tierFrameRates.clear();
    m_outstandingSeeks.clear();
}

QZRESULT CQZPlaybackVelocityProxy::QueryWrapped(const GUID& iid, void** out)
{
    IUnknown* wrapped = Wrapped();
    if (!wrapped) {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    return wrapped->QueryInterface(iid, out);
}

QZRESULT CQZPlaybackVelocityProxy::_SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch)
{
    IQZPlaybackVelocity* velocity = nullptr;
    // A wrapped object without a velocity interface is a normal case, not an error, as the proxy
    // supplies the velocity behaviour itself.
    if (QZ_FAILED(QueryWrapped(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity))) || !velocity)
        return QZR_OK;
    const QZRESULT res = velocity->SetVelocity(lVelocity, bKeyFrameMode, bAutoSwitch);
    velocity->Release();
    return res;
}

QZRESULT CQZPlaybackVelocityProxy::_SetKeyFrameMode(bool bKeyFrameMode)
{
    IQZPlaybackVelocity* velocity = nullptr;
    if (QZ_FAILED(QueryWrapped(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity))) || !velocity)
        return QZR_OK;
    const QZRESULT res = velocity->SetKeyFrameMode(bKeyFrameMode);
    velocity->Release();
    return res;
}

QZRESULT CQZPlaybackVelocityProxy::_QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    IQZPlaybackVelocity* velocity = nullptr;
    // Here a missing interface is reported, unlike in the two setters, so that QueryVelocityCaps
    // concludes the wrapped object cannot play backwards.
    if (QZ_FAILED(QueryWrapped(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity))) || !velocity)
        return QZR_NOINTERFACE;
    const QZRESULT res = velocity->QueryVelocityCaps(pCaps);
    velocity->Release();
    return res;
}

QZRESULT CQZPlaybackVelocityProxy::_BackChannelPacketReady(IQZPacket* pPacket)
{
    if (!Wrapped())
        return QZR_UNEXPECTED;
    IQZBackChannel* channel = nullptr;
    if (QZ_FAILED(QueryWrapped(IID_IQZBackChannel, reinterpret_cast<void**>(&channel))) || !channel)
        return QZR_NOINTERFACE;
    const QZRESULT res = channel->PacketReady(pPacket);
    channel->Release();
    return res;
}

QZRESULT CQZPlaybackVelocityProxy::_GetOffsetHandler(IQZPacketTimeOffsetHandler*& pHandler)
{
    // Releases the reference the caller's pointer already holds, so it must come in as null or as
    // an owned pointer. On success the caller owns the new reference.
    QZReleaseAndNull(pHandler);
    if (!Wrapped())
        return QZR_FAIL;
    if (QZ_FAILED(QueryWrapped(IID_IQZPacketTimeOffsetHandler, reinterpret_cast<void**>(&pHandler))))
        pHandler = nullptr;
    return pHandler ? QZR_OK : QZR_NOINTERFACE;
}
