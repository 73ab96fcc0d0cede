// The session's hooks and volume: the session hooks see every block written to the device,
// the one final hook sees it first (and may have chosen the device format), each player's
// post-mix hooks see that player's block before it joins the others; the volume object's
// changes reach the device, and the device's own changes reach the volume object's sinks.
#include <algorithm>
#include <cstring>

#include "framework/audio/audio_session.h"
#include "framework/audio/qz_volume.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_interrupt_interfaces.h"

void QZReadAudioHookTraits(IQZAudioHook* pHook, bool& bIgnoreAudioData, bool& bMultiChannel)
{
    // Both interfaces are optional. A hook that lacks one, or fails to give the property, keeps
    // false for that trait.
    bIgnoreAudioData = false;
    bMultiChannel = false;
    IQZValues* values = nullptr;
    if (QZ_SUCCEEDED(pHook->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values))) && values) {
        uint32_t ulIgnore = 0;
        if (QZ_SUCCEEDED(values->GetPropertyULONG32("IgnoreAudioData", ulIgnore)))
            bIgnoreAudioData = ulIgnore == 1;
        values->Release();
    }
    IQZAudioMultiChannel* multi = nullptr;
    if (QZ_SUCCEEDED(pHook->QueryInterface(IID_IQZAudioMultiChannel, reinterpret_cast<void**>(&multi))) && multi) {
        bMultiChannel = multi->SupportsMultiChannel();
        multi->Release();
    }
}

QZRESULT CQZAudioSession::AddHook(IQZAudioHook* pHook)
{
    if (!pHook)
        return QZR_INVALID_PARAMETER;
    m_bHookListMade = true;
    SessionHookRecord record{pHook, false, false};
    QZReadAudioHookTraits(pHook, record.bIgnoreAudioData, record.bMultiChannel);
    // The list holds its own reference, given back by RemoveHook or ReleaseHooks.
    pHook->AddRef();
    m_hooks.push_back(record);
    ProcessAudioHook(PROCESS_ACTION_ADDED, pHook);
    // A hook added to a running session gets its OnInit here, since InitHooks has no reason to run
    // again; one added earlier waits for InitHooks. A hook that ignores the samples is initialised
    // even when its use is refused.
    if (m_bSetup && m_pCurrentDevice &&
        (record.bIgnoreAudioData || ProcessAudioHook(PROCESS_ACTION_USE, pHook) == QZR_OK)) {
        // The hook gets a copy, so anything it changes there doesn't reach m_deviceFormat.
        QZAudioFormat copy = m_deviceFormat;
        pHook->OnInit(copy);
    }
    return QZR_OK;
}

QZRESULT CQZAudioSession::RemoveHook(IQZAudioHook* pHook)
{
    if (!pHook || !m_bHookListMade)
        return QZR_UNEXPECTED;
    // Finds the first match, so a hook added twice has two records and two references and must be
    // removed twice.
    const auto it = std::find_if(m_hooks.begin(), m_hooks.end(),
                                 [pHook](const SessionHookRecord& record) { return record.pHook == pHook; });
    if (it == m_hooks.end())
        return QZR_FAIL;
    ProcessAudioHook(PROCESS_ACTION_REMOVED, pHook);
    // The record goes before the reference, which may be the last one, so the list doesn't hold a
    // pointer to a destroyed hook.
    m_hooks.erase(it);
    pHook->Release();
    return QZR_OK;
}

void CQZAudioSession::InitHooks()
{
    for (const SessionHookRecord& record : m_hooks) {
        if (record.bIgnoreAudioData || ProcessAudioHook(PROCESS_ACTION_USE, record.pHook) == QZR_OK) {
            QZAudioFormat copy = m_deviceFormat;
            record.pHook->OnInit(copy);
        }
    }
}

void CQZAudioSession::OfferHookData(IQZAudioHook* pHook, bool bIgnoreAudioData, bool bMultiChannel, QZAudioData& in,
                                    QZAudioData& out, QZRESULT& r, bool& bCalled)
{
    // bCalled becomes true only if the hook was given the samples. Callers use it to decide
    // whether r and out count; a hook that got just the time leaves it false.
    bCalled = false;
    r = QZR_OK;
    out = QZAudioData{nullptr, in.ulAudioTime, in.ulType};
    if (ProcessAudioHook(PROCESS_ACTION_USE, pHook) == QZR_OK) {
        // A hook that can't take the channel layout is passed over without even the time.
        if (HookSkippedForChannels(bMultiChannel))
            return;
        bCalled = true;
        r = pHook->OnBuffer(&in, &out);
    } else if (bIgnoreAudioData) {
        // The time without the samples: the data's buffer is taken out for the call.
        IQZBuffer* held = in.pData;
        in.pData = nullptr;
        pHook->OnBuffer(&in, &out);
        // The callers pass the same data to the next hook, so the buffer has to be back in place
        // by then.
        in.pData = held;
        // Without samples going in, a buffer coming out has no use and is dropped.
        QZReleaseAndNull(out.pData);
    }
}

void CQZAudioSession::ProcessHooks(QZAudioData& data)
{
    for (const SessionHookRecord& record : m_hooks) {
        QZAudioData out;
        QZRESULT r = QZR_OK;
        bool bCalled = false;
        OfferHookData(record.pHook, record.bIgnoreAudioData, record.bMultiChannel, data, out, r, bCalled);
        // The hook's buffer replaces the block and its reference moves to data, so the next hook
        // sees the changed block. After a failure the hook's buffer is released and the block goes
        // on unchanged, whereas ProcessPostMixHooks stops at a failure.
        if (bCalled && r == QZR_OK && out.pData) {
            QZReleaseAndNull(data.pData);
            data.pData = out.pData;
        } else {
            QZReleaseAndNull(out.pData);
        }
    }
}

void CQZAudioSession::ProcessFinalHook(QZAudioData& data)
{
    if (!m_pFinalHook || !m_bFinalHookActive || ProcessAudioHook(PROCESS_ACTION_USE, m_pFinalHook) != QZR_OK)
        return;
    QZAudioData out{nullptr, data.ulAudioTime, data.ulType};
    // The result code isn't looked at; a returned buffer alone decides whether the hook stays in
    // use.
    m_pFinalHook->OnBuffer(&data, &out);
    if (out.pData) {
        QZReleaseAndNull(data.pData);
        data.pData = out.pData;
    } else {
        // It stays out until the next set-up.
        m_bFinalHookActive = false;
    }
}

QZRESULT CQZAudioSession::SetFinalHook(IQZAudioHook* pHook)
{
    // There is room for one final hook; it must be removed before another can be set.
    if (!pHook || m_pFinalHook)
        return QZR_UNEXPECTED;
    m_pFinalHook = pHook;
    pHook->AddRef();
    IQZInterruptSafe* safe = nullptr;
    // A hook without the interface counts as not able to run at interrupt time.
    bool bSafe = false;
    if (QZ_SUCCEEDED(pHook->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&safe))) && safe) {
        bSafe = safe->IsInterruptSafe();
        safe->Release();
    }
    // The session calls its hooks from the mixing callback, which may run at interrupt time.
    if (!bSafe && m_pContext) {
        IQZInterruptState* state = nullptr;
        if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZInterruptState, reinterpret_cast<void**>(&state))) &&
            state) {
            state->EnableInterrupt(false);
            state->Release();
        }
    }
    ProcessAudioHook(PROCESS_ACTION_ADDED, pHook);
    return QZR_OK;
}

void CQZAudioSession::ReleaseHooks()
{
    // Unlike RemoveHook, this sends no PROCESS_ACTION_REMOVED; it just gives the references back.
    for (const SessionHookRecord& record : m_hooks)
        record.pHook->Release();
    m_hooks.clear();
    m_bFinalHookActive = false;
    QZReleaseAndNull(m_pFinalHook);
}

QZRESULT CQZAudioSession::RemoveFinalHook(IQZAudioHook* pHook)
{
    if (!m_pFinalHook || m_pFinalHook != pHook)
        return QZR_UNEXPECTED;
    ProcessAudioHook(PROCESS_ACTION_REMOVED, pHook);
    m_bFinalHookActive = false;
    QZReleaseAndNull(m_pFinalHook);
    return QZR_OK;
}

QZRESULT CQZAudioSession::ProcessPostMixHooks(CQZAudioPlayer* pPlayer, IQZBuffer*& pBuffer, bool& bDisableWrite,
                                              uint32_t ulMixTime, bool& bChanged)
{
    bChanged = false;
    bDisableWrite = false;
    const std::vector<QZPostMixHookRecord>& hooks = pPlayer->GetPostMixHooks();
    if (hooks.empty())
        return QZR_OK;
    QZAudioData in{pBuffer, ulMixTime, 0};
    // The working data holds a reference of its own, so the loop can swap buffers while the
    // caller's pBuffer stays untouched until the end.
    pBuffer->AddRef();
    for (const QZPostMixHookRecord& record : hooks) {
        QZAudioData out;
        QZRESULT r = QZR_OK;
        bool bCalled = false;
        OfferHookData(record.pHook, record.bIgnoreAudioData, record.bMultiChannel, in, out, r, bCalled);
        if (!bCalled)
            continue;
        // One such hook is enough to hold back the player's block, whatever the later hooks say. A
        // skipped hook has no say.
        if (record.bDisableWrite)
            bDisableWrite = true;
        // On failure the later hooks aren't called and pBuffer still holds the caller's block;
        // just the working references are released.
        if (r != QZR_OK) {
            QZReleaseAndNull(out.pData);
            QZReleaseAndNull(in.pData);
            return r;
        }
        if (out.pData) {
            QZReleaseAndNull(in.pData);
            in.pData = out.pData;
            // The next hook gets the time that came with the replaced buffer too.
            in.ulAudioTime = out.ulAudioTime;
            bChanged = true;
        }
    }
    QZRESULT r = QZR_OK;
    if (bChanged && in.pData) {
        // The caller's block is given up here, so from this point pBuffer holds the replacement
        // or, if making the copy fails, no usable block.
        QZReleaseAndNull(pBuffer);
        // A player's block may not exceed the session's block size: with 1600-byte blocks, the
        // first 1600 of 2000 bytes are kept. A shorter buffer is passed on at its own size.
        if (in.pData->GetSize() > m_ulBytesPerBlock) {
            // Cut to the block: a copy of its first bytes.
            r = CreateBufferCCF(pBuffer, m_pContext);
            if (QZ_SUCCEEDED(r) && pBuffer)
                r = pBuffer->Set(in.pData->GetBuffer(), m_ulBytesPerBlock);
            else if (QZ_SUCCEEDED(r))
                r = QZR_OUTOFMEMORY;
        } else {
            pBuffer = in.pData;
            // pBuffer needs its own reference, since the working one is released below.
            pBuffer->AddRef();
        }
    }
    QZReleaseAndNull(in.pData);
    return r;
}

QZRESULT CQZAudioSession::GetDeviceVolume(IQZVolume*& pVolume)
{
    pVolume = m_pVolume;
    if (!pVolume)
        return QZR_FAIL;
    // The caller owns this reference and has to release it.
    pVolume->AddRef();
    return QZR_OK;
}

void CQZAudioSession::PassVolumeToDevice(uint16_t uVolume)
{
    if (!m_pDevice) {
        CreateAudioDevice();
        // The device made just above shows whether it can set a volume. If it can't, there is no
        // reason to keep it, and it is released at once.
        if (m_pDevice && !m_bDeviceSupportsVolume) {
            ReleaseAudioDevice();
            return;
        }
    }
    if (m_pDevice)
        m_pDevice->SetVolume(uVolume);
}

QZRESULT CQZAudioSession::OnVolumeChange(uint16_t uVolume)
{
    // Set while OnDeviceVolumeChange updates the volume object. Without this test the device's own
    // change would come back here and be sent to the device again.
    if (m_bEchoGuard)
        return QZR_OK;
    m_uVolume = uVolume;
    // While muted, the new volume is only remembered. Muted at 80 and then set to 30, the device
    // stays at 0 and gets 30 on unmuting.
    if (!m_bMute)
        PassVolumeToDevice(uVolume);
    return QZR_OK;
}

QZRESULT CQZAudioSession::OnMuteChange(bool bMute)
{
    if (m_bEchoGuard || bMute == m_bMute)
        return QZR_OK;
    m_bMute = bMute;
    // Mute reaches the device as volume 0; m_uVolume keeps the value to restore.
    PassVolumeToDevice(bMute ? 0 : m_uVolume);
    return QZR_OK;
}

QZRESULT CQZAudioSession::OnDeviceVolumeChange(uint16_t uVolume)
{
    // The guard has to surround SetVolume, as the volume object may report the change to this
    // session during the call.
    m_bEchoGuard = true;
    if (m_pVolume)
        m_pVolume->SetVolume(uVolume);
    m_bEchoGuard = false;
    return QZR_OK;
}

QZRESULT CQZAudioSession::OnDeviceMuteChange(bool)
{
    m_bEchoGuard = false;
    return QZR_OK;
}
