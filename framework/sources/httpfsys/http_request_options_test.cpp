// What goes into the request: the agent of the request URL's options or of the file
// system's options, the language of the registry, a packed URL with its cookies replacing the
// URL, and a POST body of the announced length.
#include <gtest/gtest.h>

#include "framework/runtime/perplex.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "framework/sources/httpfsys/http_request_text.h"

namespace {

using namespace http_test;

class HTTPRequestOptionsTest : public HTTPFileObjectTest {
protected:
    // The request the server saw for one open of the URL.
    std::string RequestFor(LoopbackScriptedServer& server, const std::string& url)
    {
        CloseFile();
        m_pRecorder->bInitDone = false;
        const size_t before = server.Requests().size();
        if (!OpenAndWait(url) || server.Requests().size() <= before)
            return "<no request>";
        return server.Requests().back();
    }
    void SetRegistryText(const char* pszName, const char* pszText)
    {
        IQZRegistry* pRegistry = nullptr;
        m_pPlatform->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry));
        IQZBuffer* pBuffer = nullptr;
        CreateStringBufferCCF(pBuffer, pszText, static_cast<IQZMediaPlatform*>(m_pPlatform));
        if (pRegistry->GetId(pszName) == 0)
            pRegistry->AddStr(pszName, pBuffer);
        else
            pRegistry->SetStrByName(pszName, pBuffer);
        pBuffer->Release();
        pRegistry->Release();
    }
};

std::string Packed(std::string text)
{
    text.resize((text.size() + 4) / 4 * 4, '\0');
    std::vector<char> packed(CQZPerplex::PerplexSize(uint32_t(text.size())));
    CQZPerplex::DumpToPerplex(packed.data(), uint32_t(packed.size()), reinterpret_cast<const uint8_t*>(text.data()),
                              uint32_t(text.size()));
    return packed.data();
}

LoopbackScriptedServer::Script Answer()
{
    return [](LoopbackScriptedServer::Connection& connection, int) {
        while (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    };
}

TEST_F(HTTPRequestOptionsTest, AgentsComeFromTheURLThenTheFileSystemAndTheLanguageFromTheRegistry)
{
    LoopbackScriptedServer server(Answer());
    EXPECT_NE(RequestFor(server, server.urlFor("/a?Agent=Kiosk%2F2.0")).find("\r\nUser-Agent: Kiosk/2.0\r\n"),
              std::string::npos);
    EXPECT_NE(RequestFor(server, server.urlFor("/a?Agent=x%0D%0AX-Evil:%201")).find(std::string("\r\nUser-Agent: ") +
                                                                                     kHTTPDefaultAgent + "\r\n"),
              std::string::npos)
        << "an agent that would break the line is not sent";

    IQZValues* pOptions = nullptr;
    CreateValuesCCF(pOptions, static_cast<IQZMediaPlatform*>(m_pPlatform));
    SetCStringPropertyCCF(pOptions, "Agent", "Shelf/1.1", static_cast<IQZMediaPlatform*>(m_pPlatform));
    m_pSystem->InitFileSystem(pOptions);
    pOptions->Release();
    SetRegistryText("ApplicationData.Language", "de-DE");
    const std::string request = RequestFor(server, server.urlFor("/b"));
    EXPECT_NE(request.find("\r\nUser-Agent: Shelf/1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept-Language: de-DE\r\n"), std::string::npos) << request;
    EXPECT_NE(RequestFor(server, server.urlFor("/c?Agent=Kiosk")).find("\r\nUser-Agent: Kiosk\r\n"), std::string::npos)
        << "the URL's agent wins";
    EXPECT_EQ(RequestFor(server, server.urlFor("/d?Agent=42")).find("User-Agent: 42"), std::string::npos)
        << "a number is no agent";
}

TEST_F(HTTPRequestOptionsTest, APackedURLReplacesTheRequestsURLOnlyWhenItIsHTTP)
{
    LoopbackScriptedServer server(Answer());
    const std::string wrapped =
        server.urlFor("/wrapper?TessolanURL=" + Packed(server.urlFor("/real")) + "&Cookies=id%253D7");
    std::string request = RequestFor(server, wrapped);
    EXPECT_EQ(request.find("GET /real HTTP/1.1\r\n"), 0u) << request;
    EXPECT_NE(request.find("\r\nCookie: id=7\r\n"), std::string::npos) << request;
    const char* pszURL = nullptr;
    m_pRequest->GetURL(pszURL);
    EXPECT_EQ(std::string(pszURL), server.urlFor("/real"));

    for (const std::string& inner : {std::string("file:///etc/passwd"), server.urlFor("/x\r\nX-Evil: 1"),
                                     std::string("not packed")}) {
        SCOPED_TRACE(inner);
        request = RequestFor(server, server.urlFor("/wrapper?TessolanURL=") +
                                         (inner == "not packed" ? "AB!" : Packed(inner)) + "&Cookies=id%253D7");
        EXPECT_EQ(request.find("GET /wrapper?"), 0u) << request;
        EXPECT_EQ(request.find("\r\nCookie"), std::string::npos) << "cookies come only with a packed URL";
    }
}

TEST_F(HTTPRequestOptionsTest, APostBodyIsAskedForAndNeverExceedsItsAnnouncedLength)
{
    std::string body, extra = "<none>";
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (connection.ReadRequest().empty())
            return;
        body = connection.ReadBytes(10);
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        extra = connection.ReadBytes(1);
    });
    Open(server.urlFor("/form"), {{"Content-length", "10"}, {"Content-Type", "text/plain"}});
    auto* pContext = static_cast<IQZMediaPlatform*>(m_pPlatform);
    IQZBuffer* pEarly = nullptr;
    CreateStringBufferCCF(pEarly, "early", pContext);
    EXPECT_EQ(m_pFile->Write(pEarly), QZR_FAIL) << "nothing is written before the request";
    pEarly->Release();
    for (const char* pszPiece : {"hello", "world!!"}) {
        const int asked = m_pRecorder->writesAsked;
        ASSERT_TRUE(PumpUntil([&] { return m_pRecorder->writesAsked > asked; })) << pszPiece;
        IQZBuffer* pBuffer = nullptr;
        CreateBufferCCF(pBuffer, pContext);
        pBuffer->Set(reinterpret_cast<const uint8_t*>(pszPiece), uint32_t(std::strlen(pszPiece)));
        EXPECT_EQ(m_pFile->Write(pBuffer), QZR_OK);
        pBuffer->Release();
    }
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_EQ(ReadToEnd(), "ok");
    EXPECT_EQ(server.Requests().at(0).find("POST /form HTTP/1.1\r\n"), 0u);
    IQZBuffer* pLate = nullptr;
    CreateStringBufferCCF(pLate, "late", pContext);
    EXPECT_EQ(m_pFile->Write(pLate), QZR_FAIL) << "the whole body went out";
    pLate->Release();
    CloseFile();
    ASSERT_TRUE(PumpUntil([&] { return extra != "<none>"; }));
    EXPECT_EQ(body, "helloworld");
    EXPECT_EQ(extra, "") << "bytes past the announced length were sent";
}

}  // namespace

namespace {

TEST_F(HTTPRequestOptionsTest, A303TurnsAPostIntoAGetWhile307And308PostTheBodyAgain)
{
    for (const int status : {303, 307, 308}) {
        SCOPED_TRACE(status);
        std::vector<std::string> bodies;
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            for (;;) {
                const std::string request = connection.ReadRequest();
                if (request.empty())
                    return;
                bodies.push_back(request.find("Content-length: 4") != std::string::npos ? connection.ReadBytes(4) : "");
                connection.Send(request.find(" /form ") != std::string::npos
                                    ? "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: /next\r\n"
                                                                             "Content-Length: 0\r\n\r\n"
                                    : std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
            }
        });
        CloseFile();
        m_pRecorder->bInitDone = false;
        m_pRecorder->writesAsked = 0;
        Open(server.urlFor("/form"), {{"Content-length", "4"}});
        // Every request that owes the body asks for it again.
        int answered = 0;
        ASSERT_TRUE(PumpUntil([&] {
            if (m_pRecorder->writesAsked > answered) {
                answered = m_pRecorder->writesAsked;
                IQZBuffer* pBuffer = nullptr;
                CreateStringBufferCCF(pBuffer, "data", static_cast<IQZMediaPlatform*>(m_pPlatform));
                pBuffer->SetSize(4);
                m_pFile->Write(pBuffer);
                pBuffer->Release();
            }
            return m_pRecorder->bInitDone;
        }));
        EXPECT_EQ(ReadToEnd(), "ok");
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].find("POST /form HTTP/1.1\r\n"), 0u);
        EXPECT_EQ(requests[1].find(status == 303 ? "GET /next HTTP/1.1\r\n" : "POST /next HTTP/1.1\r\n"), 0u)
            << requests[1];
        EXPECT_EQ(bodies, (std::vector<std::string>{"data", status == 303 ? "" : "data"}));
        CloseFile();
    }
}

}  // namespace
