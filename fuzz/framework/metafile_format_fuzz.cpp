// The metafile format and its view over arbitrary bytes: the bytes are opened as a local or a
// downloaded metafile (the first byte chooses), with the validator deciding; an accepted file
// gives its header, stream header and packet. The same bytes then become an HTML view page and
// a packed parameter, and a path below a base folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_validator.h"
#include "framework/sources/metafile_format.h"
#include "framework/sources/metafile_view_source.h"
#include "framework/sources/simple_file_object.h"

namespace {

// Context that offers a class factory and a validator by interface query. The validator refers
// back to this object, so the two keep each other alive until Close() breaks the cycle.
class MetafileFuzzContext : public IUnknown {
public:
    MetafileFuzzContext()
    {
        m_pFactory->AddRef();
        // The member initialisers have already run, so the factory exists if the validator queries
        // the context while being built; a query for the validator itself is still refused then.
        m_pValidator = new QZValidator(this);
        m_pValidator->AddRef();
    }
    virtual ~MetafileFuzzContext() { m_pFactory->Release(); }
    // The validator holds the context: let it go first.
    void Close()
    {
        if (m_pValidator)
            m_pValidator->Release();
        // Cleared so that a second Close() does not release it again and later queries for the
        // validator are refused.
        m_pValidator = nullptr;
        m_pFactory->Close();
    }
    MetafileFuzzContext(const MetafileFuzzContext&) = delete;
    MetafileFuzzContext& operator=(const MetafileFuzzContext&) = delete;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZValidator) && m_pValidator)
            return m_pValidator->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = this;
            return QZR_OK;
        }
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

private:
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    QZValidator* m_pValidator = nullptr;
};

// Only the outcome of InitDone is kept; the other callbacks just report success. It is a stack
// object, so its reference counts are constant and it must outlive the format's use of it.
class MetafileFuzzResponse : public IQZFormatResponse {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT InitDone(QZRESULT status) override
    {
        opened = QZ_SUCCEEDED(status);
        return QZR_OK;
    }
    QZRESULT PacketReady(QZRESULT, IQZPacket*) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t) override { return QZR_OK; }

    bool opened = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pContext = new MetafileFuzzContext;
    pContext->AddRef();
    // The low bit decides, and the byte stays part of the file: text starting with '<' (0x3C) is
    // even and counts as downloaded. Empty input does too.
    const bool bLocal = size > 0 && (data[0] & 1);
    IQZRequest* pRequest = nullptr;
    CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), pContext);
    // Without a request object the format is still initialised, with a null request.
    if (pRequest)
        pRequest->SetURL(bLocal ? "file:///media/list.ewm" : "http://127.0.0.1/list");
    FakeAsyncFileObject* pFile = FakeAsyncFileObject::Make("list.ewm", std::vector<uint8_t>(data, data + size));
    IUnknown* pUnknown = nullptr;
    EWMFF_QZCREATEINSTANCE(&pUnknown);
    IQZPlugin* pPlugin = nullptr;
    IQZFileFormatObject* pFormat = nullptr;
    // Both queries yield a reference of their own, so pPlugin, pFormat and pUnknown are each
    // released below.
    pUnknown->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin));
    pUnknown->QueryInterface(IID_IQZFileFormatObject, reinterpret_cast<void**>(&pFormat));
    MetafileFuzzResponse response;
    pPlugin->InitPlugin(pContext);
    pFormat->InitFileFormat(pRequest, &response, pFile);
    if (response.opened) {
        pFormat->GetFileHeader();
        pFormat->GetStreamHeader(0);
        pFormat->GetPacket(0);
        // Asks once more after the first packet request, so the format also has to handle a
        // repeated call.
        pFormat->GetPacket(0);
    }
    pFormat->Close();
    pFormat->Release();
    pPlugin->Release();
    pUnknown->Release();
    pFile->Release();
    if (pRequest)
        pRequest->Release();
    // Has to come before the Release: while the validator holds its reference, the count would not
    // reach zero and the context would not be destroyed.
    pContext->Close();
    pContext->Release();

    // Keeps zero bytes, as the length is given. The page and parameter calls get the whole text,
    // while the path calls below take c_str() and see it only up to the first zero: 'a', 0, 'b' is
    // three characters there and one here.
    const std::string text(reinterpret_cast<const char*>(data), size);
    MetafileViewOptions options;
    options.viewSourceURL = "http://127.0.0.1/view";
    options.currentPath = "/media";
    options.bHidePaths = bLocal;
    options.fileName = "list.ewm";
    MetafileView::BuildPage(text, options);
    // The flag is the opposite of the one given to bHidePaths, so one input never sets both.
    MetafileView::GetParameter(text, !bLocal, "/media/lists");
    SimpleFilePaths::FullPathname("/media/base", text.c_str());
    SimpleFilePaths::NameFromURL("/media/base", text.c_str());
    return 0;
}
