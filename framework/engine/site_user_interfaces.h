// What draws into display sites, as the player hands it to its site manager: a site user
// (one drawing surface's client) and a supplier of site users (an object that may need
// several sites, such as a layout site group). The site subsystem calls their operations;
// the player only finds them by QueryInterface and passes them on.
#pragma once

#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZSiteUser = {0x69EEB913, 0x88F9, 0x4C06, {0xBE, 0x43, 0x6D, 0xA1, 0x67, 0x81, 0xEE, 0xB2}};
inline constexpr GUID IID_IQZSiteUserSupplier = {0x0C6713EF, 0xFD1F, 0x4EB3, {0xA1, 0x3F, 0x1F, 0xCA, 0xE7, 0x9B, 0xD9, 0x94}};

class IQZSiteUser : public IUnknown {
public:
    virtual QZRESULT AttachSite(IQZSite* pSite) = 0;
    virtual QZRESULT DetachSite() = 0;
    // Sets the event's result and handled fields.
    virtual QZRESULT HandleEvent(QZxEvent* pEvent) = 0;
    virtual bool NeedsWindowedSites() = 0;

protected:
    ~IQZSiteUser() = default;
};

class IQZSiteUserSupplier : public IUnknown {
public:
    // A new user with one reference for the caller, or a failure.
    virtual QZRESULT CreateSiteUser(IQZSiteUser*& pUser) = 0;
    // Takes back a user that this supplier made.
    virtual QZRESULT DestroySiteUser(IQZSiteUser* pUser) = 0;
    virtual bool NeedsWindowedSites() = 0;

protected:
    ~IQZSiteUserSupplier() = default;
};
