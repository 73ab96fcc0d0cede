// The site side of the video renderer. Drawing through the site's video surface is not built
// yet: until it is, a surface update takes the next frame of the display queue as the
// current frame and counts it as displayed, and nothing is drawn. The flip surface (video
// surface 2) is never set up, so its operations answer QZR_FAIL.
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/audio/audio_services.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

QZRESULT CVideoRenderer::AttachSite(IQZSite* pSite)
{
    if (siteAttached)
        return QZR_UNEXPECTED;
    siteAttached = true;
    if (pSite)
        pSite->AddRef();
    QZReleaseAndNull(site);
    site = pSite;
    if (!site)
        return QZR_OK;
    IQZInterruptSafe* pSafe = nullptr;
    if (QZ_SUCCEEDED(site->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&pSafe))) && pSafe) {
        if (CanUseOptimizedScheduler()) {
            bool useOptimized = true;
            ReadPrefBOOL(preferences, "UseOptimizedScheduler", useOptimized);
            if (pSafe->IsInterruptSafe() && useOptimized && context) {
                QZReleaseAndNull(optimizedScheduler);
                context->QueryInterface(IID_IQZOptimizedScheduler, reinterpret_cast<void**>(&optimizedScheduler));
            }
        }
        pSafe->Release();
    }
    IQZSingleThreadExecOnly* pSingle = nullptr;
    if (QZ_SUCCEEDED(site->QueryInterface(IID_IQZSingleThreadExecOnly, reinterpret_cast<void**>(&pSingle))) &&
        pSingle) {
        singleThreadExecOnly = pSingle->IsSingleThreadExecOnly();
        pSingle->Release();
    }
    if (preferences) {
        bool boost = noOSGranuleBoost;
        if (QZ_SUCCEEDED(ReadPrefBOOL(preferences, "VideoBoost\\NoOSGranuleBoost", boost)))
            noOSGranuleBoost = boost;
        noOSGranuleBoostCopy = boost;
    }
    return QZR_OK;
}

QZRESULT CVideoRenderer::DetachSite()
{
    siteAttached = false;
    QZReleaseAndNull(site);
    RemovePendingCallback();
    return QZR_OK;
}

QZRESULT CVideoRenderer::UpdateDisplay(QZxEvent* pEvent, bool /*bFromEvent*/, bool bVisible)
{
    redrawRequested = false;
    CMediaPacket* frame = bltQueue ? bltQueue->Pop() : nullptr;
    if (frame) {
        ReleasePacket(currentFrame, currentFrameForceDelete);
        currentFrame = frame;
        firstBltPending = false;
        if (bVisible && !(frame->flags & MDPCKT_LATE) && statistics) {
            ++statistics->framesDisplayed;
            statistics->lastDisplayedTime = frame->time;
        }
    }
    if (pEvent) {
        pEvent->result = QZR_OK;
        pEvent->handled = 1;
    }
    return QZR_OK;
}

QZRESULT CVideoRenderer::HandleEvent(QZxEvent* pEvent)
{
    if (!pEvent)
        return QZR_POINTER;
    pEvent->result = 0;
    pEvent->handled = 0;
    if (pEvent->event == SITEEV_SURFACE_MODE_CHANGE) {
        if (pEvent->param2 == reinterpret_cast<void*>(uintptr_t{2})) {
            pEvent->result = QZR_FAIL;
        } else if (pEvent->param2 == reinterpret_cast<void*>(uintptr_t{1})) {
            pEvent->result = QZR_OK;
            pEvent->handled = 1;
        }
        return QZR_OK;
    }
    if (pEvent->event == SITEEV_SURFACE_UPDATE) {
        if (!displayMutex)
            return QZR_OK;
        CQZMutexLock lock(displayMutex);
        return inSurfaceInit ? QZR_OK : UpdateDisplay(pEvent, true, true);
    }
    bool handled = false;
    const QZRESULT res = HandleUserEvent(pEvent, handled);
    if (QZ_FAILED(res) || !handled || !displayMutex)
        return res;
    CQZMutexLock lock(displayMutex);
    bltPending = true;
    return inSurfaceInit ? QZR_OK : UpdateDisplay(pEvent, true, true);
}

QZRESULT CVideoRenderer::ForceDisplayUpdateOnSite(IQZSite* /*pSite*/, bool bPresent, bool bVisible)
{
    if (bPresent)
        return QZR_FAIL;
    QZxEvent event;
    return UpdateDisplay(&event, false, bVisible);
}

bool CVideoRenderer::IsVideoOnlyPlayback()
{
    IQZAudioPlayer* pAudio = nullptr;
    if (!player || QZ_FAILED(player->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&pAudio))) || !pAudio)
        return false;
    const bool videoOnly = pAudio->GetAudioStreamCount() == 0;
    pAudio->Release();
    return videoOnly;
}
