// Interrupt-time interfaces: a callback or watch response answering IQZInterruptSafe (true)
// may be called on the interrupt-time thread; a callback answering IQZInterruptOnly (true)
// runs only there; a context answering IQZInterruptState tells whether the calling thread is
// at interrupt time, and lets a caller switch interrupt-time callbacks off.
#pragma once

#include "framework/runtime/qz_result.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZInterruptSafe = {0x2B7BD6D3, 0x8728, 0x481D, {0xBB, 0xFB, 0x61, 0x09, 0x2E, 0x8F, 0x11, 0xB1}};
inline constexpr GUID IID_IQZInterruptOnly = {0x73321B58, 0x2D24, 0x43C7, {0x8D, 0xE7, 0xB2, 0xEB, 0x78, 0xE3, 0x0E, 0xA2}};
inline constexpr GUID IID_IQZInterruptState = {0x4DA7A0A8, 0x7C8E, 0x40B0, {0x87, 0xA1, 0xBF, 0x89, 0xCA, 0xFE, 0xEB, 0x7B}};

class IQZInterruptSafe : public IUnknown {
public:
    virtual bool IsInterruptSafe() = 0;

protected:
    ~IQZInterruptSafe() = default;
};

class IQZInterruptOnly : public IUnknown {
public:
    virtual bool IsInterruptOnly() = 0;

protected:
    ~IQZInterruptOnly() = default;
};

class IQZInterruptState : public IUnknown {
public:
    virtual bool AtInterruptTime() = 0;
    // Whether callbacks may run at interrupt time; a context that cannot switch answers
    // QZR_NOTIMPL.
    virtual QZRESULT EnableInterrupt(bool) { return QZR_NOTIMPL; }

protected:
    ~IQZInterruptState() = default;
};
