/*
 * Splits a bar-separated output name into agents, one per file, and passes the calls it gets on to
 * the agents' own writers. Reports travel the other way: a file's writer reports to its agent,
 * which numbers the report or merges it through the owner's tally and hands it to the shared
 * monitor. Owner and agents hold references on each other, so the owner's count cannot reach zero
 * while an initialised agent is open; Close has to be called to break that ring. Init closes
 * whatever was there before, so one writer can be used again.
 */
#include "framework/pipeline/multi_file_writer.h"

#include <new>

#include "framework/pipeline/error_report.h"
#include "framework/pipeline/mini_context.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"

CMultiFileWriterAgent::~CMultiFileWriterAgent()
{
    Close();
}

QZRESULT CMultiFileWriterAgent::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileWriterMonitor), QZ_QI_ENTRY(IQZFileWriterMonitor)};
    return QIFind(entries, iid, out);
}

uint32_t CMultiFileWriterAgent::AddRef()
{
    return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CMultiFileWriterAgent::Release()
{
    // fetch_sub gives the count from before the subtraction, so one is taken off again to get the
    // new count.
    int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining != 0)
        return static_cast<uint32_t>(remaining);
    // Held while closing, so that nothing the close lets go of can free the agent twice.
    m_lRefCount = 1;
    Close();
    // The destructor calls Close once more and finds nothing left to let go of.
    delete this;
    return 0;
}

// The owner is checked before Close, so a refused call leaves the agent as it was. After a failed
// lookup the monitor and the owner stay held until Close.
QZRESULT CMultiFileWriterAgent::Init(uint16_t unFileNumber, std::string fileName, IQZFileWriterMonitor* pMonitor,
                                     CMultiFileWriter* pOwner)
{
    if (!pOwner)
        return QZR_UNEXPECTED;
    Close();
    m_unFileNumber = unFileNumber;
    m_fileName = std::move(fileName);
    m_pMonitor = pMonitor;
    if (m_pMonitor)
        m_pMonitor->AddRef();
    m_pOwner = pOwner;
    m_pOwner->AddRef();
    if (!m_pOwner->Context())
        return QZR_FAIL;
    return m_pOwner->Context()->FindFileWriter(m_pWriter, m_fileName.c_str(), 0);
}

// The given request serves as a source of headers and may be null. The writer gets this agent as
// its monitor, which is how its reports reach OnStatus and Merge.
QZRESULT CMultiFileWriterAgent::InitFileWriter(IQZRequest* pRequest, IQZPropertyAdviser* pAdviser)
{
    IQZValues* pHeaders = nullptr;
    if (pRequest)
        pRequest->GetRequestHeaders(pHeaders);
    QZRESULT res = QZR_UNEXPECTED;
    MiniContext* pContext = m_pOwner ? m_pOwner->Context() : nullptr;
    if (pContext) {
        IQZRequest* pOwn = nullptr;
        res = pContext->InitFileRequest(pOwn, m_fileName.c_str(), pHeaders, false, nullptr);
        if (QZ_SUCCEEDED(res))
            res = m_pWriter ? m_pWriter->InitFileWriter(pOwn, this, pAdviser) : QZR_UNEXPECTED;
        // Given back on success and failure alike, so a writer that needs the request for longer
        // has to hold it itself.
        QZReleaseAndNull(pOwn);
    }
    QZReleaseAndNull(pHeaders);
    return res;
}

QZRESULT CMultiFileWriterAgent::Close()
{
    QZRESULT res = QZR_OK;
    if (m_pWriter) {
        // The writer closes while the monitor and owner are still set, so that reports it makes
        // while closing can get through.
        res = m_pWriter->Close();
        QZReleaseAndNull(m_pWriter);
    }
    QZReleaseAndNull(m_pMonitor);
    // The owner is released last and from a local copy: if that release sets off the owner's own
    // Close, this agent is already empty.
    CMultiFileWriter* pOwner = m_pOwner;
    m_pOwner = nullptr;
    m_fileName.clear();
    m_unFileNumber = 0;
    if (pOwner)
        pOwner->Release();
    return res;
}

QZRESULT CMultiFileWriterAgent::OnStatus(QZRESULT status, IQZValues* pValues)
{
    if (!m_pMonitor)
        return QZR_OK;
    if (pValues)
        pValues->SetPropertyULONG32("FileNumber", m_unFileNumber);
    return m_pMonitor->OnStatus(status, pValues);
}

// The number is changed in place, so the reporting writer gets it back too: volume 3 of file 2
// becomes 3 + 2 * 65536 = 131075.
QZRESULT CMultiFileWriterAgent::OnVolumeInitiation(QZRESULT status, const char* pszVolumeName,
                                                   uint32_t& ulVolumeNumber)
{
    if (!m_pMonitor)
        return QZR_OK;
    // Volumes of different files stay apart: the file number goes into the upper half.
    ulVolumeNumber += static_cast<uint32_t>(m_unFileNumber) * 65536u;
    return m_pMonitor->OnVolumeInitiation(status, pszVolumeName, ulVolumeNumber);
}

QZRESULT CMultiFileWriterAgent::OnPacketsReady(QZRESULT status)
{
    return Merge(true, status);
}

// The file number is not added here, so the number matches the initiation only if the writer
// passes the raised one it got back there.
QZRESULT CMultiFileWriterAgent::OnVolumeCompletion(QZRESULT status, uint32_t ulVolumeNumber)
{
    return m_pMonitor ? m_pMonitor->OnVolumeCompletion(status, ulVolumeNumber) : QZR_OK;
}

QZRESULT CMultiFileWriterAgent::OnCompletion(QZRESULT status)
{
    return Merge(false, status);
}

// Counts one report and calls the monitor once the count reaches the number of agents. If three
// agents report QZR_OK, QZR_OUTOFMEMORY and QZR_OK, the first two calls return QZR_OK with the
// monitor silent, and the third passes QZR_OUTOFMEMORY on.
QZRESULT CMultiFileWriterAgent::Merge(bool bPacketsReady, QZRESULT status)
{
    if (!m_pOwner)
        return bPacketsReady ? QZR_UNEXPECTED : QZR_OK;
    CMultiFileWriter::ReportTally* pTally = m_pOwner->Tally();
    if (!pTally)
        return QZR_UNEXPECTED;
    uint16_t& unCount = bPacketsReady ? pTally->unPacketsReadyCount : pTally->unCompletionCount;
    QZRESULT& stored = bPacketsReady ? pTally->packetsReadyStatus : pTally->completionStatus;
    const uint16_t unAgents = m_pOwner->AgentCount();
    QZRESULT res = QZR_UNEXPECTED;
    // A report beyond the full count is not stored. It makes the monitor hear the stored status
    // again, or gives QZR_UNEXPECTED if there is no monitor.
    if (unCount < unAgents) {
        // The first failure stays; until one comes, the latest status.
        if (!QZ_FAILED(stored))
            stored = status;
        ++unCount;
        res = QZR_OK;
    }
    if (unCount >= unAgents && m_pMonitor)
        res = bPacketsReady ? m_pMonitor->OnPacketsReady(stored) : m_pMonitor->OnCompletion(stored);
    return res;
}

CMultiFileWriter::~CMultiFileWriter()
{
    Close();
}

QZRESULT CMultiFileWriter::QueryInterface(const GUID& iid, void** out)
{
    // Both bases could answer for IUnknown; naming one of them gives the same pointer for each
    // such query.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZFileWriter)};
    return QIFind(entries, iid, out);
}

uint32_t CMultiFileWriter::AddRef()
{
    return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CMultiFileWriter::Release()
{
    int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining != 0)
        return static_cast<uint32_t>(remaining);
    // Held while closing, as the agent is, so that the agents' release cannot free it twice.
    m_lRefCount = 1;
    Close();
    delete this;
    return 0;
}

QZRESULT CMultiFileWriter::Init(const char* pszNames, IQZFileWriterMonitor* pMonitor, MiniContext* pContext)
{
    if (!pszNames || !pContext)
        return QZR_INVALID_PARAMETER;
    Close();
    m_pContext = pContext;
    m_pContext->AddRef();
    m_pTally.reset(new (std::nothrow) ReportTally);
    if (!m_pTally)
        return QZR_OUTOFMEMORY;

    std::vector<std::string> names;
    std::string all(pszNames);
    // With "x.a||y.b|" this takes x.a at 0, skips the empty piece at 4, takes y.b at 5 and skips
    // the empty piece at 9, which is the length and the last start allowed.
    for (size_t start = 0; start <= all.size();) {
        size_t bar = all.find('|', start);
        if (bar == std::string::npos)
            bar = all.size();
        if (bar > start)
            names.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    if (names.empty())
        return QZR_INVALID_PARAMETER;
    m_agents.assign(names.size(), nullptr);
    for (std::string& name : names) {
        auto* pAgent = new (std::nothrow) CMultiFileWriterAgent;
        if (!pAgent)
            return QZR_OUTOFMEMORY;
        pAgent->AddRef();
        m_agents[m_unAgentCount] = pAgent;
        // Counted before its Init runs, so that Close also reaches an agent whose lookup failed.
        const uint16_t unFileNumber = m_unAgentCount++;
        // The name is moved into the agent, so the error text needs a copy.
        const std::string reported = name;
        QZRESULT res = pAgent->Init(unFileNumber, std::move(name), pMonitor, this);
        if (QZ_FAILED(res)) {
            ReportError(m_pContext->AsPluginContext(), res, "Failed to find file writer for designated file: %s",
                        reported.c_str());
            return res;
        }
    }
    return QZR_OK;
}

QZRESULT CMultiFileWriter::GetPluginInfo(bool&, const char*&, const char*&, const char*&, uint32_t&)
{
    return QZR_UNEXPECTED;
}

QZRESULT CMultiFileWriter::InitPlugin(IUnknown* pContext)
{
    for (uint16_t i = 0; i < m_unAgentCount; ++i) {
        IQZFileWriter* pWriter = m_agents[i] ? m_agents[i]->Writer() : nullptr;
        // A writer that does not offer IQZPlugin is passed over, and the results of the others are
        // not looked at.
        if (auto* pPlugin = QZQueryAs<IQZPlugin>(pWriter, IID_IQZPlugin)) {
            pPlugin->InitPlugin(pContext);
            pPlugin->Release();
        }
    }
    return QZR_OK;
}

QZRESULT CMultiFileWriter::GetFileFormatInfo(const char**&, const char**&, const char**&)
{
    return QZR_UNEXPECTED;
}

QZRESULT CMultiFileWriter::InitFileWriter(IQZRequest* pRequest, IQZFileWriterMonitor*, IQZPropertyAdviser* pAdviser)
{
    // The agents report to the monitor given to Init; their results come back as reports.
    for (uint16_t i = 0; i < m_unAgentCount; ++i) {
        if (m_agents[i])
            m_agents[i]->InitFileWriter(pRequest, pAdviser);
    }
    return QZR_OK;
}

// The caller needs a reference of its own during this call, because each initialised agent gives
// back the one it holds on this writer.
QZRESULT CMultiFileWriter::Close()
{
    QZRESULT kept = QZR_OK;
    bool bFailed = false;
    while (m_unAgentCount > 0) {
        // The slot is emptied and the count lowered before the agent closes, so a call that comes
        // back in meets just the agents still open.
        CMultiFileWriterAgent* pAgent = m_agents[--m_unAgentCount];
        m_agents[m_unAgentCount] = nullptr;
        if (!pAgent)
            continue;
        QZRESULT res = pAgent->Close();
        // The agent can live on if its writer still holds it as monitor, but it no longer has an
        // owner or a monitor to report to.
        pAgent->Release();
        if (!bFailed) {
            kept = res;
            bFailed = QZ_FAILED(res);
        }
    }
    m_agents.clear();
    QZReleaseAndNull(m_pContext);
    // Goes after the agents, since Merge reads the tally if a writer reports while closing.
    m_pTally.reset();
    return kept;
}

// Results of the single calls are dropped, so the operations below answer QZR_OK even when a
// writer refuses.
template <class Call>
void CMultiFileWriter::ForEachWriter(Call call)
{
    // The count is read again after every call: a writer may close this one.
    for (uint16_t i = 0; i < m_unAgentCount; ++i) {
        IQZFileWriter* pWriter = m_agents[i] ? m_agents[i]->Writer() : nullptr;
        if (pWriter)
            call(pWriter);
    }
}

QZRESULT CMultiFileWriter::Abort()
{
    ForEachWriter([](IQZFileWriter* p) { p->Abort(); });
    return QZR_OK;
}

QZRESULT CMultiFileWriter::SetFileHeader(IQZValues* pHeader)
{
    ForEachWriter([pHeader](IQZFileWriter* p) { p->SetFileHeader(pHeader); });
    return QZR_OK;
}

QZRESULT CMultiFileWriter::SetStreamHeader(IQZValues* pHeader)
{
    ForEachWriter([pHeader](IQZFileWriter* p) { p->SetStreamHeader(pHeader); });
    return QZR_OK;
}

QZRESULT CMultiFileWriter::SetProperties(IQZValues* pProperties)
{
    ForEachWriter([pProperties](IQZFileWriter* p) { p->SetProperties(pProperties); });
    return QZR_OK;
}

QZRESULT CMultiFileWriter::SetPacket(IQZPacket* pPacket)
{
    ForEachWriter([pPacket](IQZFileWriter* p) { p->SetPacket(pPacket); });
    return QZR_OK;
}

QZRESULT CMultiFileWriter::StreamDone(uint16_t unStreamNumber)
{
    ForEachWriter([unStreamNumber](IQZFileWriter* p) { p->StreamDone(unStreamNumber); });
    return QZR_OK;
}
