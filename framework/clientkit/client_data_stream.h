// Pushed data streams: an app hands a presentation's bytes instead of a URL. The stream
// collects the first bytes, decides what they are (an HTML page, a metafile the engine's
// validator accepts, or media) and then switches once to the engine's memory file system,
// after which every write goes straight through.
#pragma once

#include <cstdint>

#include "framework/clientkit/client_buffer.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/client_request.h"
#include "framework/clientkit/memory_file_system_interfaces.h"

// What a data stream uses of the client player that owns it.
class CQZClientDataStreamOwner {
public:
    // The engine player (one reference for the caller); its class factory makes the request.
    virtual QZRESULT GetQZPlayer(IUnknown*& pPlayer) = 0;
    // The playback engine (one reference for the caller).
    virtual QZRESULT GetQZClientEngine(IUnknown*& pEngine) = 0;
    virtual QZRESULT OpenRequest(IQZRequest* pRequest) = 0;
    virtual QZRESULT Play() = 0;

protected:
    ~CQZClientDataStreamOwner() = default;
};

// The inert context handed to the memory file system.
class CQZClientMemoryFileContext final : public IQZMemoryFileContext {
public:
    virtual ~CQZClientMemoryFileContext() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL
    QZRESULT RequestOpen(const char*) override { return QZR_NOTIMPL; }
    QZRESULT RequestRead(IQZBuffer*, uint32_t) override { return QZR_NOTIMPL; }
};

class CQZClientDataStream {
public:
    // The request's URL is "mem://" and the app's URL; the HTML flag is set for exactly
    // "text/html".
    CQZClientDataStream(CQZClientDataStreamOwner* pOwner, const char* pszURL, const char* pszMimeType,
                        uint32_t ulExpectedSize, bool bAutoPlay);
    ~CQZClientDataStream();
    CQZClientDataStream(const CQZClientDataStream&) = delete;
    CQZClientDataStream& operator=(const CQZClientDataStream&) = delete;

    // The request, without a new reference.
    IQZRequest* GetRequest() { return m_pRequest; }
    CQZClientRequest* GetClientRequest() { return m_pRequest; }

    QZRESULT WriteData(uint32_t ulCount, const uint8_t* pData);
    QZRESULT CloseData();

    bool IsHTML() const { return m_bHTML; }
    bool HasSwitched() const { return m_pFileSystem != nullptr; }

    // Bytes buffered before the switch: 65,536 for an HTML page, 8,192 otherwise.
    static constexpr uint32_t kHTMLSwitchLimit = 65536;
    static constexpr uint32_t kSwitchLimit = 8192;

private:
    // Writes the buffered bytes (then the new ones, or the finish), and opens the request.
    QZRESULT SwitchToFileSystem(uint32_t ulCount, const uint8_t* pData, bool bFinish);
    bool ValidateBufferData();
    QZRESULT InitMemoryFileSystem();
    QZRESULT GetMemoryFileSystem(IQZMemoryFileSystem*& pFileSystem);
    void DropFileSystem();

    CQZClientDataStreamOwner* m_pOwner;
    CQZClientBuffer* m_pBuffered = nullptr;
    CQZClientRequest* m_pRequest = nullptr;
    uint32_t m_ulExpectedSize;
    IQZMemoryFileSystem* m_pFileSystem = nullptr;
    bool m_bAutoPlay;
    bool m_bHTML;
};
