// The engine's error-text lookup: a result code's string resource in the "CORE" resource
// file, read through the context's external resource manager. No resource file is installed
// in this system, so outside tests every lookup answers null and callers use their own texts.
#pragma once

#include <cstdint>

#include "framework/runtime/external_resources.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZResMgr {
public:
    explicit CQZResMgr(IUnknown* pContext);
    CQZResMgr(const CQZResMgr&) = delete;
    CQZResMgr& operator=(const CQZResMgr&) = delete;
    ~CQZResMgr();

    // The text of the code with its NUL in a new buffer (one reference for the caller), or
    // null for a code without a resource id, without a reader or without the string.
    IQZBuffer* GetErrorString(QZRESULT ulCode);

    // The string resource id of a code; 0 for a code outside the table.
    static uint32_t ResourceIdOf(QZRESULT ulCode);

private:
    IUnknown* m_pContext;
    IQZExternalResourceManager* m_pResourceManager = nullptr;
    IQZExternalResourceReader* m_pReader = nullptr;
};
