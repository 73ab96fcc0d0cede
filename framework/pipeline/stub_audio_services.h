// The audio player and audio streams handed to an audio renderer that decodes outside any
// player: nothing is played; every format notice, decoded block and timestamp correction
// goes back to the decode-only audio stage through its response.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_cross_fade_interface.h"
#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream_interfaces.h"
#include "framework/audio/audio_stream_maker_interface.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Told by the stub player what its streams were given.
class CStubAudioPlayerResponse : public IUnknown {
public:
    virtual QZRESULT OnAudioInit(QZAudioFormat* pFormat) = 0;
    virtual QZRESULT OnAudioWrite(QZAudioFormat* pFormat, QZAudioData* pData) = 0;
    virtual QZRESULT OnFudgeTimeStamp(uint32_t ulValue, uint32_t ulTimestamp) = 0;

protected:
    ~CStubAudioPlayerResponse() = default;
};

class CStubAudioStream;

// Told by a stub stream what it was given.
class CStubAudioStreamResponse : public IUnknown {
public:
    virtual QZRESULT OnInit(CStubAudioStream* pStream, QZAudioFormat* pFormat, IQZValues* pInfo) = 0;
    virtual QZRESULT OnWrite(CStubAudioStream* pStream, QZAudioData* pData) = 0;
    virtual QZRESULT OnFudge(uint32_t ulValue, uint32_t ulTimestamp) = 0;

protected:
    ~CStubAudioStreamResponse() = default;
};

class CStubAudioStream final : public IQZAudioStream, public IQZAudioStream2, public IQZAuvelaSync {
public:
    // Holds both (either may be null).
    CStubAudioStream(IUnknown* pContext, CStubAudioStreamResponse* pResponse);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Copies the format, holds the information and tells the response; 0 whatever it answers.
    QZRESULT Init(const QZAudioFormat& format, IQZValues* pInfo) override;
    // The response's answer; 0 (the data dropped) once closed.
    QZRESULT Write(QZAudioData* pData) override;
    QZRESULT AddPreMixHook(IQZAudioHook*, bool) override { return QZR_OK; }
    QZRESULT RemovePreMixHook(IQZAudioHook*) override { return QZR_OK; }
    QZRESULT AddDryNotification(IQZDryNotification*) override { return QZR_OK; }
    IQZValues* GetStreamInfo() override;
    IQZVolume* GetAudioVolume() override { return nullptr; }

    QZRESULT RemoveDryNotification(IQZDryNotification*) override { return QZR_OK; }
    // QZR_FAIL without an out pointer or before Init.
    QZRESULT GetAudioFormat(QZAudioFormat* pFormat) override;

    QZRESULT Register() override { return QZR_OK; }
    QZRESULT UnRegister() override { return QZR_OK; }
    QZRESULT FudgeTimestamp(uint32_t ulValue, uint32_t ulTimestamp) override;

    // Releases the context, the response and the information and forgets the format.
    QZRESULT Close();

private:
    ~CStubAudioStream();

    IUnknown* m_pContext = nullptr;
    CStubAudioStreamResponse* m_pResponse = nullptr;
    bool m_bHasFormat = false;
    QZAudioFormat m_format;
    IQZValues* m_pInfo = nullptr;
};

class CStubAudioPlayer final : public IQZPlayer,
                               public IQZAudioPlayer,
                               public IQZAudioCrossFade,
                               public IQZAudioStreamMaker,
                               public CStubAudioStreamResponse {
public:
    // Holds both (either may be null).
    CStubAudioPlayer(IUnknown* pContext, CStubAudioPlayerResponse* pResponse);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The fixed answers of a player that plays nothing.
    QZRESULT GetClientEngine(IUnknown*& pEngine) override;
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char*) override { return QZR_OK; }
    QZRESULT Begin() override { return QZR_OK; }
    QZRESULT Stop() override { return QZR_OK; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*& pSource) override;
    QZRESULT SetClientContext(IUnknown*) override { return QZR_OK; }
    QZRESULT GetClientContext(IUnknown*& pContext) override;
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }

    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return 0; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }

    QZRESULT CrossFade(IQZAudioStream*, IQZAudioStream*, uint32_t, uint32_t, uint32_t) override { return QZR_OK; }

    // A new stream that reports to this player, listed so that Close closes it.
    QZRESULT CreateAudioStream(IQZAudioStream** ppStream);
    // The same, for renderers that ask the player for IQZAudioStreamMaker.
    QZRESULT CreateAudioStream(IQZAudioStream*& pStream) override { return CreateAudioStream(&pStream); }
    // Nothing is mixed or played: hooks and responses are not kept, and there are no streams to
    // list and no volumes.
    QZRESULT AddPostMixHook(IQZAudioHook*, bool, bool) override { return QZR_OK; }
    QZRESULT RemovePostMixHook(IQZAudioHook*) override { return QZR_OK; }
    IQZAudioStream* GetAudioStream(uint16_t) override { return nullptr; }
    QZRESULT SetStreamInfoResponse(IQZAudioStreamInfoResponse*) override { return QZR_OK; }
    QZRESULT RemoveStreamInfoResponse(IQZAudioStreamInfoResponse*) override { return QZR_OK; }
    IQZVolume* GetAudioVolume() override { return nullptr; }
    IQZVolume* GetDeviceVolume() override { return nullptr; }

    QZRESULT OnInit(CStubAudioStream* pStream, QZAudioFormat* pFormat, IQZValues* pInfo) override;
    QZRESULT OnWrite(CStubAudioStream* pStream, QZAudioData* pData) override;
    QZRESULT OnFudge(uint32_t ulValue, uint32_t ulTimestamp) override;

    // Releases the context and the response, closes and releases every stream made.
    QZRESULT Close();

    size_t StreamCount() const { return m_streams.size(); }

private:
    ~CStubAudioPlayer();

    IUnknown* m_pContext = nullptr;
    CStubAudioPlayerResponse* m_pResponse = nullptr;
    std::vector<CStubAudioStream*> m_streams;  // held
};
