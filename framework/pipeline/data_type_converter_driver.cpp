// The converter's default driver: the file-format driver behind the converter's driver face.
#include <new>

#include "framework/pipeline/data_type_converter.h"
#include "framework/pipeline/ff_driver.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// Forwards the driver calls to an FFDriver it holds one reference on. Its own reference count is
// separate: when that runs out, the destructor gives the FFDriver reference back.
class FFDriverFace final : public ConverterDriver {
public:
    explicit FFDriverFace(FFDriver* pDriver) : m_pDriver(pDriver) { m_pDriver->AddRef(); }
    virtual ~FFDriverFace() { m_pDriver->Release(); }
    FFDriverFace(const FFDriverFace&) = delete;
    FFDriverFace& operator=(const FFDriverFace&) = delete;

    // The driver's own answers, so a scheduler asked of the converter is the pass's.
    QZRESULT QueryInterface(const GUID& iid, void** out) override { return m_pDriver->QueryInterface(iid, out); }
    // Counts the face only. An interface obtained through QueryInterface comes from the inner
    // driver, so holding one does not keep the face alive.
    QZ_REFCOUNT_IMPL

    QZRESULT SetClientContext(IUnknown* pClientContext) override { return m_pDriver->SetClientContext(pClientContext); }
    QZRESULT InitContext(uint32_t bCallerOwnsContext, const char* pszCompany, const char* pszProduct, int32_t nFirst,
                         int32_t nSecond, IQZValues* pOptions) override
    {
        return m_pDriver->InitContext(bCallerOwnsContext, pszCompany, pszProduct, nFirst, nSecond, pOptions);
    }
    QZRESULT GetContext(IUnknown*& pContext) override { return m_pDriver->GetContext(pContext); }
    QZRESULT Init(const char* pszLogPath, const char* pszOutputSpec, const char* pszTempDir, IQZValues* pOptions,
                  IQZSourceInput* pFinalSink, IQZFileWriter* pWriter, IQZSourceHandler** ppExtraStages,
                  IQZFileWriterMonitor* pMonitor) override
    {
        return m_pDriver->Init(pszLogPath, pszOutputSpec, pszTempDir, pOptions, pFinalSink, pWriter, ppExtraStages,
                               pMonitor);
    }
    QZRESULT Drive(const char* pszSource, const char* pszOutputSpec) override
    {
        return m_pDriver->Drive(pszSource, pszOutputSpec);
    }
    QZRESULT Stop() override { return m_pDriver->Stop(); }
    QZRESULT Close(int32_t nFlag) override { return m_pDriver->Close(nFlag); }

private:
    FFDriver* m_pDriver;
};

}  // namespace

// Builds the driver and its face, and returns the face with the one reference that ThreadFunc
// releases at the end.
ConverterDriver* CDataTypeConverter::CreateFFDriver()
{
    auto* driver = new (std::nothrow) FFDriver;
    if (!driver)
        return nullptr;
    // Held here while the face is made. The face takes a reference of its own, so the Release
    // below leaves the face as the owner, or frees the driver if the face could not be allocated.
    driver->AddRef();
    auto* face = new (std::nothrow) FFDriverFace(driver);
    driver->Release();
    return QZHeld<ConverterDriver>(face);
}
