/*
 * Presents several physical streams of one file as a single logical stream whose packets come out
 * in time order. Init sizes the per-reader tables, Subscribe then opens a reader for a rule, and a
 * small helper object fetches a file object for that reader before initialising it. Readers answer
 * through callbacks, and the callbacks for opening, seeking, first packets and closing share one
 * countdown, m_unPending, so the next step starts when the last reader has answered. m_state says
 * which step the countdown belongs to: opening, an optional initial seek, open, running, and
 * seeking back to running. While running, one packet per reader waits in a slot, and asking a
 * reader for its next packet is what sends its waiting one out.
 */
#include "framework/formats/kaldor/logical_stream.h"

#include <strings.h>

#include <cstring>

#include "framework/formats/kaldor/physical_stream.h"
#include "framework/formats/kaldor/switchable_streams.h"
#include "framework/runtime/qz_guids.h"

namespace {

// Holds a reference on an object while a step may lead to its last release.
template <class T>
class LogicalStreamHold {
public:
    // The pointer must not be null, since it is dereferenced here and again in the destructor.
    explicit LogicalStreamHold(T* p) : m_p(p) { m_p->AddRef(); }
    ~LogicalStreamHold() { m_p->Release(); }
    LogicalStreamHold(const LogicalStreamHold&) = delete;
    LogicalStreamHold& operator=(const LogicalStreamHold&) = delete;

private:
    T* m_p;
};

// CreateLogicalStream picks CEWLogicalStream for these four types and CSwitchableLogicalStream for
// the rest.
const char* const kLogicalAuvelaTypes[] = {"logical-audio/x-qj-auvela", "logical-audio/x-qj-auvela-encrypted",
                                           "logical-audio/x-qj-multirate-auvela",
                                           "logical-audio/x-qj-multirate-auvela-encrypted"};

// Pairs a logical type with the type reported in the stream header. Rows are needed where cutting
// off "logical-" is not enough, because "multirate-" has to go as well.
struct LogicalMimeRow {
    const char* pszLogical;
    const char* pszServed;
};
const LogicalMimeRow kLogicalMimeRows[] = {
    {"logical-audio/x-qj-multirate-auvela", "audio/x-qj-auvela"},
    {"logical-audio/x-qj-multirate-auvela-encrypted", "audio/x-qj-auvela-encrypted"},
    {"logical-video/x-qj-multirate-vistrel", "video/x-qj-vistrel"},
    {"logical-video/x-qj-multirate-vistrel-encrypted", "video/x-qj-vistrel-encrypted"},
    {"logical-application/x-qj-multirate-tallivo", "application/x-qj-tallivo"},
    {"logical-application/x-qj-multirate-tallivo-encrypted", "application/x-qj-tallivo-encrypted"},
    {"logical-application/x-qj-multirate-imagemap", "application/x-qj-imagemap"},
    {"logical-application/x-qj-multirate-imagemap-encrypted", "application/x-qj-imagemap-encrypted"},
};

// These three lists are compared with the type after KaldorFixUpMime, so their entries carry no
// "logical-" prefix.
const char* const kLogicalVideoTypes[] = {"video/x-qj-vistrel", "video/x-qj-vistrel-encrypted",
                                          "video/x-qj-multirate-vistrel", "video/x-qj-multirate-vistrel-encrypted"};
const char* const kLogicalAudioTypes[] = {"audio/x-qj-auvela", "audio/x-qj-auvela-encrypted",
                                          "audio/x-qj-multirate-auvela", "audio/x-qj-multirate-auvela-encrypted"};
const char* const kLogicalEventTypes[] = {"application/x-qj-tallivo", "application/x-qj-tallivo-encrypted",
                                          "syncMM/x-qj-vistrel", "syncMM/x-qj-vistrel-encrypted"};

// The comparison is exact and case-sensitive. N is deduced from the array, so a list can grow
// without a separate count.
template <size_t N>
bool LogicalTypeListed(const std::string& mime, const char* const (&types)[N])
{
    for (const char* pszType : types)
        if (mime == pszType)
            return true;
    return false;
}

// Appends the low 16 bits, high byte first, and drops the rest: 0x1234 becomes 0x12, 0x34.
// LogicalPutU32 relies on that cut when it passes its full value for the lower half.
void LogicalPutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void LogicalPutU32(std::vector<uint8_t>& out, uint32_t v)
{
    LogicalPutU16(out, v >> 16);
    LogicalPutU16(out, v);
}

}  // namespace

// Turns a logical type into the served one, with unSize as the room for the text and its
// terminator. "logical-video/x-qj-multirate-vistrel" becomes "video/x-qj-vistrel", 18 characters,
// which needs an unSize of at least 19 to come back whole.
std::string KaldorFixUpMime(const uint8_t* pMime, uint32_t ulLength, size_t unSize)
{
    std::string out;
    for (const LogicalMimeRow& row : kLogicalMimeRows) {
        if (KaldorMimeIs(pMime, ulLength, row.pszLogical)) {
            out = row.pszServed;
            // A table result that is too long is cut to unSize - 1 characters. The test for zero
            // keeps the subtraction from wrapping round to a huge length.
            return out.substr(0, unSize ? unSize - 1 : 0);
        }
    }
    const char* p = reinterpret_cast<const char*>(pMime);
    if (!p)
        return out;
    // The length must exceed 8 so that something is left after the prefix. The text is taken by
    // length and need not be terminated.
    if (ulLength > 8 && strncasecmp(p, "logical-", 8) == 0)
        out.assign(p + 8, ulLength - 8);
    else
        out.assign(p, ulLength);
    // Unlike a table result, a text that does not fit with its terminator is given up whole and
    // comes back empty.
    return out.size() < unSize ? out : std::string();
}

// The caller receives one reference and must release it. The result is null when the allocation
// fails.
CLogicalStream* CLogicalStream::CreateLogicalStream(const KDFFPLINMediaProperties& media)
{
    bool bAudio = false;
    for (const char* pszType : kLogicalAuvelaTypes)
        bAudio = bAudio || KaldorMimeIs(media.mime_type, media.mime_type_size, pszType);
    CLogicalStream* pStream = bAudio ? new (std::nothrow) CEWLogicalStream(media)
                                     : new (std::nothrow) CSwitchableLogicalStream(media);
    if (pStream)
        pStream->AddRef();
    return pStream;
}

CLogicalStream::CLogicalStream(const KDFFPLINMediaProperties& media)
    : m_pMediaProps(std::make_unique<KDFFPLINMediaProperties>(media))
{
    // The prefix has 14 characters, so 15 is the shortest size with a subtype behind it. The size
    // test comes first and keeps strncasecmp from reading beyond a shorter type.
    m_bIsVideo = media.mime_type_size >= 15 &&
                 strncasecmp(reinterpret_cast<const char*>(media.mime_type), "logical-video/", 14) == 0;
}

CLogicalStream::~CLogicalStream()
{
    for (size_t i = 0; i < m_pPhysicalStreams.size(); ++i) {
        // Entries are null for physical streams that no Subscribe opened.
        if (CPhysicalStream* pReader = m_pPhysicalStreams[i]) {
            pReader->Detach();
            // A reader that is already closing is not told to close a second time.
            if (pReader->State() != CPhysicalStream::PSStateClosing)
                pReader->Close(uint16_t(i));
            pReader->Release();
        }
    }
    for (PacketSlot& slot : m_pPacketSlots)
        QZReleaseAndNull(slot.pPacket);
    if (m_pFileObject) {
        m_pFileObject->Close();
        QZReleaseAndNull(m_pFileObject);
    }
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CLogicalStream::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMSource)};
    return QIFind(entries, iid, out);
}

// Returns 0xFFFF for an index outside the list.
uint16_t CLogicalStream::PhysicalStreamNumber(uint16_t unIndex) const
{
    const auto& numbers = m_logicalStream.physical_stream_numbers;
    return unIndex < numbers.size() ? numbers[unIndex] : 0xFFFF;
}

// Gives the first rule that belongs to a physical stream. An index out of range yields
// RuleCount(), the same value CreateStreamStructures stores for a stream that no rule names.
uint16_t CLogicalStream::RuleOffset(uint16_t unIndex) const
{
    return unIndex < m_pRuleOffsets.size() ? m_pRuleOffsets[unIndex] : RuleCount();
}

// Names match without regard to case, but the type must match too. Lengths are compared first,
// since the stored name is read by its length and not up to a terminator. The pointer leads into
// m_logicalStream and must not be released.
const NameValueProperty* CLogicalStream::FindProperty(const char* pszName, uint32_t ulType) const
{
    for (const NameValueProperty& property : m_logicalStream.properties) {
        if (property.type == ulType && property.name_length == strlen(pszName) &&
            strncasecmp(reinterpret_cast<const char*>(property.name), pszName, property.name_length) == 0)
            return &property;
    }
    return nullptr;
}

std::string CLogicalStream::FileName() const
{
    const char* pszName = nullptr;
    if (m_pFileObject)
        m_pFileObject->GetFilename(pszName);
    return pszName ? pszName : "";
}

void CLogicalStream::ReportError(QZRESULT code, const std::string& text) const
{
    if (m_pErrorMessages)
        m_pErrorMessages->Report(1, code, 0, text.c_str(), nullptr);
}

// Goes from rule to physical stream number to index. With physical_stream_numbers {4, 7} and
// rule_to_physical_stream {4, 4, 7}, rule 2 gives number 7 and so index 1.
QZRESULT CLogicalStream::MapRuleToStream(uint16_t unRule, uint16_t& unIndex) const
{
    if (unRule >= RuleCount())
        return QZR_FAIL;
    return MapPhysicalStreamToLogicalStream(m_logicalStream.rule_to_physical_stream[unRule], unIndex);
}

// Physical numbers are the file's own stream numbers, while the reader and slot tables use the
// position in this list. On failure unIndex is left unchanged, which GetStreamHeader relies on.
QZRESULT CLogicalStream::MapPhysicalStreamToLogicalStream(uint16_t unPhysicalNumber, uint16_t& unIndex) const
{
    const auto& numbers = m_logicalStream.physical_stream_numbers;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == unPhysicalNumber) {
            unIndex = uint16_t(i);
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

// The new reader carries no reference for the caller yet; OpenReader adds the one that the table
// holds.
CPhysicalStream* CLogicalStream::CreatePhysicalStream(uint16_t unIndex)
{
    return new (std::nothrow) CPhysicalStream(unIndex);
}

QZRESULT CLogicalStream::CompleteInitialUnsubscribes()
{
    m_bInitialUnsubscribesDone = true;
    return QZR_OK;
}

// Fills two lists parallel to the physical streams: a copy of the media properties and the first
// rule. pMedia is indexed by physical stream number, so unCount must be larger than the highest
// number used. With numbers {4, 7} and rules {4, 4, 7}, the rule offsets become {0, 2}.
QZRESULT CLogicalStream::CreateStreamStructures(const KDFFPLINMediaProperties* pMedia, uint16_t unCount)
{
    m_pPhysicalMediaProps.clear();
    m_pRuleOffsets.clear();
    const uint16_t unPhysical = PhysicalStreamCount();
    if (unPhysical == 0)
        return QZR_UNEXPECTED;
    for (uint16_t i = 0; i < unPhysical; ++i) {
        const uint16_t n = PhysicalStreamNumber(i);
        if (!pMedia || n >= unCount) {
            // Both lists are emptied on failure, so that no half-filled pair with differing
            // lengths remains.
            m_pPhysicalMediaProps.clear();
            m_pRuleOffsets.clear();
            return QZR_UNEXPECTED;
        }
        m_pPhysicalMediaProps.push_back(pMedia[n]);
        // RuleCount() stays in place when no rule names this stream, marking it as without rules.
        uint16_t unFirst = RuleCount();
        for (uint16_t r = 0; r < RuleCount(); ++r) {
            if (m_logicalStream.rule_to_physical_stream[r] == n) {
                unFirst = r;
                break;
            }
        }
        m_pRuleOffsets.push_back(unFirst);
    }
    return QZR_OK;
}

// Works once per object, as m_bInitialised is never reset here. References are taken on the
// context, the class factory and the file object, but not on pResponse, which must therefore stay
// alive until FinishClose clears it.
QZRESULT CLogicalStream::Init(uint16_t unStreamNumber, IUnknown* pContext, IQZCommonClassFactory* pClassFactory,
                              CStreamResponse* pResponse, IQZFileObject* pFileObject, uint32_t,
                              uint32_t ulIndexOffset)
{
    if (m_bInitialised)
        return QZR_UNEXPECTED;
    m_bInitialised = true;
    m_unStreamNumber = unStreamNumber;
    m_pResponse = pResponse;
    if (pContext) {
        pContext->AddRef();
        void* pMessages = nullptr;
        // QueryInterface hands over a reference of its own, so m_pErrorMessages is released
        // separately from m_pContext.
        if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZErrorMessages, &pMessages)))
            m_pErrorMessages = static_cast<IQZErrorMessages*>(pMessages);
    }
    m_pContext = pContext;
    if (pClassFactory)
        pClassFactory->AddRef();
    m_pClassFactory = pClassFactory;
    if (pFileObject)
        pFileObject->AddRef();
    m_pFileObject = pFileObject;
    m_ulIndexOffset = ulIndexOffset;
    // Both tables are indexed by physical stream index and must keep the same length. OpenReader
    // and GetPacket use an index from one to address the other.
    m_pPhysicalStreams.assign(PhysicalStreamCount(), nullptr);
    m_pPacketSlots.assign(PhysicalStreamCount(), PacketSlot());
    return m_pResponse ? m_pResponse->StreamInitDone(m_unStreamNumber, QZR_OK) : QZR_OK;
}

// Opens the reader behind a rule. A second rule of the same physical stream gets QZR_UNEXPECTED,
// because OpenReader finds the table entry taken. Once a packet has been asked for, no further
// reader can be added.
QZRESULT CLogicalStream::Subscribe(uint16_t, uint16_t unRule)
{
    if (m_bInitialUnsubscribesDone)
        return QZR_UNEXPECTED;
    uint16_t unIndex = 0;
    QZRESULT res = MapRuleToStream(unRule, unIndex);
    if (QZ_FAILED(res))
        return res;
    return OpenReader(unIndex);
}

QZRESULT CLogicalStream::Unsubscribe(uint16_t, uint16_t)
{
    return QZR_UNEXPECTED;
}

QZRESULT CLogicalStream::OpenReader(uint16_t unIndex)
{
    if (unIndex >= m_pPhysicalStreams.size() || m_pPhysicalStreams[unIndex])
        return QZR_UNEXPECTED;
    CPhysicalStream* pReader = CreatePhysicalStream(unIndex);
    if (!pReader)
        return QZR_OUTOFMEMORY;
    // Starting the helper can call back into this object before it returns, so the stream is kept
    // alive until the end of the function.
    LogicalStreamHold<CLogicalStream> hold(this);
    // The counts, the state and the table entry must be set before Start. An answer may arrive
    // inside that call, and StreamInitDone would ignore it if the state were not yet opening.
    ++m_unOpenCount;
    ++m_unPending;
    m_state = LSStateOpening;
    if (m_unFirstOpened == 0xFFFF)
        m_unFirstOpened = unIndex;
    pReader->AddRef();
    m_pPhysicalStreams[unIndex] = pReader;
    auto* pManagerResponse = new (std::nothrow) CFSMgrResponse(this, pReader, unIndex);
    if (!pManagerResponse) {
        // The failure goes through the callback like a late one, so the caller sees QZR_OK and
        // learns of it from there.
        StreamInitDone(unIndex, QZR_FAIL);
        return QZR_OK;
    }
    // No pointer to the helper is kept. It gives up its own reference in Fail or at the end of
    // FileObjectReady.
    pManagerResponse->Start();
    return QZR_OK;
}

// Drops the waiting packet. bEnded is true when the reader will deliver nothing more, and false
// when a new packet is expected, as after a seek.
void CLogicalStream::EmptySlot(uint16_t unIndex, bool bEnded)
{
    PacketSlot& slot = m_pPacketSlots[unIndex];
    QZReleaseAndNull(slot.pPacket);
    slot.bEnded = bEnded;
}

// Called once a reader has opened or failed. Success counts down, and the last reader starts the
// postponed seek or a waiting GetPacket.
QZRESULT CLogicalStream::StreamInitDone(uint16_t unIndex, QZRESULT status)
{
    LogicalStreamHold<CLogicalStream> hold(this);
    if (QZ_FAILED(status)) {
        if (m_state == LSStateOpening) {
            // Leaving the opening state makes later answers from the other readers fall through
            // the test below. A further failure takes the other branch, so the error text is
            // reported once.
            m_state = LSStateRunning;
            ReportError(status, "Kaldor File Format:  Invalid Data Header in file \"" + FileName() +
                                    "\".  The file is unreadable.");
            // A packet asked for while the readers were opening will not come.
            if (m_bPacketWanted && m_pResponse) {
                m_bPacketWanted = false;
                m_pResponse->StreamDone(m_unStreamNumber);
            }
        } else if (m_pResponse) {
            m_pResponse->StreamDone(m_unStreamNumber);
        }
        return QZR_OK;
    }
    (void)unIndex;
    if (m_state != LSStateOpening || m_unPending == 0 || --m_unPending != 0)
        return QZR_OK;
    // Zero means that no seek is waiting, since reading begins at the start anyway. Otherwise the
    // countdown is loaded again, this time for the seek answers.
    if (m_ulPendingSeekTime) {
        m_state = LSStateInitialSeek;
        m_unNextIndex = 0xFFFF;
        m_unPending = m_unOpenCount;
        const uint32_t ulTime = m_ulPendingSeekTime;
        for (uint16_t i = 0; i < m_pPhysicalStreams.size(); ++i) {
            if (m_pPhysicalStreams[i]) {
                EmptySlot(i, false);
                m_pPhysicalStreams[i]->Seek(i, ulTime);
            }
        }
        return QZR_OK;
    }
    m_state = LSStateOpen;
    if (m_bPacketWanted) {
        m_bPacketWanted = false;
        GetPacket(m_unStreamNumber);
    }
    return QZR_OK;
}

// Asks for the next packet of the merged stream. It is delivered through StreamPacketReady on
// m_pResponse, and StreamDone is sent instead when nothing is left.
QZRESULT CLogicalStream::GetPacket(uint16_t)
{
    LogicalStreamHold<CLogicalStream> hold(this);
    switch (m_state) {
    case LSStateOpening:
    case LSStateInitialSeek:
        // The request is only noted here. StreamInitDone or StreamSeekDone repeats it when the
        // readers are ready.
        m_bPacketWanted = true;
        m_bInitialUnsubscribesDone = true;
        return QZR_OK;
    case LSStateOpen:
    case LSStateSeeking: {
        CompleteInitialUnsubscribes();
        // Later calls of GetStreamHeader find no per-stream data and write lengths of zero for it.
        m_pPhysicalMediaProps.clear();
        // The countdown must be set before the loop, because a reader may answer from within its
        // GetPacket call. StreamPacketReady lowers it as the slots fill.
        m_unPending = m_unOpenCount;
        QZRESULT res = QZR_OK;
        for (uint16_t i = 0; i < m_pPhysicalStreams.size(); ++i)
            if (m_pPhysicalStreams[i])
                res = m_pPhysicalStreams[i]->GetPacket(i, m_unStreamNumber);
        return res;
    }
    case LSStateRunning:
        break;
    default:
        return QZR_UNEXPECTED;
    }
    // 0xFFFF asks for a new choice. Otherwise the last chosen reader still has the earliest packet
    // and the scan is skipped.
    if (m_unNextIndex == 0xFFFF) {
        m_ulRunnerUpTime = 0xFFFFFFFF;
        uint32_t ulBest = 0xFFFFFFFF;
        for (uint16_t i = 0; i < m_pPacketSlots.size(); ++i) {
            const PacketSlot& slot = m_pPacketSlots[i];
            if (!slot.pPacket || slot.bEnded)
                continue;
            const uint32_t t = slot.pPacket->GetTime();
            // Finds the earliest time and the one after it. With slot times 300, 100 and 200, the
            // first sets best to 300, the second moves 300 to runner-up and becomes best, and the
            // third lowers the runner-up to 200. Reader 1 may then go on until its packets pass
            // 200. On equal times the lower index goes first.
            if (t < m_ulRunnerUpTime) {
                if (t < ulBest) {
                    m_ulRunnerUpTime = ulBest;
                    m_unNextIndex = i;
                    ulBest = t;
                } else {
                    m_ulRunnerUpTime = t;
                }
            }
        }
    }
    // No slot holds a packet, so all that was read has been delivered.
    if (m_unNextIndex == 0xFFFF || !m_pPhysicalStreams[m_unNextIndex])
        return m_pResponse ? m_pResponse->StreamDone(m_unStreamNumber) : QZR_OK;
    // The chosen packet is not sent yet. The reader's next one pushes it out in StreamPacketReady.
    return m_pPhysicalStreams[m_unNextIndex]->GetPacket(m_unNextIndex, m_unStreamNumber);
}

// Has two uses. After opening or a seek it collects one packet per reader, and while running it
// swaps the new packet for the waiting one and sends that on. A failed status is dropped without
// touching the countdown.
QZRESULT CLogicalStream::StreamPacketReady(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket)
{
    if (QZ_FAILED(status))
        return QZR_OK;
    if (unIndex >= m_pPacketSlots.size())
        return QZR_UNEXPECTED;
    LogicalStreamHold<CLogicalStream> hold(this);
    PacketSlot& slot = m_pPacketSlots[unIndex];
    if (m_state == LSStateOpen || m_state == LSStateSeeking) {
        // A reader that ends at once still counts as having answered. Its slot is marked ended,
        // and the end of one reader is not passed on as the end of the whole stream.
        if (status == QZR_AT_END) {
            EmptySlot(unIndex, true);
            status = QZR_OK;
        } else {
            EmptySlot(unIndex, false);
            if (pPacket)
                pPacket->AddRef();
            slot.pPacket = pPacket;
        }
        if (m_unPending == 0 || --m_unPending != 0)
            return QZR_OK;
        const bool bSeeking = m_state == LSStateSeeking;
        m_state = LSStateRunning;
        // A seek is reported as done only now, when the slots are filled again. The caller asks
        // for the first packet itself, whereas after opening a request is already waiting and is
        // served below.
        if (bSeeking)
            return m_pResponse ? m_pResponse->StreamSeekDone(m_unStreamNumber, status) : QZR_OK;
        m_bPacketWanted = false;
        return GetPacket(m_unStreamNumber);
    }
    if (m_state != LSStateRunning)
        return QZR_UNEXPECTED;
    m_bPacketWanted = false;
    // The slot's reference moves to pOut, which is released after the response has been called.
    IQZPacket* pOut = slot.pPacket;
    slot.pPacket = nullptr;
    if (status == QZR_AT_END) {
        // The packet that was waiting still goes out with this call. The mark only keeps the slot
        // out of the next scan.
        slot.bEnded = true;
        m_unNextIndex = 0xFFFF;
        status = QZR_OK;
    } else {
        if (pPacket)
            pPacket->AddRef();
        slot.pPacket = pPacket;
        // The same reader stays chosen while its new packet is no later than the runner-up. With a
        // runner-up of 200, a packet at 150 or 200 keeps it, and one at 250 forces a new scan.
        if (!pPacket || pPacket->GetTime() > m_ulRunnerUpTime)
            m_unNextIndex = 0xFFFF;
    }
    // The slot must not be used after this call, since the response may close the stream and clear
    // the slot table.
    QZRESULT res = m_pResponse ? m_pResponse->StreamPacketReady(m_unStreamNumber, status, pOut) : QZR_OK;
    if (pOut)
        pOut->Release();
    return res;
}

// The end of a reader is treated as a packet answer without a packet, so the one still waiting in
// its slot is sent.
QZRESULT CLogicalStream::StreamDone(uint16_t unIndex)
{
    return StreamPacketReady(unIndex, QZR_AT_END, nullptr);
}

// Moves all open readers to a new time. The answer comes after they have finished and refilled
// their slots: StreamSeekDone sets the seeking state, GetPacket fills, and StreamPacketReady
// reports.
QZRESULT CLogicalStream::Seek(uint16_t, uint32_t ulTime)
{
    LogicalStreamHold<CLogicalStream> hold(this);
    m_bSeekFailed = false;
    if (m_state == LSStateCreated || m_state == LSStateOpening) {
        // The readers cannot seek yet, so the time is kept for StreamInitDone and the caller is
        // answered at once. A packet request noted earlier is cancelled and must be made again.
        m_ulPendingSeekTime = ulTime;
        m_bPacketWanted = false;
        return m_pResponse ? m_pResponse->StreamSeekDone(m_unStreamNumber, QZR_OK) : QZR_OK;
    }
    m_unPending = m_unOpenCount;
    // The earlier choice and the waiting packets belong to the old position, so both are dropped
    // before the readers move.
    m_unNextIndex = 0xFFFF;
    QZRESULT res = QZR_OK;
    for (uint16_t i = 0; i < m_pPhysicalStreams.size(); ++i) {
        if (m_pPhysicalStreams[i]) {
            EmptySlot(i, false);
            res = m_pPhysicalStreams[i]->Seek(i, ulTime);
        }
    }
    return res;
}

QZRESULT CLogicalStream::StreamSeekDone(uint16_t unIndex, QZRESULT status)
{
    LogicalStreamHold<CLogicalStream> hold(this);
    if (QZ_FAILED(status)) {
        // The failure is remembered until the last reader has answered, because the caller gets a
        // single answer for the whole seek.
        m_bSeekFailed = true;
        if (unIndex < m_pPacketSlots.size())
            EmptySlot(unIndex, true);
    }
    if (m_unPending == 0 || --m_unPending != 0)
        return QZR_OK;
    if (m_bSeekFailed) {
        m_bSeekFailed = false;
        m_state = LSStateRunning;
        // The failed reader has no packets any more; the seek says so.
        return m_pResponse ? m_pResponse->StreamSeekDone(m_unStreamNumber, QZR_FAIL) : QZR_OK;
    }
    // The caller was already told of this seek when it was postponed, so success is not reported
    // again. A packet asked for in the meantime is fetched instead.
    if (m_state == LSStateInitialSeek) {
        m_state = LSStateOpen;
        if (m_bPacketWanted) {
            m_bPacketWanted = false;
            return GetPacket(m_unStreamNumber);
        }
        return QZR_OK;
    }
    m_state = LSStateSeeking;
    return GetPacket(m_unStreamNumber);
}

QZRESULT CLogicalStream::Close(uint16_t)
{
    LogicalStreamHold<CLogicalStream> hold(this);
    m_bClosing = true;
    if (!m_bInitialised) {
        // No reader will answer, so the count of 1 lets the direct call below reach zero and
        // finish the close.
        m_unPending = 1;
        return StreamCloseDone(0, QZR_OK);
    }
    // Set ahead of the loop because a reader may report its close from within Close. The last
    // report leads to FinishClose.
    m_unPending = m_unOpenCount;
    for (uint16_t i = 0; i < m_pPhysicalStreams.size(); ++i)
        if (m_pPhysicalStreams[i] && m_pPhysicalStreams[i]->State() != CPhysicalStream::PSStateClosing)
            m_pPhysicalStreams[i]->Close(i);
    return QZR_OK;
}

QZRESULT CLogicalStream::StreamCloseDone(uint16_t, QZRESULT status)
{
    if (m_unPending == 0 || --m_unPending != 0)
        return QZR_OK;
    LogicalStreamHold<CLogicalStream> hold(this);
    FinishClose(status);
    return QZR_OK;
}

// Lets go of the readers, packets, properties and file, then tells the response. The class factory
// is kept until the destructor.
void CLogicalStream::FinishClose(QZRESULT status)
{
    for (CPhysicalStream*& pReader : m_pPhysicalStreams) {
        if (pReader) {
            pReader->Detach();
            QZReleaseAndNull(pReader);
        }
    }
    m_pPhysicalStreams.clear();
    for (PacketSlot& slot : m_pPacketSlots)
        QZReleaseAndNull(slot.pPacket);
    m_pPacketSlots.clear();
    m_pPhysicalMediaProps.clear();
    // GetStreamHeader tests this pointer and returns QZR_UNEXPECTED from here on.
    m_pMediaProps.reset();
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pContext);
    if (m_pFileObject) {
        m_pFileObject->Close();
        QZReleaseAndNull(m_pFileObject);
    }
    // The member is cleared before the call, so nothing that runs during or after it can reach the
    // response again.
    CStreamResponse* pResponse = m_pResponse;
    m_pResponse = nullptr;
    if (pResponse)
        pResponse->StreamCloseDone(m_unStreamNumber, status);
}

void CLogicalStream::ReleaseMediaProperties()
{
    m_pPhysicalMediaProps.clear();
}

// Fills pHeader with the values that describe the logical stream. It needs the media properties
// and the class factory, so it must run between Init and the end of Close, and before the first
// GetPacket if the per-stream data is wanted.
QZRESULT CLogicalStream::GetStreamHeader(uint16_t unStreamNumber, IQZValues* pHeader, bool bRemote)
{
    if (unStreamNumber != m_unStreamNumber || !pHeader || !m_pMediaProps)
        return QZR_UNEXPECTED;
    if (!m_pClassFactory)
        return QZR_UNEXPECTED;
    IQZBuffer* pBuffers[3] = {};
    // All three buffers are made before the header is touched, so a failure here leaves it
    // unchanged.
    for (IQZBuffer*& pBuffer : pBuffers) {
        QZRESULT res = m_pClassFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer));
        if (QZ_FAILED(res) || !pBuffer) {
            for (IQZBuffer*& p : pBuffers)
                QZReleaseAndNull(p);
            return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
        }
    }
    IQZBuffer* pOpaque = pBuffers[0];
    IQZBuffer* pMime = pBuffers[1];
    IQZBuffer* pName = pBuffers[2];

    // The physical streams' type-specific data as one multi-stream header.
    std::vector<uint8_t> opaque;
    // The layout is an identifier, the rule count, a stream index per rule, the stream count, then
    // a 32-bit length and the data for each stream. With numbers {4, 7} and rules {4, 4, 7}, the
    // 16-bit values after the identifier are 3, 0, 0, 1 and 2.
    LogicalPutU32(opaque, KD_MLTI_ID);
    LogicalPutU16(opaque, RuleCount());
    for (uint16_t r = 0; r < RuleCount(); ++r) {
        // A rule without a matching stream keeps this value, which is one past the last valid
        // index.
        uint16_t unIndex = PhysicalStreamCount();
        MapPhysicalStreamToLogicalStream(m_logicalStream.rule_to_physical_stream[r], unIndex);
        LogicalPutU16(opaque, unIndex);
    }
    LogicalPutU16(opaque, PhysicalStreamCount());
    for (uint16_t i = 0; i < PhysicalStreamCount(); ++i) {
        // The list may have been emptied by GetPacket or ReleaseMediaProperties. The stream then
        // keeps its place with a length of zero.
        const KDFFPLINMediaProperties* pMedia = i < m_pPhysicalMediaProps.size() ? &m_pPhysicalMediaProps[i] : nullptr;
        const uint32_t ulLength = pMedia && pMedia->type_specific_data ? pMedia->type_specific_len : 0;
        LogicalPutU32(opaque, ulLength);
        if (ulLength)
            opaque.insert(opaque.end(), pMedia->type_specific_data, pMedia->type_specific_data + ulLength);
    }
    pOpaque->Set(opaque.data(), uint32_t(opaque.size()));

    // This is a reference to the stored properties, so the changes made to preroll below outlast
    // the call.
    KDFFPLINMediaProperties& media = *m_pMediaProps;
    std::string name(reinterpret_cast<const char*>(media.stream_name ? media.stream_name : reinterpret_cast<const uint8_t*>("")),
                     media.stream_name ? media.stream_name_size : 0);
    // The sizes of the name and type buffers include the terminator.
    pName->Set(reinterpret_cast<const uint8_t*>(name.c_str()), uint32_t(name.size() + 1));
    const std::string mime = media.mime_type_size ? KaldorFixUpMime(media.mime_type, media.mime_type_size) : "";
    pMime->Set(reinterpret_cast<const uint8_t*>(mime.c_str()), uint32_t(mime.size() + 1));

    pHeader->SetPropertyBuffer("OpaqueData", pOpaque);
    pHeader->SetPropertyULONG32("StreamNumber", m_unStreamNumber);
    pHeader->SetPropertyULONG32("MaxBitRate", media.max_bit_rate);
    pHeader->SetPropertyULONG32("AvgBitRate", media.avg_bit_rate);
    pHeader->SetPropertyULONG32("MaxPacketSize", media.max_packet_size);
    pHeader->SetPropertyULONG32("AvgPacketSize", media.avg_packet_size);
    pHeader->SetPropertyULONG32("StartTime", media.start_time);

    uint32_t ulPreDecBufSize = 0;
    const bool bVideo = LogicalTypeListed(mime, kLogicalVideoTypes);
    if (bVideo) {
        const uint32_t ulPreroll = media.preroll;
        // Equal average and maximum rates are taken as a constant bit rate, which gets the longer
        // buffer time.
        const bool bConstant = media.avg_bit_rate == media.max_bit_rate;
        uint32_t ulBufferTime = 0;
        if (ulPreroll < 1000) {
            if (m_ulActualPreroll == 0)
                m_ulActualPreroll = ulPreroll;
            // A short preroll is raised by one second, and the value before that is kept for
            // "ActualPreroll". With a constant rate and a preroll of 500, both the preroll and the
            // buffer time become 1500.
            media.preroll = ulPreroll + 1000;
            ulBufferTime = bConstant ? ulPreroll + 1000 : ulPreroll;
        } else {
            ulBufferTime = bConstant ? 2 * ulPreroll : ulPreroll;
        }
        // Bits per second times milliseconds, divided by 8000, gives bytes, and adding 7999 rounds
        // up. At 800000 bits per second and 1500 ms the result is 150000. The product needs 64
        // bits, and a result beyond 32 bits is held at the maximum.
        const uint64_t ullBytes = (uint64_t(media.max_bit_rate) * ulBufferTime + 7999) / 8000;
        ulPreDecBufSize = ullBytes > 0xFFFFFFFFull ? 0xFFFFFFFF : uint32_t(ullBytes);
        IUnknown* pEngine = nullptr;
        if (m_pContext && !bRemote &&
            QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&pEngine))) &&
            pEngine) {
            // The interface is only a sign that a client engine is present, so its reference is
            // dropped at once.
            pEngine->Release();
            // With a local engine the preroll is limited to 4000. A value of 6000 is passed on as
            // "StreamingPreroll", and as "ActualPreroll" if no earlier value was kept.
            if (media.preroll > 4000) {
                if (m_ulActualPreroll == 0)
                    m_ulActualPreroll = media.preroll;
                pHeader->SetPropertyULONG32("StreamingPreroll", media.preroll);
                media.preroll = 4000;
            }
        }
    }
    if (bVideo || LogicalTypeListed(mime, kLogicalAudioTypes))
        pHeader->SetPropertyULONG32("EndOneRuleEndAll", 1);
    if (LogicalTypeListed(mime, kLogicalEventTypes)) {
        pHeader->SetPropertyULONG32("CanBeStoppedAnyTime", 1);
        media.preroll = 0;
    }
    // Written after the branches above, since each of them may have changed the value.
    pHeader->SetPropertyULONG32("Preroll", media.preroll);
    if (m_ulActualPreroll)
        pHeader->SetPropertyULONG32("ActualPreroll", m_ulActualPreroll);
    if (bVideo && ulPreDecBufSize)
        pHeader->SetPropertyULONG32("X-PreDecBufSize", ulPreDecBufSize);
    pHeader->SetPropertyULONG32("Duration", media.duration);
    pHeader->SetPropertyCString("StreamName", pName);
    pHeader->SetPropertyCString("MimeType", pMime);
    for (IQZBuffer*& p : pBuffers)
        QZReleaseAndNull(p);

    QZRESULT res = QZR_OK;
    // Adds one property in a buffer of its own. Text gets a terminator that ulLength does not
    // count. A failure is stored in res and that property is left out, but the remaining ones are
    // still tried, so the function returns the last failure.
    auto setText = [&](const char* pszName, const uint8_t* pData, uint32_t ulLength, bool bText) {
        IQZBuffer* pBuffer = nullptr;
        QZRESULT made = m_pClassFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer));
        if (QZ_FAILED(made) || !pBuffer) {
            res = QZ_FAILED(made) ? made : QZR_OUTOFMEMORY;
            return;
        }
        pBuffer->SetSize(ulLength + (bText ? 1 : 0));
        if (ulLength)
            memcpy(pBuffer->GetBuffer(), pData, ulLength);
        if (bText) {
            pBuffer->GetBuffer()[ulLength] = 0;
            pHeader->SetPropertyCString(pszName, pBuffer);
        } else {
            pHeader->SetPropertyBuffer(pszName, pBuffer);
        }
        pBuffer->Release();
    };
    static const char kDurationType[] = "intrinsicDurationContinuous";
    // The terminator is left out of the length because setText adds one.
    setText("intrinsicDurationType", reinterpret_cast<const uint8_t*>(kDurationType), sizeof(kDurationType) - 1, true);
    for (const NameValueProperty& property : m_logicalStream.properties) {
        if (!property.value_length || !property.name_length)
            continue;
        // Copied because the stored name is known by its length, while the header calls take a
        // terminated string.
        const std::string propertyName(reinterpret_cast<const char*>(property.name), property.name_length);
        if (property.type == NameValueProperty::kBuffer) {
            setText(propertyName.c_str(), property.value_data, property.value_length, false);
        } else if (property.type == NameValueProperty::kString) {
            setText(propertyName.c_str(), property.value_data, property.value_length, true);
        } else {
            // Values of 1, 2 or 4 bytes are read big-endian; other lengths say nothing.
            uint32_t ulValue = 0;
            if (property.IntegerValue(ulValue))
                pHeader->SetPropertyULONG32(propertyName.c_str(), ulValue);
        }
    }
    return res;
}

// Brings one reader from creation to its Init: Start creates a file-system manager, InitDone asks
// it for a file object, and FileObjectReady passes that to the reader. The references on owner and
// reader keep both alive while answers are outstanding.
CLogicalStream::CFSMgrResponse::CFSMgrResponse(CLogicalStream* pOwner, CPhysicalStream* pReader, uint16_t unIndex)
    : m_pOwner(pOwner), m_pReader(pReader), m_unIndex(unIndex)
{
    m_pOwner->AddRef();
    m_pReader->AddRef();
}

CLogicalStream::CFSMgrResponse::~CFSMgrResponse()
{
    QZReleaseAndNull(m_pManager);
    m_pReader->Release();
    m_pOwner->Release();
}

QZRESULT CLogicalStream::CFSMgrResponse::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileSystemManagerResponse),
                                        QZ_QI_ENTRY(IQZFileSystemManagerResponse)};
    return QIFind(entries, iid, out);
}

uint32_t CLogicalStream::CFSMgrResponse::AddRef()
{
    return uint32_t(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CLogicalStream::CFSMgrResponse::Release()
{
    // The count is kept in a local variable because the member is gone after the delete.
    const int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining == 0)
        delete this;
    return uint32_t(remaining);
}

// Ends the helper and reports the reader as failed. It gives up the helper's own reference, so
// callers hold another one while they are still running.
void CLogicalStream::CFSMgrResponse::Fail()
{
    IQZFileSystemManager* pManager = m_pManager;
    // Cleared before the owner is told, so a late manager callback finds null and is turned away
    // with QZR_UNEXPECTED.
    m_pManager = nullptr;
    m_pOwner->StreamInitDone(m_unIndex, QZR_FAIL);
    if (pManager)
        pManager->Release();
    Release();
}

QZRESULT CLogicalStream::CFSMgrResponse::Start()
{
    // Init may call back at once and run through to the final Release, which would delete this
    // object while Start is still using it.
    LogicalStreamHold<CFSMgrResponse> hold(this);
    if (!m_pOwner->m_pClassFactory ||
        QZ_FAILED(m_pOwner->m_pClassFactory->CreateInstance(IID_IQZFileSystemManager,
                                                            reinterpret_cast<void**>(&m_pManager))) ||
        !m_pManager) {
        // Without a file-system manager the reader can never open.
        m_pManager = nullptr;
        Fail();
        return QZR_FAIL;
    }
    if (QZ_FAILED(m_pManager->Init(this)))
        Fail();
    return QZR_OK;
}

QZRESULT CLogicalStream::CFSMgrResponse::InitDone(QZRESULT status)
{
    LogicalStreamHold<CFSMgrResponse> hold(this);
    if (!m_pManager)
        return QZR_UNEXPECTED;
    const char* pszName = nullptr;
    if (m_pOwner->m_pFileObject)
        m_pOwner->m_pFileObject->GetFilename(pszName);
    // Asks for the same file name relative to the owner's file, so the reader is given a file
    // object obtained for it alone.
    if (QZ_FAILED(status) || !m_pOwner->m_pFileObject ||
        QZ_FAILED(m_pManager->GetRelativeFileObject(m_pOwner->m_pFileObject, pszName ? pszName : "")))
        Fail();
    return QZR_OK;
}

QZRESULT CLogicalStream::CFSMgrResponse::FileObjectReady(QZRESULT status, IUnknown* pObject)
{
    LogicalStreamHold<CFSMgrResponse> hold(this);
    if (!m_pManager)
        return QZR_UNEXPECTED;
    IQZFileObject* pFile = nullptr;
    if (QZ_FAILED(status) || !pObject ||
        QZ_FAILED(pObject->QueryInterface(IID_IQZFileObject, reinterpret_cast<void**>(&pFile))) || !pFile) {
        Fail();
        return QZR_OK;
    }
    IQZFileSystemManager* pManager = m_pManager;
    // The work of the manager is over. Clearing the member turns a second callback away, and the
    // local pointer keeps the manager alive until the reader has been initialised.
    m_pManager = nullptr;
    CLogicalStream* pOwner = m_pOwner;
    const auto& offsets = pOwner->m_logicalStream.data_offsets;
    // A stream without an entry in the list gets a data offset of 0.
    const uint32_t ulDataOffset = m_unIndex < offsets.size() ? offsets[m_unIndex] : 0;
    QZRESULT res = m_pReader->Init(m_unIndex, pOwner->m_unStreamNumber, pOwner->m_pContext, pOwner, pFile,
                                   ulDataOffset, pOwner->m_ulIndexOffset);
    pFile->Release();
    // The reader is given the owner as its response, but a failed Init is passed on here so that
    // the owner does not wait for it.
    if (QZ_FAILED(res))
        pOwner->StreamInitDone(m_unIndex, QZR_FAIL);
    pManager->Release();
    // Gives up the helper's own reference. The hold above delays the deletion until the function
    // returns.
    Release();
    return QZR_OK;
}
