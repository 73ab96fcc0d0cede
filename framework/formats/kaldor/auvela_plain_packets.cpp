// The plain Auvela reader's packets and seeks: audio blocks timed by the block duration, with
// the rule and switch flags of their place in the interleave group, and the companion's event
// packets slotted in before the first audio packet at or after their time.
#include "framework/formats/kaldor/auvela_plain_file_format.h"

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_packet.h"

namespace {

// A packet over the buffer through the context's class factory; null when none can be made.
IQZPacket* PlainMakePacket(IUnknown* pContext, IQZBuffer* pBuffer, uint32_t ulTime, uint16_t unStream, uint8_t unFlags,
                      uint16_t unRule)
{
    IQZPacket* pPacket = nullptr;
    // A call that succeeds but yields no object counts as a failure too, so callers need only test
    // for null. The caller owns the returned reference.
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), pContext)) || !pPacket)
        return nullptr;
    pPacket->Set(pBuffer, ulTime, unStream, unFlags, unRule);
    return pPacket;
}

}  // namespace

QZRESULT CKaldorAuvelaFileFormat::GetPacket(uint16_t unStreamNumber)
{
    if (unStreamNumber == 1) {
        // One event record at a time: a new one is read only when the companion reader is idle and
        // the last record has been sent.
        if (!m_bCompanionPresent || !m_pCompanion || m_pCompanion->GetState() != CKDAuvelaEventResponse::kIdle ||
            m_pPendingEvent)
            return QZR_UNEXPECTED;
        if (m_bCompanionEnded)
            return QZR_OK;
        // The read may call back before it returns, and a response may then drop the last outside
        // reference, so the object holds itself until the end of the call.
        AddRef();
        if (QZ_FAILED(m_pCompanion->ReadRecord()))
            CompanionEnded();
        Release();
        return QZR_OK;
    }
    if (m_state != kIdle || !m_bHeaderSent || !m_pFileObject)
        return QZR_UNEXPECTED;
    // Set before the read because the answer may arrive inside it. For the same reason a failure
    // resets the state only if no callback has changed it.
    m_state = kReadingBlock;
    const QZRESULT res = m_pFileObject->Read(m_unBlockSize);
    if (QZ_FAILED(res) && m_state == kReadingBlock)
        m_state = kIdle;
    return res;
}

void CKaldorAuvelaFileFormat::BlockRead(QZRESULT status, IQZBuffer* pBuffer)
{
    // Idle before any response is called, so that the receiver can ask for the next packet from
    // inside PacketReady.
    m_state = kIdle;
    // A short last block is not delivered; it ends the audio just as a failed read does.
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() != m_unBlockSize || m_unBlockSize == 0) {
        // The end of the audio.
        m_dCurrentTime = 0;
        m_bAudioEnded = true;
        if (IQZFormatResponse* pResponse = PacketResponse())
            pResponse->StreamDone(0);
        // An event still waiting is sent whatever its time, since no later audio block will
        // release it.
        SendPendingEvent();
        if (m_bCompanionPresent && m_bCompanionEnded)
            if (IQZFormatResponse* pResponse = PacketResponse())
                pResponse->StreamDone(1);
    } else {
        // The clock still holds this block's start here, so an event due at that time goes out
        // ahead of the block.
        SendPendingEventIfDue();
        const uint32_t k = m_ulGroupPosition;
        uint8_t unFlags = 3;
        uint16_t unRule = 0;
        // Factors 0 and 1 keep flags 3 and rule 0 for every block, which also keeps 0 out of the
        // modulo below.
        if (m_unInterleaveFactor > 1) {
            unFlags = k <= 1 ? 3 : 2;
            unRule = k == 0 ? 0 : 1;
            m_ulGroupPosition = (k + 1) % m_unInterleaveFactor;
        }
        // Converting a double beyond the 32-bit range is undefined, so the time stops at the
        // maximum. The sum itself stays a double, so fractions of a millisecond are not lost from
        // block to block.
        const uint32_t ulTime = m_dCurrentTime >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(m_dCurrentTime);
        m_dCurrentTime += m_dBlockDuration;
        ++m_ulBlockIndex;
        IQZPacket* pPacket = PlainMakePacket(m_pContext, pBuffer, ulTime, 0, unFlags, unRule);
        if (IQZFormatResponse* pResponse = PacketResponse())
            pResponse->PacketReady(pPacket ? status : QZR_OUTOFMEMORY, pPacket);
        QZReleaseAndNull(pPacket);
    }
    // Checked again because a response above may already have started another read; the
    // companion's header then waits for a later block.
    if (m_state == kIdle && m_bCompanionHeaderPending)
        RequestCompanionHeader();
}

void CKaldorAuvelaFileFormat::CompanionRecordRead(IQZBuffer* pRecord, uint32_t ulStart)
{
    QZReleaseAndNull(m_pPendingEvent);
    m_pPendingEvent = QZHeld(pRecord);
    // Tenths of a second to milliseconds: a start of 12 becomes 1200.
    m_ulPendingEventTime = ulStart * 100;
    SendPendingEventIfDue();
}

void CKaldorAuvelaFileFormat::SendPendingEventIfDue()
{
    // The end of the audio sets the clock to 0, so the flag is needed for events read after it.
    if (m_pPendingEvent && (m_bAudioEnded || m_dCurrentTime >= double(m_ulPendingEventTime)))
        SendPendingEvent();
}

void CKaldorAuvelaFileFormat::SendPendingEvent()
{
    if (!m_pPendingEvent)
        return;
    IQZBuffer* pRecord = m_pPendingEvent;
    // Emptied before the response is called, so that a request for the next event made from inside
    // it finds the slot free.
    m_pPendingEvent = nullptr;
    IQZPacket* pPacket = PlainMakePacket(m_pContext, pRecord, m_ulPendingEventTime, 1, 1, 0);
    if (IQZFormatResponse* pResponse = PacketResponse())
        pResponse->PacketReady(pPacket ? QZR_OK : QZR_OUTOFMEMORY, pPacket);
    QZReleaseAndNull(pPacket);
    pRecord->Release();
}

void CKaldorAuvelaFileFormat::CompanionEnded()
{
    m_bCompanionEnded = true;
    // While audio is still playing only the flag is kept, and BlockRead reports the event stream's
    // end after the audio's.
    if (!m_bAudioEnded)
        return;
    if (IQZFormatResponse* pResponse = PacketResponse()) {
        pResponse->StreamDone(0);
        pResponse->StreamDone(1);
    }
}

QZRESULT CKaldorAuvelaFileFormat::Seek(uint32_t ulTime)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    AddRef();
    // Rounds down to the block containing the time: 1250 ms with 120 ms blocks gives 10. A
    // duration of 0 gives block 0 instead of a division by zero.
    uint32_t ulIndex = m_dBlockDuration > 0 ? uint32_t(std::min(double(ulTime) / m_dBlockDuration, double(UINT32_MAX))) : 0;
    if (m_ucInterleaving && m_unInterleaveFactor > 1)
        ulIndex -= ulIndex % m_unInterleaveFactor;
    m_ulBlockIndex = ulIndex;
    m_ulGroupPosition = 0;
    // Taken from the block, not from the requested time, so that packet times match the data read.
    m_dCurrentTime = double(ulIndex) * m_dBlockDuration;
    m_bAudioEnded = false;
    QZReleaseAndNull(m_pPendingEvent);
    // Events read to their end are read again from the new time; a companion whose header was
    // refused stays silent.
    if (m_bCompanionPresent && !m_bCompanionUnusable && m_pCompanion &&
        m_pCompanion->GetState() == CKDAuvelaEventResponse::kIdle) {
        m_bCompanionEnded = false;
        if (QZ_FAILED(m_pCompanion->SeekTo(ulTime)))
            m_bCompanionEnded = true;
    }
    // Computed in 64 bits so that a far seek cannot wrap to a wrong place; an offset the file's
    // 32-bit seek cannot take is refused below.
    const uint64_t ullOffset = uint64_t(m_ulDataStart) + uint64_t(ulIndex) * m_unBlockSize;
    m_state = kSeeking;
    QZRESULT res = ullOffset <= UINT32_MAX ? m_pFileObject->Seek(uint32_t(ullOffset), false) : QZR_INVALID_PARAMETER;
    // The state shows whether SeekDone has already run inside the call, so a failure is reported
    // only once. The result goes to the response, and the caller gets QZR_OK.
    if (QZ_FAILED(res) && m_state == kSeeking) {
        m_state = kIdle;
        if (m_pResponse)
            m_pResponse->SeekDone(res);
    }
    Release();
    return QZR_OK;
}
