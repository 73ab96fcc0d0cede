// A scheduler callback that counts its runs and may run an action on each.
#pragma once

#include <functional>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class CountingCallback final : public IQZCallback {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        ++calls;
        if (action)
            action();
        return QZR_OK;
    }
    // A new callback with the caller's reference.
    static CountingCallback* Make()
    {
        auto* callback = new CountingCallback;
        callback->AddRef();
        return callback;
    }
    int calls = 0;
    std::function<void()> action;
};
