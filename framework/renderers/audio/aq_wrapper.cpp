/*
 * Moves frames from m_frames into a small set of queue buffers that circulate between the audio
 * queue and m_idle. FillLocked is the one place that packs them; it is reached from a buffer's
 * return, from a new frame while running, and from a start. The worker makes the first start,
 * while restarts after Stop happen on the thread that calls enqueuePacket or PacketEnd. Methods
 * ending in Locked expect m_frameLock to be held already. Close is final, because m_bClosing is
 * never cleared.
 */
#include "framework/renderers/audio/aq_wrapper.h"

#include <cstring>

#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kLogCategory = 0x41444556;  // 'ADEV'

void working_func_callback(void* pUserData, AudioQueueRef, AudioQueueBufferRef pBuffer)
{
    // The queue holds a raw pointer to the wrapper, so the queue must be disposed before the
    // wrapper's members go.
    static_cast<AQWrapper*>(pUserData)->fillIdleBuffer(pBuffer);
}

} // namespace

AQWrapper::QueueMaker AQWrapper::DefaultQueueMaker()
{
    // No callback run loop: the queue calls back on a serial queue of its own.
    return [](const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback, void* pUserData,
              AudioQueueRef* pQueue) {
        return AudioQueueNewOutput(&format, callback, pUserData, nullptr, kCFRunLoopCommonModes, 0, pQueue);
    };
}

AQWrapper::AQWrapper(QueueMaker maker) : m_maker(std::move(maker)) {}

AQWrapper::~AQWrapper()
{
    // Destroying a std::thread that is still joinable would terminate the program; Close joins it
    // first.
    Close();
}

void AQWrapper::startAQWorkingThread(const AudioStreamBasicDescription& format)
{
    std::lock_guard lock(m_frameLock);
    // A second call changes nothing, and after Close no new worker can start.
    if (m_worker.joinable() || m_bClosing)
        return;
    // Set before the thread exists, so the worker can read the format without the lock.
    m_format = format;
    m_worker = std::thread([this] { workingFunc(); });
}

void AQWrapper::workingFunc()
{
    AudioQueueRef queue = nullptr;
    // Calling an empty std::function would throw, and an exception leaving this thread would end
    // the process.
    if (!m_maker || m_maker(m_format, working_func_callback, this, &queue) != noErr || !queue)
        return;
    std::vector<AudioQueueBufferRef> buffers;
    for (uint32_t i = 0; i < kBufferCount; ++i) {
        AudioQueueBufferRef buffer = nullptr;
        if (AudioQueueAllocateBufferWithPacketDescriptions(queue, kBufferBytes, kBufferPackets, &buffer) != noErr) {
            // Nothing can play: the wrapper goes on accepting frames with its time at 0.
            AudioQueueDispose(queue, true);
            return;
        }
        buffers.push_back(buffer);
    }
    AudioQueueSetParameter(queue, kAudioQueueParam_Volume, 1.0f);
    AudioQueuePrime(queue, 0, nullptr);

    std::unique_lock lock(m_frameLock);
    // Until the queue is published here, the other methods see null and answer false or 0, while
    // enqueuePacket just stores its frames.
    m_queue = queue;
    m_buffers = buffers;
    m_idle.assign(buffers.begin(), buffers.end());
    // The initial fill waits for enough frames (or the end of them); Close ends the wait.
    m_bWaitingForFrames = true;
    m_wake.notify_all();
    // The condition is tested before sleeping, so frames pushed while the queue was being made
    // count: with 81 already there, the start follows at once.
    m_wake.wait(lock, [this] { return m_bClosing || ShouldStartLocked(); });
    m_bWaitingForFrames = false;
    if (!m_bClosing && !m_bRunning)
        StartLocked();
    // From here the queue's callbacks and enqueuePacket keep the buffers filled until Close.
    m_wake.wait(lock, [this] { return m_bClosing; });
}

bool AQWrapper::ShouldStartLocked() const
{
    // Strictly more than kStartFrames: 80 frames keep waiting and the 81st starts. After the end
    // of packets one frame is enough, but an empty list never starts.
    return m_frames.size() > kStartFrames || (m_bEndOfPackets && !m_frames.empty());
}

void AQWrapper::StartLocked()
{
    // Buffers are filled before the queue starts, so it has data from its first moment. m_bRunning
    // becomes true even when a pause holds the queue; m_bQueueStarted tells the two states apart.
    FillIdleBuffersLocked();
    m_bInitialBuffersFilled = true;
    m_bRunning = true;
    // A wrapper paused before a seek stays silent until Resume.
    if (!m_bPaused && AudioQueueStart(m_queue, nullptr) == noErr)
        m_bQueueStarted = true;
}

void AQWrapper::FillIdleBuffersLocked()
{
    // Each pass takes at least one frame out of the list, as enqueuePacket admits none larger than
    // a buffer. So the loop ends even if the queue keeps refusing buffers that return to the tail
    // of m_idle.
    while (!m_idle.empty() && !m_frames.empty()) {
        AudioQueueBufferRef buffer = m_idle.front();
        m_idle.pop_front();
        bool bEnqueued = false;
        FillLocked(buffer, bEnqueued);
        if (!bEnqueued)
            m_idle.push_back(buffer);
    }
}

// Packs whole frames until the packet limit, the byte limit or the end of the list. With 8000
// bytes and 20 packets, 400-byte frames stop at 20 packets, while 500-byte frames stop at 16
// because the 17th finds no room.
int AQWrapper::FillLocked(AudioQueueBufferRef pBuffer, bool& bEnqueued)
{
    bEnqueued = false;
    pBuffer->mAudioDataByteSize = 0;
    pBuffer->mPacketDescriptionCount = 0;
    const uint32_t capacity = pBuffer->mPacketDescriptionCapacity < kBufferPackets ? pBuffer->mPacketDescriptionCapacity
                                                                                    : kBufferPackets;
    int answer = 0;
    while (pBuffer->mPacketDescriptionCount < capacity) {
        if (m_frames.empty()) {
            answer = 1;
            break;
        }
        const _AudioPacket& frame = m_frames.front();
        const auto length = static_cast<uint32_t>(frame.bytes.size());
        if (length > pBuffer->mAudioDataBytesCapacity - pBuffer->mAudioDataByteSize) {
            answer = 0;
            break;
        }
        std::memcpy(static_cast<uint8_t*>(pBuffer->mAudioData) + pBuffer->mAudioDataByteSize, frame.bytes.data(), length);
        // The description's offset is the byte count before this frame is added, so it must be
        // written before the size grows.
        pBuffer->mPacketDescriptions[pBuffer->mPacketDescriptionCount++] = {
            static_cast<int64_t>(pBuffer->mAudioDataByteSize), m_format.mFramesPerPacket, length};
        pBuffer->mAudioDataByteSize += length;
        // Only Stop resets the count, so the offset is taken once per start and an underrun leaves
        // it alone. A first frame stamped 30000 ms gives 30.0 s.
        if (m_ulFramesSinceStart == 0)
            m_dClockOffset = frame.ulTime / 1000.0;
        ++m_ulFramesSinceStart;
        m_frames.pop_front();
    }
    // An empty buffer is not enqueued; the caller keeps it. A refusal replaces the earlier answer
    // with 2.
    if (pBuffer->mPacketDescriptionCount > 0) {
        if (AudioQueueEnqueueBuffer(m_queue, pBuffer, 0, nullptr) == noErr)
            bEnqueued = true;
        else
            answer = 2;
    }
    return answer;
}

int AQWrapper::EnqueueAudioBufferWithCompressedBytes(AudioQueueBufferRef pBuffer)
{
    std::lock_guard lock(m_frameLock);
    if (!m_queue || !pBuffer)
        return 2;
    bool bEnqueued = false;
    return FillLocked(pBuffer, bEnqueued);
}

void AQWrapper::fillIdleBuffer(AudioQueueBufferRef pBuffer)
{
    std::lock_guard lock(m_frameLock);
    bool bEnqueued = false;
    // Buffers that come back after Stop take no frames meant for the new position; they go idle
    // until StartLocked fills them.
    if (m_bRunning && !m_bClosing)
        FillLocked(pBuffer, bEnqueued);
    // A buffer that got nothing, or was refused, waits for the next frames.
    if (!bEnqueued)
        m_idle.push_back(pBuffer);
}

void AQWrapper::enqueuePacket(const uint8_t* pBytes, uint32_t ulLength, uint32_t ulTimeMs)
{
    if (!pBytes || ulLength == 0 || ulLength > kBufferBytes) {
        // It could never be put into a buffer and would hold up every frame behind it.
        QZLog_Set_FileAndLine("aqwrapper", __LINE__);
        QZLog2(kLogCategory, "AQWrapper[%p]::enqueuePacket() dropped a frame of %u bytes at %u ms",
               static_cast<void*>(this), static_cast<unsigned>(ulLength), static_cast<unsigned>(ulTimeMs));
        return;
    }
    std::lock_guard lock(m_frameLock);
    m_frames.push_back({std::vector<uint8_t>(pBytes, pBytes + ulLength), ulTimeMs});
    if (!m_queue || m_bClosing) {
        m_wake.notify_all();
        return;
    }
    // After an underrun this refills at once: with three idle buffers, five single pushes put one
    // frame in each buffer and leave two waiting.
    if (m_bRunning)
        FillIdleBuffersLocked();
    else if (m_bInitialBuffersFilled && ShouldStartLocked())
        StartLocked();
    else
        m_wake.notify_all();
}

void AQWrapper::PacketEnd()
{
    std::lock_guard lock(m_frameLock);
    // Stays set until Stop, so the end must be announced again after a seek for a short remainder
    // to play.
    m_bEndOfPackets = true;
    if (m_queue && !m_bClosing && !m_bRunning && m_bInitialBuffersFilled && ShouldStartLocked())
        StartLocked();
    m_wake.notify_all();
}

bool AQWrapper::CanAcceptPackets()
{
    std::lock_guard lock(m_frameLock);
    // Advisory: 200 waiting frames still answer true and 201 false, but enqueuePacket itself does
    // not enforce the limit.
    return m_frames.size() < kMaxWaitingFrames;
}

uint32_t AQWrapper::GetCurrentPlayBackTime()
{
    std::lock_guard lock(m_frameLock);
    if (!m_queue)
        return 0;
    // Not started, or stopped for a seek and nothing queued since: the time the next frame to
    // play carries.
    if (!m_bRunning || m_ulFramesSinceStart == 0) {
        if (!m_frames.empty())
            m_ulLastTime = m_frames.front().ulTime;
        return m_ulLastTime;
    }
    // Filled but held by a pause from before the stop: the first frame queued.
    if (!m_bQueueStarted) {
        m_ulLastTime = static_cast<uint32_t>(m_dClockOffset * 1000);
        return m_ulLastTime;
    }
    AudioTimeStamp stamp{};
    // On failure the last answer is repeated. The negated comparison also catches a NaN rate, and
    // a zero rate never reaches the division.
    if (AudioQueueGetCurrentTime(m_queue, nullptr, &stamp, nullptr) != noErr || !(m_format.mSampleRate > 0))
        return m_ulLastTime;
    // Sample time counts from the queue's start: offset 30.0 s plus 441 samples at 44100 Hz gives
    // about 30010 ms.
    const double seconds = m_dClockOffset + stamp.mSampleTime * (1.0 / m_format.mSampleRate);
    m_ulLastTime = static_cast<uint32_t>(seconds * 1000);
    return m_ulLastTime;
}

bool AQWrapper::Pause()
{
    std::lock_guard lock(m_frameLock);
    // Refused while not running, so a pause before the first start is not remembered. One that
    // succeeds outlives Stop.
    if (!m_queue || !m_bRunning || AudioQueuePause(m_queue) != noErr)
        return false;
    m_bPaused = true;
    return true;
}

bool AQWrapper::Resume()
{
    std::lock_guard lock(m_frameLock);
    if (!m_queue || !m_bRunning || AudioQueueStart(m_queue, nullptr) != noErr)
        return false;
    m_bPaused = false;
    // For a queue refilled while paused, this is its real start; from here the time is read from
    // the queue.
    m_bQueueStarted = true;
    return true;
}

bool AQWrapper::Stop()
{
    // The queue's calls here never wait for a callback, so they may run under the frame lock.
    std::lock_guard lock(m_frameLock);
    if (!m_queue)
        return false;
    // m_bInitialBuffersFilled stays set, which lets enqueuePacket and PacketEnd restart without
    // the worker. m_ulLastTime stays too, as the answer until new frames arrive.
    m_bRunning = false;
    m_bQueueStarted = false;
    m_bEndOfPackets = false;
    AudioQueueStop(m_queue, true);
    if (AudioQueueReset(m_queue) != noErr)
        return false;
    m_frames.clear();
    m_ulFramesSinceStart = 0;
    return true;
}

void AQWrapper::Close()
{
    {
        std::lock_guard lock(m_frameLock);
        m_bClosing = true;
        m_wake.notify_all();
    }
    // Joined without the lock, because the worker needs it to leave its wait. Afterwards nothing
    // else can publish a queue, so the pointer read below is final.
    if (m_worker.joinable())
        m_worker.join();
    AudioQueueRef queue = nullptr;
    {
        std::lock_guard lock(m_frameLock);
        if (m_queue && m_bRunning) {
            m_bRunning = false;
            AudioQueueStop(m_queue, true);
        }
        queue = m_queue;
    }
    if (!queue)
        return;
    // Disposal waits for a callback in progress, which may wait for the frame lock: not held here.
    AudioQueueDispose(queue, true);
    std::lock_guard lock(m_frameLock);
    // Disposal freed the buffers, so their pointers are dropped. This comes last because a
    // callback during disposal may still add to m_idle. A second Close finds no queue and returns
    // early.
    m_queue = nullptr;
    m_buffers.clear();
    m_idle.clear();
}

bool AQWrapper::Seek(uint32_t)
{
    std::lock_guard lock(m_frameLock);
    // The target is ignored: the position moves through Stop and the stamps of the frames pushed
    // next.
    return m_queue != nullptr;
}

bool AQWrapper::IsRunning()
{
    std::lock_guard lock(m_frameLock);
    return m_bRunning;
}

size_t AQWrapper::WaitingFrames()
{
    std::lock_guard lock(m_frameLock);
    return m_frames.size();
}

uint32_t AQWrapper::FramesSinceStart()
{
    std::lock_guard lock(m_frameLock);
    // Counts frames packed into buffers, not frames heard: right after a start with 81 frames of
    // 400 bytes it is 60, with 21 still waiting.
    return m_ulFramesSinceStart;
}

bool AQWrapper::IsWaitingForFrames()
{
    std::lock_guard lock(m_frameLock);
    // True only during the worker's first wait, not while frames gather after a Stop.
    return m_bWaitingForFrames;
}

size_t AQWrapper::IdleBuffers()
{
    std::lock_guard lock(m_frameLock);
    return m_idle.size();
}
