// What the client player answers and sets besides opening and transport: ranges, facts the
// sink and the site supplier recorded, groups, volume, the equaliser, video attributes,
// statistics and registry values.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/audio/audio_interfaces.h"
#include "framework/clientkit/client_buffer.h"
#include "framework/clientkit/client_player.h"
#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/client_site_supplier.h"
#include "framework/clientkit/eq_processor.h"
#include "framework/clientkit/statistic_tracker.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_registry_interfaces.h"

namespace {

// An empty string counts as blank too, because the loop body never runs. FindGroupValue relies on
// that to treat an absent and a whitespace-only property alike.
bool IsBlank(const std::string& text)
{
    // Reading as unsigned char keeps bytes above 0x7F, such as those of UTF-8 text, from reaching
    // isspace as negative values, for which its behaviour is undefined.
    for (unsigned char c : text) {
        if (!std::isspace(c))
            return false;
    }
    return true;
}

// Narrows the window [start, end) from both sides and copies it once. "  News  " has size 8, start
// moves to 2 and end to 6, so four characters remain.
std::string TrimmedSpace(const std::string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    // The bound is start, not 0: for text of blanks alone the first loop has already moved start
    // to the end, so this loop does nothing and the result is empty.
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

// Copies a value and its terminator as the group lookups do: truncated with a terminator in the
// last byte; without a buffer only the full length is told.
bool CopyGroupValue(const std::string& value, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    // Lengths count the terminator here, so an empty value still has length 1.
    const auto full = static_cast<uint32_t>(value.size() + 1);
    if (!pBuffer || ulBufferSize == 0) {
        if (pulLength)
            *pulLength = full;
        return false;
    }
    // A 25-character URL has a full length of 26. With a buffer of 5, five bytes are copied and
    // the fifth is overwritten by the terminator, leaving four characters. The call still returns
    // true and reports 5, so only a call without a buffer tells the 26.
    const uint32_t copied = std::min(ulBufferSize, full);
    std::memcpy(pBuffer, value.c_str(), copied);
    pBuffer[copied - 1] = '\0';
    if (pulLength)
        *pulLength = copied;
    return true;
}

}  // namespace

// The outputs are cleared before the sink is asked, so a player without a sink leaves zeros rather
// than the caller's old values. With a null pointer among the three, nothing is written at all.
bool CQZClientPlayer::GetBufferedRange(uint32_t* pulStart, uint32_t* pulEnd, uint32_t* pulMax)
{
    if (!pulStart || !pulEnd || !pulMax)
        return false;
    *pulStart = *pulEnd = *pulMax = 0;
    return m_pSink && m_pSink->GetBufferedRange(pulStart, pulEnd, pulMax);
}

// The range runs from 0 to the sink's length. Both outputs are zeroed before the live check, so a
// refused call leaves an empty range behind.
bool CQZClientPlayer::GetSeekRange(uint32_t* pulStart, uint32_t* pulEnd)
{
    if (!pulStart || !pulEnd)
        return false;
    *pulStart = *pulEnd = 0;
    // A live presentation is seekable only within a record buffer, which this system has not.
    if (IsLive())
        return false;
    *pulEnd = GetLength();
    // An unknown length arrives as 0 and makes the call fail, which also covers a player without a
    // sink.
    return *pulEnd > 0;
}

QZRESULT CQZClientPlayer::GetLumbrelTimelineInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
{
    // The record buffer is never on (this system has no record service): the caller's values
    // stay as they are.
    return QZR_OK;
}

uint32_t CQZClientPlayer::GetPosition()
{
    return m_pSink ? m_pSink->GetPosition() : 0;
}

uint32_t CQZClientPlayer::GetLength()
{
    return m_pSink ? m_pSink->GetLength() : 0;
}

uint32_t CQZClientPlayer::GetClipBandwidth()
{
    return m_pSink ? static_cast<uint32_t>(m_pSink->GetClipBandwidth()) : 0;
}

std::string CQZClientPlayer::GetTitle()
{
    return m_pSink ? m_pSink->GetTitle() : std::string();
}

std::string CQZClientPlayer::GetContextURL()
{
    return m_pSink ? m_pSink->GetContextURL() : std::string();
}

bool CQZClientPlayer::SetStatus(const char* pszStatus)
{
    return m_pSiteSupplier && m_pSiteSupplier->SetStatus(pszStatus);
}

bool CQZClientPlayer::HasVisualContent()
{
    return m_pSiteSupplier && m_pSiteSupplier->HasVisualContent();
}

// The outputs are written directly only when there is no site supplier. Either pointer may be null
// on that path, and each one given gets 0.
void CQZClientPlayer::GetIdealSize(int32_t* plWidth, int32_t* plHeight)
{
    if (m_pSiteSupplier) {
        m_pSiteSupplier->GetIdealSize(plWidth, plHeight);
        return;
    }
    if (plWidth)
        *plWidth = 0;
    if (plHeight)
        *plHeight = 0;
}

void CQZClientPlayer::SetSize(int32_t lWidth, int32_t lHeight)
{
    if (m_pSiteSupplier)
        m_pSiteSupplier->SetSize({lWidth, lHeight});
}

void CQZClientPlayer::DrawSite(const QZxRect& rect)
{
    if (m_pSiteSupplier)
        m_pSiteSupplier->DrawSite(rect);
}

// GroupManager() hands over a reference, or null when there is no manager. Each caller has to
// release it on every path, so the count is taken into a local first and returned after the
// release.
uint16_t CQZClientPlayer::GetGroupCount()
{
    IQZGroupManager* groups = GroupManager();
    if (!groups)
        return 0;
    const uint16_t count = groups->GetGroupCount();
    groups->Release();
    return count;
}

// Both a missing manager and a failed lookup give 0, which is also the index of the first group,
// so callers can't tell these cases apart from the result alone.
uint16_t CQZClientPlayer::GetCurrentGroup()
{
    IQZGroupManager* groups = GroupManager();
    if (!groups)
        return 0;
    uint16_t index = 0;
    if (QZ_FAILED(groups->GetCurrentGroup(index)))
        index = 0;
    groups->Release();
    return index;
}

QZRESULT CQZClientPlayer::SetCurrentGroup(uint16_t unIndex)
{
    IQZGroupManager* groups = GroupManager();
    if (!groups)
        return QZR_FAIL;
    const QZRESULT result = groups->SetCurrentGroup(unIndex);
    groups->Release();
    return result;
}

void CQZClientPlayer::RemoveGroup(uint16_t unIndex)
{
    if (IQZGroupManager* groups = GroupManager()) {
        groups->RemoveGroup(unIndex);
        groups->Release();
    }
}

// Builds a group whose only property is "url" and adds it to the manager. The steps are chained
// with &&, so the first failure skips the rest, and AddGroup is reached only with the properties
// already set.
bool CQZClientPlayer::AppendGroup(const char* pszURL)
{
    IQZGroupManager* groups = GroupManager();
    // The manager may have been obtained even though the URL is null, so its reference is given
    // back here. QZReleaseAndNull takes a null pointer as well, which the other half of the
    // condition needs.
    if (!groups || !pszURL)
        return QZReleaseAndNull(groups), false;
    IQZGroup* group = nullptr;
    IQZValues* properties = nullptr;
    bool added = false;
    if (QZ_SUCCEEDED(groups->CreateGroup(group)) && group &&
        QZ_SUCCEEDED(CreateValuesCCF(properties, m_pPlayer)) && properties &&
        QZ_SUCCEEDED(SetCStringPropertyCCF(properties, "url", pszURL, m_pPlayer)) &&
        QZ_SUCCEEDED(group->SetGroupProperties(properties)))
        added = QZ_SUCCEEDED(groups->AddGroup(group));
    // These run whichever step failed; a step that was not reached has left its pointer null.
    QZReleaseAndNull(properties);
    QZReleaseAndNull(group);
    groups->Release();
    return added;
}

// Tries sources in order until one is not blank. For a title: the group's title, the group's url,
// then for each track its title and its src, and last the player's own url. For a URL: the group's
// url, each track's url and src, then the player's url. The result is empty when all are blank,
// but it is not trimmed otherwise.
std::string CQZClientPlayer::FindGroupValue(uint16_t unIndex, bool bTitle)
{
    IQZGroupManager* groups = GroupManager();
    IQZGroup* group = nullptr;
    // A failed lookup, as for an index the manager doesn't accept, drops the group and leads
    // straight to the player's own url.
    if (groups && QZ_FAILED(groups->GetGroup(unIndex, group)))
        group = nullptr;
    QZReleaseAndNull(groups);
    std::string found;
    if (group) {
        if (IQZValues* properties = group->GetGroupProperties()) {
            found = PropertyText(properties, bTitle ? "title" : "url");
            if (IsBlank(found) && bTitle)
                found = PropertyText(properties, "url");
            properties->Release();
        }
        const uint16_t tracks = group->GetTrackCount();
        // The blank test in the loop condition stops at the first track with usable text, so later
        // tracks are not opened. A group value found above skips the loop entirely.
        for (uint16_t i = 0; i < tracks && IsBlank(found); ++i) {
            IQZValues* track = nullptr;
            if (QZ_FAILED(group->GetTrack(i, track)) || !track)
                continue;
            found = PropertyText(track, bTitle ? "title" : "url");
            if (IsBlank(found))
                found = PropertyText(track, "src");
            track->Release();
        }
        group->Release();
    }
    // This last step ignores unIndex: each group without usable text of its own gets the same url
    // from the player's values.
    if (IsBlank(found)) {
        if (auto* values = QZQueryAs<IQZValues>(m_pPlayer, IID_IQZValues)) {
            found = PropertyText(values, "url");
            values->Release();
        }
    }
    return IsBlank(found) ? std::string() : found;
}

bool CQZClientPlayer::GetGroupURL(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    return CopyGroupValue(FindGroupValue(unIndex, false), pBuffer, ulBufferSize, pulLength);
}

// Trims before copying, unlike GetGroupURL, so the reported length is that of the trimmed text.
// With no title at all the length is 0, whereas GetGroupURL tells 1 for an empty value when no
// buffer is passed.
bool CQZClientPlayer::GetGroupTitle(uint16_t unIndex, char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    const std::string title = TrimmedSpace(FindGroupValue(unIndex, true));
    if (title.empty()) {
        if (pulLength)
            *pulLength = 0;
        return false;
    }
    return CopyGroupValue(title, pBuffer, ulBufferSize, pulLength);
}

// Sets the device first and then stores the number as text through the WritePref callback. Without
// a device volume nothing is stored either, and without the callback only the device changes.
void CQZClientPlayer::SetVolume(uint16_t unVolume)
{
    if (!m_pDeviceVolume)
        return;
    m_pDeviceVolume->SetVolume(unVolume);
    if (m_pEngineCallbacks && m_pEngineCallbacks->WritePref) {
        // At most three digits and a terminator.
        char text[4] = {};
        // The cap affects just the stored text, since the device has already received unVolume as
        // given. It keeps the digits within the array: 1000 would be stored as "999".
        std::snprintf(text, sizeof text, "%u", std::min(static_cast<unsigned>(unVolume), 999u));
        // Four bytes are written whatever the number of digits. The array starts zeroed, so 7 is
        // stored as the digit followed by three zero bytes.
        m_pEngineCallbacks->WritePref("volume", reinterpret_cast<const uint8_t*>(text), 4);
    }
}

uint16_t CQZClientPlayer::GetVolume()
{
    return m_pDeviceVolume ? m_pDeviceVolume->GetVolume() : 0;
}

void CQZClientPlayer::Mute(bool bMute)
{
    if (m_pDeviceVolume)
        m_pDeviceVolume->SetMute(bMute);
}

bool CQZClientPlayer::IsMuted()
{
    return m_pDeviceVolume && m_pDeviceVolume->GetMute();
}

// The equaliser methods share one rule: without m_pEqualizer the setters do nothing, and the
// getters answer false or 0.
void CQZClientPlayer::EnableEQ(bool bEnable)
{
    if (m_pEqualizer)
        m_pEqualizer->Enable(bEnable);
}

bool CQZClientPlayer::IsEQEnabled()
{
    return m_pEqualizer && m_pEqualizer->IsEnabled();
}

void CQZClientPlayer::SetEQGain(int32_t lBand, int32_t lGain)
{
    if (m_pEqualizer)
        m_pEqualizer->SetGain(lBand, lGain);
}

int32_t CQZClientPlayer::GetEQGain(int32_t lBand)
{
    return m_pEqualizer ? m_pEqualizer->GetGain(lBand) : 0;
}

void CQZClientPlayer::SetEQPreGain(int32_t lGain)
{
    if (m_pEqualizer)
        m_pEqualizer->SetPreGain(lGain);
}

int32_t CQZClientPlayer::GetEQPreGain()
{
    return m_pEqualizer ? m_pEqualizer->GetPreGain() : 0;
}

void CQZClientPlayer::EnableEQAutoPreGain(bool bEnable)
{
    if (m_pEqualizer)
        m_pEqualizer->EnableAutoPreGain(bEnable);
}

bool CQZClientPlayer::IsEQAutoPreGainEnabled()
{
    return m_pEqualizer && m_pEqualizer->IsAutoPreGainEnabled();
}

void CQZClientPlayer::SetEQReverb(int32_t lRoomSize, int32_t lReverb)
{
    if (m_pEqualizer)
        m_pEqualizer->SetReverb(lRoomSize, lReverb);
}

void CQZClientPlayer::GetEQReverb(int32_t* plRoomSize, int32_t* plReverb)
{
    if (m_pEqualizer) {
        m_pEqualizer->GetReverb(plRoomSize, plReverb);
        return;
    }
    if (plRoomSize)
        *plRoomSize = 0;
    if (plReverb)
        *plReverb = 0;
}

bool CQZClientPlayer::AddAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo)
{
    return m_pSink && m_pSink->AddAudioHook(pCallbacks, pUserInfo);
}

bool CQZClientPlayer::RemoveAudioHook(const QZAudioHookCallbacks* pCallbacks, void* pUserInfo)
{
    return m_pSink && m_pSink->RemoveAudioHook(pCallbacks, pUserInfo);
}

// Keys 0 to 4 select brightness, contrast, saturation, hue and sharpness in that order.
// SetVideoAttribute has the same mapping, and the two must change together. On failure *pfValue
// keeps its old value.
bool CQZClientPlayer::GetVideoAttribute(int32_t lKey, float* pfValue)
{
    IQZVideoControl* control = m_pSiteSupplier ? m_pSiteSupplier->GetVideoControl() : nullptr;
    // GetVideoControl returns a reference, so a bad key or a null output must release it before
    // leaving. The range check also means that the default case below stands for key 4 alone.
    if (!control || !pfValue || lKey < 0 || lKey > 4)
        return QZReleaseAndNull(control), false;
    switch (lKey) {
    case 0: *pfValue = control->GetBrightness(); break;
    case 1: *pfValue = control->GetContrast(); break;
    case 2: *pfValue = control->GetSaturation(); break;
    case 3: *pfValue = control->GetHue(); break;
    default: *pfValue = control->GetSharpness(); break;
    }
    control->Release();
    return true;
}

bool CQZClientPlayer::SetVideoAttribute(int32_t lKey, float fValue)
{
    IQZVideoControl* control = m_pSiteSupplier ? m_pSiteSupplier->GetVideoControl() : nullptr;
    if (!control || lKey < 0 || lKey > 4)
        return QZReleaseAndNull(control), false;
    // Differs from the getter in that the control itself can refuse a value; its result decides
    // the return value.
    QZRESULT result = QZR_FAIL;
    switch (lKey) {
    case 0: result = control->SetBrightness(fValue); break;
    case 1: result = control->SetContrast(fValue); break;
    case 2: result = control->SetSaturation(fValue); break;
    case 3: result = control->SetHue(fValue); break;
    default: result = control->SetSharpness(fValue); break;
    }
    control->Release();
    return QZ_SUCCEEDED(result);
}

bool CQZClientPlayer::GetStatistic(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulType,
                                   uint32_t* pulSize)
{
    return m_pStatisticTracker &&
           m_pStatisticTracker->GetStatisticsFor(pszName, pBuffer, ulBufferSize, pulType, pulSize);
}

bool CQZClientPlayer::AddStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks,
                                           void* pUserInfo)
{
    return m_pStatisticTracker && m_pStatisticTracker->AddObserver(pszName, pCallbacks, pUserInfo);
}

void CQZClientPlayer::RemoveStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks,
                                              void* pUserInfo)
{
    if (m_pStatisticTracker)
        m_pStatisticTracker->RemoveObserver(pszName, pCallbacks, pUserInfo);
}

// Asks for the type first and reads with the matching getter. Only strings and integers are
// handled: a name of another type gives false, and so does a read that fails.
bool CQZClientPlayer::GetRegistryData(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize,
                                      uint32_t* pulType, uint32_t* pulSize)
{
    auto* registry = QZQueryAs<IQZRegistry>(m_pPlayer, IID_IQZRegistry);
    if (!registry || !pszName)
        return QZReleaseAndNull(registry), false;
    // The copier carries the caller's buffer and output pointers, so both branches below report
    // type and size through the same code as the statistics.
    CQZCopyStatisticProcessor copy(pBuffer, ulBufferSize, pulType, pulSize);
    bool copied = false;
    const _QZPropType type = registry->GetTypeByName(pszName);
    if (type == PROP_TYPE_STRING) {
        IQZBuffer* text = nullptr;
        if (QZ_SUCCEEDED(registry->GetStrByName(pszName, text)) && text) {
            // The text is copied into a string of its own, which gives the copier a terminated C
            // string that doesn't depend on the registry's buffer.
            const std::string value(BufferTextView(text));
            copied = copy(kQZStatisticText, value.c_str());
            text->Release();
        }
    } else if (type == PROP_TYPE_INTEGER) {
        int32_t value = 0;
        if (QZ_SUCCEEDED(registry->GetIntByName(pszName, value)))
            copied = copy(kQZStatisticInteger, &value);
    }
    registry->Release();
    return copied;
}

// Text is passed on with ulCount as its byte count, so a caller who wants the terminator stored
// has to count it. An integer must be exactly 4 bytes long, and an unknown type stores nothing.
bool CQZClientPlayer::SetRegistryData(const char* pszName, const uint8_t* pData, uint32_t ulCount, uint32_t ulType)
{
    auto* registry = QZQueryAs<IQZRegistry>(m_pPlayer, IID_IQZRegistry);
    if (!registry || !pszName || !pData)
        return QZReleaseAndNull(registry), false;
    bool stored = false;
    if (ulType == kQZRegistryText) {
        auto* text = new CQZClientBuffer;
        // This reference keeps the buffer alive across Set and SetStrByName; the Release below
        // gives it back whether or not they succeeded.
        text->AddRef();
        if (QZ_SUCCEEDED(text->Set(pData, ulCount)))
            stored = QZ_SUCCEEDED(registry->SetStrByName(pszName, text));
        text->Release();
    } else if (ulType == kQZRegistryInteger && ulCount == 4) {
        int32_t value = 0;
        // Copied bytewise because pData need not be aligned for an int32_t. The bytes are taken in
        // the machine's own order.
        std::memcpy(&value, pData, 4);
        stored = QZ_SUCCEEDED(registry->SetIntByName(pszName, value));
    }
    registry->Release();
    return stored;
}
