// A memory file system for client kit tests: it records every file added, written, finished
// and removed, with the MIME type and expected size it was given, and can be told to refuse
// adds. Registered as the "mem" file-system plug-in of a fake plug-in handler, it lets a data
// stream reach its switch. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/clientkit/memory_file_system_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/plugin_info_stand_in.h"

namespace clientkit_test {

class FakeMemoryFileSystem final : public IQZMemoryFileSystem, public IQZMemoryFileSystem2, public IQZPlugin {
public:
    explicit FakeMemoryFileSystem(bool bOffersSecondInterface = true) : m_bOffersSecond(bOffersSecondInterface) {}
    virtual ~FakeMemoryFileSystem() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZMemoryFileSystem),
            QZ_QI_ENTRY(IQZMemoryFileSystem),
            {&IID_IQZMemoryFileSystem2, m_bOffersSecond ? static_cast<IQZMemoryFileSystem2*>(this) : nullptr},
            QZ_QI_ENTRY(IQZPlugin),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        initContext = pContext;
        return QZR_OK;
    }
    QZRESULT Add(const char* pszURL, IQZMemoryFileContext*, void* pKey, const char* pszMimeType) override
    {
        return Record(pszURL, pKey, pszMimeType, kNoExpectedSize);
    }
    QZRESULT Add(const char* pszURL, IQZMemoryFileContext*, void* pKey, const char* pszMimeType,
                 uint32_t ulExpectedSize) override
    {
        return Record(pszURL, pKey, pszMimeType, ulExpectedSize);
    }
    QZRESULT Write(void*, const uint8_t* pData, uint32_t ulCount) override
    {
        written.insert(written.end(), pData, pData + ulCount);
        log.push_back("write " + std::to_string(ulCount));
        return QZR_OK;
    }
    QZRESULT Finish(void*) override
    {
        log.push_back("finish");
        return QZR_OK;
    }
    QZRESULT Remove(void*) override
    {
        log.push_back("remove");
        return QZR_OK;
    }

    static constexpr uint32_t kNoExpectedSize = 0xFFFFFFFF;

    QZRESULT addResult = QZR_OK;
    std::string url;
    std::string mimeType;
    uint32_t expectedSize = kNoExpectedSize;
    std::vector<uint8_t> written;
    std::vector<std::string> log;
    IUnknown* initContext = nullptr;

private:
    QZRESULT Record(const char* pszURL, void*, const char* pszMimeType, uint32_t ulExpectedSize)
    {
        url = pszURL ? pszURL : "";
        mimeType = pszMimeType ? pszMimeType : "";
        expectedSize = ulExpectedSize;
        log.push_back("add");
        return addResult;
    }

    bool m_bOffersSecond;
};

}  // namespace clientkit_test
