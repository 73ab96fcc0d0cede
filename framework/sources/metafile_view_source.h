// The source view of a metafile: its raw text, or an HTML page that shows every line and
// links each URL to the view-source service. Every text taken from the metafile is
// HTML-escaped on the page, so a metafile cannot put markup or script into the view.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/runtime/fragmented_buffer.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/file_view_source_interfaces.h"

// The options that shape the HTML page.
struct MetafileViewOptions {
    std::string viewSourceURL;
    std::string currentPath;
    bool bHidePaths = true;
    std::string remoteViewSourceURL;
    std::string fileName;
    uint32_t ulModificationTime = 0;
    uint32_t ulFileSize = 0;
};

namespace MetafileView {

// The HTML page of the text.
std::string BuildPage(const std::string& text, const MetafileViewOptions& options);
// "src=" and the path, made absolute against the current path (unchanged when asked or when
// it begins with "/"), then packed; empty for a path it cannot place.
std::string GetParameter(const std::string& path, bool bUnchanged, const std::string& currentPath);
// The text with &, <, >, " and ' written as entities.
std::string EscapeHTML(const std::string& text);

}  // namespace MetafileView

class CEWMViewSource : public IQZFileResponse, public IQZFileViewSource, public IQZFileStatResponse {
public:
    static constexpr uint32_t kReadSize = 10000;

    // Holds the context and the outer object (the format that made it).
    CEWMViewSource(IUnknown* pContext, IUnknown* pOuter);
    CEWMViewSource(const CEWMViewSource&) = delete;
    CEWMViewSource& operator=(const CEWMViewSource&) = delete;

    // Answers IQZFileViewSource itself and hands every other request to the outer object.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }
    // Own count: the last release holds it at 1 while closing hands references out and back.
    uint32_t Release() override;

    // IQZFileResponse.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }

    // IQZFileViewSource.
    QZRESULT InitViewSource(IQZFileObject* pFileObject, IQZFileViewSourceResponse* pResponse, uint32_t ulSourceType,
                            IQZValues* pOptions) override;
    QZRESULT GetSource() override;
    QZRESULT Close() override;

    // IQZFileStatResponse.
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t ulCreationTime, uint32_t ulAccessTime,
                      uint32_t ulModificationTime, uint32_t ulMode) override;

private:
    virtual ~CEWMViewSource();
    // The page from the accumulated text; QZR_FAIL when the options lack a required value.
    QZRESULT BuildSource(IQZBuffer*& pPage);
    bool CollectOptions(MetafileViewOptions& options);
    void Deliver(QZRESULT status, IQZBuffer* pSource);

    IQZFileViewSourceResponse* m_pResponse = nullptr;
    uint32_t m_ulSourceType = IQZFileViewSource::kHTML;
    IQZFileObject* m_pFileObject = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    // The chunks read so far, collected without joining them until the source is built (null
    // before the first chunk).
    IQZFragmentedBuffer* m_pCollected = nullptr;
    bool m_bReading = false;
    std::atomic<int32_t> m_lRefCount{0};
    IUnknown* m_pOuter = nullptr;
    IQZValues* m_pOptions = nullptr;
    bool m_bClosed = false;
};
