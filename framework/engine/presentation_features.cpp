// The player's presentation features: named settings kept in the engine's registry under
// "PFS" (PFS.<name>.curValue, PFS.<name>.options.<value> = 1 enabled or 0 disabled, or the
// single option "_<freeform>"), and their change notices, fired as renderer events and turned
// back into calls on the one feature sink by its proxy. Names and option names become key
// parts, so empty or dotted ones are refused.
#include <cstring>
#include <string>

#include "framework/engine/presentation_feature_event_proxy.h"
#include "framework/engine/presentation_feature_events.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/renderer_event_manager.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

constexpr char kRoot[] = "PFS";
constexpr char kFreeform[] = "_<freeform>";

std::string Join(const std::string& a, const char* b) { return a + "." + b; }

// The registry keys of one feature, built once for each call. For "audio" they are "PFS.audio",
// "PFS.audio.curValue" and "PFS.audio.options", and Option("en") gives "PFS.audio.options.en". The
// members are initialised in declaration order, and the last two build on feature, so feature must
// stay declared first.
struct FeatureKeys {
    explicit FeatureKeys(const char* pszFeature)
        : feature(Join(kRoot, pszFeature)), curValue(Join(feature, "curValue")), options(Join(feature, "options"))
    {
    }
    std::string Option(const std::string& value) const { return Join(options, value.c_str()); }

    std::string feature;
    std::string curValue;
    std::string options;
};

// Every option name of the set is a usable key part (a set without options passes).
bool OptionNamesUsable(IQZValues* pAllowed)
{
    const char* name = nullptr;
    IQZBuffer* pText = nullptr;
    for (QZRESULT res = pAllowed->GetFirstPropertyCString(name, pText); QZ_SUCCEEDED(res);
         res = pAllowed->GetNextPropertyCString(name, pText)) {
        // The text is not needed here, but each step of the walk hands out a buffer that must be
        // given back, also before the early return.
        QZReleaseAndNull(pText);
        if (!IsPresentationFeatureKeyPart(name))
            return false;
    }
    return true;
}

// Enabled exactly when the text is one character other than "0".
bool IsEnabledText(std::string_view text) { return text.size() == 1 && text[0] != '0'; }

} // namespace

// Defines a feature or replaces an existing one. The current value is not checked against the
// options. The change is notified even when the result is a failure, since part of the definition
// may have been written by then.
QZRESULT QZPlayer::SetPresentationFeature(const char* pszFeature, IQZBuffer* pValue, IQZValues* pAllowed)
{
    // All names are checked before the first write, so one dotted option name leaves the registry
    // as it was.
    if (!IsPresentationFeatureKeyPart(pszFeature) || !pValue || (pAllowed && !OptionNamesUsable(pAllowed)))
        return QZR_INVALID_PARAMETER;
    if (!m_pRegistry)
        return QZR_UNEXPECTED;
    const FeatureKeys keys(pszFeature);

    QZRESULT result = QZR_OK;
    uint32_t ulKind = PF_FEATURE_CHANGED;
    if (m_pRegistry->GetId(kRoot) == 0) {
        ulKind = PF_FEATURE_ADDED;
        if (m_pRegistry->AddComp(kRoot) == 0)
            result = QZR_UNEXPECTED;
    }
    // An existing feature keeps its key and gets the new value, but its whole options branch is
    // deleted. Otherwise old options would outlive the redefinition: with {en, fr} replaced by
    // {de}, "en" would still be accepted.
    if (m_pRegistry->GetId(keys.feature.c_str()) != 0) {
        m_pRegistry->SetStrByName(keys.curValue.c_str(), pValue);
        m_pRegistry->DeleteByName(keys.options.c_str());
    } else {
        ulKind = PF_FEATURE_ADDED;
        m_pRegistry->AddComp(keys.feature.c_str());
        m_pRegistry->AddStr(keys.curValue.c_str(), pValue);
    }
    // Made even if no option follows. An empty set then leaves an empty list, which
    // SetPresentationFeatureValue takes as "any value".
    m_pRegistry->AddComp(keys.options.c_str());

    if (pAllowed) {
        const char* name = nullptr;
        IQZBuffer* pText = nullptr;
        for (QZRESULT res = pAllowed->GetFirstPropertyCString(name, pText); QZ_SUCCEEDED(res);
             res = pAllowed->GetNextPropertyCString(name, pText)) {
            const std::string_view text = BufferTextView(pText);
            // An empty text makes the call answer a failure, yet the option is still written as
            // disabled and the walk goes on.
            if (text.empty())
                result = QZR_INVALID_PARAMETER;
            // The view points into the buffer, so it must be used before the buffer is released.
            const bool bAdded = m_pRegistry->AddInt(keys.Option(name).c_str(), IsEnabledText(text) ? 1 : 0) != 0;
            QZReleaseAndNull(pText);
            if (!bAdded) {
                result = QZR_FAIL;
                break;
            }
        }
    } else if (m_pRegistry->AddInt(keys.Option(kFreeform).c_str(), 1) == 0) {
        result = QZR_FAIL;
    }

    NotifyAllPFSinks(ulKind, pszFeature);
    return result;
}

// Reads the definition back as a new set of option names with "1" or "0". On failure both
// out-pointers are null again, so the caller has nothing to release.
QZRESULT QZPlayer::GetPresentationFeature(const char* pszFeature, IQZBuffer*& pValue, IQZValues*& pAllowed)
{
    // Both pointers must come in null; this keeps a reference the caller still holds from being
    // overwritten.
    if (!IsPresentationFeatureKeyPart(pszFeature) || pValue || pAllowed)
        return QZR_INVALID_PARAMETER;
    const FeatureKeys keys(pszFeature);
    if (!m_pRegistry || m_pRegistry->GetId(keys.feature.c_str()) == 0)
        return QZR_INVALID_PARAMETER;

    m_pRegistry->GetBufByName(keys.curValue.c_str(), pValue);
    IQZValues* pList = nullptr;
    QZRESULT result = m_pRegistry->GetPropListByName(keys.options.c_str(), pList);
    if (QZ_SUCCEEDED(result) && !pList)
        result = QZR_FAIL;
    if (QZ_SUCCEEDED(result))
        result = CreateValuesCCF(pAllowed, m_pEngine);
    if (QZ_SUCCEEDED(result) && !pAllowed)
        result = QZR_FAIL;

    const char* name = nullptr;
    uint32_t ulId = 0;
    bool bFirst = true;
    // After an earlier failure the walk starts with QZR_FAIL and is skipped, so a null list is not
    // touched.
    for (QZRESULT res = QZ_SUCCEEDED(result) ? pList->GetFirstPropertyULONG32(name, ulId) : QZR_FAIL;
         QZ_SUCCEEDED(res); res = pList->GetNextPropertyULONG32(name, ulId)) {
        if (bFirst && (!name || !*name)) {
            result = QZR_UNEXPECTED;
            break;
        }
        bFirst = false;
        int32_t nEnabled = 0;
        result = m_pRegistry->GetIntById(ulId, nEnabled);
        if (QZ_FAILED(result))
            break;
        // The list names its entries by their full keys. Option names hold no dot, so the part
        // after the last one is the option: "PFS.audio.options.fr" gives "fr".
        const char* lastDot = name ? std::strrchr(name, '.') : nullptr;
        if (lastDot && lastDot[1]) {
            result = SetCStringPropertyCCF(pAllowed, lastDot + 1, nEnabled ? "1" : "0", m_pEngine);
            if (QZ_FAILED(result))
                break;
        }
    }
    QZReleaseAndNull(pList);
    // The value was read first and may already be held when a later step fails, so it is given
    // back here together with the half-filled set.
    if (QZ_FAILED(result)) {
        QZReleaseAndNull(pValue);
        QZReleaseAndNull(pAllowed);
    }
    return result;
}

// Changes the current value of an existing feature. The answers differ by cause:
// QZR_PROP_NOT_FOUND for an unknown feature, QZR_INVALID_PARAMETER for a value that is not among
// the options, and QZR_PROP_INACTIVE for a disabled one. Only a change that passes is written and
// notified.
QZRESULT QZPlayer::SetPresentationFeatureValue(const char* pszFeature, IQZBuffer* pValue)
{
    if (!IsPresentationFeatureKeyPart(pszFeature) || !pValue || pValue->GetSize() == 0)
        return QZR_INVALID_PARAMETER;
    const std::string value(BufferTextView(pValue));
    // The value becomes the last part of an option key below, so the rule for names holds for it
    // too; "en.fr" is refused.
    if (!IsPresentationFeatureKeyPart(value.c_str()))
        return QZR_INVALID_PARAMETER;
    if (!m_pRegistry)
        return QZR_UNEXPECTED;
    const FeatureKeys keys(pszFeature);
    if (m_pRegistry->GetId(keys.feature.c_str()) == 0)
        return QZR_PROP_NOT_FOUND;

    IQZValues* pList = nullptr;
    const QZRESULT listed = m_pRegistry->GetPropListByName(keys.options.c_str(), pList);
    if (QZ_FAILED(listed))
        return listed;
    const char* name = nullptr;
    uint32_t ulId = 0;
    // One entry is enough to know that the feature limits its values; the id itself is not used.
    const bool bHasOptions = pList && QZ_SUCCEEDED(pList->GetFirstPropertyULONG32(name, ulId));
    QZReleaseAndNull(pList);
    if (bHasOptions) {
        int32_t nEnabled = 0;
        if (QZ_FAILED(m_pRegistry->GetIntByName(keys.Option(value).c_str(), nEnabled)))
            return QZR_INVALID_PARAMETER;
        if (nEnabled == 0)
            return QZR_PROP_INACTIVE;
    }
    // The value must be written before the notice is built, because NotifyAllPFSinks reads it back
    // from the registry.
    m_pRegistry->SetBufByName(keys.curValue.c_str(), pValue);
    NotifyAllPFSinks(PF_CURRENT_SETTING_CHANGED, pszFeature);
    return QZR_OK;
}

QZRESULT QZPlayer::GetPresentationFeatureValue(const char* pszFeature, IQZBuffer*& pValue)
{
    // The incoming pointer is overwritten without a release, so the caller must not hold a
    // reference in it. It is null after every refusal.
    pValue = nullptr;
    if (!IsPresentationFeatureKeyPart(pszFeature) || !m_pRegistry)
        return QZR_INVALID_PARAMETER;
    const FeatureKeys keys(pszFeature);
    if (m_pRegistry->GetId(keys.feature.c_str()) == 0)
        return QZR_INVALID_PARAMETER;
    return m_pRegistry->GetBufByName(keys.curValue.c_str(), pValue);
}

QZRESULT QZPlayer::RemovePresentationFeature(const char* pszFeature)
{
    if (!IsPresentationFeatureKeyPart(pszFeature) || !m_pRegistry)
        return QZR_INVALID_PARAMETER;
    // Deleting the feature's key takes its value and options along. A count of 0 means there was
    // no such feature, and then no notice is sent.
    if (m_pRegistry->DeleteByName(FeatureKeys(pszFeature).feature.c_str()) == 0)
        return QZR_INVALID_PARAMETER;
    NotifyAllPFSinks(PF_FEATURE_REMOVED, pszFeature);
    return QZR_OK;
}

QZRESULT QZPlayer::GetPresentationFeatures(IQZValues*& pFeatures)
{
    // The root key is made by the first definition, so asking before that fails. Removing a
    // feature deletes only its own key below the root.
    if (pFeatures || !m_pRegistry || m_pRegistry->GetId(kRoot) == 0)
        return QZR_INVALID_PARAMETER;
    return m_pRegistry->GetPropListByName(kRoot, pFeatures);
}

QZRESULT QZPlayer::SetGlobalUserPreference(const char*) { return QZR_NOTIMPL; }

// Puts a proxy between the sink and the renderer events. The list holds the proxy with one
// reference, and its mere existence marks the place as taken.
QZRESULT QZPlayer::AddPresentationFeatureSink(IQZPresentationFeatureSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    if (!m_pRendererEventManager)
        return QZR_UNEXPECTED;
    // One sink until Close, also after a removal.
    if (m_pFeatureSinks)
        return QZR_INVALID_PARAMETER;
    // Keeps the sink alive until the proxy has its own reference; released at the end on both
    // paths.
    pSink->AddRef();
    m_pFeatureSinks = new CQZSimpleList;
    void* found = nullptr;
    QZRESULT result = QueryInterface(IID_IQZPresentationFeatureManager, &found);
    if (QZ_SUCCEEDED(result) && found) {
        auto* pManager = static_cast<IQZPresentationFeatureManager*>(found);
        auto* pProxy = new CPresentationFeatureEventProxy(pSink, pManager);
        pProxy->AddRef();
        m_pFeatureSinks->AddTail(pProxy);
        m_pRendererEventManager->AddEventSink(pProxy);
        // Gives back the reference from QueryInterface. The proxy has taken its own, so the player
        // stays referenced through the proxy until that is closed.
        pManager->Release();
        result = QZR_OK;
    }
    pSink->Release();
    return result;
}

QZRESULT QZPlayer::RemovePresentationFeatureSink(IQZPresentationFeatureSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    if (!m_pFeatureSinks)
        return QZR_FAIL;
    // The position is not used again once its entry is removed, because the function returns from
    // inside the loop.
    for (CQZSimpleList::Position pos = m_pFeatureSinks->GetHeadPosition(); pos; m_pFeatureSinks->GetNext(pos)) {
        auto* pProxy = static_cast<CPresentationFeatureEventProxy*>(m_pFeatureSinks->GetAt(pos));
        if (pProxy->GetSink() != pSink)
            continue;
        // The removed sink hears nothing more: its proxy leaves the renderer events too.
        m_pFeatureSinks->RemoveAt(pos);
        if (m_pRendererEventManager)
            m_pRendererEventManager->RemoveEventSink(pProxy);
        // Closing matters besides unregistering: a proxy that is still held elsewhere then has no
        // sink left to call.
        pProxy->Close();
        pProxy->Release();
        return QZR_OK;
    }
    return QZR_FAIL;
}

// Both buffers are released before they are replaced, so callers must pass null or a reference
// they own. They are left alone when the text is refused.
QZRESULT QZPlayer::ParsePFEvent(const char* pszEvent, uint32_t& ulChangeKind, IQZBuffer*& pFeature,
                                IQZBuffer*& pValue)
{
    ulChangeKind = PF_CHANGE_NONE;
    // Checked ahead of the event manager, so a foreign text is an invalid parameter even on a
    // player without renderer events.
    if (!pszEvent || std::strncmp(pszEvent, kPFEventPrefix, std::strlen(kPFEventPrefix)) != 0)
        return QZR_INVALID_PARAMETER;
    if (!m_pRendererEventManager)
        return QZR_UNEXPECTED;
    PFEventParts parts;
    const QZRESULT parsed = ParsePFEventText(pszEvent, parts);
    // Handed on before the failure check: a known event name with a bad ending still tells its
    // kind.
    ulChangeKind = parts.kind;
    if (QZ_FAILED(parsed))
        return parsed;
    if (!m_pEngine)
        return QZR_UNEXPECTED;
    QZReleaseAndNull(pFeature);
    QZReleaseAndNull(pValue);
    QZRESULT result = CreateStringBufferCCF(pFeature, parts.feature.c_str(), m_pEngine);
    if (parts.hasValue)
        result = CreateStringBufferCCF(pValue, parts.value.c_str(), m_pEngine);
    return result;
}

// Turns a change into a renderer event with the name "pfs" and the notice text. Sinks are not
// called from here; their proxy is, when the event is delivered.
QZRESULT QZPlayer::NotifyAllPFSinks(uint32_t ulKind, const char* pszFeature)
{
    if (!pszFeature || !*pszFeature)
        return QZR_INVALID_PARAMETER;
    if (!m_pRendererEventManager)
        return QZR_UNEXPECTED;
    if (!m_pEngine)
        return QZR_OK;

    IQZBuffer* pCurrent = nullptr;
    // This fails for a feature just removed, which is fine there, since only the setting notice
    // carries the value.
    const QZRESULT read = GetPresentationFeatureValue(pszFeature, pCurrent);
    const std::string current(BufferTextView(pCurrent));
    QZReleaseAndNull(pCurrent);
    // A new setting is told with the value just written; without one nothing is sent.
    if (ulKind == PF_CURRENT_SETTING_CHANGED && QZ_FAILED(read))
        return read;
    std::string text;
    if (!BuildPFEventText(ulKind, pszFeature, current, text))
        return QZR_UNEXPECTED;

    IQZBuffer* pEventText = nullptr;
    IQZBuffer* pName = nullptr;
    QZRESULT result = CreateStringBufferCCF(pEventText, text.c_str(), m_pEngine);
    if (QZ_SUCCEEDED(result))
        result = CreateStringBufferCCF(pName, kPFEventName, m_pEngine);
    if (QZ_SUCCEEDED(result))
        m_pRendererEventManager->FireEvent(pName, nullptr, pEventText, nullptr);
    QZReleaseAndNull(pEventText);
    QZReleaseAndNull(pName);
    return result;
}

// Ends the one-sink rule by deleting the list. Closing each proxy also drops its reference to the
// player's manager interface, which would otherwise keep the player alive.
void QZPlayer::ClosePresentationFeatureSinks()
{
    if (!m_pFeatureSinks)
        return;
    while (!m_pFeatureSinks->IsEmpty()) {
        auto* pProxy = static_cast<CPresentationFeatureEventProxy*>(m_pFeatureSinks->RemoveHead());
        pProxy->Close();
        pProxy->Release();
    }
    delete m_pFeatureSinks;
    m_pFeatureSinks = nullptr;
}
