// Stand-ins for the splitter's tests: processors that echo their stream (at once, shifted in
// time, or holding packets back until told), answer pacing advice, and report what they saw;
// and a selector that answers from a script per stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"
#include "framework/pipeline/source_handler_selector.h"
#include "framework/runtime/qz_file_object2_interfaces.h"

namespace pipeline_test {

// A processor whose behaviour is set through its public fields and whose calls are logged as short
// texts in m_seen. Output goes through the base class to the sink, apart from the file header,
// which is sent to m_pSink directly.
class ScriptedProcessor final : public CSourceHandler, public IQZAdvise {
public:
    explicit ScriptedProcessor(IUnknown* pContext) : CSourceHandler(pContext) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The interface is offered only on request, so a test can also play a processor that takes
        // no pacing advice.
        if (IsEqualGUID(iid, IID_IQZAdvise) && m_bOffersAdvise) {
            *out = static_cast<IQZAdvise*>(this);
            AddRef();
            return QZR_OK;
        }
        return CSourceHandler::QueryInterface(iid, out);
    }
    // Both bases declare the reference counting methods. These overrides send calls made through
    // either interface to the one count in CSourceHandler.
    uint32_t AddRef() override { return CSourceHandler::AddRef(); }
    uint32_t Release() override { return CSourceHandler::Release(); }

    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override
    {
        // Noted even when the scripted answer is a failure. In that case the base is never
        // initialised with the sink.
        m_pResponse = pSink;
        return m_initAnswer != QZR_OK ? m_initAnswer : CSourceHandler::InitSourceHandler(pSink, pOptions);
    }
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        m_seen.push_back("file:" + std::to_string(NumberOf(pHeader, "StreamCount")));
        if (!m_pSink)
            return QZR_OK;
        // A scripted failure replaces the incoming status and travels on with no header. The
        // caller gets the sink's answer, not the scripted one.
        if (QZ_FAILED(m_fileHeaderAnswer))
            return m_pSink->OnFileHeader(m_fileHeaderAnswer, nullptr);
        // Works on a clone, so the scripted numbers and texts never show up in the header that
        // upstream still holds.
        IQZValues* pOut = CloneHeader(pHeader, m_pContext);
        for (auto& [name, value] : m_fileNumbers)
            pOut->SetPropertyULONG32(name.c_str(), value);
        for (auto& [name, text] : m_fileTexts)
            SetCStringPropertyCCF(pOut, name.c_str(), text.c_str(), m_pContext);
        const QZRESULT res = m_pSink->OnFileHeader(status, pOut);
        pOut->Release();
        return res;
    }
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override
    {
        m_seen.push_back("stream:" + std::to_string(NumberOf(pHeader, "StreamNumber")));
        return CSourceHandler::OnStreamHeader(status, pHeader);
    }
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override
    {
        // The log keeps the time as received, before the delay is added: stream 0 at 10 with a
        // delay of 500 logs "packet:0@10" and sends a packet at 510.
        m_seen.push_back(pPacket ? "packet:" + std::to_string(pPacket->GetStreamNumber()) + "@" +
                                       std::to_string(pPacket->GetTime())
                                 : "packet:none");
        if (!pPacket)
            return CSourceHandler::OnPacket(status, pPacket);
        IQZPacket* pOut = NewPacket(m_pContext, pPacket->GetStreamNumber(), pPacket->GetTime() + m_ulDelayMs);
        QZRESULT res = QZR_OK;
        // A held packet keeps the reference from NewPacket, which ReleaseHeld or the destructor
        // gives back. Its status is not kept.
        if (m_bHoldPackets)
            m_held.push_back(pOut);
        else {
            res = CSourceHandler::OnPacket(status, pOut);
            pOut->Release();
        }
        return res;
    }
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override
    {
        m_seen.push_back("done:" + std::to_string(unStreamNumber));
        // Passed on at once even while packets are held, so the end of a stream can overtake them.
        return CSourceHandler::OnStreamDone(status, unStreamNumber);
    }
    QZRESULT OnTermination(QZRESULT status) override
    {
        m_seen.push_back("end");
        return CSourceHandler::OnTermination(status);
    }

    QZRESULT Close() override
    {
        m_seen.push_back("closed");
        return CSourceHandler::Close();
    }

    QZRESULT Advise(uint32_t ulInfo) override
    {
        m_advised.push_back(ulInfo);
        return m_adviseAnswer;
    }

    // Sends one packet of the given time as if decoded.
    void PutOut(uint32_t ulTime)
    {
        IQZPacket* pOut = NewPacket(m_pContext, 0, ulTime);
        // Calls the base directly, so the packet is not logged, delayed or held, whatever the
        // fields say.
        CSourceHandler::OnPacket(QZR_OK, pOut);
        pOut->Release();
    }
    void ReleaseHeld()
    {
        std::vector<IQZPacket*> held;
        // The list is emptied before anything is sent. A packet that arrives and is held during
        // the loop lands in m_held and cannot disturb the vector being walked.
        held.swap(m_held);
        for (IQZPacket* pPacket : held) {
            CSourceHandler::OnPacket(QZR_OK, pPacket);
            pPacket->Release();
        }
    }
    // Packets never let go are released here without being sent.
    ~ScriptedProcessor() override
    {
        for (IQZPacket* pPacket : m_held)
            pPacket->Release();
    }

    bool m_bOffersAdvise = false;
    QZRESULT m_adviseAnswer = QZR_OK;
    QZRESULT m_initAnswer = QZR_OK;
    // Only a failure code changes what OnFileHeader does; any success code leaves the normal echo
    // in place.
    QZRESULT m_fileHeaderAnswer = QZR_OK;
    bool m_bHoldPackets = false;
    uint32_t m_ulDelayMs = 0;
    std::map<std::string, uint32_t> m_fileNumbers;
    std::map<std::string, std::string> m_fileTexts;
    std::vector<std::string> m_seen;
    std::vector<uint32_t> m_advised;
    IQZSourceInput* m_pResponse = nullptr;  // not held

private:
    std::vector<IQZPacket*> m_held;
};

// Answers per upstream stream number: a result and whether a processor is made.
class ScriptedSelector final : public ISourceHandlerSelector {
public:
    // The two fields are independent: a test can ask for success without a processor, or for a
    // failure that still hands one out.
    struct Answer {
        QZRESULT result = QZR_OK;
        bool makeProcessor = true;
    };
    using Configure = std::function<void(uint32_t ulStream, ScriptedProcessor&)>;

    // The map behind pMade stays the test's and must outlive the selector, which writes each new
    // processor into it.
    ScriptedSelector(std::map<uint32_t, ScriptedProcessor*>* pMade, std::map<uint32_t, Answer> answers,
                     Configure configure)
        : m_pMade(pMade), m_answers(std::move(answers)), m_configure(std::move(configure))
    {
    }

    QZRESULT CreateHandler(IQZSourceHandler** ppHandler, IQZValues*, IQZValues* pStreamHeader, IUnknown* pContext,
                           IQZValues*) override
    {
        const uint32_t ulStream = NumberOf(pStreamHeader, "StreamNumber");
        // A stream without a script gets the default answer: QZR_OK and a new processor.
        const Answer answer = m_answers.count(ulStream) ? m_answers[ulStream] : Answer{};
        *ppHandler = nullptr;
        if (answer.makeProcessor) {
            auto* pProcessor = new ScriptedProcessor(pContext);
            pProcessor->AddRef();  // the test's
            // Runs before the caller sees the processor, so fields such as m_initAnswer are in
            // place when InitSourceHandler is called.
            if (m_configure)
                m_configure(ulStream, *pProcessor);
            (*m_pMade)[ulStream] = pProcessor;
            pProcessor->AddRef();  // the caller's
            *ppHandler = pProcessor;
        }
        return answer.result;
    }

private:
    std::map<uint32_t, ScriptedProcessor*>* m_pMade;
    std::map<uint32_t, Answer> m_answers;
    Configure m_configure;
};

}  // namespace pipeline_test
