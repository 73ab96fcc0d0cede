// Stand-ins for the file-format driver's tests: a scripted file format (headers and packets
// from a script, answers inside the call or later from the scheduler, failures by script, an
// IQZASMSource and IQZAdvise that record what they are told), a host context that hands it
// out for candidate 0 only, and a driver that runs over that context.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/mini_context.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/query_helpers.h"
#include "tests/support/plugin_info_stand_in.h"

namespace ffdriver_test {

struct ScriptPacket {
    uint16_t stream;
    uint32_t time;
    uint8_t flags = 0;
    // Without data (a bare switch point).
    bool empty = false;
};

struct FormatScript {
    uint32_t streamCount = 1;
    bool liveStream = false;
    // Per stream: "Duration" (ms) and "ASMRuleBook".
    std::vector<uint32_t> durations;
    std::vector<std::string> ruleBooks;
    // In file order; a stream with nothing left gets StreamDone.
    std::vector<ScriptPacket> packets;
    QZRESULT initStatus = QZR_OK;
    QZRESULT fileHeaderStatus = QZR_OK;
    // Answers come from the scheduler rather than inside the call.
    bool deferred = false;
    // The file header is never answered.
    bool silentFileHeader = false;
    // Packet requests are never answered.
    bool silentPackets = false;
    // Runs when the file header is asked for.
    std::function<void()> onGetFileHeader;
    // Runs before a packet of this time is delivered.
    std::function<void(uint32_t)> onPacket;
};

// Runs a function once from the scheduler.
class OnceCallback final : public IQZCallback {
public:
    explicit OnceCallback(std::function<void()> run) : m_run(std::move(run)) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        m_run();
        return QZR_OK;
    }

private:
    virtual ~OnceCallback() = default;
    std::function<void()> m_run;
};

class ScriptedFormat final : public IQZFileFormatObject, public IQZPlugin, public IQZASMSource, public IQZAdvise {
public:
    ScriptedFormat(IUnknown* pContext, FormatScript script) : m_pContext(pContext), m_script(std::move(script))
    {
        QZQueryInto(m_pContext, IID_IQZScheduler, m_pScheduler);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject), QZ_QI_ENTRY(IQZFileFormatObject),
                                      QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZASMSource), QZ_QI_ENTRY(IQZAdvise)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetFileFormatInfo(const char**&, const char**&, const char**&) override { return QZR_NOTIMPL; }
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZRESULT InitFileFormat(IQZRequest*, IQZFormatResponse* pResponse, IQZFileObject*) override
    {
        log.push_back("Init");
        QZReleaseAndNull(m_pResponse);
        m_pResponse = QZHeld(pResponse);
        Answer([this] { m_pResponse->InitDone(m_script.initStatus); });
        return QZR_OK;
    }
    QZRESULT GetFileHeader() override
    {
        log.push_back("GetFileHeader");
        if (m_script.onGetFileHeader)
            m_script.onGetFileHeader();
        if (m_script.silentFileHeader)
            return QZR_OK;
        Answer([this] {
            IQZValues* pHeader = nullptr;
            CreateValuesCCF(pHeader, m_pContext);
            pHeader->SetPropertyULONG32("StreamCount", m_script.streamCount);
            if (m_script.liveStream)
                pHeader->SetPropertyULONG32("LiveStream", 1);
            m_pResponse->FileHeaderReady(m_script.fileHeaderStatus, pHeader);
            pHeader->Release();
        });
        return QZR_OK;
    }
    QZRESULT GetStreamHeader(uint16_t unStream) override
    {
        log.push_back("GetStreamHeader " + std::to_string(unStream));
        Answer([this, unStream] {
            IQZValues* pHeader = nullptr;
            CreateValuesCCF(pHeader, m_pContext);
            pHeader->SetPropertyULONG32("StreamNumber", unStream);
            if (unStream < m_script.durations.size())
                pHeader->SetPropertyULONG32("Duration", m_script.durations[unStream]);
            if (unStream < m_script.ruleBooks.size())
                SetCStringPropertyCCF(pHeader, "ASMRuleBook", m_script.ruleBooks[unStream].c_str(), m_pContext);
            m_pResponse->StreamHeaderReady(QZR_OK, pHeader);
            pHeader->Release();
        });
        return QZR_OK;
    }
    QZRESULT GetPacket(uint16_t unStream) override
    {
        if (m_script.silentPackets)
            return QZR_OK;
        Answer([this, unStream] { Serve(unStream); });
        return QZR_OK;
    }
    QZRESULT Seek(uint32_t ulTime) override
    {
        log.push_back("Seek " + std::to_string(ulTime));
        Answer([this] { m_pResponse->SeekDone(QZR_OK); });
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        log.push_back("Close");
        QZReleaseAndNull(m_pResponse);
        return QZR_OK;
    }
    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override
    {
        log.push_back("Subscribe " + std::to_string(unStream) + "/" + std::to_string(unRule));
        return QZR_OK;
    }
    QZRESULT Unsubscribe(uint16_t unStream, uint16_t unRule) override
    {
        log.push_back("Unsubscribe " + std::to_string(unStream) + "/" + std::to_string(unRule));
        return QZR_OK;
    }
    QZRESULT Advise(uint32_t ulInfo) override
    {
        log.push_back("Advise " + std::to_string(ulInfo));
        return QZR_OK;
    }

    std::vector<std::string> log;

private:
    virtual ~ScriptedFormat()
    {
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pScheduler);
    }
    void Answer(const std::function<void()>& answer)
    {
        if (!m_script.deferred || !m_pScheduler) {
            if (m_pResponse)
                answer();
            return;
        }
        AddRef();
        auto* pCallback = new OnceCallback([this, answer] {
            if (m_pResponse)
                answer();
            Release();
        });
        pCallback->AddRef();
        m_pScheduler->RelativeEnter(pCallback, 0);
        pCallback->Release();
    }
    // The stream's next packet in file order, or its end.
    void Serve(uint16_t unStream)
    {
        if (!m_pResponse)
            return;
        if (m_next.size() <= unStream)
            m_next.resize(unStream + 1, 0);
        size_t& i = m_next[unStream];
        while (i < m_script.packets.size() && m_script.packets[i].stream != unStream)
            ++i;
        if (i == m_script.packets.size()) {
            m_pResponse->StreamDone(unStream);
            return;
        }
        const ScriptPacket& scripted = m_script.packets[i++];
        if (m_script.onPacket)
            m_script.onPacket(scripted.time);
        IQZBuffer* pBuffer = nullptr;
        if (!scripted.empty)
            CreateSizedBufferCCF(pBuffer, m_pContext, 8, true, 0x11);
        auto* pPacket = new CQZPacket;
        pPacket->AddRef();
        pPacket->Set(pBuffer, scripted.time, scripted.stream, scripted.flags, 0);
        QZReleaseAndNull(pBuffer);
        m_pResponse->PacketReady(QZR_OK, pPacket);
        pPacket->Release();
    }

    IUnknown* m_pContext;
    IQZScheduler* m_pScheduler = nullptr;
    FormatScript m_script;
    IQZFormatResponse* m_pResponse = nullptr;
    std::vector<size_t> m_next;
};

inline std::string TextOrNull(const char* psz)
{
    return psz ? psz : "null";
}

// A file writer that records what it is given ("FileHeader", "StreamHeader", "Packet <stream>@<time>",
// "StreamDone <stream>", "Close") and when it got ready ("Ready") or finished ("Completed"), reports ready for packets from the scheduler after its
// initialisation and its completion after the last stream's end.
class RecordingWriter final : public IQZFileWriter {
public:
    explicit RecordingWriter(IUnknown* pContext) { QZQueryInto(pContext, IID_IQZScheduler, m_pScheduler); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileWriter), QZ_QI_ENTRY(IQZFileWriter)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetFileFormatInfo(const char**&, const char**&, const char**&) override { return QZR_NOTIMPL; }
    QZRESULT InitFileWriter(IQZRequest*, IQZFileWriterMonitor* pMonitor, IQZPropertyAdviser*) override
    {
        QZReleaseAndNull(m_pMonitor);
        m_pMonitor = QZHeld(pMonitor);
        if (!readyOnRequest)
            Later([this] { BecomeReady(); });
        return QZR_OK;
    }
    void Complete()
    {
        log.push_back("Completed");
        m_pMonitor->OnCompletion(QZR_OK);
    }
    void BecomeReady()
    {
        log.push_back("Ready");
        m_pMonitor->OnPacketsReady(QZR_OK);
    }
    QZRESULT Close() override
    {
        log.push_back("Close");
        QZReleaseAndNull(m_pMonitor);
        return QZR_OK;
    }
    QZRESULT Abort() override { return QZR_OK; }
    QZRESULT SetFileHeader(IQZValues*) override
    {
        log.push_back("FileHeader");
        return QZR_OK;
    }
    QZRESULT SetStreamHeader(IQZValues*) override
    {
        log.push_back("StreamHeader");
        return QZR_OK;
    }
    QZRESULT SetProperties(IQZValues* pProperties) override
    {
        QZReleaseAndNull(properties);
        properties = QZHeld(pProperties);
        return QZR_OK;
    }
    QZRESULT SetPacket(IQZPacket* pPacket) override
    {
        log.push_back("Packet " + std::to_string(pPacket->GetStreamNumber()) + "@" + std::to_string(pPacket->GetTime()));
        if (completeOnFirstPacket && !m_bCompleting) {
            m_bCompleting = true;
            Later([this] { Complete(); });
        }
        return packetResult;
    }
    QZRESULT StreamDone(uint16_t unStream) override
    {
        log.push_back("StreamDone " + std::to_string(unStream));
        if (++m_streamsDone == streams && !m_bCompleting)
            Later([this] { Complete(); });
        return QZR_OK;
    }

    std::vector<std::string> log;
    QZRESULT packetResult = QZR_OK;
    int streams = 1;
    // Ready only when the test calls BecomeReady.
    bool readyOnRequest = false;
    // Completes after the first packet, as a nugget writer that has what it needs.
    bool completeOnFirstPacket = false;
    // The last properties given (held).
    IQZValues* properties = nullptr;

private:
    virtual ~RecordingWriter()
    {
        QZReleaseAndNull(properties);
        QZReleaseAndNull(m_pMonitor);
        QZReleaseAndNull(m_pScheduler);
    }
    void Later(std::function<void()> run)
    {
        AddRef();
        auto* pCallback = new OnceCallback([this, run] {
            if (m_pMonitor)
                run();
            Release();
        });
        pCallback->AddRef();
        m_pScheduler->RelativeEnter(pCallback, 0);
        pCallback->Release();
    }

    IQZScheduler* m_pScheduler = nullptr;
    IQZFileWriterMonitor* m_pMonitor = nullptr;
    int m_streamsDone = 0;
    bool m_bCompleting = false;
};

// Hands out the test's format for candidate 0 (a further candidate does not exist) and
// records the lookups: "format <url> <index> <protocol> <short name>", "file system
// <protocol> <short name>".
class ScriptedFormatContext final : public MiniContext {
public:
    QZRESULT FindFileFormat(IQZFileFormatObject*& pFormat, const char* pszURL, uint32_t ulIndex,
                            const char* pszProtocol, const char* pszShortName) override
    {
        lookups.push_back("format " + TextOrNull(pszURL) + " " + std::to_string(ulIndex) + " " +
                          TextOrNull(pszProtocol) + " " + TextOrNull(pszShortName));
        ++formatLookups;
        pFormat = nullptr;
        if (ulIndex != 0 || !pScripted)
            return QZR_FAIL;
        pFormat = QZHeld(static_cast<IQZFileFormatObject*>(pScripted));
        return QZR_OK;
    }
    QZRESULT FindFileSystem(IQZFileSystemObject*& pFileSystem, const char* pszProtocol,
                            const char* pszShortName) override
    {
        lookups.push_back("file system " + TextOrNull(pszProtocol) + " " + TextOrNull(pszShortName));
        return MiniContext::FindFileSystem(pFileSystem, pszProtocol, pszShortName);
    }
    ScriptedFormat* pScripted = nullptr;
    int formatLookups = 0;
    std::vector<std::string> lookups;
};

// A driver over a ScriptedFormatContext whose reports go to a temporary file.
class ScriptedDriver final : public FFDriver {
public:
    ScriptedDriver() : m_pErrors(std::tmpfile()) {}
    // The context made by the first InitContext.
    ScriptedFormatContext* Context() { return m_pMade; }
    // The "user text" lines of the reports so far.
    std::vector<std::string> Reports()
    {
        std::vector<std::string> texts;
        std::fflush(m_pErrors);
        std::rewind(m_pErrors);
        char line[1200];
        while (std::fgets(line, sizeof line, m_pErrors)) {
            std::string text(line);
            if (text.rfind("user text: ", 0) == 0)
                texts.push_back(text.substr(11, text.size() - 12));
        }
        std::fseek(m_pErrors, 0, SEEK_END);
        return texts;
    }

protected:
    ~ScriptedDriver() override { std::fclose(m_pErrors); }
    MiniContext* NewContext() override
    {
        m_pMade = new ScriptedFormatContext;
        m_pMade->SetErrorStream(m_pErrors);
        return m_pMade;
    }

private:
    FILE* m_pErrors;
    ScriptedFormatContext* m_pMade = nullptr;
};

}  // namespace ffdriver_test
