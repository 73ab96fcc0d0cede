// The file object's and file format's answers during set-up: opened, initialised, sought,
// and the file and stream headers.
#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_states.h"
#include "framework/pipeline/header_metadata.h"
#include "framework/pipeline/mini_context.h"
#include "framework/runtime/stream_description_helper.h"

// Serves two answers, told apart by the state. A file format that fails to initialise just moves
// the driver on to the next format, while a file that fails to open is reported with its path and
// its status is offered as the result. In any other state the answer is refused and nothing
// changes.
QZRESULT FFDriver::InitDone(QZRESULT status)
{
    int32_t nState = m_nState.load();
    if (nState == kStateWaitFormat) {
        m_nState = QZ_SUCCEEDED(status) ? kStateFormatReady : kStateNextFormat;
    } else if (nState == kStateWaitFileObject) {
        if (QZ_FAILED(status)) {
            ReportError(status, "Failed to open input file: %s", m_pszPath ? m_pszPath : "NULL");
            SetResultIfOk(status);
        }
        m_nState = 7;
    } else {
        return QZR_UNEXPECTED;
    }
    // The new state is stored before Interrupt, so whatever it wakes finds the answer and not the
    // wait.
    Interrupt();
    return QZR_OK;
}

// The status is ignored: set-up goes on after a failed seek just as after a good one. An answer
// that comes in another state has no effect.
QZRESULT FFDriver::SeekDone(QZRESULT)
{
    if (m_nState.load() == kStateWaitSeek) {
        m_nState = kStateSeekDone;
        Interrupt();
    }
    return QZR_OK;
}

// Takes over the file-wide facts (stream count, live flag) and passes the header down the chain. A
// failed header is not an error of the drive: it sends the driver to the next format, and QZR_OK
// is returned.
QZRESULT FFDriver::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    uint32_t ulStreamCount = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("StreamCount", ulStreamCount);
    if (m_nState.load() != kStateWaitFileHeader)
        return QZR_UNEXPECTED;
    if (pHeader && QZ_SUCCEEDED(status))
        CopyKnownHeaderMetaData(m_pOptions, pHeader);
    if (QZ_FAILED(status)) {
        m_nState = kStateNextFormat;
        Interrupt();
        return QZR_OK;
    }
    IUnknown* pContext = m_pContext ? m_pContext->AsPluginContext() : nullptr;
    if (m_bDecodeConfigured && pHeader && QZ_FAILED(QZStreamDescriptionHelper::ParseAndMergeSDPData(pContext, pHeader)))
        ReportError(QZR_FAIL, "Failed to parse SDP in file header");
    // The header is kept just when a rate setting was given. StreamHeaderReady later puts it into
    // slot 0 of the header table.
    QZReleaseAndNull(m_pKeptFileHeader);
    if (m_bRateGiven || m_ulRate || m_ulRateMode)
        m_pKeptFileHeader = QZHeld(pHeader);
    uint32_t ulLive = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("LiveStream", ulLive);
    m_bLiveStream = ulLive != 0;
    // Stream numbers are 16-bit; a larger count from the file is cut to what can be addressed.
    m_unStreamCount = m_unStreamsLeft = static_cast<uint16_t>(ulStreamCount > 0xFFFF ? 0xFFFF : ulStreamCount);
    m_nState = kStateFileHeaderDone;
    QZRESULT res = m_pChainEntry ? m_pChainEntry->OnFileHeader(status, pHeader) : QZR_OK;
    Interrupt();
    return res;
}

// False without a header table or for a file of no streams, so a count of 0 headers out of 0 is
// not taken as complete.
bool FFDriver::HasAllHeaders() const
{
    return m_ppHeaders && m_unStreamCount && m_unHeadersReceived >= m_unStreamCount;
}

QZRESULT FFDriver::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    uint32_t ulDuration = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("Duration", ulDuration);
    AdjustStartTime(ulDuration);
    // Counted before it is used and also on failure, so a bad header cannot hold up set-up. The
    // first header thus goes to slot 1, as slot 0 belongs to the file header. Slots follow the
    // order of arrival.
    ++m_unHeadersReceived;
    if (QZ_SUCCEEDED(status)) {
        if (m_ppHeaders && m_unHeadersReceived <= m_unStreamCount && m_unHeadersReceived <= m_unCapacity) {
            QZReleaseAndNull(m_ppHeaders[m_unHeadersReceived]);
            m_ppHeaders[m_unHeadersReceived] = QZHeld(pHeader);
        }
        IUnknown* pContext = m_pContext ? m_pContext->AsPluginContext() : nullptr;
        if (m_bDecodeConfigured && pHeader &&
            QZ_FAILED(QZStreamDescriptionHelper::ParseAndMergeSDPData(pContext, pHeader)))
            ReportError(QZR_FAIL, "Failed to parse SDP in stream header");
        if (m_unHeadersReceived >= m_unStreamCount && m_ppHeaders) {
            QZReleaseAndNull(m_ppHeaders[0]);
            m_ppHeaders[0] = QZHeld(m_pKeptFileHeader);
            Subscribe(true);
            if (m_ulRateMode) {
                EstablishBwThresholds();
            } else {
                // Without a rate mode the headers have served their purpose once Subscribe has
                // run. The bound is inclusive because the table has one slot more than the
                // capacity.
                for (uint32_t i = 0; i <= m_unCapacity; ++i)
                    QZReleaseAndNull(m_ppHeaders[i]);
            }
        }
    }
    if (m_unHeadersReceived >= m_unStreamCount) {
        m_nState = kStateStreamHeadersDone;
        Interrupt();
    }
    // Without a chain, the header's own status becomes the result.
    QZRESULT res = m_pChainEntry ? m_pChainEntry->OnStreamHeader(status, pHeader) : status;
    SetResultIfOk(res);
    return QZR_OK;
}
