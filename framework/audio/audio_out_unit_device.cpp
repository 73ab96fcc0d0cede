/*
 * Plays queued PCM buffers through a CoreAudio output unit and keeps the time played. Writes push
 * referenced buffers onto a queue; the unit's render callback takes whole frames from its head,
 * applies the volume and fills the rest with silence. It also moves a play position in host time,
 * and the current time is that position less a start, or a frozen value after a pause. A scheduler
 * callback reports the time and arms itself again. Open prepares the unit, but Resume is what
 * starts it.
 */
#include "framework/audio/audio_out_unit_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/runtime/qz_scheduler_interface.h"

namespace {

// One queue mutex for every device: the render threads and the session's side meet here.
std::mutex& AudioOutQueueMutex()
{
    static std::mutex mutex;
    return mutex;
}

void AdvanceTimeval(QZTimeval& t, uint32_t ulMicros)
{
    // The sum is carried into seconds so that tv_usec stays below a million: 4 s and 999,000 us
    // plus 10,000 us give 5 s and 9,000 us.
    const int64_t usec = static_cast<int64_t>(t.tv_usec) + ulMicros;
    t.tv_sec += static_cast<int32_t>(usec / 1000000);
    t.tv_usec = static_cast<int32_t>(usec % 1000000);
}

} // namespace

CQZAudioDevice* CreatePlatformAudioDevice()
{
    return new CAudioOutOSX;
}

QZRESULT CAudioOutOSX::QZPlaybackCountCB::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT CAudioOutOSX::QZPlaybackCountCB::Func()
{
    if (m_pOwner && m_bValid) {
        // Cleared before the step, because TimeSyncStep schedules the next sync only when none is
        // pending; otherwise the chain would end here.
        m_pOwner->m_bTimeSyncPending = false;
        m_pOwner->TimeSyncStep();
    }
    return QZR_OK;
}

CAudioOutOSX::CAudioOutOSX() : m_pCountCB(new QZPlaybackCountCB(this))
{
    m_pCountCB->AddRef();
}

CAudioOutOSX::~CAudioOutOSX()
{
    // A device let go without Close must not be called by a time sync still scheduled.
    if (m_bTimeSyncPending && m_pScheduler)
        m_pScheduler->Remove(m_ulTimeSyncHandle);
    m_bTimeSyncPending = false;
    m_pCountCB->Disown();
    QZReleaseAndNull(m_pCountCB);
    if (m_unit) {
        // The unit goes before the queue is cleared, so no render callback is left to read the
        // buffers being released.
        AudioOutputUnitStop(m_unit);
        AudioUnitUninitialize(m_unit);
        AudioComponentInstanceDispose(m_unit);
        m_unit = nullptr;
    }
    ClearQueue();
}

QZRESULT CAudioOutOSX::_Imp_Init(IUnknown*)
{
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_CheckFormat(const QZAudioFormat* pFormat)
{
    // The unit plays 16-bit samples only.
    return pFormat && pFormat->uBitsPerSample == 16 ? QZR_OK : QZR_AUDIO_DRIVER;
}

QZRESULT CAudioOutOSX::_Imp_Open(const QZAudioFormat* pFormat)
{
    // This also turns away a null format, which the lines below read through.
    if (QZ_FAILED(_Imp_CheckFormat(pFormat)))
        return QZR_AUDIO_DRIVER;
    m_ulDataChannels = std::max<uint32_t>(1, pFormat->uChannels);
    // The unit's stream has the data channels; with none given it plays one.
    m_ulOutputChannels = m_ulDataChannels;
    // Without a scheduler the device still plays, but _Imp_Write arms no time sync.
    if (m_pContext && !m_pScheduler &&
        QZ_FAILED(m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))))
        m_pScheduler = nullptr;

    AudioComponentDescription description{kOutputUnitComponentType, kOutputUnitComponentSubType,
                                          kOutputUnitComponentManufacturer, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    AudioUnit unit = nullptr;
    if (!component || AudioComponentInstanceNew(component, &unit) != noErr)
        return QZR_AUDIO_DRIVER;
    const uint32_t ulEnable = 1;
    // Packed, interleaved samples with one frame a packet: stereo takes 4 bytes a frame. The
    // render callback counts on this layout when it fills a single buffer.
    AudioStreamBasicDescription stream{};
    stream.mSampleRate = static_cast<double>(pFormat->ulSamplesPerSec);
    stream.mFormatID = kAudioFormatLinearPCM;
    stream.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    stream.mBytesPerPacket = 2 * m_ulDataChannels;
    stream.mFramesPerPacket = 1;
    stream.mBytesPerFrame = 2 * m_ulDataChannels;
    stream.mChannelsPerFrame = m_ulDataChannels;
    stream.mBitsPerChannel = 16;
    AURenderCallbackStruct callback{&CAudioOutOSX::outputCallback, this};
    if (AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &ulEnable,
                             sizeof ulEnable) != noErr ||
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &stream, sizeof stream) !=
            noErr ||
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, &callback,
                             sizeof callback) != noErr ||
        AudioUnitInitialize(unit) != noErr) {
        AudioComponentInstanceDispose(unit);
        return QZR_AUDIO_DRIVER;
    }
    // Kept only after the whole setup has succeeded; a unit that failed halfway was disposed of
    // above.
    m_unit = unit;
    m_ulReadOffset = 0;
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_Close()
{
    if (m_unit) {
        if (AudioOutputUnitStop(m_unit) != noErr || AudioComponentInstanceDispose(m_unit) != noErr)
            return QZR_AUDIO_DRIVER;
        m_unit = nullptr;
    }
    if (m_bTimeSyncPending) {
        if (m_pScheduler)
            m_pScheduler->Remove(m_ulTimeSyncHandle);
        m_bTimeSyncPending = false;
    }
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_Seek(uint32_t)
{
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_Pause()
{
    const OSStatus status = m_unit ? AudioOutputUnitStop(m_unit) : noErr;
    // Freeze the time as it is now, not as it was last read.
    uint32_t ulNow = 0;
    // Called for its side effect of refreshing m_ullLastTime; ulNow is not used. With the time
    // already frozen it leaves that value alone, so a second pause keeps the same time.
    _Imp_GetCurrentTime(ulNow);
    m_ullFrozenTime = m_ullLastTime.load();
    return status == noErr ? QZR_OK : QZR_AUDIO_DRIVER;
}

QZRESULT CAudioOutOSX::_Imp_Resume()
{
    const uint64_t now = AudioGetCurrentHostTime();
    m_ullPlayPosition = now;
    // Moving the start back by the frozen time lets the clock go on where it stopped: paused at
    // 5000 ms, position less start is 5000 ms again. The frozen value may be cleared only after
    // this, and the unit starts last, so its callback finds the new times.
    m_ullStart = now - m_ullFrozenTime.load();
    m_ullFrozenTime = 0;
    m_ullUnderflowMark = 0;
    m_ullUnderflowOffset = 0;
    if (!m_unit || AudioOutputUnitStart(m_unit) != noErr)
        return QZR_AUDIO_DRIVER;
    OnTimeSync();
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_Write(const QZAudioData* pAudioData)
{
    if (!pAudioData || !pAudioData->pData) {
        std::puts("null data in CAudioOutOSX::_Imp_Write");
        return QZR_AUDIO_DRIVER;
    }
    IQZBuffer* pBuffer = pAudioData->pData;
    // The queue owns this reference until the render callback has used up the buffer or ClearQueue
    // drops it.
    pBuffer->AddRef();
    if (m_pScheduler) {
        m_timeSyncDue = m_pScheduler->GetCurrentSchedulerTime();
        if (!m_bTimeSyncPending)
            ScheduleTimeSync();
    }
    std::lock_guard lock(AudioOutQueueMutex());
    m_queue.push_back(pBuffer);
    return QZR_OK;
}

void CAudioOutOSX::ScheduleTimeSync()
{
    // 500 microseconds per unit of granularity, so 20 gives 10 ms. Adding to the stored due time,
    // not to the present, keeps a late callback from pushing back the ones after it.
    AdvanceTimeval(m_timeSyncDue, m_ulGranularity * 500);
    m_bTimeSyncPending = true;
    m_ulTimeSyncHandle = m_pScheduler->AbsoluteEnter(m_pCountCB, m_timeSyncDue);
}

void CAudioOutOSX::TimeSyncStep()
{
    // The next sync is scheduled before OnTimeSync, so an _Imp_Close made during that call finds
    // it pending and cancels it.
    if (!m_bTimeSyncPending && m_pCountCB && m_pScheduler)
        ScheduleTimeSync();
    OnTimeSync();
}

QZRESULT CAudioOutOSX::_Imp_SetVolume(uint16_t uVolume)
{
    m_dVolume = std::min(1.0, uVolume / 100.0);
    return QZR_OK;
}

uint16_t CAudioOutOSX::_Imp_GetVolume()
{
    // The half rounds to the nearest step: 29 is stored as 0.29, and 0.29 * 100 comes out just
    // under 29, which a bare cast would make 28.
    return static_cast<uint16_t>(m_dVolume.load() * 100 + 0.5);
}

QZRESULT CAudioOutOSX::_Imp_Reset()
{
    _Imp_Drain();
    const uint64_t now = AudioGetCurrentHostTime();
    // Start and position are set to the same instant, which makes the time 0.
    m_ullStart = now;
    m_ullPlayPosition = now;
    m_ullLastTime = 0;
    m_ullFrozenTime = 0;
    m_ullUnderflowMark = 0;
    m_ullUnderflowOffset = 0;
    return QZR_OK;
}

QZRESULT CAudioOutOSX::_Imp_Drain()
{
    ClearQueue();
    return QZR_OK;
}

void CAudioOutOSX::ClearQueue()
{
    std::deque<IQZBuffer*> dropped;
    {
        std::lock_guard lock(AudioOutQueueMutex());
        // Swapped out under the lock and released after it, so freeing buffers does not hold up a
        // render thread. The read offset belongs to the head buffer and is reset with it.
        dropped.swap(m_queue);
        m_ulReadOffset = 0;
    }
    for (IQZBuffer* pBuffer : dropped)
        pBuffer->Release();
}

size_t CAudioOutOSX::GetQueuedBufferCount()
{
    std::lock_guard lock(AudioOutQueueMutex());
    return m_queue.size();
}

QZRESULT CAudioOutOSX::_Imp_GetCurrentTime(uint32_t& ulCurrentTime)
{
    const uint64_t frozen = m_ullFrozenTime.load();
    if (frozen) {
        ulCurrentTime = static_cast<uint32_t>(frozen / 1000000);
        return QZR_OK;
    }
    const uint64_t position = m_ullPlayPosition.load();
    const uint64_t start = m_ullStart.load();
    // The two values are loaded one after the other while another thread may be changing them; a
    // position behind the start counts as 0 instead of wrapping to a huge time.
    const uint64_t last = position > start ? position - start : 0;
    m_ullLastTime = last;
    ulCurrentTime = static_cast<uint32_t>(last / 1000000);
    return QZR_OK;
}

OSStatus CAudioOutOSX::outputCallback(void* inRefCon, AudioUnitRenderActionFlags*, const AudioTimeStamp* inTimeStamp,
                                      uint32_t, uint32_t, AudioBufferList* ioData)
{
    static_cast<CAudioOutOSX*>(inRefCon)->CoreAudioCallback(inTimeStamp, ioData);
    return noErr;
}

void CAudioOutOSX::CoreAudioCallback(const AudioTimeStamp* pTimeStamp, AudioBufferList* pBufferList)
{
    if (!pBufferList || pBufferList->mNumberBuffers == 0 || !pTimeStamp)
        return;
    AudioBuffer& out = pBufferList->mBuffers[0];
    auto* pOut = static_cast<int16_t*>(out.mData);
    const uint32_t ulFrameBytes = 2 * m_ulDataChannels;
    // The size of the buffer, not the frame count passed to the callback, sets the work: 4096
    // bytes of stereo hold 1024 frames.
    const uint32_t ulCapacity = m_ulOutputChannels ? out.mDataByteSize / (2 * m_ulOutputChannels) : 0;
    // Loaded once, so a volume change takes effect between blocks and not inside one.
    const double dVolume = m_dVolume.load();
    uint32_t ulFrames = 0;
    {
        // The fill runs under the queue mutex, so that a drain on the session's side never
        // frees a buffer while it is being read.
        std::lock_guard lock(AudioOutQueueMutex());
        while (!m_queue.empty() && ulFrames < ulCapacity) {
            IQZBuffer* pHead = m_queue.front();
            // Whole frames only: a trailing partial frame goes with its buffer.
            const uint32_t ulWhole = pHead->GetSize() - pHead->GetSize() % ulFrameBytes;
            const uint8_t* pData = pHead->GetBuffer();
            // The read offset outlives the call: with blocks of 512 frames, a 1000-frame buffer
            // gives 512 to the first and 488 to the second, which goes on with the next buffer.
            for (; m_ulReadOffset + ulFrameBytes <= ulWhole && ulFrames < ulCapacity; ++ulFrames) {
                for (uint32_t c = 0; c < m_ulOutputChannels; ++c) {
                    int16_t s = 0;
                    if (c < m_ulDataChannels)
                        std::memcpy(&s, pData + m_ulReadOffset + 2 * c, sizeof s);
                    if (dVolume != 1.0)
                        s = static_cast<int16_t>(s * dVolume);
                    *pOut++ = s;
                }
                m_ulReadOffset += ulFrameBytes;
            }
            // This also holds for a buffer shorter than one frame; if it were not dropped here,
            // the outer loop would not end.
            if (m_ulReadOffset + ulFrameBytes > ulWhole) {
                m_queue.pop_front();
                pHead->Release();
                m_ulReadOffset = 0;
            }
        }
    }
    // What the queue could not fill is silence.
    std::memset(pOut, 0, static_cast<size_t>(ulCapacity - ulFrames) * 2 * m_ulOutputChannels);

    // A dry queue stops the play position where the sound stopped (the mark, 0 for none: host
    // times are never near 0); when sound comes back the silence since then is taken off.
    const uint64_t now = pTimeStamp->mHostTime;
    if (ulFrames < ulCapacity) {
        const uint64_t ullBytes = static_cast<uint64_t>(ulFrames) * 2 * m_ulOutputChannels;
        const uint64_t ullRate = static_cast<uint64_t>(m_format.uBitsPerSample / 8) *
                                 std::max<uint16_t>(1, m_format.uChannels) * m_format.ulSamplesPerSec;
        // Playing time of the frames delivered: 441 stereo frames at 44100 Hz are 1764 bytes at
        // 176400 a second, which gives 10,000,000, or 10 ms in nanoseconds.
        const uint64_t played = ullRate ? ullBytes * 1000000000ull / ullRate : 0;
        // The mark is taken before the position moves, or the played part would count twice. Later
        // dry callbacks keep the first mark.
        if (!m_ullUnderflowMark.load())
            m_ullUnderflowMark = m_ullPlayPosition.load() + played;
        m_ullPlayPosition += played;
    } else {
        if (const uint64_t mark = m_ullUnderflowMark.load()) {
            // With a mark of 1000 and a full block at 1600 the offset is 600 and the position
            // 1000; a full block at 1700 then gives 1100.
            m_ullUnderflowOffset = now - mark;
            m_ullUnderflowMark = 0;
        }
        m_ullPlayPosition = now - m_ullUnderflowOffset.load();
    }
}
