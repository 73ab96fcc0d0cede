// CQZClientEngine: the client kit's one process-wide client engine. It answers
// IQZClientEngine, makes the playback engine on first need and forwards to it, and keeps the
// engine-wide callback table through which the app may supply preferences and answer feature
// queries. CQZClientEnginePlatform is its platform part: it makes the media platform with its
// engine thread and the engine itself, and ties the two together.
#pragma once

#include <cstdint>

#include "framework/clientkit/client_ref_count.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/media_platform_interfaces.h"

// The engine-wide callbacks; any entry may be empty. Called on whichever engine thread
// needs them.
struct QZClientEngineCallbacks {
    // Without a buffer: reports the value's length; with one: copies the value and reports
    // its length. False when the preference does not exist or cannot be read.
    bool (*ReadPref)(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength);
    bool (*WritePref)(const char* pszName, const uint8_t* pData, uint32_t ulLength);
    bool (*DeletePref)(const char* pszName);
    // Whether the app supports the named feature.
    bool (*HasFeature)(const char* pszFeature);
};

class CQZClientEngine : public IQZClientEngine {
public:
    // The shared client engine with a reference for the caller; made when there is none.
    // False only when it cannot be made.
    static bool CreateEngine(IQZClientEngine*& pEngine);
    // A new platform client engine with no engine and no media platform (count 0).
    static CQZClientEngine* CreatePlatformClientEngine();
    // The table is not copied; it must outlive its use.
    static void SetClientEngineCallbacks(const QZClientEngineCallbacks* pCallbacks);
    static const QZClientEngineCallbacks* GetClientEngineCallbacks();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override;
    // QZR_UNEXPECTED without an engine; these four never make one.
    QZRESULT ClosePlayer(IQZPlayer* pPlayer) override;
    uint16_t GetPlayerCount() override;
    QZRESULT GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown) override;
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent) override;

    virtual ~CQZClientEngine();

    // The engine, without a new reference.
    virtual IQZClientEngine* GetClientEngine() = 0;
    virtual IQZClientEngine* OnCreateClientEngine(QZRESULT& result) = 0;
    virtual void OnCloseClientEngine() = 0;

protected:
    CQZClientEngine();
    CQZClientEngine(const CQZClientEngine&) = delete;
    CQZClientEngine& operator=(const CQZClientEngine&) = delete;

private:
    // The engine, made and set up with a context of the current callbacks on first need.
    IQZClientEngine* CreateClientEngine(QZRESULT& result);

    static CQZClientEngine* m_SharedClientEngine;
    static const QZClientEngineCallbacks* m_pClientEngineCallbacks;
};

class CQZClientEnginePlatform final : public CQZClientEngine {
public:
    CQZClientEnginePlatform() = default;
    ~CQZClientEnginePlatform() override;

    IQZClientEngine* GetClientEngine() override { return m_pEngine; }
    IQZClientEngine* OnCreateClientEngine(QZRESULT& result) override;
    // Gives the engine back with QZDLL_CloseEngine.
    void OnCloseClientEngine() override;

private:
    IQZClientEngine* m_pEngine = nullptr;
    IQZMediaPlatform* m_pMediaPlatform = nullptr;
};
