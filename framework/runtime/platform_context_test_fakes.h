// Test stand-ins for the media platform's context: a class factory that makes mutexes and
// buffers (through the minimal factory), events, threads, packets and, when the test gives a
// maker, pace makers (made with the factory as their context), and a context that answers it
// and an in-memory preference store; plus clocks that tests set by hand.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_wall_clock.h"

class FakePlatformFactory final : public IQZCommonClassFactory {
public:
    FakePlatformFactory() { m_pMini->AddRef(); }
    ~FakePlatformFactory() { m_pMini->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (IsEqualGUID(clsid, IID_IQZEvent) && m_bMakesEvents)
            return Hand(static_cast<IQZEvent*>(new CVortaneEvent), ppObject);
        if (IsEqualGUID(clsid, IID_IQZThread))
            return Hand(static_cast<IQZThread*>(new CQZThread), ppObject);
        if (IsEqualGUID(clsid, IID_IQZPacket))
            return Hand(static_cast<IQZPacket*>(new CQZPacket), ppObject);
        if (IsEqualGUID(clsid, IID_IQZPaceMaker) && m_pfPaceMakerMaker)
            return m_pfPaceMakerMaker(clsid, this, ppObject);
        if (IsEqualGUID(clsid, IID_IQZBuffer) && m_ulBufferRefusals > 0) {
            --m_ulBufferRefusals;
            *ppObject = nullptr;
            return QZR_OUTOFMEMORY;
        }
        if (IsEqualGUID(clsid, IID_IQZMutex) || IsEqualGUID(clsid, IID_IQZBuffer) || IsEqualGUID(clsid, IID_IQZValues))
            return m_pMini->CreateInstance(clsid, ppObject);
        *ppObject = nullptr;
        return QZR_NOINTERFACE;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override
    {
        return m_pMini->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
    }

    bool m_bMakesEvents = true;
    // The next buffers asked for cannot be made (out of memory).
    uint32_t m_ulBufferRefusals = 0;
    // Makes the pace makers (the media platform's create-hook signature); none by default.
    QZRESULT (*m_pfPaceMakerMaker)(const GUID& clsid, IUnknown* pContext, void** ppObject) = nullptr;

private:
    template <class I>
    static QZRESULT Hand(I* object, void** ppObject)
    {
        object->AddRef();
        *ppObject = object;
        return QZR_OK;
    }

    CQZMiniCCF* m_pMini = new CQZMiniCCF;
};

// Answers IQZCommonClassFactory (the platform factory) and IQZPreferences.
class FakePlatformContext final : public IUnknown {
public:
    FakePlatformContext()
    {
        m_pFactory->AddRef();
        m_pPrefs->AddRef();
    }
    ~FakePlatformContext()
    {
        m_pFactory->Release();
        m_pPrefs->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZPreferences))
            return m_pPrefs->QueryInterface(iid, out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    FakePlatformFactory& Factory() { return *m_pFactory; }
    FakePreferences& Prefs() { return *m_pPrefs; }

private:
    FakePlatformFactory* m_pFactory = new FakePlatformFactory;
    FakePreferences* m_pPrefs = new FakePreferences;
};

// Hand-set tick and wall clocks behind the seams, both at their start values when the
// object is made; the real clocks come back when it goes.
class ManualClocks {
public:
    ManualClocks()
    {
        s_tickMicros = kStartTicks;
        s_wallMicros = kStartWall;
        QZSetTickClock(&Ticks);
        QZSetWallClock(&Wall);
    }
    ~ManualClocks()
    {
        QZSetTickClock(nullptr);
        QZSetWallClock(nullptr);
    }
    ManualClocks(const ManualClocks&) = delete;
    ManualClocks& operator=(const ManualClocks&) = delete;

    // Moves both clocks forward.
    void Advance(uint32_t ulMs)
    {
        s_tickMicros.fetch_add(static_cast<uint64_t>(ulMs) * 1000);
        s_wallMicros.fetch_add(static_cast<int64_t>(ulMs) * 1000);
    }
    void SetWall(int64_t micros) { s_wallMicros.store(micros); }

    static constexpr uint64_t kStartTicks = 1000000;
    // 2026-12-16 10:00:00 UTC and a quarter second.
    static constexpr int64_t kStartWall = 1797415200250000;
    static inline std::atomic<uint64_t> s_tickMicros{kStartTicks};
    static inline std::atomic<int64_t> s_wallMicros{kStartWall};

private:
    static uint64_t Ticks() { return s_tickMicros.load(); }
    static int64_t Wall() { return s_wallMicros.load(); }
};
