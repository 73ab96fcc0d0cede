// Test stand-in for the HTTP file-system plug-in as the player's advertising-cookie request
// uses it: its file objects take their request, and their redirect hook (IQZHTTPRedirect)
// "opens" the URL, noting it with the request's headers, and hands the server's redirect
// "location" (when the test gave one) to the response as a NUL-terminated buffer; the
// redirect counts as followed only when the response answers QZR_NOTIMPL. When the test gives
// a body, the objects also serve it as a downloaded file: Init sets the response headers
// (the "Content-Type" given) on the request and answers at once, reads and seeks are
// answered inside the call; a MIME type for the mapper makes them answer IQZFileMimeMapper.
// Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/interfaces/network_services.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "tests/support/plugin_info_stand_in.h"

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
    // Served as the file once set (the context makes the response headers).
    bool bServesBody = false;
    std::string body;
    std::string contentType;
    // Answered by the objects' IQZFileMimeMapper when not empty.
    std::string mapperType;
    IUnknown* pContext = nullptr;
    // Bytes asked for by every Read, in order.
    std::vector<uint32_t> reads;
};

class FakeHTTPFileObject final : public IQZFileObject,
                                 public IQZRequestHandler,
                                 public IQZHTTPRedirect,
                                 public IQZFileMimeMapper {
public:
    explicit FakeHTTPFileObject(FakeHTTPLog& log) : m_log(log) {}
    virtual ~FakeHTTPFileObject()
    {
        QZReleaseAndNull(m_pRequest);
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pFileResponse);
    }
    FakeHTTPFileObject(const FakeHTTPFileObject&) = delete;
    FakeHTTPFileObject& operator=(const FakeHTTPFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZFileObject),
                                      QZ_QI_ENTRY(IQZRequestHandler), QZ_QI_ENTRY(IQZHTTPRedirect),
                                      {&IID_IQZFileMimeMapper,
                                       m_log.mapperType.empty() ? nullptr : static_cast<IQZFileMimeMapper*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZFileObject: the body when one is served.
    QZRESULT Init(uint32_t, IQZFileResponse* pResponse) override
    {
        if (!m_log.bServesBody || !pResponse || !m_pRequest)
            return QZR_NOTIMPL;
        pResponse->AddRef();
        QZReleaseAndNull(m_pFileResponse);
        m_pFileResponse = pResponse;
        m_ulPosition = 0;
        IQZValues* headers = nullptr;
        if (!m_log.contentType.empty() && QZ_SUCCEEDED(CreateValuesCCF(headers, m_log.pContext)) && headers) {
            SetCStringPropertyCCF(headers, "Content-Type", m_log.contentType.c_str(), m_log.pContext, false);
            m_pRequest->SetResponseHeaders(headers);
        }
        QZReleaseAndNull(headers);
        return m_pFileResponse->InitDone(QZR_OK);
    }
    // The URL's path while a body is served.
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        pszFileName = nullptr;
        const char* pszURL = nullptr;
        if (!m_log.bServesBody || !m_pRequest || QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL)
            return QZR_FAIL;
        const char* pszPath = std::strstr(pszURL, "://");
        pszPath = pszPath ? std::strchr(pszPath + 3, '/') : nullptr;
        pszFileName = pszPath ? pszPath : pszURL;
        return QZR_OK;
    }
    // Drops both responses, as the file's owner closes it before letting it go.
    QZRESULT Close() override
    {
        QZReleaseAndNull(m_pFileResponse);
        QZReleaseAndNull(m_pResponse);
        return QZR_OK;
    }
    QZRESULT Read(uint32_t ulCount) override
    {
        if (!m_pFileResponse)
            return QZR_NOTIMPL;
        m_log.reads.push_back(ulCount);
        IQZFileResponse* response = m_pFileResponse;
        response->AddRef();
        const size_t ulLeft = m_ulPosition < m_log.body.size() ? m_log.body.size() - m_ulPosition : 0;
        const uint32_t ulTaken = static_cast<uint32_t>(ulLeft < ulCount ? ulLeft : ulCount);
        if (ulTaken == 0) {
            response->ReadDone(QZR_FAIL, nullptr);
        } else {
            auto* buffer = new CQZBuffer;
            buffer->AddRef();
            buffer->Set(reinterpret_cast<const uint8_t*>(m_log.body.data() + m_ulPosition), ulTaken);
            m_ulPosition += ulTaken;
            response->ReadDone(QZR_OK, buffer);
            buffer->Release();
        }
        response->Release();
        return QZR_OK;
    }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    // No advice on anything.
    QZRESULT Advise(uint32_t) override { return QZR_FAIL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override
    {
        if (!m_pFileResponse)
            return QZR_NOTIMPL;
        m_ulPosition = bRelative ? m_ulPosition + ulOffset : ulOffset;
        return m_pFileResponse->SeekDone(QZR_OK);
    }

    // IQZFileMimeMapper.
    QZRESULT FindMimeType(const char*, IQZFileMimeMapperResponse* pResponse) override
    {
        return pResponse ? pResponse->MimeTypeFound(QZR_OK, m_log.mapperType.c_str()) : QZR_INVALID_PARAMETER;
    }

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
    QZRESULT SetResponseObject(IQZHTTPRedirectResponse* pResponse) override
    {
        if (pResponse)
            pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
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
    IQZFileResponse* m_pFileResponse = nullptr;
    size_t m_ulPosition = 0;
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

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
    QZ_TEST_FILE_SYSTEM_INFO("fake-http", "http")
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
