// Viewports: windows of their own, outside the main display, that content opens by the name
// its "playto" value gives. The player's viewport manager keeps the open ones; the
// application's supplier makes the windows, and sinks hear of every change.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZViewPortManager = {0x69CB6951, 0x24B2, 0x4611, {0xA7, 0x12, 0x7C, 0xDE, 0xC3, 0x1D, 0x24, 0x0D}};
inline constexpr GUID IID_IQZViewPort = {0x4E7B22A3, 0x91C4, 0x4D6E, {0x8F, 0x3B, 0x27, 0x5A, 0xC0, 0x19, 0x6D, 0x42}};
inline constexpr GUID IID_IQZViewPortSupplier = {0xB35E0F81, 0x6A27, 0x4C19, {0x9D, 0x44, 0x70, 0xE2, 0x1B, 0x8C, 0x53, 0xA6}};
inline constexpr GUID IID_IQZViewPortSink = {0x1C9A6D54, 0xE3B0, 0x4F72, {0xA5, 0x0E, 0x93, 0x4D, 0x68, 0x27, 0xBC, 0x11}};

// The application's side: it makes the viewport's window and hooks the site user into it.
class IQZViewPortSupplier : public IUnknown {
public:
    virtual QZRESULT OnViewPortOpen(IQZValues* pProperties, IUnknown* pSiteUser) = 0;
    virtual QZRESULT OnViewPortClose(const char* pszName) = 0;
    virtual QZRESULT OnViewPortShow(const char* pszName) = 0;
    virtual QZRESULT OnViewPortHide(const char* pszName) = 0;
    virtual QZRESULT OnViewPortFocus(const char* pszName) = 0;
    virtual QZRESULT OnViewPortZOrder(const char* pszName, int32_t lZOrder) = 0;

protected:
    ~IQZViewPortSupplier() = default;
};

class IQZViewPortSink : public IUnknown {
public:
    virtual QZRESULT OnViewPortOpen(const char* pszName) = 0;
    virtual QZRESULT OnViewPortClose(const char* pszName) = 0;
    virtual QZRESULT OnViewPortShow(const char* pszName) = 0;
    virtual QZRESULT OnViewPortHide(const char* pszName) = 0;
    virtual QZRESULT OnViewPortFocus(const char* pszName) = 0;
    virtual QZRESULT OnViewPortZOrder(const char* pszName, int32_t lZOrder) = 0;

protected:
    ~IQZViewPortSink() = default;
};

class IQZViewPort : public IUnknown {
public:
    virtual const char* GetName() = 0;
    // The properties with a reference for the caller (null when there are none); QZR_OK.
    virtual QZRESULT GetProperties(IQZValues*& pProperties) = 0;
    virtual QZRESULT Show() = 0;
    virtual QZRESULT Hide() = 0;
    virtual QZRESULT SetFocus() = 0;
    virtual QZRESULT SetZOrder(int32_t lZOrder) = 0;

protected:
    ~IQZViewPort() = default;
};

class IQZViewPortManager : public IUnknown {
public:
    // QZR_FAIL without properties or without a "playto" text in them.
    virtual QZRESULT OpenViewPort(IQZValues* pProperties, IUnknown* pSiteUser) = 0;
    // With a reference for the caller; QZR_FAIL and null for a name not open.
    virtual QZRESULT GetViewPort(const char* pszName, IQZViewPort*& pViewPort) = 0;
    virtual QZRESULT CloseViewPort(const char* pszName) = 0;
    virtual QZRESULT AddViewPortSink(IQZViewPortSink* pSink) = 0;
    // QZR_UNEXPECTED for a sink not added.
    virtual QZRESULT RemoveViewPortSink(IQZViewPortSink* pSink) = 0;

protected:
    ~IQZViewPortManager() = default;
};
