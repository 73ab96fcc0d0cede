// Holders of one interface reference each, and the processor-feature query of the video
// codec wrappers.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_object_setup_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Holds one reference to an interface I (identifier Iid), or null.
template <class I, const GUID& Iid>
class QZInterfaceHolder {
public:
    QZInterfaceHolder() = default;
    ~QZInterfaceHolder() { Release(); }
    QZInterfaceHolder(const QZInterfaceHolder&) = delete;
    QZInterfaceHolder& operator=(const QZInterfaceHolder&) = delete;

    I* operator->() const { return m_p; }
    operator I*() const { return m_p; }
    bool IsValid() const { return m_p != nullptr; }
    void Release() { QZReleaseAndNull(m_p); }
    // For a call that stores a new reference there.
    I** ptr_reference() { return &m_p; }

    // Releases the held pointer, then asks the object for I; null leaves the holder empty.
    QZInterfaceHolder& operator=(IUnknown* pObject)
    {
        Release();
        if (pObject)
            pObject->QueryInterface(Iid, reinterpret_cast<void**>(&m_p));
        return *this;
    }

private:
    I* m_p = nullptr;
};

using _CIQZClientAuthConversation_SP = QZInterfaceHolder<IQZClientAuthConversation, IID_IQZClientAuthConversation>;
using _CIQZCommonClassFactory_SP = QZInterfaceHolder<IQZCommonClassFactory, IID_IQZCommonClassFactory>;
using _CIQZBuffer_SP = QZInterfaceHolder<IQZBuffer, IID_IQZBuffer>;
using _CIQZValues_SP = QZInterfaceHolder<IQZValues, IID_IQZValues>;
using _CRARIdizirIziruridovodi_SP = QZInterfaceHolder<RARIdizirIziruridovodi, IID_RARIdizirIziruridovodi>;

// Holds one IUnknown reference, or null.
class _CIUnknown_WP {
public:
    _CIUnknown_WP() = default;
    explicit _CIUnknown_WP(IUnknown* pObject) : m_p(pObject)
    {
        if (m_p)
            m_p->AddRef();
    }
    _CIUnknown_WP(const _CIUnknown_WP& other) : _CIUnknown_WP(other.m_p) {}
    ~_CIUnknown_WP() { QZReleaseAndNull(m_p); }

    _CIUnknown_WP& operator=(const _CIUnknown_WP& other)
    {
        IUnknown* held = other.m_p;
        if (held)
            held->AddRef();
        QZReleaseAndNull(m_p);
        m_p = held;
        return *this;
    }

    IUnknown* wrapped_ptr() const { return m_p; }

private:
    IUnknown* m_p = nullptr;
};

// Whether the processor has MMX instructions: never on this platform.
inline int checkMmxAvailablity()
{
    return 0;
}
