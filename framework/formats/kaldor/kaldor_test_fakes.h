// Test stand-ins around the Kaldor readers: a context whose class factory makes buffers,
// property sets and packets and that records error messages; a format response that records
// what it is told.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/kaldor_writer.h"

// The context's class factory: the runtime's, except that file-system managers are made over
// the context (or refused), and property sets can be made to fail from a given one on.
class KaldorTestClassFactory : public IQZCommonClassFactory {
public:
    // The owner is stored without AddRef. The context holds a reference to this factory, so a
    // counted pointer back would form a cycle and neither would be freed.
    explicit KaldorTestClassFactory(IUnknown* pOwner) : m_pOwner(pOwner) { m_pInner->AddRef(); }
    virtual ~KaldorTestClassFactory()
    {
        // The inner factory is closed before this object drops its reference to it.
        m_pInner->Close();
        m_pInner->Release();
    }
    KaldorTestClassFactory(const KaldorTestClassFactory&) = delete;
    KaldorTestClassFactory& operator=(const KaldorTestClassFactory&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Answers for itself and does not pass the question to the inner factory, so callers stay
        // with this object and its switches.
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory),
                                            QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        *ppObject = nullptr;
        if (IsEqualGUID(clsid, IID_IQZFileSystemManager)) {
            if (!m_bManagers)
                return QZR_FAIL;
            // The manager gets the test's context, not the inner factory's, which was made with
            // null. Its AddRef is the reference the caller receives.
            auto* pManager = new QZFileSystemManager(m_pOwner);
            pManager->AddRef();
            *ppObject = static_cast<IQZFileSystemManager*>(pManager);
            return QZR_OK;
        }
        // The counter moves only for property sets, and -1 skips it. With m_valuesLeft = 2 the
        // first two requests go through, as the counter goes 2, 1, 0, and the third finds 0 and
        // fails.
        if (IsEqualGUID(clsid, IID_IQZValues) && m_valuesLeft >= 0 && m_valuesLeft-- == 0)
            return QZR_OUTOFMEMORY;
        return m_pInner->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override
    {
        // Goes straight to the inner factory, so neither the manager switch nor the property-set
        // limit applies on this path.
        return m_pInner->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
    }

    bool m_bManagers = true;
    // Property sets still made before they fail; -1: no limit.
    int m_valuesLeft = -1;

private:
    IUnknown* m_pOwner;
    QZCommonClassFactory* m_pInner = new QZCommonClassFactory(nullptr);
};

// One object stands for the whole context of a reader. The flags are read at every query, so a
// test can change what the context offers between two calls.
class KaldorTestContext : public IQZErrorMessages {
public:
    KaldorTestContext() { m_pFactory->AddRef(); }
    virtual ~KaldorTestContext() { m_pFactory->Release(); }
    KaldorTestContext(const KaldorTestContext&) = delete;
    KaldorTestContext& operator=(const KaldorTestContext&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The factory is a separate object with its own count, so the query is passed on to it and
        // the reference returned is the factory's.
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        // A flag that is off puts null into its entry. The player and client engine answers are
        // only the context's IUnknown: they show that the interface is present, but nothing of it
        // can be called through them.
        const QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages),
            {&IID_IQZErrorMessages, m_bErrorMessages ? static_cast<IQZErrorMessages*>(this) : nullptr},
            {&IID_IQZPlayer, m_bPlayer ? static_cast<IUnknown*>(static_cast<IQZErrorMessages*>(this)) : nullptr},
            {&IID_IQZClientEngine,
             m_bClientEngine ? static_cast<IUnknown*>(static_cast<IQZErrorMessages*>(this)) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t, const char* pszText, const char*) override
    {
        // A null text is stored as an empty string, since std::string must not be made from null.
        reports.push_back({unSeverity, ulCode, pszText ? pszText : ""});
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }

    struct Message {
        uint8_t severity;
        QZRESULT code;
        std::string text;
    };
    std::vector<Message> reports;
    bool m_bErrorMessages = true;
    // Answers the player interface, so that the readers keep a seek index.
    bool m_bPlayer = true;
    // Answers the client engine's interface: the reader runs in a player.
    bool m_bClientEngine = false;
    // The factory keeps this pointer from the context's construction on, and uses it only when a
    // file-system manager is asked for.
    KaldorTestClassFactory* m_pFactory = new KaldorTestClassFactory(static_cast<IQZErrorMessages*>(this));
};

// Copies or holds everything it is told, so a test can look at it after the reader has gone on or
// closed.
class KaldorTestResponse : public IQZFormatResponse {
public:
    struct Delivered {
        uint16_t stream;
        uint32_t time;
        uint16_t rule;
        uint8_t flags;
        std::vector<uint8_t> payload;
        bool lost;
    };

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return ++m_refs; }
    // Only counts and does not delete, so a test can keep the response as a local variable and
    // read m_refs to see whether the reader has let go.
    uint32_t Release() override { return --m_refs; }

    QZRESULT InitDone(QZRESULT status) override
    {
        inits.push_back(status);
        return QZR_OK;
    }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override
    {
        // Failures and empty answers are accepted without a record, so packetCalls and packets
        // speak only of real packets.
        if (QZ_FAILED(status) || !pPacket)
            return QZR_OK;
        ++packetCalls;
        Delivered d{pPacket->GetStreamNumber(), pPacket->GetTime(), pPacket->GetASMRuleNumber(), pPacket->GetASMFlags(),
                    {}, pPacket->IsLost()};
        // GetBuffer hands over a reference, which is released once the bytes are copied. A packet
        // without a buffer keeps an empty payload.
        if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
            d.payload.assign(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
            pBuffer->Release();
        }
        packets.push_back(d);
        // A test sets packetAnswer to see how the reader takes a refusal; the packet is recorded
        // all the same.
        return packetAnswer;
    }
    QZRESULT SeekDone(QZRESULT status) override
    {
        seeks.push_back(status);
        return QZR_OK;
    }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        fileHeaders.push_back({status, Held(pHeader)});
        return QZR_OK;
    }
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        streamHeaders.push_back({status, Held(pHeader)});
        return QZR_OK;
    }
    QZRESULT StreamDone(uint16_t unStream) override
    {
        done.push_back(unStream);
        return QZR_OK;
    }

    // A header with the response's own reference.
    struct Header {
        QZRESULT status;
        std::shared_ptr<IQZValues> values;
    };
    // Takes one reference and leaves its release to the shared pointer's deleter, so copies of a
    // Header share that one reference. Null stays null, which keeps a failed answer visible in the
    // list.
    static std::shared_ptr<IQZValues> Held(IQZValues* pValues)
    {
        if (!pValues)
            return nullptr;
        pValues->AddRef();
        return std::shared_ptr<IQZValues>(pValues, [](IQZValues* p) { p->Release(); });
    }

    std::vector<QZRESULT> inits;
    std::vector<Header> fileHeaders;
    std::vector<Header> streamHeaders;
    std::vector<Delivered> packets;
    size_t packetCalls = 0;
    // What PacketReady answers.
    QZRESULT packetAnswer = QZR_OK;
    std::vector<QZRESULT> seeks;
    std::vector<uint16_t> done;
    uint32_t m_refs = 0;
};

