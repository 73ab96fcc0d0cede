// Test stand-in for the HTTP file-system plug-in as the player's advertising-cookie request
// uses it: its file objects take their request, and their redirect hook (IQZHTTPRedirect)
// "opens" the URL, noting it with the request's headers, and hands the server's redirect
// "location" (when the test gave one) to the response as a NUL-terminated buffer; the
// redirect counts as followed only when the response answers QZR_NOTIMPL. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/network_services.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"

namespace engine_test {

// What the file system's objects were asked, shared with the test.
struct FakeHTTPLog {
    // The location the server answers with; empty: no redirect.
    std::string location;
    // URLs opened, in order.
    std::vector<std::string> opened;
    // Whether the request of each opened URL carried a "GUID" header.
    std::vector<bool> identified;
    // The redirects the objects followed themselves.
    uint32_t followed = 0;
};

class FakeHTTPFileObject final : public IQZFileObject, public IQZRequestHandler, public IQZHTTPRedirect {
public:
    explicit FakeHTTPFileObject(FakeHTTPLog& log) : m_log(log) {}
    virtual ~FakeHTTPFileObject()
    {
        QZReleaseAndNull(m_pRequest);
        QZReleaseAndNull(m_pResponse);
    }
    FakeHTTPFileObject(const FakeHTTPFileObject&) = delete;
    FakeHTTPFileObject& operator=(const FakeHTTPFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZFileObject),
                                      QZ_QI_ENTRY(IQZRequestHandler), QZ_QI_ENTRY(IQZHTTPRedirect)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZFileObject: only what the redirect hook needs.
    QZRESULT Init(uint32_t, IQZFileResponse*) override { return QZR_NOTIMPL; }
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        pszFileName = nullptr;
        return QZR_FAIL;
    }
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT Read(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t, bool) override { return QZR_NOTIMPL; }

    // IQZRequestHandler.
    QZRESULT SetRequest(IQZRequest* pRequest) override
    {
        if (pRequest)
            pRequest->AddRef();
        QZReleaseAndNull(m_pRequest);
        m_pRequest = pRequest;
        return QZR_OK;
    }
    QZRESULT GetRequest(IQZRequest*& pRequest) override
    {
        pRequest = m_pRequest;
        if (pRequest)
            pRequest->AddRef();
        return QZR_OK;
    }

    // IQZHTTPRedirect.
    QZRESULT Init(IQZHTTPRedirectResponse* pResponse) override
    {
        if (pResponse)
            pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        const char* pszURL = nullptr;
        if (!m_pRequest || QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL)
            return QZR_FAIL;
        m_log.opened.push_back(pszURL);
        IQZValues* headers = nullptr;
        IQZBuffer* guid = nullptr;
        if (QZ_SUCCEEDED(m_pRequest->GetRequestHeaders(headers)) && headers &&
            QZ_FAILED(headers->GetPropertyCString("GUID", guid)))
            headers->GetPropertyBuffer("GUID", guid);
        m_log.identified.push_back(guid != nullptr);
        QZReleaseAndNull(guid);
        QZReleaseAndNull(headers);
        if (m_log.location.empty() || !m_pResponse)
            return QZR_OK;

        auto* location = new CQZBuffer;
        location->AddRef();
        location->Set(reinterpret_cast<const uint8_t*>(m_log.location.c_str()),
                      static_cast<uint32_t>(m_log.location.size() + 1));
        const QZRESULT answer = m_pResponse->RedirectDone(location);
        location->Release();
        if (answer == QZR_NOTIMPL)
            ++m_log.followed;
        else
            QZReleaseAndNull(m_pResponse);
        return QZR_OK;
    }

private:
    FakeHTTPLog& m_log;
    IQZRequest* m_pRequest = nullptr;
    IQZHTTPRedirectResponse* m_pResponse = nullptr;
};

class FakeHTTPFileSystem final : public IQZPlugin, public IQZFileSystemObject {
public:
    explicit FakeHTTPFileSystem(FakeHTTPLog& log) : m_log(log) {}
    virtual ~FakeHTTPFileSystem() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin),
                                      QZ_QI_ENTRY(IQZFileSystemObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZRESULT InitFileSystem(IQZValues*) override { return QZR_OK; }
    QZRESULT CreateFile(IUnknown*& pFileObject) override
    {
        auto* file = new FakeHTTPFileObject(m_log);
        file->AddRef();
        pFileObject = static_cast<IQZFileObject*>(file);
        return QZR_OK;
    }

private:
    FakeHTTPLog& m_log;
};

} // namespace engine_test
