// The driver's sink face: what the source-handler chain emits, passed on to the final sink
// and the file writer.
#include <new>

#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_states.h"
#include "framework/pipeline/mini_context.h"

// Takes what reaches the end of the source-handler chain and hands it to the final sink before the
// writer. The file header sets m_unSinkStreamsLeft and clears the m_pbSinkDone flags; OnStreamDone
// counts streams off, and when none is left it sends OnTermination into the chain entry.
// OnTermination ends the streams still open, moves m_nState to kStatePacketsDone and interrupts
// the drive's wait.
QZRESULT FFDriver::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_bSinkFileHeader)
        return QZR_UNEXPECTED;
    m_bSinkFileHeader = true;
    uint32_t ulCount = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("StreamCount", ulCount);
    // Stream numbers are uint16_t, so a StreamCount of 70000 becomes 65535 here.
    auto unCount = static_cast<uint16_t>(ulCount > 0xFFFF ? 0xFFFF : ulCount);
    m_unSinkStreamCount = m_unSinkStreamsLeft = unCount;
    // The flag array is kept between headers and replaced only by a larger one. If that allocation
    // fails, the old array stays and the count is cut to its capacity, which keeps the loop below
    // in bounds.
    if (unCount > m_unSinkDoneCapacity) {
        bool* pbGrown = new (std::nothrow) bool[unCount]();
        if (pbGrown) {
            delete[] m_pbSinkDone;
            m_pbSinkDone = pbGrown;
            m_unSinkDoneCapacity = unCount;
        } else {
            status = QZR_OUTOFMEMORY;
            m_unSinkStreamCount = m_unSinkStreamsLeft = m_unSinkDoneCapacity;
        }
    }
    for (uint16_t i = 0; m_pbSinkDone && i < m_unSinkStreamCount; ++i)
        m_pbSinkDone[i] = false;
    if (m_pFinalSink)
        m_pFinalSink->OnFileHeader(status, pHeader);
    if (QZ_SUCCEEDED(status) && m_pWriter) {
        status = m_pWriter->SetFileHeader(pHeader);
        QZReleaseAndNull(m_pWriterFileHeader);
        m_pWriterFileHeader = QZHeld(pHeader);
    }
    // Without streams no OnStreamDone comes to end the pass, so the termination starts here.
    if (unCount == 0 && m_pChainEntry)
        m_pChainEntry->OnTermination(QZR_CLOSED);
    SetResultIfOk(status);
    return status;
}

QZRESULT FFDriver::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_pFinalSink)
        m_pFinalSink->OnStreamHeader(status, pHeader);
    if (QZ_SUCCEEDED(status) && m_pWriter)
        status = m_pWriter->SetStreamHeader(pHeader);
    SetResultIfOk(status);
    return QZR_OK;
}

QZRESULT FFDriver::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_nState.load() != kStatePackets)
        return QZR_OK;
    if (QZ_SUCCEEDED(status) && pPacket) {
        if (!m_bPacketLogHeading && (m_ulFlags & kFlagPacket)) {
            m_bPacketLogHeading = true;
            Log("Strm# ___Time____ Rule# Lst Flgs BufferSize __RTPTime__");
            if (m_ulFlags & kFlagMemory)
                Log("     LftUsed,MaxUsed");
            if (m_ulFlags & kFlagMemoryDetails)
                Log(" Lft+CRT,Max+CRT");
            Log("\n");
        }
        LogPacket(pPacket);
    }
    if (m_pFinalSink)
        m_pFinalSink->OnPacket(status, pPacket);
    if (QZ_FAILED(status)) {
        StreamDone(status, 0);
        return QZR_OK;
    }
    if (!pPacket)
        return QZR_OK;
    if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
        m_ullByteTotal += pBuffer->GetSize();
        pBuffer->Release();
    }
    if (m_pWriter) {
        // The new reference is taken before the old one is dropped, so the same packet delivered
        // twice in a row stays alive.
        IQZPacket* pHeld = QZHeld(pPacket);
        QZReleaseAndNull(m_pLastWrittenPacket);
        m_pLastWrittenPacket = pHeld;
        // Until the writer is ready, packets wait in the queue with a reference each; if AddTail
        // fails, that reference is given back here.
        if (m_bWriterReady) {
            QZRESULT res = m_pWriter->SetPacket(pPacket);
            if (QZ_FAILED(res))
                ReportError(res, "Failed to write packet for stream %d", pPacket->GetStreamNumber());
        } else if (!m_writerQueue.AddTail(QZHeld(pPacket))) {
            pPacket->Release();
        }
    }
    return QZR_OK;
}

QZRESULT FFDriver::OnStreamDone(QZRESULT status, uint16_t unStream)
{
    if (m_unSinkStreamsLeft == 0 || !m_pbSinkDone || unStream >= m_unSinkDoneCapacity || m_pbSinkDone[unStream])
        return QZR_OK;
    // Set before the chain is told: if the call comes back for the same stream, the check above
    // ends it.
    m_pbSinkDone[unStream] = true;
    --m_unSinkStreamsLeft;
    if (m_pChainEntry)
        m_pChainEntry->OnStreamDone(status, unStream);
    if (m_pFinalSink)
        m_pFinalSink->OnStreamDone(status, unStream);
    if (m_pWriter) {
        if (m_unSinkStreamsLeft == 0) {
            QZReleaseAndNull(m_pLastWrittenPacket);
            QZReleaseAndNull(m_pWriterFileHeader);
        }
        m_pWriter->StreamDone(unStream);
    }
    if (m_unSinkStreamsLeft == 0 && m_pChainEntry)
        m_pChainEntry->OnTermination(status);
    return QZR_OK;
}

QZRESULT FFDriver::OnTermination(QZRESULT status)
{
    if (m_bTerminated)
        return QZR_OK;
    m_bTerminated = true;
    // QZR_CLOSED is a normal end and does not become the drive's result.
    if (status != QZR_CLOSED)
        SetResultIfOk(status);
    // With three streams of which only 1 is done, 0 and 2 are ended here with QZR_CLOSED, ahead of
    // the sink's OnTermination.
    for (uint16_t i = 0; m_pbSinkDone && i < m_unSinkStreamCount && i < m_unSinkDoneCapacity; ++i) {
        if (m_pbSinkDone[i])
            continue;
        m_pbSinkDone[i] = true;
        if (m_unSinkStreamsLeft)
            --m_unSinkStreamsLeft;
        if (m_pFinalSink)
            m_pFinalSink->OnStreamDone(QZR_CLOSED, i);
        if (m_pWriter && m_bWriterReady && !m_bWriterIdle)
            m_pWriter->StreamDone(i);
    }
    m_unSinkStreamsLeft = 0;
    if (m_pFinalSink)
        m_pFinalSink->OnTermination(status);
    // The state changes before the interrupt, so the woken drive finds it.
    m_nState = kStatePacketsDone;
    m_bStop = true;
    Interrupt();
    return QZR_OK;
}
