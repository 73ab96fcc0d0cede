// The session's device set-up: the format derived from the players, the candidate walk over
// what the device accepts, the block size, opening the device (with the retries and the
// device-less fallback), device replacement, the opaque mode and the 8-bit and mono forms of a
// block.
#include <algorithm>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_session.h"
#include "framework/audio/qz_volume.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"

namespace {

// Gets the session from a list of players to an open, paused device. Setup runs the stages in
// order: GetDeviceFormat merges the players' formats and walks the candidates,
// CreatePlaybackBuffer fixes the block size, and OpenDevice lets the final hook change the format
// before OpenAudio and TryOpenAudio do the opening. Three formats are kept apart: m_sessionFormat
// is what is mixed, m_negotiatedFormat what the device accepted, and m_deviceFormat what it is
// opened with. m_pDevice owns the device, while m_pCurrentDevice is set only for one in use and
// stays null in device-less play.
constexpr uint32_t kSetupRateTable[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 49512};

} // namespace

// Does nothing once set up. A driver error is turned into device-less play unless a player is
// audio-only or writing was disabled anyway; then the error goes back to the caller and the
// session stays not set up. Without audio it is set up at once, with no device and no buffer.
QZRESULT CQZAudioSession::Setup(bool bHasAudio)
{
    if (m_bSetup)
        return QZR_OK;
    m_bHasAudio = bHasAudio;
    QZRESULT r = QZR_OK;
    if (!bHasAudio) {
        m_bSetup = true;
    } else {
        r = GetDeviceFormat();
        // A driver error still needs the block size and the buffer, because play may go on without
        // a device.
        if (r == QZR_OK || r == QZR_AUDIO_DRIVER) {
            const QZRESULT rBuffer = CreatePlaybackBuffer();
            if (QZ_FAILED(rBuffer))
                r = rBuffer;
        }
        m_ulBlocksWritten = 0;
        // This must come before the open: if all players with streams have disabled writing, no
        // device is opened at all.
        CheckDisableWrite();
        m_bFinalHookActive = false;
        bool bDone = false;
        if (r == QZR_OK) {
            if (m_bWritingDisabled) {
                m_pCurrentDevice = nullptr;
                m_bSetup = true;
                bDone = true;
            } else {
                r = OpenDevice();
            }
        }
        if (!bDone) {
            if (r == QZR_AUDIO_DRIVER) {
                const bool bAudioOnly =
                    std::any_of(m_players.begin(), m_players.end(), [](CQZAudioPlayer* p) { return p->IsAudioOnlyTrue(); });
                if (m_bWritingDisabled || bAudioOnly) {
                    m_bSetup = false;
                } else {
                    // Nothing but the sound is lost: play on the device-less clock.
                    m_bWritingDisabled = true;
                    m_pCurrentDevice = nullptr;
                    m_bSetup = true;
                    r = QZR_OK;
                }
            } else {
                m_bSetup = r == QZR_OK;
            }
        }
        // Hooks are prepared only when a device is open, since only then is its format settled.
        if (m_bSetup && m_pCurrentDevice) {
            InitHooks();
            if (m_pFinalHook)
                ProcessAudioHook(PROCESS_ACTION_ADDED, m_pFinalHook);
        }
    }
    if (m_pContext) {
        // Setup can run again after a failure, so the earlier reference is released before the
        // pointer is filled anew.
        QZReleaseAndNull(m_pMultiPlayPause);
        if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZMultiPlayPauseSupport, reinterpret_cast<void**>(&m_pMultiPlayPause))))
            m_pMultiPlayPause = nullptr;
    }
    return r;
}

// Players without streams have no say. Writing is disabled only if at least one player has streams
// and all of those have it disabled, so a session with no streams does not count as disabled.
void CQZAudioSession::CheckDisableWrite()
{
    bool bAnyWithStreams = false;
    bool bAllDisabled = true;
    for (CQZAudioPlayer* player : m_players) {
        if (player->GetStreamCount() == 0)
            continue;
        bAnyWithStreams = true;
        bAllDisabled = bAllDisabled && player->IsWriteDisabled();
    }
    m_bWritingDisabled = bAnyWithStreams && bAllDisabled;
}

// The order is the order of preference. For 44100 Hz it is that rate first, then 44100, 48000 and
// 49512, then 32000 down to 8000, so that a higher rate is tried before quality is lost. With a
// preferred 88200 no table rate is high enough, so after it and the players' own rate the walk
// goes down from 49512.
std::vector<CQZAudioSession::CandidateFormat> CQZAudioSession::CandidateFormats(uint32_t ulRate, uint16_t uChannels,
                                                                               uint16_t uBits, bool bPreferenceRate,
                                                                               uint32_t ulRememberedRate)
{
    std::vector<CandidateFormat> list;
    const auto channels = static_cast<uint8_t>(uChannels);
    const auto bits = static_cast<uint8_t>(uBits);
    list.push_back({ulRate, channels, bits});
    if (bPreferenceRate && ulRememberedRate != 0)
        list.push_back({ulRememberedRate, channels, bits});
    // Stereo falls back to mono, but anything else to stereo: a six-channel mix is offered as two
    // channels, and so is a mono one.
    const uint8_t otherChannels = channels == 2 ? 1 : 2;
    const uint8_t otherBits = bits == 8 ? 16 : 8;
    const auto addRate = [&](uint32_t r) {
        list.push_back({r, channels, bits});
        list.push_back({r, otherChannels, bits});
        list.push_back({r, channels, otherBits});
        list.push_back({r, otherChannels, otherBits});
    };
    // Both loops rely on the table being in ascending order. The first takes the rates from the
    // wanted one upward, the second the lower ones from the nearest down.
    for (uint32_t r : kSetupRateTable) {
        if (r >= ulRate)
            addRate(r);
    }
    for (auto it = std::rbegin(kSetupRateTable); it != std::rend(kSetupRateTable); ++it) {
        if (*it < ulRate)
            addRate(*it);
    }
    return list;
}

// Takes the largest value of each field over the players with streams: stereo at 48000 and six
// channels at 44100 give six channels at 48000. The result then goes through the candidates until
// the device accepts one.
QZRESULT CQZAudioSession::GetDeviceFormat()
{
    m_sessionFormat.uBitsPerSample = 16;
    bool bFirst = true;
    for (CQZAudioPlayer* player : m_players) {
        if (player->GetStreamCount() == 0)
            continue;
        QZAudioFormat format{};
        player->GetFormat(format);
        if (bFirst) {
            m_sessionFormat.uChannels = format.uChannels;
            m_sessionFormat.ulSamplesPerSec = format.ulSamplesPerSec;
            m_sessionFormat.ulMaxBlockSize = format.ulMaxBlockSize;
            bFirst = false;
        } else {
            m_sessionFormat.uChannels = std::max(m_sessionFormat.uChannels, format.uChannels);
            m_sessionFormat.ulSamplesPerSec = std::max(m_sessionFormat.ulSamplesPerSec, format.ulSamplesPerSec);
            m_sessionFormat.ulMaxBlockSize = std::max(m_sessionFormat.ulMaxBlockSize, format.ulMaxBlockSize);
        }
    }
    // A zero rate or channel count would give a byte rate of zero and no block size, so it is
    // refused before a device is touched. The product is taken in 64 bits so that it cannot wrap
    // round to zero.
    if (static_cast<uint64_t>(m_sessionFormat.uChannels) * m_sessionFormat.ulSamplesPerSec == 0)
        return QZR_BAD_FORMAT;

    // The preferred rate is 32 bits wide, so 88200 stays 88200.
    uint32_t ulPreferredRate = 0;
    uint32_t ulRememberedRate = 0;
    bool bPreferenceRate = false;
    if (m_pPreferences && QZ_SUCCEEDED(ReadPrefUINT32(m_pPreferences, "AudioDeviceSamplesPerSec", ulPreferredRate)) &&
        ulPreferredRate != 0) {
        // The players' own rate is kept aside as the second candidate, in case the device does not
        // take the preferred one.
        ulRememberedRate = m_sessionFormat.ulSamplesPerSec;
        m_sessionFormat.ulSamplesPerSec = ulPreferredRate;
        bPreferenceRate = true;
    }
    const std::vector<CandidateFormat> candidates =
        CandidateFormats(m_sessionFormat.ulSamplesPerSec, m_sessionFormat.uChannels, m_sessionFormat.uBitsPerSample,
                         bPreferenceRate, ulRememberedRate);

    // Starts as a failure so that the loop is entered; the first format accepted ends it.
    QZRESULT r = QZR_FAIL;
    for (const CandidateFormat& candidate : candidates) {
        if (!QZ_FAILED(r))
            break;
        m_sessionFormat.ulSamplesPerSec = candidate.ulRate;
        m_sessionFormat.uChannels = candidate.ucChannels;
        m_sessionFormat.uBitsPerSample = candidate.ucBits;
        if (!m_pCurrentDevice) {
            CreateAudioDevice();
            m_pCurrentDevice = m_pDevice;
        }
        // With no device there is nobody to refuse the format, so the first candidate stands, and
        // TryOpenAudio tries to create the device again.
        if (!m_pCurrentDevice) {
            r = QZR_OK;
            break;
        }
        r = m_pCurrentDevice->CheckFormat(&m_sessionFormat);
        // Refusals are reported as a driver error, the one result Setup can turn into device-less
        // play. Running out of memory keeps its own code.
        if (QZ_FAILED(r) && r != QZR_OUTOFMEMORY)
            r = QZR_AUDIO_DRIVER;
    }
    if (r == QZR_OK || r == QZR_AUDIO_DRIVER) {
        m_deviceFormat = m_sessionFormat;
        // Mixing is done in 16 bits even for an 8-bit device; the samples are converted just
        // before the write.
        m_sessionFormat.uBitsPerSample = 16;
        m_negotiatedFormat = m_deviceFormat;
    }
    return r;
}

// Rounds the block down to whole groups of 8 frames, or 11 when the rate is not divisible by 8. At
// 44100 Hz stereo, 50 ms are 8820 bytes; the group is 44 bytes, so the block becomes 8800 bytes
// and lasts about 49.887 ms. At 48000 Hz the 9600 bytes already divide by 32 and nothing changes.
QZRESULT CQZAudioSession::CreatePlaybackBuffer()
{
    const QZAudioFormat& f = m_sessionFormat;
    if (static_cast<uint64_t>(f.uChannels) * f.ulSamplesPerSec == 0)
        return QZR_BAD_FORMAT;
    const double bytesPerSecond = static_cast<double>(f.ulSamplesPerSec) * f.uChannels * (f.uBitsPerSample == 8 ? 1 : 2);
    const double bytesPerMs = bytesPerSecond / 1000;
    m_ulBytesPerBlock = static_cast<uint32_t>(bytesPerMs * m_ulGranularity);
    const uint32_t ulGroup = f.uChannels * 2 * (f.ulSamplesPerSec % 8 == 0 ? 8 : 11);
    if (m_ulBytesPerBlock % ulGroup) {
        m_ulBytesPerBlock -= m_ulBytesPerBlock % ulGroup;
        // The duration has to shrink with the block, or the time stamps would run ahead of the
        // audio.
        m_dBlockDuration = m_ulBytesPerBlock / bytesPerMs;
        RecomputePushdownBlocks();
    }
    m_deviceFormat.ulMaxBlockSize = m_ulBytesPerBlock;
    QZReleaseAndNull(m_pBlockBuffer);
    QZReleaseAndNull(m_pPlayerBuffer);
    if (QZ_FAILED(CreateBufferCCF(m_pBlockBuffer, m_pContext)) || !m_pBlockBuffer) {
        m_pBlockBuffer = nullptr;
        return QZR_OUTOFMEMORY;
    }
    if (QZ_FAILED(m_pBlockBuffer->SetSize(m_ulBytesPerBlock)))
        return QZR_OUTOFMEMORY;
    m_sessionFormat.ulMaxBlockSize = m_ulBytesPerBlock;
    return QZR_OK;
}

// The final hook gets a copy of the device format, so a failing OnInit leaves the real one
// untouched. If the open then fails while the hook is active, the hook is switched off and the
// open repeated in the negotiated format: a hook that asks for 8 bits on a 16-bit device costs the
// hook, not the sound.
QZRESULT CQZAudioSession::OpenDevice()
{
    if (m_pFinalHook) {
        m_bFinalHookActive = true;
        if (ProcessAudioHook(PROCESS_ACTION_USE, m_pFinalHook) != QZR_OK) {
            m_bFinalHookActive = false;
        } else {
            QZAudioFormat copy = m_deviceFormat;
            if (QZ_FAILED(m_pFinalHook->OnInit(copy))) {
                m_bFinalHookActive = false;
            } else if (copy.uChannels != m_deviceFormat.uChannels || copy.uBitsPerSample != m_deviceFormat.uBitsPerSample ||
                       copy.ulSamplesPerSec != m_deviceFormat.ulSamplesPerSec ||
                       copy.ulMaxBlockSize != m_deviceFormat.ulMaxBlockSize) {
                // Saved before the hook's format takes its place: the fallback below returns to
                // it, and PlayAudio goes by it when it converts blocks.
                m_negotiatedFormat = m_deviceFormat;
                m_deviceFormat = copy;
            }
        }
    }
    QZRESULT r = OpenAudio();
    if (QZ_FAILED(r) && m_bFinalHookActive) {
        m_deviceFormat = m_negotiatedFormat;
        m_bFinalHookActive = false;
        r = OpenAudio();
    }
    return r;
}

// Only a driver error is worth a second try; success and other failures return at once. The second
// result is final, whatever it is.
QZRESULT CQZAudioSession::OpenAudio()
{
    QZRESULT r = TryOpenAudio();
    if (r != QZR_AUDIO_DRIVER)
        return r;
    // Another player may hold the sound hardware: ask the engine to stop the others, once.
    IQZShutDownEverything* pShutDown = nullptr;
    if (m_pContext &&
        QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZShutDownEverything, reinterpret_cast<void**>(&pShutDown))) &&
        pShutDown) {
        pShutDown->StopAllOtherPlayers();
        pShutDown->Release();
    }
    return TryOpenAudio();
}

// Starts afresh: the device used for checking formats, or left from a failed try, is released and
// a new one made. An installed replacement is kept, and CreateAudioDevice then leaves it alone.
QZRESULT CQZAudioSession::TryOpenAudio()
{
    if (!(m_bReplaced && m_bReplacementInstalled) && m_pDevice)
        ReleaseAudioDevice();
    if (m_bReplaced && !m_bReplacementInstalled && !m_pDevice && m_pReplacement) {
        m_pDevice = m_pReplacement;
        m_pDevice->AddRef();
        m_bReplacementInstalled = true;
    }
    m_pCurrentDevice = nullptr;

    QZRESULT r = CreateAudioDevice();
    if (QZ_SUCCEEDED(r)) {
        if (!m_pDevice)
            return QZR_OK;
        m_pCurrentDevice = m_pDevice;
        // The granularity is set on the session's own device only; a replacement does not get this
        // call.
        if (m_pPlatformDevice && m_pDevice == m_pPlatformDevice)
            m_pPlatformDevice->SetGranularity(m_ulGranularity);
        if (m_bOpaqueMode) {
            IQZOpaqueAudioDevice* pOpaque = nullptr;
            if (QZ_FAILED(m_pDevice->QueryInterface(IID_IQZOpaqueAudioDevice, reinterpret_cast<void**>(&pOpaque))) ||
                !pOpaque) {
                m_pCurrentDevice = nullptr;
                // Returned as it is, not as a driver error: a device without the opaque interface
                // would not gain it by a retry, and Setup must not fall back to silent play.
                return QZR_FAIL;
            }
            r = pOpaque->Open(&m_deviceFormat, this, m_opaqueType.c_str(), m_pOpaqueData);
            pOpaque->Release();
        } else {
            r = m_pDevice->Open(&m_deviceFormat, this);
        }
        m_ulBlocksWritten = 0;
        // The device is paused as soon as it is open, and a failure to pause counts as a failure
        // to open.
        if (QZ_SUCCEEDED(r))
            r = m_pDevice->Pause();
        if (QZ_FAILED(r))
            m_pCurrentDevice = nullptr;
        // A newly opened device does not know the session's volume, so it is told each time, with
        // mute sent as 0.
        if (m_pCurrentDevice)
            m_pCurrentDevice->SetVolume(m_bMute ? 0 : m_uVolume);
    }
    if (QZ_FAILED(r) && r != QZR_OUTOFMEMORY)
        r = QZR_AUDIO_DRIVER;
    return r;
}

// Keeps an existing device, a replacement included. The reference added here belongs to m_pDevice.
// m_pPlatformDevice points to the same object without a reference of its own, so it must be
// cleared whenever that device is released.
QZRESULT CQZAudioSession::CreateAudioDevice()
{
    if (m_pDevice)
        return QZR_OK;
    CQZAudioDevice* device = CQZAudioDevice::Create(m_pPreferences);
    if (!device)
        return QZR_OUTOFMEMORY;
    device->AddRef();
    device->Init(m_pContext);
    m_bDeviceSupportsVolume = device->InitVolume(0, 100);
    m_pDevice = device;
    m_pPlatformDevice = device;
    return QZR_OK;
}

// The removal is announced while the device still exists, and the two pointers without a reference
// of their own are cleared before the last step, which may destroy it.
void CQZAudioSession::ReleaseAudioDevice()
{
    if (!m_pDevice)
        return;
    ProcessAudioDevice(PROCESS_ACTION_REMOVED, m_pDevice);
    if (m_pCurrentDevice == m_pDevice)
        m_pCurrentDevice = nullptr;
    if (m_pDevice == m_pPlatformDevice)
        m_pPlatformDevice = nullptr;
    m_pDevice->Close(false);
    QZReleaseAndNull(m_pDevice);
}

// Gives the format the device was opened with, including changes made by the final hook, which can
// differ from the format being mixed.
QZRESULT CQZAudioSession::GetAudioFormat(QZAudioFormat* pFormat)
{
    if (!pFormat)
        return QZR_UNEXPECTED;
    *pFormat = m_deviceFormat;
    return QZR_OK;
}

// Possible once, and only while no device is in use. Two references are taken, one for m_pDevice
// and one for m_pReplacement, because Remove and the device release give them up separately.
QZRESULT CQZAudioSession::Replace(IQZAudioDevice* pDevice)
{
    if (!pDevice)
        return QZR_POINTER;
    if (m_bReplaced)
        return QZR_UNEXPECTED;
    if (m_pCurrentDevice)
        return QZR_FAIL;
    m_bReplaced = true;
    m_bReplacementInstalled = true;
    if (m_pDevice) {
        m_pDevice->Close(true);
        QZReleaseAndNull(m_pDevice);
    }
    m_pPlatformDevice = nullptr;
    m_pDevice = pDevice;
    m_pDevice->AddRef();
    m_pReplacement = pDevice;
    m_pReplacement->AddRef();
    m_bDeviceSupportsVolume = pDevice->InitVolume(0, 100);
    if (m_bDeviceSupportsVolume) {
        // The replacement's volume wins over the session's. It is also passed to the volume
        // object, so that this does not go on showing the old value.
        const uint16_t uVolume = pDevice->GetVolume();
        if (uVolume != m_uVolume) {
            m_uVolume = uVolume;
            if (m_pVolume)
                m_pVolume->SetVolume(uVolume);
        }
    }
    return QZR_OK;
}

// The device in use cannot be removed, and that test comes before the others. After a removal the
// session is free for another Replace, and the next set-up creates its own device.
QZRESULT CQZAudioSession::Remove(IQZAudioDevice* pDevice)
{
    if (!pDevice)
        return QZR_POINTER;
    if (pDevice == m_pCurrentDevice)
        return QZR_FAIL;
    if (!m_bReplaced)
        return QZR_UNEXPECTED;
    if (pDevice != m_pReplacement)
        return QZR_INVALID_PARAMETER;
    if (m_pDevice)
        ProcessAudioDevice(PROCESS_ACTION_REMOVED, pDevice);
    // The comparison needs m_pReplacement, so that reference is released last.
    if (m_pDevice == m_pReplacement)
        QZReleaseAndNull(m_pDevice);
    QZReleaseAndNull(m_pReplacement);
    m_bReplaced = false;
    m_bReplacementInstalled = false;
    return QZR_OK;
}

bool CQZAudioSession::IsReplacedDevice()
{
    return m_bReplaced && m_bReplacementInstalled;
}

// Can be set once; later calls, or a missing type or buffer, return false and change nothing. The
// buffer is kept with a reference and handed to the device at open, so this has to be called
// before Setup to have an effect there.
bool CQZAudioSession::SetOpaqueMode(const char* pszType, IQZBuffer* pData)
{
    if (m_bOpaqueMode || !pszType || !pData)
        return false;
    m_bOpaqueMode = true;
    m_opaqueType = pszType;
    m_pOpaqueData = pData;
    m_pOpaqueData->AddRef();
    return true;
}

// Converts in place and shrinks the buffer: 9600 bytes of 16-bit stereo become 4800 in 8-bit
// stereo or 16-bit mono, and 2400 in 8-bit mono. Going upward works because the reads are never
// behind the writes: in 8-bit mono, byte i comes from bytes 4i and 4i + 1. Mono keeps the left
// sample and leaves out the right.
void CQZAudioSession::ConvertTo8BitAndOrMono(QZAudioData& data)
{
    if (!data.pData)
        return;
    const bool bMono = m_negotiatedFormat.uChannels == 1 && m_sessionFormat.uChannels == 2;
    const bool b8Bit = m_negotiatedFormat.uBitsPerSample == 8;
    uint8_t* p = data.pData->GetBuffer();
    const uint32_t ulSize = data.pData->GetSize();
    const auto sample = [p](uint32_t index) {
        return static_cast<int16_t>(static_cast<uint16_t>(p[2 * index] | (p[2 * index + 1] << 8)));
    };
    // Moves the signed range to unsigned and keeps the high byte: -32768 becomes 0, silence 128
    // and 32767 becomes 255.
    const auto toByte = [](int16_t s) { return static_cast<uint8_t>((s + 32768) >> 8); };
    uint32_t ulNewSize = ulSize;
    if (bMono && b8Bit) {
        ulNewSize = ulSize / 4;
        for (uint32_t i = 0; i < ulNewSize; ++i)
            p[i] = toByte(sample(2 * i));
    } else if (bMono) {
        ulNewSize = ulSize / 4 * 2;
        for (uint32_t i = 0; i < ulSize / 4; ++i) {
            const int16_t left = sample(2 * i);
            p[2 * i] = static_cast<uint8_t>(left & 0xFF);
            p[2 * i + 1] = static_cast<uint8_t>((left >> 8) & 0xFF);
        }
    } else if (b8Bit) {
        ulNewSize = ulSize / 2;
        for (uint32_t i = 0; i < ulNewSize; ++i)
            p[i] = toByte(sample(i));
    }
    // The smaller size is what the hooks and the device see; PlayAudio sets the full size again
    // before the next block.
    data.pData->SetSize(ulNewSize);
}
