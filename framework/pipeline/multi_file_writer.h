// A file writer that fans one output out to several: the output name is split at every "|",
// each piece is served by an agent holding that file's own writer (found through the host
// context), every call is passed on to all of them, and their reports are merged into one
// stream for the driver's monitor: packets-ready and completion are heard once, when every
// writer has reported, with the first failure among them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/qz_file_writer_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"

class MiniContext;
class CMultiFileWriter;

// Serves one output file: holds its writer and is that writer's monitor.
class CMultiFileWriterAgent final : public IQZFileWriterMonitor {
public:
    CMultiFileWriterAgent() = default;
    virtual ~CMultiFileWriterAgent();
    CMultiFileWriterAgent(const CMultiFileWriterAgent&) = delete;
    CMultiFileWriterAgent& operator=(const CMultiFileWriterAgent&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    // The last release closes the agent first.
    uint32_t Release() override;

    // Holds the monitor and the owner and looks up the writer for the name.
    QZRESULT Init(uint16_t unFileNumber, std::string fileName, IQZFileWriterMonitor* pMonitor,
                  CMultiFileWriter* pOwner);
    // Hands the writer a request for this agent's own file, with the given request's headers.
    QZRESULT InitFileWriter(IQZRequest* pRequest, IQZPropertyAdviser* pAdviser);
    // Closes the writer (its result is the agent's) and lets go of everything.
    QZRESULT Close();

    IQZFileWriter* Writer() const { return m_pWriter; }

    QZRESULT OnStatus(QZRESULT status, IQZValues* pValues) override;
    QZRESULT OnVolumeInitiation(QZRESULT status, const char* pszVolumeName, uint32_t& ulVolumeNumber) override;
    QZRESULT OnPacketsReady(QZRESULT status) override;
    QZRESULT OnVolumeCompletion(QZRESULT status, uint32_t ulVolumeNumber) override;
    QZRESULT OnCompletion(QZRESULT status) override;

private:
    QZRESULT Merge(bool bPacketsReady, QZRESULT status);

    uint16_t m_unFileNumber = 0;
    std::string m_fileName;
    IQZFileWriter* m_pWriter = nullptr;
    IQZFileWriterMonitor* m_pMonitor = nullptr;
    CMultiFileWriter* m_pOwner = nullptr;
    std::atomic<int32_t> m_lRefCount{0};
};

class CMultiFileWriter final : public IQZPlugin, public IQZFileWriter {
public:
    // What the writers reported so far, for packets-ready and for completion.
    struct ReportTally {
        uint16_t unPacketsReadyCount = 0;
        QZRESULT packetsReadyStatus = QZR_OK;
        uint16_t unCompletionCount = 0;
        QZRESULT completionStatus = QZR_OK;
    };

    CMultiFileWriter() = default;
    virtual ~CMultiFileWriter();
    CMultiFileWriter(const CMultiFileWriter&) = delete;
    CMultiFileWriter& operator=(const CMultiFileWriter&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    // The last release closes the writer first.
    uint32_t Release() override;

    // Splits the names and finds a writer for each; the first name without one is reported
    // and ends the lookups.
    QZRESULT Init(const char* pszNames, IQZFileWriterMonitor* pMonitor, MiniContext* pContext);

    // Answers QZR_UNEXPECTED: the writer is made by the conversion driver, never looked up as a
    // plug-in.
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    QZRESULT InitFileWriter(IQZRequest* pRequest, IQZFileWriterMonitor* pMonitor,
                            IQZPropertyAdviser* pAdviser) override;
    // Closes the agents from the last to the first; the first failure among them, else the
    // first agent's result.
    QZRESULT Close() override;
    QZRESULT Abort() override;
    QZRESULT SetFileHeader(IQZValues* pHeader) override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT SetProperties(IQZValues* pProperties) override;
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;

    uint16_t AgentCount() const { return m_unAgentCount; }
    CMultiFileWriterAgent* Agent(uint16_t unIndex) const { return unIndex < m_agents.size() ? m_agents[unIndex] : nullptr; }
    MiniContext* Context() const { return m_pContext; }
    ReportTally* Tally() const { return m_pTally.get(); }

private:
    // Calls the operation on the writer of every agent that has one.
    template <class Call>
    void ForEachWriter(Call call);

    uint16_t m_unAgentCount = 0;
    std::vector<CMultiFileWriterAgent*> m_agents;
    MiniContext* m_pContext = nullptr;
    std::unique_ptr<ReportTally> m_pTally;
    std::atomic<int32_t> m_lRefCount{0};
};
