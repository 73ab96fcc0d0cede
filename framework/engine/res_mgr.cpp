/*
 * Turns a result code into its error text. Construction walks from the context to its external
 * resource manager and from there to a reader for "CORE"; either step may fail, which leaves the
 * reader null. A lookup then maps the code to a string id through a fixed table, asks the reader
 * for that string and hands back a NUL-terminated buffer. The references taken along the way are
 * held until destruction.
 */
#include "framework/engine/res_mgr.h"

#include <cstring>
#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_result.h"

namespace {

struct ErrorResource {
    QZRESULT code;
    uint32_t id;
};

// Searched in order.
constexpr ErrorResource kErrorResources[] = {
    {QZR_FAIL, 1001},
    {QZR_OUTOFMEMORY, 1002},
    {QZR_INVALID_OPERATION, 1004},
    {QZR_INVALID_PARAMETER, 1003},
    {QZR_NOT_INITIALIZED, 1005},
    {QZR_NOTIMPL, 1006},
    {QZR_NOINTERFACE, 1007},
    {QZR_POINTER, 1008},
    {QZR_DOC_MISSING, 1009},
    {QZR_UNEXPECTED, 1010},
    {QZR_INCOMPLETE, 1011},
    {QZR_ALREADY_INITIALIZED, 1012},
    {QZR_SERVER_TIMEOUT, 1013},
    {QZR_WOULD_BLOCK, 1014},
    {QZR_INVALID_FILE, 1015},
    {QZR_INVALID_PATH, 1016},
    {QZR_INVALID_PROTOCOL, 1017},
    {QZR_INVALID_URL_HOST, 1018},
    {QZR_INVALID_URL_PATH, 1019},
    {QZR_INVALID_METAFILE, 1020},
    {QZR_PROP_NOT_FOUND, 1021},
    {QZR_PROP_TYPE_MISMATCH, 1022},
    {QZR_CHUNK_MISSING, 1023},
};

} // namespace

CQZResMgr::CQZResMgr(IUnknown* pContext) : m_pContext(pContext)
{
    if (!m_pContext)
        return;
    m_pContext->AddRef();
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZExternalResourceManager,
                                             reinterpret_cast<void**>(&m_pResourceManager))))
        m_pResourceManager = nullptr;
    // A query that succeeds but yields a null pointer ends here too.
    if (!m_pResourceManager)
        return;
    if (QZ_FAILED(m_pResourceManager->CreateExternalResourceReader("CORE", m_pReader)))
        QZReleaseAndNull(m_pReader);
}

CQZResMgr::~CQZResMgr()
{
    QZReleaseAndNull(m_pReader);
    QZReleaseAndNull(m_pResourceManager);
    QZReleaseAndNull(m_pContext);
}

uint32_t CQZResMgr::ResourceIdOf(QZRESULT ulCode)
{
    // The first match wins, and 0 can stand for "not found" because the ids run from 1001 to 1023.
    for (const ErrorResource& row : kErrorResources) {
        if (row.code == ulCode)
            return row.id;
    }
    return 0;
}

IQZBuffer* CQZResMgr::GetErrorString(QZRESULT ulCode)
{
    const uint32_t id = ResourceIdOf(ulCode);
    // A code without an id returns before the reader is asked for anything.
    if (id == 0 || !m_pReader)
        return nullptr;
    IUnknown* resource = m_pReader->GetResource(QZ_RESOURCE_STRING, id);
    if (!resource)
        return nullptr;
    IQZBuffer* text = nullptr;
    IQZBuffer* result = nullptr;
    if (QZ_SUCCEEDED(resource->QueryInterface(IID_IQZBuffer, reinterpret_cast<void**>(&text))) && text) {
        // The text ends at its NUL or at the end of the resource, whichever comes first.
        const auto* data = reinterpret_cast<const char*>(text->GetBuffer());
        if (data) {
            // For a 14-byte resource holding "Bad value", a NUL and "junk", strnlen stops at 9 and
            // the new buffer gets 10 bytes.
            const std::string string(data, strnlen(data, text->GetSize()));
            const auto* bytes = reinterpret_cast<const uint8_t*>(string.c_str());
            if (QZ_FAILED(CreateAndSetBufferCCF(result, bytes, static_cast<uint32_t>(string.size() + 1), m_pContext)))
                QZReleaseAndNull(result);
        }
        // data points into this buffer, so it is released only after string has taken its copy.
        text->Release();
    }
    resource->Release();
    return result;
}
