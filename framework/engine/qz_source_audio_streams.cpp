// The source's audio streams in the player's audio player (matched by their stream header's
// identity) and what the source does with them: pause, resume, remove, reflush hint and the
// sound level.
#include <functional>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/stream_records.h"

namespace {

// The list's streams as the audio player takes them.
std::vector<IUnknown*> AsArray(CQZSimpleList* pList)
{
    std::vector<IUnknown*> streams;
    for (CQZSimpleList::Position pos = pList->GetHeadPosition(); pos;) {
        void* item = pList->GetNext(pos);
        streams.push_back(static_cast<CQZAudioStream*>(item));
    }
    return streams;
}

} // namespace

bool QZSource::IsAudioStreamFromThisSource(IQZValues* pHeader)
{
    if (!pHeader)
        return false;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        if (static_cast<STREAM_INFO*>(*it)->header == pHeader)
            return true;
    }
    return false;
}

QZRESULT QZSource::CollectAudioStreams(CQZSimpleList*& pList)
{
    IQZSourcePlayerServices* services = AskPlayerServices();
    CQZAudioPlayer* audioPlayer = services ? services->GetAudioPlayer() : nullptr;
    QZReleaseAndNull(services);
    if (!audioPlayer)
        return QZR_FAIL;
    bool made = false;
    const uint16_t count = audioPlayer->GetAudioStreamCount();
    for (uint16_t i = 0; i < count; ++i) {
        CQZAudioStream* stream = audioPlayer->GetCQZAudioStream(i);
        if (!stream)
            continue;
        IQZValues* header = stream->GetStreamInfo();
        const bool ours = IsAudioStreamFromThisSource(header);
        QZReleaseAndNull(header);
        if (!ours) {
            stream->Release();
            continue;
        }
        if (!pList)
            pList = new CQZSimpleList;
        pList->AddTail(stream);
        made = true;
    }
    audioPlayer->Release();
    return made ? QZR_OK : QZR_FAIL;
}

void QZSource::ReleaseAudioStreams(CQZSimpleList* pList)
{
    if (!pList)
        return;
    for (CQZSimpleList::Position pos = pList->GetHeadPosition(); pos;) {
        void* item = pList->GetNext(pos);
        static_cast<CQZAudioStream*>(item)->Release();
    }
    pList->RemoveAll();
}

void QZSource::WithOwnAudioStreams(const std::function<void(CQZAudioPlayer*, IUnknown**, uint32_t)>& action)
{
    IQZSourcePlayerServices* services = AskPlayerServices();
    CQZAudioPlayer* audioPlayer = services ? services->GetAudioPlayer() : nullptr;
    QZReleaseAndNull(services);
    if (!audioPlayer)
        return;
    CQZSimpleList* list = nullptr;
    if (QZ_SUCCEEDED(CollectAudioStreams(list)) && list) {
        std::vector<IUnknown*> streams = AsArray(list);
        action(audioPlayer, streams.data(), static_cast<uint32_t>(streams.size()));
    }
    ReleaseAudioStreams(list);
    delete list;
    audioPlayer->Release();
}

QZRESULT QZSource::ManageOwnAudioStreams(uint32_t ulAction)
{
    WithOwnAudioStreams([&](CQZAudioPlayer* audioPlayer, IUnknown** streams, uint32_t count) {
        audioPlayer->ManageAudioStreams(streams, count, ulAction, 0);
    });
    return QZR_OK;
}

void QZSource::SetStreamHeadersToResumed(bool bResumed)
{
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        if (IQZValues* header = static_cast<STREAM_INFO*>(*it)->header)
            header->SetPropertyULONG32("Resumed", bResumed ? 1 : 0);
    }
}

QZRESULT QZSource::PauseAudioStreams()
{
    const QZRESULT res = ManageOwnAudioStreams(QZ_AUDIO_STREAMS_PAUSE);
    SetStreamHeadersToResumed(false);
    return res;
}

QZRESULT QZSource::ResumeAudioStreams()
{
    const QZRESULT res = ManageOwnAudioStreams(QZ_AUDIO_STREAMS_RESUME);
    SetStreamHeadersToResumed(true);
    return res;
}

QZRESULT QZSource::RemoveAudioStreams()
{
    const QZRESULT res = ManageOwnAudioStreams(QZ_AUDIO_STREAMS_REMOVE);
    SetStreamHeadersToResumed(false);
    return res;
}

QZRESULT QZSource::SetAudioDeviceReflushHint()
{
    return ManageOwnAudioStreams(QZ_AUDIO_STREAMS_REFLUSH);
}

QZRESULT QZSource::SetSoundLevelOffset(int16_t nOffset)
{
    m_nSoundLevelOffset = nOffset;
    WithOwnAudioStreams([&](CQZAudioPlayer* audioPlayer, IUnknown** streams, uint32_t count) {
        audioPlayer->SetSoundLevelOffset(streams, count, nOffset);
    });
    return QZR_OK;
}

QZRESULT QZSource::SetSoundLevel(uint16_t unLevel, bool bFlag)
{
    WithOwnAudioStreams([&](CQZAudioPlayer* audioPlayer, IUnknown** streams, uint32_t count) {
        audioPlayer->SetSoundLevelOffset(streams, count, m_nSoundLevelOffset);
        audioPlayer->SetSoundLevel(streams, count, unLevel, bFlag);
    });
    return QZR_OK;
}
