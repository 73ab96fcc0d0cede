// Test stand-ins for the external resources behind error texts: a "CORE" reader holding
// string resources by id, its manager, and an application service object that hands the
// manager to an engine through OverrideServices (as its network services). Header-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/external_resources.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakeCoreReader final : public IQZExternalResourceReader {
public:
    // Buffers are made through the context's class factory.
    explicit FakeCoreReader(IUnknown* pFactoryContext) : m_pContext(pFactoryContext) {}
    virtual ~FakeCoreReader() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZExternalResourceReader), QZ_QI_ENTRY(IQZExternalResourceReader)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetDefaultResourceFile(const char*) override { return QZR_OK; }
    IUnknown* GetResource(uint32_t ulType, uint32_t ulId) override
    {
        auto it = strings.find(ulId);
        if (ulType != QZ_RESOURCE_STRING || it == strings.end())
            return nullptr;
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, reinterpret_cast<const uint8_t*>(it->second.c_str()),
                              static_cast<uint32_t>(it->second.size() + 1), m_pContext);
        return buffer;
    }
    std::map<uint32_t, std::string> strings;

private:
    IUnknown* m_pContext;
};

// Answers IQZNetServices and IQZExternalResourceManager; its manager opens the reader for
// "CORE" only.
class FakeCoreResourceServices final : public IQZNetServices, public IQZExternalResourceManager {
public:
    explicit FakeCoreResourceServices(IUnknown* pFactoryContext) : reader(new FakeCoreReader(pFactoryContext))
    {
        reader->AddRef();
    }
    virtual ~FakeCoreResourceServices() { reader->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZNetServices),
            QZ_QI_ENTRY(IQZNetServices),
            QZ_QI_ENTRY(IQZExternalResourceManager),
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateResolver(IQZResolve*&) override { return QZR_NOTIMPL; }
    QZRESULT CreateSockAddr(uint32_t, IQZSockAddr*&) override { return QZR_NOTIMPL; }
    QZRESULT CreateListeningSocket(IQZListeningSocket*&) override { return QZR_NOTIMPL; }
    QZRESULT CreateSocket(IQZSocket*&) override { return QZR_NOTIMPL; }
    QZRESULT Init() override { return QZR_OK; }
    QZRESULT CreateExternalResourceReader(const char* pszShortName, IQZExternalResourceReader*& pReader) override
    {
        pReader = nullptr;
        if (std::string(pszShortName) != "CORE")
            return QZR_FAIL;
        reader->AddRef();
        pReader = reader;
        return QZR_OK;
    }

    FakeCoreReader* reader;
};

} // namespace engine_test
