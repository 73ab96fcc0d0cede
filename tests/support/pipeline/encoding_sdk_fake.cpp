/*
 * Plays the part of an encoding library in tests: it builds fake objects, logs what is done to
 * them and acts out an encode on its own thread. FakeEncodingLibrary is the centre; bags, pins,
 * jobs and packet sources hold a reference to it and report to it. Property and pin setters ask
 * Step whether to fail, then log a line with Record. Samples travel from a pin through Submit into
 * a queue, and Run, started by Begin, turns them into packets for the sink. Set the sink and
 * enable the pins before encoding begins, because Run picks them up at its start.
 */
#include "tests/support/pipeline/encoding_sdk_fake.h"

#include <map>
#include <memory>
#include <utility>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

namespace encoding_sdk_fake {

namespace {

// Reference counting for the library's objects.
class Counted {
protected:
    // Virtual because Drop deletes through this base and the whole derived object has to go.
    virtual ~Counted() = default;
    uint32_t Add() { return static_cast<uint32_t>(++m_lRefCount); }
    uint32_t Drop()
    {
        const int32_t remaining = --m_lRefCount;
        if (remaining == 0)
            delete this;
        return static_cast<uint32_t>(remaining);
    }

private:
    // Starts at zero, not one: code that creates an object calls AddRef once before handing it
    // out, and that first reference belongs to the receiver.
    std::atomic<int32_t> m_lRefCount{0};
};

// Routes the AddRef and Release of an interface to Counted. In a class with several interfaces,
// such as FakePin, the one pair overrides them all, so they share a single count.
#define FAKE_REFCOUNT                          \
    uint32_t AddRef() override { return Add(); } \
    uint32_t Release() override { return Drop(); }

template <class I>
QZRESULT Answer(I* pSelf, void** out)
{
    *out = pSelf;
    // The reference taken here is the caller's to release. Callers cast to the requested interface
    // before calling, since with several base classes each one can sit at a different address and
    // a void pointer cannot be adjusted later.
    pSelf->AddRef();
    return QZR_OK;
}

// The property store shared by every configurable object.
template <class I>
class FakeBag : public I, public Counted {
public:
    // The kind is the prefix of step names and log lines; the iid is the interface that
    // QueryInterface answers to besides IUnknown and the property bag.
    FakeBag(FakeEncodingLibrary* pLibrary, std::string kind, const GUID& iid)
        : m_pLibrary(pLibrary), m_kind(std::move(kind)), m_iid(iid)
    {
        m_pLibrary->AddRef();
    }
    ~FakeBag() override
    {
        // Drops the references held by the maps first and the library's last, as the children may
        // still report to the library while they go.
        for (auto& entry : m_objects)
            entry.second->Release();
        for (IUnknown* pChild : m_children)
            pChild->Release();
        m_pLibrary->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, m_iid) || IsEqualGUID(iid, IID_IQZTPropertyBag))
            return Answer(static_cast<I*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT

    QZRESULT GetFlag(const char* pszName, int32_t& lValue) override
    {
        auto it = m_values.find(pszName);
        if (it == m_values.end())
            return QZR_FAIL;
        // Values are kept as text, and std::stoi stops at the first character that is not part of
        // an integer: 2.5 stored by SetDouble as "2.500000" reads back as 2.
        lValue = std::stoi(it->second);
        return QZR_OK;
    }
    QZRESULT SetFlag(const char* pszName, int32_t lValue) override { return Set(pszName, std::to_string(lValue)); }
    QZRESULT GetNumber(const char* pszName, uint32_t& ulValue) override
    {
        auto it = m_values.find(pszName);
        if (it == m_values.end())
            return QZR_FAIL;
        // A flag of -1 is stored as "-1" and comes back from here as 4294967295.
        ulValue = static_cast<uint32_t>(std::stoul(it->second));
        return QZR_OK;
    }
    QZRESULT SetNumber(const char* pszName, uint32_t ulValue) override { return Set(pszName, std::to_string(ulValue)); }
    QZRESULT SetDouble(const char* pszName, double dValue) override { return Set(pszName, std::to_string(dValue)); }
    QZRESULT GetText(const char* pszName, const char*& pszValue) override
    {
        auto it = m_values.find(pszName);
        if (it == m_values.end())
            return QZR_FAIL;
        // Points into the stored string, so it holds only until the same property is set again or
        // the bag is destroyed.
        pszValue = it->second.c_str();
        return QZR_OK;
    }
    QZRESULT SetText(const char* pszName, const char* pszValue) override { return Set(pszName, pszValue ? pszValue : ""); }
    QZRESULT GetObject(const char* pszName, IUnknown*& pValue) override
    {
        pValue = nullptr;
        auto it = m_objects.find(pszName);
        // Objects are made on first request and then kept, so asking twice for a name gives the
        // same object. A name that MakeObject does not know ends in QZR_FAIL with a null pointer.
        if (it == m_objects.end())
            pValue = MakeObject(pszName);
        else
            pValue = it->second;
        if (!pValue)
            return QZR_FAIL;
        // The map takes over the reference that MakeObject returned. The AddRef below is a second
        // one, for the caller. The iterator is still good to test here because nothing has touched
        // the map since the lookup.
        if (it == m_objects.end())
            m_objects[pszName] = pValue;
        pValue->AddRef();
        return QZR_OK;
    }
    QZRESULT SetObject(const char* pszName, IUnknown* pValue) override
    {
        QZRESULT res = m_pLibrary->Step(m_kind + "." + pszName);
        if (QZ_FAILED(res) || !pValue)
            return QZ_FAILED(res) ? res : QZR_FAIL;
        // Taken before the old object is released, so that setting the same object again cannot
        // bring its count to zero in between.
        pValue->AddRef();
        auto it = m_objects.find(pszName);
        if (it != m_objects.end())
            it->second->Release();
        m_objects[pszName] = pValue;
        m_pLibrary->Record(m_kind + "." + pszName + "=object");
        return QZR_OK;
    }
    QZRESULT AddChild(IUnknown* pChild) override
    {
        // A step set to fail leaves the list as it was and logs nothing; a null child is refused
        // in the same way.
        QZRESULT res = m_pLibrary->Step(m_kind + ".AddChild");
        if (QZ_FAILED(res) || !pChild)
            return QZ_FAILED(res) ? res : QZR_FAIL;
        pChild->AddRef();
        m_children.push_back(pChild);
        m_pLibrary->Record(m_kind + ".child");
        return QZR_OK;
    }

    // A bag's values, for building an object from it.
    void CopyFrom(IQZTPropertyBag* pBag);
    // Public so that Hand and FakeInput can fill it directly, which passes by Step and Record.
    std::map<std::string, std::string> m_values;

protected:
    // Overrides return an object that already carries one reference, or null for a name they do
    // not offer.
    virtual IUnknown* MakeObject(const std::string&) { return nullptr; }
    FakeEncodingLibrary* m_pLibrary;
    std::string m_kind;

private:
    QZRESULT Set(const char* pszName, const std::string& value)
    {
        // The step name leaves out the value, while the log line includes it. Setting "width" to
        // 160 on a bag of kind "config" asks for the step "config.width" and logs
        // "config.width=160". When the step fails, the old value stays.
        QZRESULT res = m_pLibrary->Step(m_kind + "." + pszName);
        if (QZ_FAILED(res))
            return res;
        m_values[pszName] = value;
        m_pLibrary->Record(m_kind + "." + pszName + "=" + value);
        return QZR_OK;
    }

    GUID m_iid;
    std::map<std::string, IUnknown*> m_objects;
    std::vector<IUnknown*> m_children;
};

// A plain number holder with no link to the library, so its calls are neither logged nor made to
// fail.
class FakeTime final : public IQZTTime, public Counted {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTTime))
            return Answer(static_cast<IQZTTime*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT
    QZRESULT GetValue(int64_t& llValue) override
    {
        // The cast cuts off the fraction: 1500.9 is returned as 1500.
        llValue = static_cast<int64_t>(m_dValue);
        return QZR_OK;
    }
    QZRESULT SetValue(double dValue) override
    {
        m_dValue = dValue;
        return QZR_OK;
    }

private:
    double m_dValue = 0;
};

// A buffer that the caller fills through GetWritableData, then stamps with flags and times;
// FakePin::SubmitSample reads the fields directly.
class FakeSample final : public IQZTMediaSample, public Counted {
public:
    explicit FakeSample(uint32_t ulSize) : m_bytes(ulSize) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTMediaSample))
            return Answer(static_cast<IQZTMediaSample*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT
    uint8_t* GetWritableData() override { return m_bytes.empty() ? m_empty : m_bytes.data(); }
    QZRESULT SetFlags(uint32_t ulFlags) override
    {
        m_ulFlags = ulFlags;
        return QZR_OK;
    }
    QZRESULT SetTimes(int64_t llStart, int64_t llEnd) override
    {
        m_llStart = llStart;
        m_llEnd = llEnd;
        return QZR_OK;
    }

    std::vector<uint8_t> m_bytes;
    uint8_t m_empty[1] = {0};
    uint32_t m_ulFlags = 0;
    int64_t m_llStart = 0;
    int64_t m_llEnd = 0;
};

// One class serves both kinds of pin: 0 is audio and 1 is video. The same number later picks the
// MIME type in Run, so the two must agree.
class FakePin final : public IQZTMediaInputPin, public IQZTAudioPinFormat, public IQZTVideoPinFormat, public Counted {
public:
    FakePin(FakeEncodingLibrary* pLibrary, uint32_t ulPin) : m_pLibrary(pLibrary), m_ulPin(ulPin), m_kind(ulPin ? "videoPin" : "audioPin")
    {
        m_pLibrary->AddRef();
    }
    ~FakePin() override { m_pLibrary->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTMediaInputPin))
            return Answer(static_cast<IQZTMediaInputPin*>(this), out);
        if (IsEqualGUID(iid, IID_IQZTAudioPinFormat))
            return Answer(static_cast<IQZTAudioPinFormat*>(this), out);
        if (IsEqualGUID(iid, IID_IQZTVideoPinFormat))
            return Answer(static_cast<IQZTVideoPinFormat*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT
    QZRESULT SubmitSample(IQZTMediaSample* pSample) override
    {
        // The cast is unchecked: the sample has to be one that GetSample of this library made.
        auto* pFake = static_cast<FakeSample*>(pSample);
        m_pLibrary->Submit({m_ulStream, pFake->m_bytes, pFake->m_llStart, pFake->m_llEnd, pFake->m_ulFlags});
        return QZR_OK;
    }
    QZRESULT EnablePin(uint32_t ulEnable) override
    {
        const QZRESULT res = Note("enabled", std::to_string(ulEnable));
        // The stream number is given out only when the step succeeds, and in the order of
        // enabling: if video is enabled before audio, video is stream 0 and audio stream 1.
        if (QZ_SUCCEEDED(res))
            m_ulStream = m_pLibrary->AddStream(m_ulPin);
        return res;
    }
    QZRESULT SetSampleRate(uint32_t ulRate) override { return Note("sampleRate", std::to_string(ulRate)); }
    QZRESULT SetSampleFormat(EQZTAudioSampleFormat format) override { return Note("sampleFormat", std::to_string(format)); }
    QZRESULT SetChannelFormat(uint32_t ulFormat) override { return Note("channelFormat", std::to_string(ulFormat)); }
    QZRESULT SetFrameSize(uint32_t ulWidth, uint32_t ulHeight) override
    {
        // Logged as one value, for example "videoPin.frameSize=160x120".
        return Note("frameSize", std::to_string(ulWidth) + "x" + std::to_string(ulHeight));
    }
    QZRESULT SetColorFormat(EQZTVideoColorFormat format) override { return Note("colorFormat", std::to_string(format)); }
    // std::to_string writes six decimals, so a rate of 25 is logged as
    // "videoPin.frameRate=25.000000".
    QZRESULT SetFrameRate(double dRate) override { return Note("frameRate", std::to_string(dRate)); }

private:
    QZRESULT Note(const std::string& name, const std::string& value)
    {
        // Works like FakeBag::Set, except that the value goes only into the log and cannot be read
        // back from the pin.
        QZRESULT res = m_pLibrary->Step(m_kind + "." + name);
        if (QZ_SUCCEEDED(res))
            m_pLibrary->Record(m_kind + "." + name + "=" + value);
        return res;
    }
    FakeEncodingLibrary* m_pLibrary;
    uint32_t m_ulPin;
    uint32_t m_ulStream = 0;
    std::string m_kind;
};

// What an input answers with when asked for its configuration agent; it offers the reported values
// and a duration object.
class FakeAgent final : public FakeBag<IQZTConfigurationAgent> {
public:
    FakeAgent(FakeEncodingLibrary* pLibrary, double dDurationMs)
        : FakeBag(pLibrary, "agent", IID_IQZTConfigurationAgent), m_dDurationMs(dDurationMs)
    {
    }

protected:
    IUnknown* MakeObject(const std::string& name) override
    {
        if (name != "duration")
            return nullptr;
        auto* pTime = new FakeTime;
        pTime->AddRef();
        // Milliseconds, as in the input report. A change made to this time object by a caller
        // stays visible, because the bag keeps the object after the first request.
        pTime->SetValue(m_dDurationMs);
        return static_cast<IQZTTime*>(pTime);
    }

private:
    double m_dDurationMs;
};

class FakeInput final : public FakeBag<IQZTInput> {
public:
    using FakeBag::FakeBag;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        FakeEncodingLibrary::InputReport report;
        // The agent exists only after SetInputReport; before that the query falls through to the
        // base class and ends in QZR_NOINTERFACE. Each successful query builds a new agent with
        // its own copy of the reported values, so changing one does not affect the next.
        if (IsEqualGUID(iid, IID_IQZTConfigurationAgent) && m_pLibrary->InputReported(report)) {
            auto* pAgent = new FakeAgent(m_pLibrary, report.dDurationMs);
            pAgent->m_values = report.values;
            return Answer(static_cast<IQZTConfigurationAgent*>(pAgent), out);
        }
        return FakeBag::QueryInterface(iid, out);
    }

protected:
    IUnknown* MakeObject(const std::string& name) override
    {
        IQZTMediaInputPin* pPin = nullptr;
        if (name == "audioInputPin" || name == "videoInputPin")
            pPin = new FakePin(m_pLibrary, name == "videoInputPin");
        if (pPin)
            pPin->AddRef();
        return pPin;
    }
};

class FakePacketSource final : public IQZTPacketSource, public Counted {
public:
    explicit FakePacketSource(FakeEncodingLibrary* pLibrary) : m_pLibrary(pLibrary) { m_pLibrary->AddRef(); }
    ~FakePacketSource() override { m_pLibrary->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTPacketSource))
            return Answer(static_cast<IQZTPacketSource*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT
    QZRESULT SetSink(IQZSourceHandler* pSink) override
    {
        // The sink is kept by the library and not here, so it outlives this object and Run can
        // reach it.
        m_pLibrary->SetSink(pSink);
        m_pLibrary->Record("packetSource.sink=set");
        return QZR_OK;
    }

private:
    FakeEncodingLibrary* m_pLibrary;
};

class FakeDestination final : public FakeBag<IQZTDestination> {
public:
    using FakeBag::FakeBag;

protected:
    IUnknown* MakeObject(const std::string& name) override
    {
        if (name != "packetSource")
            return nullptr;
        auto* pSource = new FakePacketSource(m_pLibrary);
        pSource->AddRef();
        return static_cast<IQZTPacketSource*>(pSource);
    }
};

// Keeps its media profile in a field of its own, outside the bag's objects, so it has to be
// released here as well.
class FakeOutputProfile final : public FakeBag<IQZTOutputProfile> {
public:
    using FakeBag::FakeBag;
    ~FakeOutputProfile() override
    {
        if (m_pProfile)
            m_pProfile->Release();
    }
    QZRESULT GetProfile(IQZTMediaProfile*& pProfile) override
    {
        pProfile = m_pProfile;
        if (!pProfile)
            return QZR_FAIL;
        pProfile->AddRef();
        return QZR_OK;
    }
    QZRESULT SetProfile(IQZTMediaProfile* pProfile) override
    {
        // The new profile is referenced before the old one is released, which keeps it alive when
        // both are the same. Null is accepted and clears the profile, after which GetProfile
        // returns QZR_FAIL.
        if (pProfile)
            pProfile->AddRef();
        if (m_pProfile)
            m_pProfile->Release();
        m_pProfile = pProfile;
        m_pLibrary->Record("output.profile=set");
        return QZR_OK;
    }

private:
    IQZTMediaProfile* m_pProfile = nullptr;
};

// The job owns references to its input and outputs, but the encoding state lives in the library:
// starting, cancelling and event sinks are all passed on.
class FakeJob final : public IQZTEncodingJob, public IQZTEventSource, public Counted {
public:
    explicit FakeJob(FakeEncodingLibrary* pLibrary) : m_pLibrary(pLibrary) { m_pLibrary->AddRef(); }
    ~FakeJob() override
    {
        if (m_pInput)
            m_pInput->Release();
        for (IQZTOutputProfile* pOutput : m_outputs)
            pOutput->Release();
        m_pLibrary->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTEncodingJob))
            return Answer(static_cast<IQZTEncodingJob*>(this), out);
        if (IsEqualGUID(iid, IID_IQZTEventSource))
            return Answer(static_cast<IQZTEventSource*>(this), out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    FAKE_REFCOUNT
    QZRESULT BeginEncode(uint32_t) override { return m_pLibrary->Begin(); }
    QZRESULT CancelEncode() override
    {
        // Logged before the library is told, so the line is already there when the encoding thread
        // reacts.
        m_pLibrary->Record("job.cancel");
        m_pLibrary->Cancel();
        return QZR_OK;
    }
    QZRESULT GetInputObject(IQZTInput*& pInput) override
    {
        pInput = m_pInput;
        if (!pInput)
            return QZR_FAIL;
        pInput->AddRef();
        return QZR_OK;
    }
    QZRESULT SetInputObject(IQZTInput* pInput) override
    {
        if (!pInput)
            return QZR_FAIL;
        // Same order as in SetProfile, but null is refused here and the earlier input stays.
        pInput->AddRef();
        if (m_pInput)
            m_pInput->Release();
        m_pInput = pInput;
        m_pLibrary->Record("job.input=set");
        return QZR_OK;
    }
    QZRESULT AddOutput(IQZTOutputProfile* pOutput) override
    {
        if (!pOutput)
            return QZR_FAIL;
        pOutput->AddRef();
        m_outputs.push_back(pOutput);
        m_pLibrary->Record("job.output=added");
        return QZR_OK;
    }
    QZRESULT GetOutput(uint32_t ulIndex, IQZTOutputProfile*& pOutput) override
    {
        // An index past the end gives null and QZR_FAIL; outputs are numbered from 0 in the order
        // they were added.
        pOutput = ulIndex < m_outputs.size() ? m_outputs[ulIndex] : nullptr;
        if (!pOutput)
            return QZR_FAIL;
        pOutput->AddRef();
        return QZR_OK;
    }
    QZRESULT GetEventSource(IQZTEventSource*& pSource) override
    {
        pSource = this;
        // The job is its own event source, so this reference keeps the whole job alive.
        AddRef();
        return QZR_OK;
    }
    QZRESULT AddEventSink(IQZTEventSink* pSink) override
    {
        m_pLibrary->AddEventSink(pSink);
        return QZR_OK;
    }

private:
    FakeEncodingLibrary* m_pLibrary;
    IQZTInput* m_pInput = nullptr;
    std::vector<IQZTOutputProfile*> m_outputs;
};

// Finishes an object for BuildObject: fills it from the bag if there is one and gives the caller
// the first reference.
template <class I>
QZRESULT Hand(FakeBag<I>* pObject, IQZTPropertyBag* pBag, void** ppObject)
{
    if (pBag) {
        // The object takes the bag's configuration.
        const auto* pFrom = dynamic_cast<FakeBag<IQZTPropertyBag>*>(pBag);
        if (pFrom)
            pObject->m_values = pFrom->m_values;
    }
    pObject->AddRef();
    *ppObject = static_cast<I*>(pObject);
    return QZR_OK;
}

}  // namespace

// The context.

LibraryContext::LibraryContext(IUnknown* pInner, FakeEncodingLibrary* pLibrary) : m_pInner(pInner), m_pLibrary(pLibrary)
{
    // Holds both the wrapped context and the library for as long as the wrapper lives.
    m_pInner->AddRef();
    m_pLibrary->AddRef();
}

LibraryContext::~LibraryContext()
{
    m_pLibrary->Release();
    m_pInner->Release();
}

QZRESULT LibraryContext::QueryInterface(const GUID& iid, void** out)
{
    // The wrapper answers for IUnknown itself, so that a caller who goes through IUnknown still
    // reaches the library's interfaces. The factory and the sample provider come from the library,
    // and everything else from the wrapped context.
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *out = this;
        AddRef();
        return QZR_OK;
    }
    if (IsEqualGUID(iid, IID_IQZTObjectFactory) || IsEqualGUID(iid, IID_IQZTSampleProvider))
        return m_pLibrary->QueryInterface(iid, out);
    return m_pInner->QueryInterface(iid, out);
}

uint32_t LibraryContext::AddRef()
{
    return static_cast<uint32_t>(++m_lRefCount);
}

uint32_t LibraryContext::Release()
{
    const int32_t remaining = --m_lRefCount;
    if (remaining == 0)
        delete this;
    return static_cast<uint32_t>(remaining);
}

// The library.

FakeEncodingLibrary::FakeEncodingLibrary(IUnknown* pContext) : m_pContext(pContext)
{
    m_pContext->AddRef();
}

FakeEncodingLibrary::~FakeEncodingLibrary()
{
    // The thread has to end first, because Run uses the sinks and the context on the library's
    // references, which are released below.
    if (m_thread.joinable())
        m_thread.join();
    if (m_pSink)
        m_pSink->Release();
    if (m_pEventSink)
        m_pEventSink->Release();
    m_pContext->Release();
}

QZRESULT FakeEncodingLibrary::QueryInterface(const GUID& iid, void** out)
{
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZTObjectFactory))
        return Answer(static_cast<IQZTObjectFactory*>(this), out);
    if (IsEqualGUID(iid, IID_IQZTSampleProvider))
        return Answer(static_cast<IQZTSampleProvider*>(this), out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

uint32_t FakeEncodingLibrary::AddRef()
{
    return static_cast<uint32_t>(++m_lRefCount);
}

uint32_t FakeEncodingLibrary::Release()
{
    const int32_t remaining = --m_lRefCount;
    if (remaining == 0)
        delete this;
    return static_cast<uint32_t>(remaining);
}

QZRESULT FakeEncodingLibrary::Step(const std::string& step)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Names have forms such as "bag.width", "CreateObject:job", "BuildObject:input" and
    // "BeginEncode". A name that is not in the set succeeds.
    return m_failing.count(step) ? QZR_FAIL : QZR_OK;
}

void FakeEncodingLibrary::Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(line);
}

std::vector<std::string> FakeEncodingLibrary::Records()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while the encoding
    // thread runs.
    return m_records;
}

bool FakeEncodingLibrary::Recorded(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& record : m_records) {
        // The whole line has to match, value included: "job.output" does not find
        // "job.output=added".
        if (record == line)
            return true;
    }
    return false;
}

std::vector<SubmittedSample> FakeEncodingLibrary::Samples()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every sample submitted so far, including end markers; Run takes samples from m_pending and
    // leaves this list alone.
    return m_samples;
}

QZRESULT FakeEncodingLibrary::CreateObject(const GUID& iid, void** ppObject)
{
    *ppObject = nullptr;
    std::string kind = IsEqualGUID(iid, IID_IQZTEncodingJob) ? "job"
                       : IsEqualGUID(iid, IID_IQZTPropertyBag) ? "bag"
                       : IsEqualGUID(iid, IID_IQZTTime)        ? "time"
                                                               : "";
    // An unknown interface fails before Step is asked. On either failure the out pointer stays
    // null and nothing is logged.
    if (kind.empty() || QZ_FAILED(Step("CreateObject:" + kind)))
        return QZR_FAIL;
    Record("create " + kind);
    if (kind == "job") {
        auto* pJob = new FakeJob(this);
        pJob->AddRef();
        *ppObject = static_cast<IQZTEncodingJob*>(pJob);
    } else if (kind == "bag") {
        auto* pBag = new FakeBag<IQZTPropertyBag>(this, "bag", IID_IQZTPropertyBag);
        // Objects start with a count of zero, so this is the caller's reference.
        pBag->AddRef();
        *ppObject = static_cast<IQZTPropertyBag*>(pBag);
    } else {
        auto* pTime = new FakeTime;
        pTime->AddRef();
        *ppObject = static_cast<IQZTTime*>(pTime);
    }
    return QZR_OK;
}

QZRESULT FakeEncodingLibrary::BuildObject(const GUID& iid, IQZTPropertyBag* pBag, void** ppObject, uint32_t, uint32_t)
{
    *ppObject = nullptr;
    struct Kind {
        const GUID* iid;
        const char* name;
    };
    // The name found here is used three times: in the step "BuildObject:input", in the log line
    // "build input", and as the prefix of the object's own steps and lines. A new kind needs an
    // entry here and a branch below, or it would be built as a stream config.
    static const Kind kKinds[] = {{&IID_IQZTInput, "input"},           {&IID_IQZTPrefilter, "prefilter"},
                                  {&IID_IQZTOutputProfile, "output"},  {&IID_IQZTDestination, "destination"},
                                  {&IID_IQZTMediaProfile, "profile"},  {&IID_IQZTAudience, "audience"},
                                  {&IID_IQZTStreamConfig, "config"}};
    std::string kind;
    for (const Kind& k : kKinds) {
        if (IsEqualGUID(iid, *k.iid))
            kind = k.name;
    }
    if (kind.empty() || QZ_FAILED(Step("BuildObject:" + kind)))
        return QZR_FAIL;
    Record("build " + kind);
    if (kind == "input")
        return Hand(new FakeInput(this, kind, iid), pBag, ppObject);
    if (kind == "prefilter")
        return Hand(new FakeBag<IQZTPrefilter>(this, kind, iid), pBag, ppObject);
    if (kind == "output")
        return Hand(new FakeOutputProfile(this, kind, iid), pBag, ppObject);
    if (kind == "destination")
        return Hand(new FakeDestination(this, kind, iid), pBag, ppObject);
    if (kind == "profile")
        return Hand(new FakeBag<IQZTMediaProfile>(this, kind, iid), pBag, ppObject);
    if (kind == "audience")
        return Hand(new FakeBag<IQZTAudience>(this, kind, iid), pBag, ppObject);
    // Only "config" is left at this point, since unknown kinds have already returned.
    return Hand(new FakeBag<IQZTStreamConfig>(this, kind, iid), pBag, ppObject);
}

QZRESULT FakeEncodingLibrary::GetSample(uint32_t ulSize, IQZTMediaSample*& pSample)
{
    auto* pFake = new FakeSample(ulSize);
    pFake->AddRef();
    pSample = pFake;
    return QZR_OK;
}

void FakeEncodingLibrary::SetSink(IQZSourceHandler* pSink)
{
    // The sink must not be null. Referencing it before the old one is released lets the same sink
    // be set twice.
    pSink->AddRef();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pSink)
        m_pSink->Release();
    m_pSink = pSink;
}

void FakeEncodingLibrary::AddEventSink(IQZTEventSink* pSink)
{
    pSink->AddRef();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pEventSink)
        m_pEventSink->Release();
    m_pEventSink = pSink;
}

void FakeEncodingLibrary::Submit(SubmittedSample sample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied into the lasting record first, then moved into the queue; the other way round the
    // record would get an emptied sample.
    m_samples.push_back(sample);
    m_pending.push_back(std::move(sample));
    // Run and the waiting methods share this condition variable with different conditions, so all
    // are woken and each checks its own.
    m_changed.notify_all();
}

void FakeEncodingLibrary::HoldEnd()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stops Run after OnTermination and before the closing events, so a test can look at the state
    // in between. It has to be set before Run gets that far.
    m_bHoldEnd = true;
}

void FakeEncodingLibrary::ReleaseEnd()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHoldEnd = false;
    m_changed.notify_all();
}

void FakeEncodingLibrary::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Run looks at this before it takes the next sample, so samples still queued are dropped. Once
    // every stream has ended, Run no longer looks and the encode finishes normally.
    m_bCancelled = true;
    m_changed.notify_all();
}

void FakeEncodingLibrary::WaitUntilDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks for good if no encode was begun; WaitUntilDoneIfStarted returns at once in that case.
    m_changed.wait(lock, [&] { return m_bDone; });
}

void FakeEncodingLibrary::SetInputReport(InputReport report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report = std::move(report);
    m_bHasReport = true;
}

bool FakeEncodingLibrary::InputReported(InputReport& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made even when no report was set; the return value says whether it means
    // anything.
    report = m_report;
    return m_bHasReport;
}

uint32_t FakeEncodingLibrary::AddStream(uint32_t ulKind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamKinds.push_back(ulKind);
    m_ulPins = static_cast<uint32_t>(m_streamKinds.size());
    // The stream number is the position in m_streamKinds, so the first pin gets 0. The count tells
    // Run how many streams to announce and how many end markers to wait for.
    return m_ulPins - 1;
}

void FakeEncodingLibrary::WaitUntilDoneIfStarted()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_bDone || !m_bBegun; });
}

QZRESULT FakeEncodingLibrary::Begin()
{
    // A failing step starts no thread and leaves m_bBegun unset, so WaitUntilDoneIfStarted does
    // not hang.
    if (QZ_FAILED(Step("BeginEncode")))
        return QZR_FAIL;
    Record("job.begin");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the thread starts, so a waiter that comes right after Begin already waits for
        // the end.
        m_bBegun = true;
    }
    m_thread = std::thread([this] { Run(); });
    return QZR_OK;
}

void FakeEncodingLibrary::Event(EQZTEvent event)
{
    IQZTEventSink* pSink = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer is read under the lock, but the handler is called without it: a handler that
        // calls back into Record or Cancel would otherwise block on a mutex its own thread holds.
        pSink = m_pEventSink;
    }
    if (pSink)
        pSink->HandleEvent(event, nullptr, nullptr, nullptr);
}

// Body of the encoding thread. The sink sees the file header, one header per stream, packets and
// stream ends in the order submitted, then the termination; the closing events come last.
void FakeEncodingLibrary::Run()
{
    Event(eEventEncodingStarted);
    Event(eEventDestinationStarted);
    IQZSourceHandler* pSink = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pSink = m_pSink;
    }
    // Indexed by pin kind, not by stream number. With video enabled first, the kinds are 1 and 0,
    // so stream 0 is announced as "video/x-encoded".
    const char* kMimes[] = {"audio/x-encoded", "video/x-encoded"};
    if (pSink) {
        IQZValues* pFile = nullptr;
        CreateValuesCCF(pFile, m_pContext);
        pFile->SetPropertyULONG32("StreamCount", m_ulPins);
        pSink->OnFileHeader(QZR_OK, pFile);
        pFile->Release();
        for (uint32_t i = 0; i < m_ulPins; ++i) {
            IQZValues* pHeader = nullptr;
            CreateValuesCCF(pHeader, m_pContext);
            pHeader->SetPropertyULONG32("StreamNumber", i);
            SetCStringPropertyCCF(pHeader, "MimeType", kMimes[m_streamKinds[i]], m_pContext);
            pSink->OnStreamHeader(QZR_OK, pHeader);
            pHeader->Release();
        }
    }
    uint32_t ulEnded = 0;
    bool bCancelled = false;
    // Ends when as many end markers have arrived as there are pins. With no pins the loop is
    // skipped and termination follows directly.
    while (ulEnded < m_ulPins) {
        SubmittedSample sample;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Waking for a cancel as well keeps the thread from waiting forever for samples that
            // no longer come.
            m_changed.wait(lock, [&] { return m_bCancelled || !m_pending.empty(); });
            if (m_bCancelled) {
                bCancelled = true;
                break;
            }
            // The sample leaves the queue under the lock; the sink is then called without it, so
            // other threads can go on submitting.
            sample = std::move(m_pending.front());
            m_pending.pop_front();
        }
        const auto unStream = static_cast<uint16_t>(sample.stream);
        // Bit 4 marks the end of a stream. Bytes in such a sample are not sent as a packet.
        if (sample.flags & 4) {
            ++ulEnded;
            if (pSink)
                pSink->OnStreamDone(QZR_OK, unStream);
            continue;
        }
        // The "encoded" packet: a tag byte, then the sample's bytes.
        std::vector<uint8_t> bytes = {'E'};
        // A sample of 3 bytes becomes a packet of 4, and an empty sample still gives a packet of 1
        // byte, so a test can tell encoded data from raw input.
        bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
        IQZBuffer* pBuffer = nullptr;
        Bufferize(pBuffer, m_pContext, bytes.data(), static_cast<uint32_t>(bytes.size()));
        IQZPacket* pPacket = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), m_pContext);
        // The start time goes in unscaled and is cut to 32 bits, so it wraps after 4294967295.
        pPacket->Set(pBuffer, static_cast<uint32_t>(sample.start), unStream, 0x02, 0);
        pBuffer->Release();
        if (pSink)
            pSink->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }
    if (pSink)
        pSink->OnTermination(bCancelled ? QZR_CANCELLED : QZR_OK);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The sink has had its termination by now, but no closing event has been sent and m_bDone
        // is still false.
        m_changed.wait(lock, [&] { return !m_bHoldEnd; });
    }
    // A cancelled run sends this one event; a complete run reports the destination first and the
    // encoding after it.
    if (bCancelled) {
        Event(eEventDestinationCanceled);
    } else {
        Event(eEventDestinationFinished);
        Event(eEventEncodingFinished);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set after the last event, so when WaitUntilDone returns no more callbacks will come from
    // this run.
    m_bDone = true;
    m_changed.notify_all();
}

}  // namespace encoding_sdk_fake
