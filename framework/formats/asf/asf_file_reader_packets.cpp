// The running half of the reader: packets handed out in time order across groups, a data
// packet read only when every queue is empty and a group waits, the catch-up after a seek with
// held packets and at most one step back, seeks by the index, by index objects read behind the
// Data Object or by proportion, and Close.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/engine/qz_stream.h"
#include "framework/formats/asf/asf_file_reader.h"
#include "framework/formats/asf/asf_index_objects.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_player_interfaces.h"

namespace {

// Moves media from the file to the engine on demand. A group's request leads to
// SendPacketsAndReadIfNeed, which hands out what is queued or reads one data packet; that packet
// passes through the index and the depacketizer into the group queues, and sending begins again.
// Seek empties this pipeline and looks for a file position, and the packets that follow are held
// while groups are still catching up. The engine can call back in from PacketReady, StreamDone or
// SeekDone, so the state and the flags are settled before these calls.
constexpr uint8_t kAsfErrorSeverity = 3;

}  // namespace

QZRESULT CASFFileFormatFile::GetPacket(uint16_t unGroup)
{
    if (m_ulGroupCount == 0 || unGroup >= m_ulGroupCount || !m_pResponse)
        return QZR_UNEXPECTED;
    CQZStreamInfo& group = m_pGroups[unGroup];
    // A group has at most one request open, and none once its stream is done; Seek clears both
    // marks.
    if (group.m_bPacketRequested || group.m_bStreamDoneSent)
        return QZR_UNEXPECTED;
    group.m_bPacketRequested = 1;
    // In other states the mark is enough. A request made inside PacketReady finds kSending and is
    // picked up by the loop that is sending, which keeps calls from nesting.
    if (m_ulState == kReady)
        SendPacketsAndReadIfNeed();
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::Subscribe(uint16_t unGroup, uint16_t unRule)
{
    if (unGroup >= m_ulGroupCount || !m_pGroups[unGroup].m_pRuleState)
        return QZR_UNEXPECTED;
    return m_pGroups[unGroup].m_pRuleState->SetSubscribedState(unRule, 1);
}

QZRESULT CASFFileFormatFile::Unsubscribe(uint16_t unGroup, uint16_t unRule)
{
    if (unGroup >= m_ulGroupCount || !m_pGroups[unGroup].m_pRuleState)
        return QZR_UNEXPECTED;
    return m_pGroups[unGroup].m_pRuleState->SetSubscribedState(unRule, 0);
}

void CASFFileFormatFile::SendPacketsAndReadIfNeed()
{
    bool bSent = false;
    do {
        m_ulState = kSending;
        bSent = SendPacketFromAnyQueue();
        // The engine closed or sought from within PacketReady.
        if (m_ulState != kSending)
            return;
        m_ulState = kReady;
        bool bWaiting = false;
        for (uint32_t g = 0; g < m_ulGroupCount && !bWaiting; ++g)
            bWaiting = m_pGroups[g].m_bPacketRequested;
        if (!bWaiting)
            break;
    } while (bSent);
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        // The earliest queued packet belongs to a group that has not asked: nothing is read ahead.
        if (!m_pGroups[g].m_PacketQueue.empty())
            return;
    }
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        if (!m_pGroups[g].m_bPacketRequested)
            continue;
        // m_ullPacketNumber is the next packet to read: of 10 packets the last is number 9, and at
        // 10 the streams end. A broadcast file has no usable count and is read until a read fails.
        const bool bMore = IsBroadcast() || (m_pDataObject && m_ullPacketNumber < m_pDataObject->m_ullTotalDataPackets);
        if (bMore && !m_bPositionLost && m_pFileProperties)
            ReadNextPacket();
        else
            EndAllStreams();
        return;
    }
}

void CASFFileFormatFile::ReadNextPacket()
{
    m_ulState = kPacketRead;
    // A file object that answers inside Read would nest one call chain per data packet and
    // overflow the stack on a long file: a read asked from within that answer is made here,
    // once the answer has returned.
    if (m_bReadingPackets) {
        m_bNextPacketWanted = true;
        return;
    }
    m_bReadingPackets = true;
    // Each turn reads one packet of the fixed size. An answer inside ReadBytes may close the
    // reader, which nulls m_pFileProperties and changes the state, so both are tested before the
    // next turn.
    do {
        m_bNextPacketWanted = false;
        ReadBytes(m_pFileProperties->m_ulMaximumDataPacketSize);
    } while (m_bNextPacketWanted && m_ulState == kPacketRead && m_pFileProperties);
    m_bNextPacketWanted = false;
    m_bReadingPackets = false;
}

bool CASFFileFormatFile::SendPacketFromAnyQueue()
{
    uint32_t ulBest = m_ulGroupCount;
    uint32_t ulBestTime = 0;
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        const std::deque<IQZPacket*>& queue = m_pGroups[g].m_PacketQueue;
        if (queue.empty())
            continue;
        const uint32_t ulTime = queue.front()->GetTime();
        // The strict comparison gives equal times to the lower group: fronts at 100, 80 and 80
        // choose group 1. If that group has not asked, nothing is sent, even when another waits,
        // as that would break the time order.
        if (ulBest == m_ulGroupCount || ulTime < ulBestTime) {
            ulBest = g;
            ulBestTime = ulTime;
        }
    }
    return ulBest < m_ulGroupCount && SendPacketFromThisQueue(ulBest);
}

bool CASFFileFormatFile::SendPacketFromThisQueue(uint32_t ulGroup)
{
    CQZStreamInfo& group = m_pGroups[ulGroup];
    if (!group.m_bPacketRequested || group.m_PacketQueue.empty())
        return false;
    IQZPacket* pPacket = group.m_PacketQueue.front();
    // Queue and request mark are settled before PacketReady, because the engine may ask for the
    // next packet or close from inside it; after the call the group is not used again.
    group.m_PacketQueue.pop_front();
    group.m_bPacketRequested = 0;
    m_ulLastPacketTime = pPacket->GetTime();
    m_pResponse->PacketReady(QZR_OK, pPacket);
    pPacket->Release();
    return true;
}

void CASFFileFormatFile::EndAllStreams()
{
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        if (m_pGroups[g].m_bStreamDoneSent)
            continue;
        // Marked before the call, so each group is told once until a Seek clears the mark.
        m_pGroups[g].m_bStreamDoneSent = 1;
        m_pGroups[g].m_bPacketRequested = 0;
        if (m_pResponse)
            m_pResponse->StreamDone(uint16_t(g));
        if (m_ulGroupCount == 0)
            return;
    }
}

void CASFFileFormatFile::OnPacketRead(QZRESULT status, IQZBuffer* pBuffer)
{
    if (status == QZR_CANCELLED)
        return;
    QZRESULT res = QZ_FAILED(status) ? status : (pBuffer ? QZR_OK : QZR_FAIL);
    const uint32_t ulReSeeks = m_ulReSeekCount;
    if (QZ_SUCCEEDED(res))
        res = ProcessPacketBuffer(pBuffer);
    if (res == QZR_CANCELLED)
        return;
    if (QZ_FAILED(res)) {
        // The end of the data (a short read at the end of a broadcast file), or a fault. A
        // file that promised more packets than it holds is damaged: the streams end where its
        // data does, with the error, instead of the presentation running on to its nominal end.
        if (!IsBroadcast() && m_pDataObject && m_ullPacketNumber < m_pDataObject->m_ullTotalDataPackets)
            ReportCorruptFile();
        UpdateDuration();
        EndAllStreams();
        return;
    }
    // ReSeek ran while the packet was processed. Its seek answer carries the reading on, and
    // setting kReady here would overwrite the state it set.
    if (m_ulReSeekCount != ulReSeeks)
        return;
    m_ulState = kReady;
    SendPacketsAndReadIfNeed();
}

QZRESULT CASFFileFormatFile::ProcessPacketBuffer(IQZBuffer* pBuffer)
{
    // Data packets all have one size, so a short read at the end of a file fails here and
    // OnPacketRead ends the streams.
    if (!pBuffer || !m_pFileProperties || pBuffer->GetSize() != m_pFileProperties->m_ulMaximumDataPacketSize)
        return QZR_FAIL;
    const uint32_t ulPacketSize = m_pFileProperties->m_ulMaximumDataPacketSize;
    // The kept packet is taken for the call, so a read a re-seek answers inside it parses into its own.
    std::unique_ptr<CQZASFPacket> pPacket = std::move(m_pPacket);
    if (!pPacket)
        pPacket = std::make_unique<CQZASFPacket>(ulPacketSize, m_ullPacketNumber, GetFilePreroll(), 0);
    // A reused packet still has the values of the last one. The position is already past the
    // packet: with a size of 1000 and a position of 2050 its offset is 1050.
    pPacket->m_ulPacketSize = ulPacketSize;
    pPacket->m_ullPacketNumber = m_ullPacketNumber;
    pPacket->m_ulPreroll = GetFilePreroll();
    pPacket->m_ullPacketOffset = m_ullConsumed - ulPacketSize;
    QZRESULT res = pPacket->Parse(pBuffer);
    if (QZ_SUCCEEDED(res))
        res = ProcessParsedPacket(*pPacket);
    // The packet's buffer goes back at once; its records stay for the next packet.
    pPacket->Clear();
    if (!m_pPacket)
        m_pPacket = std::move(pPacket);
    return res;
}

QZRESULT CASFFileFormatFile::ProcessParsedPacket(CQZASFPacket& packet)
{
    QZRESULT res = AddASFPacketToIndex(packet);
    if (QZ_FAILED(res))
        return res;
    // Counted before the depacketizer's output is looked at, because ReSeek below sets the number
    // anew for its target and a later increment would put it off by one.
    ++m_ullPacketNumber;
    // Built on the first packet. It is given m_pGroups as a raw pointer and so must not outlive
    // the groups; Close resets it first.
    if (!m_pDepacketizer)
        m_pDepacketizer = std::make_unique<CQZASFDepacketizer>(m_pContext, m_pGroups.get(), m_ulGroupCount,
                                                               m_StreamToGroup, m_StreamToSubStream, 128);
    res = m_pDepacketizer->AddASFPacket(&packet);
    const uint32_t ulP = GetFilePreroll();
    while (QZ_SUCCEEDED(res) && m_pDepacketizer->GetNumOutputPacketsAvailable() > 0) {
        IQZPacket* pPacket = nullptr;
        res = m_pDepacketizer->GetNextOutputPacket(pPacket);
        if (QZ_FAILED(res))
            break;
        const uint32_t g = pPacket->GetStreamNumber();
        if (g >= m_ulGroupCount) {
            pPacket->Release();
            return QZR_FAIL;
        }
        CQZStreamInfo& group = m_pGroups[g];
        // A lost packet is not taken as proof that a group has caught up, so it skips these tests
        // and is queued.
        if (group.m_bCatchingUp && !pPacket->IsLost()) {
            const uint32_t T = m_ulSeekTarget;
            const uint32_t t = pPacket->GetTime();
            uint64_t ullEarlier = m_ullTarget;
            // T is the sought time plus the preroll P. With P = 3000 and a seek to 10000, T is
            // 13000 and the limit max(10000, 3000) = 10000, so packets with t below 7000 are
            // dropped. A seek to 1000 gives the limit 3000 and drops none.
            if (t + ulP < std::max(T - ulP, ulP)) {
                pPacket->Release();
                continue;
            }
            // The first packet kept for this group is already later than T. The earlier offset
            // must lie strictly before the present target, so every step moves back and the
            // stepping must end.
            if (t + ulP > T + ulP && m_pIndex &&
                m_pIndex->LookupPreviousFileOffset(m_unSeekReferenceStream, T, ullEarlier) && ullEarlier < m_ullTarget) {
                // The seek landed late: one step back to the earlier offset.
                pPacket->Release();
                m_ullTarget = ullEarlier;
                ReSeek();
                return QZR_OK;
            }
            group.m_bCatchingUp = 0;
            if (m_ulGroupsCatchingUp > 0)
                --m_ulGroupsCatchingUp;
        }
        QueueFinishedPacket(pPacket, g);
    }
    return res;
}

void CASFFileFormatFile::QueueFinishedPacket(IQZPacket* pPacket, uint32_t ulGroup)
{
    // While some group is still catching up a step back can follow, which would read these packets
    // a second time; held ones can still be thrown away by ReSeek.
    if (m_ulGroupsCatchingUp > 0) {
        m_HeldPackets.push_back(pPacket);
        return;
    }
    // Held packets go first and in arrival order, so each queue stays in the order the
    // depacketizer gave. The references move to the queues, which is why clear does not release
    // them.
    for (IQZPacket* pHeld : m_HeldPackets)
        m_pGroups[pHeld->GetStreamNumber()].m_PacketQueue.push_back(pHeld);
    m_HeldPackets.clear();
    m_pGroups[ulGroup].m_PacketQueue.push_back(pPacket);
}

void CASFFileFormatFile::ReleaseHeldPackets()
{
    for (IQZPacket* pHeld : m_HeldPackets)
        pHeld->Release();
    m_HeldPackets.clear();
}

void CASFFileFormatFile::ReportCorruptFile()
{
    if (m_bCorruptReported)
        return;
    // Set before reporting and not cleared by a seek, so a damaged file is reported once.
    m_bCorruptReported = true;
    if (auto* pErrors = QZQueryAs<IQZErrorMessages>(m_pContext, IID_IQZErrorMessages)) {
        pErrors->Report(kAsfErrorSeverity, QZR_CORRUPT_FILE, 0, nullptr, nullptr);
        pErrors->Release();
    }
}

QZRESULT CASFFileFormatFile::AddASFPacketToIndex(const CQZASFPacket& packet)
{
    if (!m_pFileProperties)
        return QZR_FAIL;
    // Without an index (a play duration of 0) packets go on unindexed.
    if (QZ_FAILED(SetupASFIndex()))
        return QZR_OK;
    // Entries gathered while playing let a later seek into the part already read find its place
    // without an index object.
    const QZRESULT res = m_pIndex->AddASFPacketToIndex(&packet);
    if (res == QZR_CORRUPT_FILE) {
        ReportCorruptFile();
        return res;
    }
    // An entry the index cannot hold (a time past the play duration) stays out of it.
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::SetupASFIndex()
{
    if (m_pIndex)
        return QZR_OK;
    // A failed setup is remembered, or every data packet would try to build the index again.
    if (m_bIndexUnavailable)
        return QZR_FAIL;
    if (!m_pFileProperties || m_StreamNumbers.empty())
        return QZR_UNEXPECTED;
    auto pIndex = std::make_unique<CQZASFIndex>();
    // The play duration is in units of 100 ns, and dividing by 10000 gives milliseconds: 50000000
    // becomes 5000.
    QZRESULT res = pIndex->Init(uint32_t(m_StreamNumbers.size()), m_StreamNumbers.data(),
                                uint32_t(m_pFileProperties->m_ullPlayDuration / 10000), GetFilePreroll(), m_ullDataStart,
                                m_pIndexParameters);
    for (size_t i = 0; QZ_SUCCEEDED(res) && i < m_StreamNumbers.size(); ++i)
        res = pIndex->SetWMStreamType(m_StreamNumbers[i], GetStreamType(m_StreamNumbers[i]));
    if (QZ_FAILED(res)) {
        m_bIndexUnavailable = true;
        return res;
    }
    m_pIndex = std::move(pIndex);
    return QZR_OK;
}

uint64_t CASFFileFormatFile::PacketNumberOf(uint64_t ullPosition) const
{
    const uint32_t ulPacketSize = m_pFileProperties ? m_pFileProperties->m_ulMaximumDataPacketSize : 0;
    if (ulPacketSize == 0 || ullPosition < m_ullDataStart)
        return 0;
    // Rounds down: with data from 1050 and packets of 1000, both 4050 and 4500 are packet 3.
    return (ullPosition - m_ullDataStart) / ulPacketSize;
}

void CASFFileFormatFile::ReSeek()
{
    // Unlike Seek this keeps the groups' requests, so the engine need not ask again for the
    // packets it waits for. The depacketizer and the held packets must be emptied, as their data
    // comes again from the earlier offset.
    if (m_pDepacketizer)
        m_pDepacketizer->Reset();
    ReleaseHeldPackets();
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        for (uint16_t k = 0; k < m_pGroups[g].m_unSubStreamCount; ++k) {
            CQZSubStreamInfo& subStream = m_pGroups[g].m_pSubStreams[k];
            if (subStream.m_ucStreamType == QZ_ASF_Stream_Video)
                subStream.m_bWaitingForKeyFrame = 1;
        }
    }
    ++m_ulReSeekCount;
    m_ullPacketNumber = PacketNumberOf(m_ullTarget);
    m_ulState = kPacketSeek;
    m_bReSeekInProgress = true;
    SeekTo(m_ullTarget);
}

void CASFFileFormatFile::SeekToPosition(uint64_t ullPosition)
{
    m_ullPacketNumber = PacketNumberOf(ullPosition);
    m_ulState = kPacketSeek;
    SeekTo(ullPosition);
}

QZRESULT CASFFileFormatFile::Seek(uint32_t ulTime)
{
    if (m_pDepacketizer)
        m_pDepacketizer->Reset();
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        CQZStreamInfo& group = m_pGroups[g];
        group.ClearPacketQueue();
        group.m_bPacketRequested = 0;
        group.m_bStreamDoneSent = 0;
        group.m_bCatchingUp = 1;
        for (uint16_t k = 0; k < group.m_unSubStreamCount; ++k) {
            CQZSubStreamInfo& subStream = group.m_pSubStreams[k];
            subStream.m_bIndexHit = 0;
            subStream.m_ulIndexEntryTime = 0;
            subStream.m_ullIndexEntryFileOffset = 0;
            if (subStream.m_ucStreamType == QZ_ASF_Stream_Video)
                subStream.m_bWaitingForKeyFrame = 1;
        }
    }
    m_ulGroupsCatchingUp = m_ulGroupCount;
    m_bReSeekInProgress = false;
    ReleaseHeldPackets();
    m_bPreferLinear = FileObjectPrefersLinear();
    if (!m_bSeekable || !m_pFileProperties || !m_pFileObject) {
        m_ulState = kReady;
        if (m_pResponse)
            m_pResponse->SeekDone(QZR_UNEXPECTED);
        return QZR_OK;
    }
    m_ulSeekTarget = GetFilePreroll() + ulTime;
    uint64_t ullPosition = 0;
    // Tried from the most exact to the coarsest: an index entry for the time itself, index objects
    // behind the data, a position by proportion for a lone audio stream, the nearest entry and
    // last the start of the data. From there the catch-up in ProcessParsedPacket drops packets
    // until the time comes near.
    if (SearchIndexTable(m_ulSeekTarget, false, ullPosition)) {
        SeekToPosition(ullPosition);
    } else if (CanUseIndexObjectsForSeeking() && !m_bPreferLinear && m_pDataObject) {
        m_ulSimpleIndexesImported = 0;
        m_ulState = kIndexSeek;
        SeekTo(m_pDataObject->m_ullObjectOffset + m_pDataObject->m_ullObjectSize);
    } else if (IsSingleStreamAudioFile() && m_pDataObject) {
        SeekToPosition(ProportionalPosition(ulTime));
    } else if (SearchIndexTable(m_ulSeekTarget, true, ullPosition)) {
        SeekToPosition(ullPosition);
    } else {
        SeekToPosition(m_ullDataStart);
    }
    return QZR_OK;
}

uint64_t CASFFileFormatFile::ProportionalPosition(uint32_t ulTime) const
{
    if (!m_pFileProperties || !m_pDataObject)
        return m_ullDataStart;
    const uint64_t ullTotal = m_pDataObject->m_ullTotalDataPackets;
    const uint64_t ullPlay = m_pFileProperties->m_ullPlayDuration;
    // 128 bits, since times, packet counts and the factor 10000 can multiply past 64.
    const unsigned __int128 prerollUnits = (unsigned __int128)m_pFileProperties->m_ullPreroll * 10000;
    unsigned __int128 index = 0;
    // The preroll is taken off the play duration; a duration not above it leaves index 0 and
    // avoids dividing by zero. With 100 packets, a play duration of 130000000, a preroll of 3000
    // and a time of 5000 this is 5000 * 100 * 10000 / 100000000 = 50.
    if (ullPlay > prerollUnits)
        index = (unsigned __int128)ulTime * ullTotal * 10000 / (ullPlay - prerollUnits);
    if (ullTotal > 0 && index > ullTotal - 1)
        index = ullTotal - 1;
    return m_ullDataStart + uint64_t(index) * m_pFileProperties->m_ulMaximumDataPacketSize;
}

void CASFFileFormatFile::NoIndexSeek()
{
    SeekToPosition(ProportionalPosition(m_ulSeekTarget));
}

bool CASFFileFormatFile::SearchIndexTable(uint32_t ulTime, bool bNearest, uint64_t& ullOffset)
{
    if (!m_pIndex || m_ulGroupCount == 0)
        return false;
    bool bAny = false;
    bool bVideo = false;
    uint64_t ullBestAny = 0;
    uint64_t ullBestVideo = 0;
    uint16_t unAnyStream = 0;
    uint16_t unVideoStream = 0;
    std::vector<CQZSubStreamInfo*> videoMisses;
    const auto take = [&](CQZSubStreamInfo& subStream, bool bNearestEntry) {
        uint32_t ulEntryTime = 0;
        uint64_t ullEntryOffset = 0;
        if (!m_pIndex->LookupIndexEntry(subStream.m_unASFStreamNumber, ulTime, bNearestEntry, &ulEntryTime,
                                        &ullEntryOffset)) {
            // A miss clears the fields, so no entry of an earlier search is left in the
            // sub-stream.
            subStream.m_bIndexHit = 0;
            subStream.m_ulIndexEntryTime = 0;
            subStream.m_ullIndexEntryFileOffset = 0;
            return false;
        }
        subStream.m_bIndexHit = 1;
        subStream.m_ulIndexEntryTime = ulEntryTime;
        subStream.m_ullIndexEntryFileOffset = ullEntryOffset;
        if (!bAny || ullEntryOffset < ullBestAny) {
            bAny = true;
            ullBestAny = ullEntryOffset;
            unAnyStream = subStream.m_unASFStreamNumber;
        }
        if (subStream.m_ucStreamType == QZ_ASF_Stream_Video && (!bVideo || ullEntryOffset < ullBestVideo)) {
            bVideo = true;
            ullBestVideo = ullEntryOffset;
            unVideoStream = subStream.m_unASFStreamNumber;
        }
        return true;
    };
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        CQZStreamInfo& group = m_pGroups[g];
        for (uint16_t k = 0; k < group.m_unSubStreamCount; ++k) {
            if (!group.m_pRuleState || !group.m_pRuleState->IsSubStreamSubscribed(k))
                continue;
            CQZSubStreamInfo& subStream = group.m_pSubStreams[k];
            if (!take(subStream, bNearest) && subStream.m_ucStreamType == QZ_ASF_Stream_Video)
                videoMisses.push_back(&subStream);
        }
    }
    // Only key pictures enter a video stream's entries: when another stream's entries reach the
    // time, the file has been read past it, and the video's last key picture is the one at or
    // before it. Seeking by the other stream alone would land after that key picture, and the
    // first picture shown would be the next one, after the time sought.
    if (bAny && !bVideo)
        for (CQZSubStreamInfo* pSubStream : videoMisses)
            take(*pSubStream, true);
    if (!bAny)
        return false;
    // Video decides when it has an entry: with video at 6000 and audio at 4000 the result is 6000,
    // as the picture can start only at a key picture. When nothing is found ullOffset is left as
    // it was, which OnIndexHeader relies on.
    ullOffset = bVideo ? ullBestVideo : ullBestAny;
    // ProcessParsedPacket looks up this stream's earlier entry if the seek lands late.
    m_unSeekReferenceStream = bVideo ? unVideoStream : unAnyStream;
    return true;
}

bool CASFFileFormatFile::FileObjectPrefersLinear() const
{
    return m_pFileObject && m_pFileObject->Advise(QZ_ADVISE_LINEAR) == QZR_ADVISE_PREFER_LINEAR;
}

bool CASFFileFormatFile::CanUseIndexObjectsForSeeking() const
{
    for (uint32_t g = 0; g < m_ulGroupCount; ++g) {
        const CQZStreamInfo& group = m_pGroups[g];
        for (uint16_t k = 0; k < group.m_unSubStreamCount; ++k) {
            if (!group.m_pRuleState || !group.m_pRuleState->IsSubStreamSubscribed(k))
                continue;
            const uint16_t unNumber = group.m_pSubStreams[k].m_unASFStreamNumber;
            // One subscribed stream that an index object could cover is enough: either the index
            // parameters name it or it is video, the kind a simple index serves.
            if (m_pIndexParameters) {
                for (const CQZASFIndexSpecifier& specifier : m_pIndexParameters->m_IndexSpecifiers) {
                    if (specifier.m_unStreamNumber == unNumber)
                        return true;
                }
            }
            if (group.m_pSubStreams[k].m_ucStreamType == QZ_ASF_Stream_Video && m_StreamProperties.count(unNumber))
                return true;
        }
    }
    return false;
}

void CASFFileFormatFile::EndSeek(QZRESULT status)
{
    m_ulState = kReady;
    if (m_pResponse)
        m_pResponse->SeekDone(status);
}

void CASFFileFormatFile::OnIndexSeekDone(QZRESULT status)
{
    if (QZ_FAILED(status)) {
        EndSeek(status);
        return;
    }
    m_ulState = kIndexHeader;
    // A read refused without an answer would leave the seek hanging. If the state has changed, an
    // answer came inside the call and has already taken over.
    if (QZ_FAILED(ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE)) && m_ulState == kIndexHeader)
        NoIndexSeek();
}

uint16_t CASFFileFormatFile::GetSimpleIndexObjectStreamNumber(uint32_t ulIndex) const
{
    for (uint16_t unNumber : m_StreamNumbers) {
        // A simple index object names no stream, so the n-th one is matched to the n-th video
        // stream. The index is lowered only at video streams: with 1 audio and 2 and 3 video,
        // index 1 gives stream 3.
        if (GetStreamType(unNumber) == QZ_ASF_Stream_Video && ulIndex-- == 0)
            return unNumber;
    }
    return 0;
}

void CASFFileFormatFile::OnIndexHeader(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer) {
        // No more objects.
        uint64_t ullPosition = m_ullDataStart;
        // The result is not tested: a failed search leaves ullPosition at the start of the data.
        SearchIndexTable(m_ulSeekTarget, true, ullPosition);
        SeekToPosition(ullPosition);
        return;
    }
    uint32_t ulType = 0;
    uint64_t ullSize = 0;
    const QZRESULT res = UnpackASFObjectHeader(pBuffer->GetBuffer(), pBuffer->GetSize(), &ulType, &ullSize);
    if (QZ_FAILED(res)) {
        EndSeek(res);
        return;
    }
    m_ulObjectType = ulType;
    m_ullObjectSize = ullSize;
    const uint64_t ullObjectStart = m_ullConsumed - QZ_ASF_OBJECT_HEADER_SIZE;
    if (ullSize < QZ_ASF_OBJECT_HEADER_SIZE || ullObjectStart + ullSize < ullObjectStart) {
        // Nothing more can be stepped over: no index.
        NoIndexSeek();
        return;
    }
    if (ulType != QZ_ASF_Simple_Index_Object && ulType != QZ_ASF_Index_Object) {
        m_ulState = kIndexSeek;
        SeekTo(ullObjectStart + ullSize);
        return;
    }
    if (ullSize - QZ_ASF_OBJECT_HEADER_SIZE > 0xFFFFFFFFu) {
        NoIndexSeek();
        return;
    }
    m_ulState = kIndexBody;
    ReadBytes(uint32_t(ullSize - QZ_ASF_OBJECT_HEADER_SIZE));
}

void CASFFileFormatFile::OnIndexBody(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || !pBuffer) {
        EndSeek(QZ_FAILED(status) ? status : QZR_FAIL);
        return;
    }
    CQZASFObject* pObject = nullptr;
    QZRESULT res = CQZASFObject::CreateASFObject(m_ulObjectType, m_ullObjectSize,
                                                 m_ullConsumed - pBuffer->GetSize() - QZ_ASF_OBJECT_HEADER_SIZE,
                                                 &pObject);
    // An index object is given the position of the first data packet as its base before its
    // entries are unpacked and imported.
    if (QZ_SUCCEEDED(res) && m_ulObjectType == QZ_ASF_Index_Object)
        static_cast<CQZASFTopLevelIndexObject*>(pObject)->m_ullBasePosition = m_ullDataStart;
    if (QZ_SUCCEEDED(res))
        res = pObject->Unpack(pBuffer->GetBuffer(), pBuffer->GetSize());
    if (QZ_SUCCEEDED(res))
        res = SetupASFIndex();
    if (QZ_FAILED(res)) {
        if (pObject)
            pObject->Release();
        EndSeek(res);
        return;
    }
    if (m_ulObjectType == QZ_ASF_Index_Object) {
        m_pIndex->ImportIndexObject(static_cast<CQZASFTopLevelIndexObject*>(pObject));
    } else {
        m_pIndex->ImportSimpleIndexObject(static_cast<CQZASFTopLevelSimpleIndexObject*>(pObject),
                                          GetSimpleIndexObjectStreamNumber(m_ulSimpleIndexesImported),
                                          m_pFileProperties->m_ulMaximumDataPacketSize);
        ++m_ulSimpleIndexesImported;
    }
    pObject->Release();
    uint64_t ullPosition = 0;
    // The search follows each import, so the walk stops at the first index object that supplies an
    // entry for the time; otherwise the next header, which begins right behind this body, is read.
    if (SearchIndexTable(m_ulSeekTarget, false, ullPosition)) {
        SeekToPosition(ullPosition);
        return;
    }
    m_ulState = kIndexHeader;
    ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
}

void CASFFileFormatFile::UpdateDuration()
{
    auto* pSource = QZQueryAs<IQZStreamSource>(m_pContext, IID_IQZStreamSource);
    if (!pSource)
        return;
    IUnknown* pStreamUnknown = nullptr;
    // Only the first stream's properties get the time of the last packet sent. Each query and
    // getter here hands over a reference, which is released again on the path where it was got.
    if (pSource->GetStreamCount() > 0 && QZ_SUCCEEDED(pSource->GetStream(0, pStreamUnknown)) && pStreamUnknown) {
        auto* pStream = QZQueryAs<IQZStream>(pStreamUnknown, IID_IQZStream);
        auto* pLayout = pStream ? QZQueryAs<IQZLayoutStream>(pStream, IID_IQZLayoutStream) : nullptr;
        IQZValues* pProperties = nullptr;
        if (pLayout && QZ_SUCCEEDED(pLayout->GetProperties(pProperties)) && pProperties) {
            pProperties->SetPropertyULONG32("Duration", m_ulLastPacketTime);
            pLayout->SetProperties(pProperties);
            pProperties->Release();
        }
        if (pLayout)
            pLayout->Release();
        if (pStream)
            pStream->Release();
        pStreamUnknown->Release();
    }
    pSource->Release();
}

QZRESULT CASFFileFormatFile::Close()
{
    ReleaseHeldPackets();
    ReleaseRoles();
    ReleaseHeaderObjects();
    // The member is cleared before the call, so anything called from inside Close finds no file
    // object to use or close again.
    IQZFileObject* pFileObject = m_pFileObject;
    m_pFileObject = nullptr;
    if (pFileObject) {
        pFileObject->Close();
        pFileObject->Release();
    }
    QZReleaseAndNull(m_pFileObject2);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pScheduler);
    m_StreamNumbers.clear();
    m_pDepacketizer.reset();
    m_pPacket.reset();
    m_pIndex.reset();
    m_pGroups.reset();
    std::memset(m_StreamToGroup, 0xFF, sizeof(m_StreamToGroup));
    std::memset(m_StreamToSubStream, 0xFF, sizeof(m_StreamToSubStream));
    m_ulState = kClosed;
    m_ullConsumed = 0;
    m_ullTarget = 0;
    m_ulObjectType = 0;
    m_ullObjectSize = 0;
    // A count of 0 makes GetPacket, Subscribe and Unsubscribe refuse calls now that the groups are
    // gone.
    m_ulGroupCount = 0;
    return QZR_OK;
}
