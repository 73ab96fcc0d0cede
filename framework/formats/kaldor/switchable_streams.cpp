/*
 * Plays a logical stream made of several physical streams and moves between them as rules are
 * subscribed and unsubscribed. While the stream starts up, the logical stream keeps subscriptions
 * for readers that are not initialised and hands them over in StreamInitDone; afterwards it
 * directs them to the reader opened first. That reader marks rules as pending and settles them
 * against packet headers, so each GetPacket ends in a payload, a switch-off packet, a stream
 * switch or the end of the stream. The audio variants add rule flags, spread timestamps and a
 * longer preroll.
 */
#include "framework/formats/kaldor/switchable_streams.h"

#include <string>

#include "framework/formats/kaldor/interleaved_streams.h"
#include "framework/runtime/rule_flags.h"

namespace {

// Keeps a reader alive to the end of a scope in which a callback may drop the last outside
// reference to it.
class SwitchableReaderHold {
public:
    explicit SwitchableReaderHold(CPhysicalStream* p) : m_p(p) { m_p->AddRef(); }
    ~SwitchableReaderHold() { m_p->Release(); }
    SwitchableReaderHold(const SwitchableReaderHold&) = delete;
    SwitchableReaderHold& operator=(const SwitchableReaderHold&) = delete;

private:
    CPhysicalStream* m_p;
};

}  // namespace

// The logical stream.

CPhysicalStream* CSwitchableLogicalStream::CreatePhysicalStream(uint16_t unIndex)
{
    return new (std::nothrow) CSwitchablePhysicalStream(unIndex);
}

// Makes a new state for each caller, which owns it: the logical stream uses one while starting up
// and each reader has its own. Null means that the stream has no rule book or that memory ran out.
CASMRuleState* CSwitchableLogicalStream::CreateASMRuleState()
{
    const NameValueProperty* pBook = FindProperty("ASMRuleBook", NameValueProperty::kString);
    if (!pBook)
        return nullptr;
    return new (std::nothrow)
        CASMRuleState(RuleCount(), reinterpret_cast<const char*>(pBook->value_data), pBook->value_length);
}

// Reduces an integer property to 0 or 1: missing, unreadable and zero values give 0, and a value
// of 7 gives 1.
uint32_t CSwitchableLogicalStream::FlagProperty(const char* pszName) const
{
    const NameValueProperty* pProperty = FindProperty(pszName, NameValueProperty::kInteger);
    uint32_t ulValue = 0;
    return pProperty && pProperty->IntegerValue(ulValue) && ulValue != 0 ? 1 : 0;
}

uint32_t CSwitchableLogicalStream::GetSeekGreaterOnSwitch()
{
    return FlagProperty("SeekGreaterOnSwitch");
}

uint32_t CSwitchableLogicalStream::GetMinimumSwitchOverlap()
{
    return FlagProperty("MinimumSwitchOverlap");
}

// The caller owns the map. Null stands for a stream without the property, which the audio reader
// treats as flags of 0 for each rule.
KaldorRuleFlagMap* CSwitchableLogicalStream::CreateRuleToFlagMap()
{
    const NameValueProperty* pFlags = FindProperty("KDFF 1.0 Flags", NameValueProperty::kBuffer);
    if (!pFlags)
        return nullptr;
    auto* pMap = new (std::nothrow) KaldorRuleFlagMap;
    // A value too short for its count makes an empty map.
    if (pMap)
        QZReadRuleFlags(pFlags->value_data, pFlags->value_length, pMap->flags);
    return pMap;
}

QZRESULT CSwitchableLogicalStream::Init(uint16_t unStreamNumber, IUnknown* pContext,
                                        IQZCommonClassFactory* pClassFactory, CStreamResponse* pResponse,
                                        IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset)
{
    if (m_bInitialised)
        return QZR_UNEXPECTED;
    // Made before the base class starts, because Subscribe and StreamInitDone record and look up
    // pending rules in it. Without a rule book the failure goes to the owner as StreamInitDone,
    // and the owner's result is returned.
    m_pRuleState.reset(CreateASMRuleState());
    if (!m_pRuleState)
        return pResponse ? pResponse->StreamInitDone(unStreamNumber, QZR_INVALID_FILE) : QZR_INVALID_FILE;
    return CLogicalStream::Init(unStreamNumber, pContext, pClassFactory, pResponse, pFileObject, ulDataOffset,
                                ulIndexOffset);
}

// Ends the start-up phase for rules: with the state gone, StreamInitDone no longer hands
// subscriptions over, and the reader's own state decides from here on.
QZRESULT CSwitchableLogicalStream::CompleteInitialUnsubscribes()
{
    m_pRuleState.reset();
    return CLogicalStream::CompleteInitialUnsubscribes();
}

void CSwitchableLogicalStream::LogRuleMapError(uint16_t unRule)
{
    // A rule beyond the table is reported with physical stream 0 instead of reading past the end
    // of the array.
    const uint16_t unPhysical = unRule < RuleCount() ? m_logicalStream.rule_to_physical_stream[unRule] : 0;
    ReportError(QZR_FAIL, "Kaldor File Format: Invalid Rule: Logical rule " + std::to_string(int(unRule)) +
                              " maps to bad physical stream " + std::to_string(unsigned(unPhysical)) + " in file \"" +
                              FileName() + "\".  File may contain corrupt data.");
}

// Takes one of three ways: once the initial unsubscribes are done, to the reader opened first;
// before that, to the rule's own reader if it is initialised; else the rule is marked as pending
// until StreamInitDone.
QZRESULT CSwitchableLogicalStream::Subscribe(uint16_t unStreamNumber, uint16_t unRule)
{
    if (unStreamNumber != m_unStreamNumber || (m_bInitialUnsubscribesDone && m_unOpenCount > 1))
        return QZR_UNEXPECTED;
    if (unRule >= RuleCount()) {
        ReportError(QZR_INVALID_PARAMETER, "Kaldor File Format: Invalid Parameter: Cannot subscribe to logical rule " +
                                               std::to_string(unsigned(unRule)) + " (out of range 0 - " +
                                               std::to_string(unsigned(RuleCount())) + ") in file \"" + FileName() +
                                               "\".  File may contain corrupt data.");
        return QZR_INVALID_PARAMETER;
    }
    uint16_t unIndex = 0;
    QZRESULT res = MapRuleToStream(unRule, unIndex);
    if (QZ_FAILED(res)) {
        LogRuleMapError(unRule);
        return res;
    }
    // The rule may belong to another physical stream than the one being read; the reader then
    // takes that stream as its switch target. An index of 0xFFFF means that no reader has been
    // opened.
    if (m_bInitialUnsubscribesDone) {
        if (m_unFirstOpened == 0xFFFF || !m_pPhysicalStreams[m_unFirstOpened])
            return QZR_UNEXPECTED;
        m_pPhysicalStreams[m_unFirstOpened]->Subscribe(unStreamNumber, unRule);
        return QZR_OK;
    }
    CPhysicalStream* pReader = unIndex < m_pPhysicalStreams.size() ? m_pPhysicalStreams[unIndex] : nullptr;
    if (!pReader) {
        // Marked before the base call, so that StreamInitDone finds the rule even if it is reached
        // from inside that call.
        if (m_pRuleState)
            m_pRuleState->StartSubscribePending(unRule);
        return CLogicalStream::Subscribe(unStreamNumber, unRule);
    }
    if (pReader->IsInitialized())
        pReader->Subscribe(unStreamNumber, unRule);
    else if (m_pRuleState)
        m_pRuleState->StartSubscribePending(unRule);
    return QZR_OK;
}

// After a switch the reader opened first may be reading a stream whose own slot is empty, so an
// empty slot falls back to that reader. The reader itself refuses rules that are not of the stream
// it reads.
QZRESULT CSwitchableLogicalStream::Unsubscribe(uint16_t unStreamNumber, uint16_t unRule)
{
    uint16_t unIndex = 0;
    QZRESULT res = MapRuleToStream(unRule, unIndex);
    if (QZ_FAILED(res))
        return res;
    CPhysicalStream* pReader = unIndex < m_pPhysicalStreams.size() ? m_pPhysicalStreams[unIndex] : nullptr;
    if (!pReader) {
        if (m_unFirstOpened == 0xFFFF || !m_pPhysicalStreams[m_unFirstOpened])
            return QZR_UNEXPECTED;
        pReader = m_pPhysicalStreams[m_unFirstOpened];
    }
    return pReader->Unsubscribe(unStreamNumber, unRule);
}

// Hands a freshly initialised reader the rules that were waiting for it. With rules 0 and 1 on
// stream 0 and rules 2 and 3 on stream 1, the call for index 1 passes on 2 and 3, if pending, and
// leaves the others marked for their own reader.
QZRESULT CSwitchableLogicalStream::StreamInitDone(uint16_t unIndex, QZRESULT status)
{
    if (QZ_SUCCEEDED(status) && m_pRuleState && unIndex < m_pPhysicalStreams.size() && m_pPhysicalStreams[unIndex]) {
        CPhysicalStream* pReader = m_pPhysicalStreams[unIndex];
        for (uint16_t r = 0; r < RuleCount(); ++r) {
            uint16_t unRuleIndex = 0;
            QZRESULT res = MapRuleToStream(r, unRuleIndex);
            // The mapping is checked before the pending mark, so a bad entry reached in this loop
            // fails the init even if nobody subscribed to that rule.
            if (QZ_FAILED(res)) {
                LogRuleMapError(r);
                status = res;
                break;
            }
            if (m_pRuleState->m_pSubsPending[r] && unRuleIndex == unIndex) {
                pReader->Subscribe(m_unStreamNumber, r);
                m_pRuleState->CompleteSubscribe(r);
            }
        }
    }
    return CLogicalStream::StreamInitDone(unIndex, status);
}

QZRESULT CSwitchableLogicalStream::StreamCloseDone(uint16_t unIndex, QZRESULT status)
{
    if (m_unPending == 1)
        m_pRuleState.reset();
    return CLogicalStream::StreamCloseDone(unIndex, status);
}

// The reader.

QZRESULT CSwitchablePhysicalStream::Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext,
                                         CLogicalStream* pLogical, IQZFileObject* pFileObject, uint32_t ulDataOffset,
                                         uint32_t ulIndexOffset)
{
    if (m_state != PSStateReady || !pLogical)
        return QZR_UNEXPECTED;
    m_bSeekGreaterOnSwitch = pLogical->GetSeekGreaterOnSwitch() != 0;
    m_ulMinimumSwitchOverlap = pLogical->GetMinimumSwitchOverlap();
    // The reader's own state, separate from the logical stream's, which is dropped once start-up
    // is over. Failure here is only returned; this class makes no callback for it.
    m_pRuleState.reset(pLogical->CreateASMRuleState());
    if (!m_pRuleState)
        return QZR_INVALID_FILE;
    return CPhysicalStream::Init(unIndex, unStreamNumber, pContext, pLogical, pFileObject, ulDataOffset, ulIndexOffset);
}

QZRESULT CSwitchablePhysicalStream::CloseDone(QZRESULT status)
{
    SwitchableReaderHold hold(this);
    // Without the state, Subscribe, Unsubscribe and GetPacket answer QZR_UNEXPECTED, so a late
    // call does no work on a closed reader.
    m_pRuleState.reset();
    return CPhysicalStream::CloseDone(status);
}

// Nothing switches here: the call notes the target and marks the rule, and GetPacket or
// PacketHeaderRead switches when the rule state allows it.
QZRESULT CSwitchablePhysicalStream::Subscribe(uint16_t unStreamNumber, uint16_t unRule)
{
    if (unStreamNumber != m_unStreamNumber || !m_pRuleState || !m_pLogicalStream)
        return QZR_UNEXPECTED;
    uint16_t unIndex = 0;
    QZRESULT res = m_pLogicalStream->MapRuleToStream(unRule, unIndex);
    if (QZ_FAILED(res))
        return res;
    // Reading stream 0, a rule of stream 1 sets target 1, and a second rule of stream 1 keeps it.
    // A rule of stream 2 then cancels that switch and sets target 2. The cancel must come before
    // the new rule is marked, or it could take the new mark with it.
    if (unIndex != m_unReadIndex || SwitchPending()) {
        if (SwitchPending() && m_unSwitchTarget != unIndex)
            m_pRuleState->CancelStreamSwitch();
        m_unSwitchTarget = unIndex;
    }
    m_pRuleState->StartSubscribePending(unRule);
    return QZR_OK;
}

// Marks the rule only; it stays subscribed until a suitable packet, a switch or the end of the
// data completes it. Rules of a stream other than the one being read are refused.
QZRESULT CSwitchablePhysicalStream::Unsubscribe(uint16_t unStreamNumber, uint16_t unRule)
{
    if (unStreamNumber != m_unStreamNumber || !m_pRuleState || !m_pLogicalStream)
        return QZR_UNEXPECTED;
    uint16_t unIndex = 0;
    if (QZ_FAILED(m_pLogicalStream->MapRuleToStream(unRule, unIndex)) || unIndex != m_unReadIndex)
        return QZR_UNEXPECTED;
    m_pRuleState->StartUnsubscribePending(unRule);
    return QZR_OK;
}

// With a switch waiting, the pending unsubscribes are completed together before the position
// moves, instead of one at a time at packets of the old position.
QZRESULT CSwitchablePhysicalStream::Seek(uint16_t unIndex, uint32_t ulTime)
{
    if (SwitchPending() && m_pRuleState)
        m_pRuleState->CompleteAllUnsubscribes();
    return CPhysicalStream::Seek(unIndex, ulTime);
}

void CSwitchablePhysicalStream::UpdateRuleState(CASMRuleState* pState, PacketHeader1& header)
{
    if (pState && header.asm_rule < pState->m_unNumRules)
        pState->m_pASMFlags[header.asm_rule] = header.asm_flags;
}

void CSwitchablePhysicalStream::CompleteStreamSwitch(uint16_t)
{
    if (m_pRuleState)
        m_pRuleState->CompleteStreamSwitch();
}

// Does one step per request, in an order that matters: switch-off packets still owed go out before
// a new switch begins, and a waiting switch is tried before more of the current stream is read.
QZRESULT CSwitchablePhysicalStream::GetPacket(uint16_t unIndex, uint16_t unStreamNumber)
{
    if (m_state != PSStateReady || unStreamNumber != m_unStreamNumber || !m_pRuleState)
        return QZR_UNEXPECTED;
    SwitchableReaderHold hold(this);
    m_unCallbackIndex = unIndex;
    if (m_bSwitchOffsPending && m_pRuleState->AnyPendingUnsubscribes())
        SendNextSwitchOff();
    else if (SwitchPending() && m_pRuleState->CanSwitchStreamsNow())
        DoStreamSwitch(true);
    else
        ReadNextHeader();
    return QZR_OK;
}

// Tells the owner that a rule has ended: no buffer, time 0, and the 0x02 flag that
// PacketHeaderRead also requires before it completes an unsubscribe.
void CSwitchablePhysicalStream::SendSwitchOffPacket(uint16_t unRule)
{
    DeliverPacket(nullptr, 0, 0x02, unRule);
}

// At least one unsubscribe must be pending. The bookkeeping is finished before the packet goes
// out, because the owner may ask for the next one from inside the delivery and must not get the
// same rule again.
void CSwitchablePhysicalStream::SendNextSwitchOff()
{
    const uint16_t unRule = m_pRuleState->GetNextPendingUnsubscribe();
    m_pRuleState->CompleteUnsubscribe(unRule);
    m_bSwitchOffsPending = m_pRuleState->AnyPendingUnsubscribes();
    SendSwitchOffPacket(unRule);
}

// The owner gets a switch-off packet for each pending unsubscribe before the end is reported. With
// two rules pending, two requests are answered that way and a later one gets the end.
void CSwitchablePhysicalStream::EndOfData()
{
    if (m_pRuleState && m_pRuleState->AnyPendingUnsubscribes()) {
        SendNextSwitchOff();
        return;
    }
    EndOfStream();
}

void CSwitchablePhysicalStream::PacketHeaderRead(PacketHeader1& header)
{
    // The lower bound is tested first because the subtraction behind it would wrap for a shorter
    // length. A header that fails ends the data like a normal end, without an error report.
    if (!m_pRuleState || !m_pLogicalStream || header.object_version != 1 || header.length < KD_PACKET_HEADER1_SIZE ||
        header.length - KD_PACKET_HEADER1_SIZE > CInterleavedStreams::kMaxPayload) {
        EndOfData();
        return;
    }
    // Packets number their rules within their physical stream; the offset makes them logical
    // rules, so rule 1 with offset 2 becomes 3. The sum is kept in 32 bits so that 65535 + 2 fails
    // the range check instead of wrapping to rule 1.
    const uint32_t g = uint32_t(header.asm_rule) + m_pLogicalStream->RuleOffset(m_unReadIndex);
    if (g >= m_pLogicalStream->RuleCount()) {
        const char* pszName = nullptr;
        if (m_pFileObject)
            m_pFileObject->GetFilename(pszName);
        if (m_pErrorMessages) {
            const std::string text = std::string("Kaldor File Format: Invalid data in file <") + (pszName ? pszName : "") +
                                     ">, remove from system (rule " + std::to_string(int(g)) + " out of range).";
            m_pErrorMessages->Report(1, QZR_INVALID_FILE, 0, text.c_str(), nullptr);
        }
        EndOfData();
        return;
    }
    m_ulPayloadLength = header.length - KD_PACKET_HEADER1_SIZE;
    const uint16_t rule = uint16_t(g);
    // From here on the header carries the logical rule, which the payload and skip steps read back
    // from m_packetHeader.
    header.asm_rule = rule;
    m_packetHeader = header;
    CASMRuleState& state = *m_pRuleState;
    if (state.m_pSubsPending[rule]) {
        // The switch has been made but its completion waits for a packet later than the last
        // packet time: with 1000 as that time, a packet at 1000 leaves the rule pending and one at
        // 1001 completes it.
        if (m_bDeferSwitchCompletion && !SwitchPending()) {
            if (header.timestamp > m_ulLastPacketTime) {
                CompleteStreamSwitch(m_unReadStreamNumber);
                m_bDeferSwitchCompletion = false;
            }
        } else if (CanSubscribeThisPacket(header) && state.CanSubscribeNow(rule)) {
            state.CompleteSubscribe(rule);
        }
    }
    // Read after the step above, so the packet that completes a subscription can itself be
    // delivered.
    if (state.m_pSubscribed[rule]) {
        // The unsubscribe takes effect at a packet with the 0x02 flag. Its payload is skipped to
        // bring the file to the next header, and SwitchOffSkipDone then sends a switch-off packet
        // in its place.
        if (state.m_pUnsubPending[rule] && (header.asm_flags & 0x02) && state.CanUnsubscribeNow(rule)) {
            state.CompleteUnsubscribe(rule);
            SeekTo(PSStateSkipSwitchOff, m_ulPayloadLength, true);
        } else {
            ReadBytes(PSStateReadPayload, m_ulPayloadLength);
        }
        return;
    }
    // A packet nobody subscribed to is also a chance to switch. The state goes back to ready
    // first, the same state in which GetPacket starts a switch.
    if (SwitchPending() && state.CanSwitchStreamsNow()) {
        m_state = PSStateReady;
        DoStreamSwitch(true);
        return;
    }
    // The owner's request is still unanswered, so the reader passes over this payload and keeps
    // looking for a packet to deliver.
    m_bPacketWanted = true;
    SeekTo(PSStateSeekPacket, m_ulPayloadLength, true);
}

void CSwitchablePhysicalStream::PayloadRead(IQZBuffer* pBuffer)
{
    // Ready before the delivery, since GetPacket refuses any other state and the owner may call it
    // from the callback.
    m_state = PSStateReady;
    // Must run before the delivery: an override may change the timestamp in m_packetHeader, and
    // the flags sent are those of the rule state, not those of the header.
    UpdateRuleState(m_pRuleState.get(), m_packetHeader);
    const uint16_t rule = m_packetHeader.asm_rule;
    DeliverPacket(pBuffer, m_packetHeader.timestamp, m_pRuleState->m_pASMFlags[rule], rule);
}

void CSwitchablePhysicalStream::SwitchOffSkipDone()
{
    SendSwitchOffPacket(m_packetHeader.asm_rule);
}

// The audio variants.

CEWLogicalStream::CEWLogicalStream(const KDFFPLINMediaProperties& media) : CSwitchableLogicalStream(media)
{
    // The file's own preroll is kept before the doubling: 3000 becomes 6000, with 3000 left in
    // m_ulActualPreroll.
    m_ulActualPreroll = m_pMediaProps->preroll;
    m_pMediaProps->preroll *= 2;
}

CPhysicalStream* CEWLogicalStream::CreatePhysicalStream(uint16_t unIndex)
{
    return new (std::nothrow) CEWPhysicalStream(unIndex);
}

// Fills one duration per physical stream, by index rather than stream number. An entry stays 0 if
// its stream number lies beyond the media array or its type-specific data does not unpack, and 0
// leaves timestamps unspread.
void CEWLogicalStream::InitBlockDurations(const KDFFPLINMediaProperties* pMedia, uint16_t unCount)
{
    m_pBlockDurations.assign(PhysicalStreamCount(), 0.0f);
    for (uint16_t i = 0; i < PhysicalStreamCount(); ++i) {
        const uint16_t n = PhysicalStreamNumber(i);
        if (!pMedia || n >= unCount)
            continue;
        AudioTypeSpecificData audio;
        if (audio.unpack(pMedia[n].type_specific_data, pMedia[n].type_specific_len))
            m_pBlockDurations[i] = float(audio.BlockDurationMs());
    }
}

QZRESULT CEWLogicalStream::CreateStreamStructures(const KDFFPLINMediaProperties* pMedia, uint16_t unCount)
{
    // Filled before the base class builds its structures, so the table is there when a reader's
    // Init asks for its copy.
    InitBlockDurations(pMedia, unCount);
    return CSwitchableLogicalStream::CreateStreamStructures(pMedia, unCount);
}

QZRESULT CEWPhysicalStream::Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext,
                                 CLogicalStream* pLogical, IQZFileObject* pFileObject, uint32_t ulDataOffset,
                                 uint32_t ulIndexOffset)
{
    QZRESULT res = CSwitchablePhysicalStream::Init(unIndex, unStreamNumber, pContext, pLogical, pFileObject,
                                                   ulDataOffset, ulIndexOffset);
    if (QZ_SUCCEEDED(res) && pLogical) {
        m_pRuleFlags.reset(pLogical->CreateRuleToFlagMap());
        // The cast relies on these readers being created by CEWLogicalStream::CreatePhysicalStream
        // and initialised with that same logical stream.
        m_pBlockDurations = static_cast<CEWLogicalStream*>(pLogical)->CreateBlockDurations();
    }
    return res;
}

// Spreads packets that share one timestamp over the time they cover. With a group time of 1000 and
// a duration of 46.4, the first packet keeps 1000, the second gets 1046 and the third 1092, the
// fraction being cut off. The header is changed in place, so PayloadRead delivers the new time.
void CEWPhysicalStream::UpdateRuleState(CASMRuleState* pState, PacketHeader1& header)
{
    if (!pState)
        return;
    const uint16_t r = header.asm_rule;
    const uint16_t unFlags = m_pRuleFlags ? m_pRuleFlags->FlagsOf(r) : 0;
    if (unFlags & 0x02) {
        // The first packet of a group: its flags go to its own rule and the next one's.
        m_unBlockCount = 1;
        m_ulGroupTime = header.timestamp;
        if (r < pState->m_unNumRules)
            pState->m_pASMFlags[r] = header.asm_flags;
        // The second packet of the group comes under the next rule and keeps these flags, as the
        // clearing below starts with the third. The bound matters when the group's rule is the
        // last one.
        if (r + 1 < pState->m_unNumRules)
            pState->m_pASMFlags[r + 1] = header.asm_flags;
        return;
    }
    if (m_unBlockCount >= 2 && r < pState->m_unNumRules)
        pState->m_pASMFlags[r] = 0;
    // A packet with a time of its own keeps it; only repeats of the group's time are moved.
    if (header.timestamp == m_ulGroupTime) {
        const float fDuration = m_unReadIndex < m_pBlockDurations.size() ? m_pBlockDurations[m_unReadIndex] : 0.0f;
        header.timestamp = m_ulGroupTime + uint32_t(float(m_unBlockCount) * fDuration);
    }
    ++m_unBlockCount;
}
