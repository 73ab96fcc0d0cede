// Credentials for the presentation's components: the URL's own user name and password for a
// few attempts, else the application's authentication manager through the request queue.
#include "framework/engine/player_authentication.h"

#include <list>
#include <string>

#include "framework/engine/qz_player.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_url.h"

namespace {

// A URL's credentials answer this many requests before the application is asked.
constexpr uint32_t kURLCredentialAttempts = 3;

// A property that is missing and one that is empty count the same.
bool HasText(IQZValues* pValues, const char* pszName) { return !PropertyText(pValues, pszName).empty(); }

// The context's interface, unless the context answers with the player's own.
template <class I>
I* AskContext(IUnknown* pContext, const GUID& iid, I* pOwn)
{
    void* found = nullptr;
    if (!pContext || QZ_FAILED(pContext->QueryInterface(iid, &found)) || !found)
        return nullptr;
    auto* pInterface = static_cast<I*>(found);
    // The player is itself an authentication manager. If the context hands it back, asking it
    // would lead straight back into HandleAuthenticationRequest2, so this counts as no manager.
    // Otherwise the caller gets a reference to release.
    if (pInterface == pOwn) {
        pInterface->Release();
        return nullptr;
    }
    return pInterface;
}

} // namespace

// Reduces the request's values to what identifies a question: server, realm, and whether a proxy
// asks. SatisfyPending compares these to decide who shares an answer. The values may be null, as
// HandleAuthenticationRequest has none to give.
AuthenticationChallenge AuthenticationChallenge::Of(IQZValues* pValues)
{
    AuthenticationChallenge challenge;
    challenge.server = PropertyText(pValues, "_server");
    challenge.realm = PropertyText(pValues, "realm");
    // When both headers have text, the server's challenge wins and the request does not count as a
    // proxy's.
    challenge.bProxy = !HasText(pValues, "WWW-Authenticate") && HasText(pValues, "Proxy-Authenticate");
    return challenge;
}

// The mutex is optional: with null, Lock and Unlock do nothing.
_CQZAuthenticationRequests::_CQZAuthenticationRequests(IQZMutex* pMutex) : m_pMutex(pMutex)
{
    if (m_pMutex)
        m_pMutex->AddRef();
}

_CQZAuthenticationRequests::~_CQZAuthenticationRequests()
{
    // Has to come before the mutex is released, because it locks.
    ClearPendingRequests();
    QZReleaseAndNull(m_pMutex);
}

void _CQZAuthenticationRequests::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void _CQZAuthenticationRequests::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

// The challenge is worked out once, on queuing, so later comparisons do not depend on what happens
// to the values.
_CQZAuthenticationRequests::Request::Request(IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues)
    : response(pResponse), challenge(AuthenticationChallenge::Of(pValues))
{
    values = pValues;
}

// Queues the request and asks the application unless a question is already open. The answer comes
// back through the player's AuthenticationRequestDone and SatisfyPending, so QZR_OK means queued,
// not authenticated.
QZRESULT _CQZAuthenticationRequests::Add(QZPlayer* pPlayer, IQZAuthenticationManagerResponse* pResponse,
                                         IQZValues* pValues)
{
    IUnknown* pContext = nullptr;
    pPlayer->GetClientContext(pContext);
    IQZAuthenticationManager2* pManager2 =
        AskContext(pContext, IID_IQZAuthenticationManager2, static_cast<IQZAuthenticationManager2*>(pPlayer));
    IQZAuthenticationManager* pManager =
        pManager2 ? nullptr
                  : AskContext(pContext, IID_IQZAuthenticationManager, static_cast<IQZAuthenticationManager*>(pPlayer));
    IUnknown* pAsked = pManager2 ? static_cast<IUnknown*>(pManager2) : pManager;
    QZReleaseAndNull(pContext);
    // With nobody to ask, the requester is answered at once and nothing is queued.
    if (!pAsked)
        return pResponse->AuthenticationRequestDone(QZR_UNEXPECTED, nullptr, nullptr);

    Lock();
    // Newest first: front() is therefore the request just added, and SatisfyPending walks
    // backwards to meet the oldest first.
    m_waiting.emplace_front(pResponse, pValues);
    // One question is open at a time. If A has been asked, B and C arriving meanwhile just wait;
    // the answer to A then serves those with the same challenge.
    const bool bAskNow = !m_bQuestionOpen;
    if (bAskNow) {
        m_bQuestionOpen = true;
        m_asked = m_waiting.front().challenge;
    }
    // The lock is given up before the application is called, since it may answer from inside the
    // call, and SatisfyPending takes the lock again.
    Unlock();

    if (bAskNow) {
        bool bInterruptSafe = false;
        void* found = nullptr;
        // A manager without this interface counts as not callable at interrupt time.
        if (QZ_SUCCEEDED(pAsked->QueryInterface(IID_IQZInterruptSafe, &found)) && found) {
            bInterruptSafe = static_cast<IQZInterruptSafe*>(found)->IsInterruptSafe();
            static_cast<IQZInterruptSafe*>(found)->Release();
        }
        CQZGenericCallback* pCallback = pPlayer->GetAuthenticationCallback();
        IQZScheduler* pScheduler = pPlayer->GetScheduler();
        auto* pPlayerResponse = static_cast<IQZAuthenticationManagerResponse*>(pPlayer);
        if (!pPlayer->AtInterruptTime() || bInterruptSafe) {
            // The question goes out now, so a callback scheduled earlier must not put it a second
            // time.
            if (pCallback && pScheduler)
                pCallback->Cancel(pScheduler);
            if (pManager2)
                pManager2->HandleAuthenticationRequest2(pPlayerResponse, pValues);
            else
                pManager->HandleAuthenticationRequest(pPlayerResponse);
        } else {
            // The application is asked from the scheduler, outside interrupt time.
            Lock();
            // No question has gone out yet. The request stays queued, and with the flag down a
            // later request can still ask directly.
            m_bQuestionOpen = false;
            Unlock();
            if (pCallback && pScheduler)
                pCallback->ScheduleRelative(pScheduler, 0);
        }
    }
    QZReleaseAndNull(pManager2);
    QZReleaseAndNull(pManager);
    return QZR_OK;
}

// Used when the question is put by ProcessPendingAuthentication and not by Add: the answer will be
// matched against the challenge noted here.
void _CQZAuthenticationRequests::NoteQuestion(IQZValues* pValues)
{
    Lock();
    m_asked = AuthenticationChallenge::Of(pValues);
    Unlock();
}

QZRESULT _CQZAuthenticationRequests::SatisfyPending(QZPlayer* pPlayer, QZRESULT result, const char* pszUser,
                                                    const char* pszPassword)
{
    std::list<Request> answered;
    std::list<Request> askAgain;
    Lock();
    // Cleared before anything is asked again; otherwise Add would queue the remaining requests and
    // ask for none of them.
    m_bQuestionOpen = false;
    while (!m_waiting.empty()) {
        // splice moves the entries and keeps their order. With C, B, A waiting and A asked, where
        // B has A's challenge, B and A go to answered and C to askAgain.
        std::list<Request>& to = m_waiting.front().challenge == m_asked ? answered : askAgain;
        to.splice(to.end(), m_waiting, m_waiting.begin());
    }
    Unlock();

    // Runs on a local list without the lock, so a requester that reacts with a new request can get
    // into Add. A failure result is handed on in the same way as a success.
    for (Request& request : answered) {
        if (auto* pResponse = QZQueryAs<IQZAuthenticationManagerResponse>(request.response.wrapped_ptr(),
                                                                           IID_IQZAuthenticationManagerResponse)) {
            pResponse->AuthenticationRequestDone(result, pszUser, pszPassword);
            pResponse->Release();
        }
    }
    // Another server's, realm's or proxy's request did not get this answer: it is asked
    // again, the oldest first, so that the list keeps its order.
    for (auto it = askAgain.rbegin(); it != askAgain.rend(); ++it) {
        if (auto* pResponse = QZQueryAs<IQZAuthenticationManagerResponse>(it->response.wrapped_ptr(),
                                                                           IID_IQZAuthenticationManagerResponse)) {
            // Goes to Add directly, so the URL's credentials are not tried again and their attempt
            // count stays as it is. The first request added opens the new question and the others
            // wait behind it.
            Add(pPlayer, pResponse, it->values);
            pResponse->Release();
        }
    }
    return QZR_OK;
}

void _CQZAuthenticationRequests::ClearPendingRequests()
{
    Lock();
    std::list<Request> waiting;
    // Swapped into a local list, so the requests are destroyed on return, after Unlock, and
    // whatever their release sets off runs without the lock. The dropped requests get no answer.
    waiting.swap(m_waiting);
    m_bQuestionOpen = false;
    Unlock();
}

QZRESULT QZPlayer::HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse)
{
    // Without values the challenge has no server name, which counts below as the URL's own server.
    return HandleAuthenticationRequest2(pResponse, nullptr);
}

QZRESULT QZPlayer::HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    // Referenced before the old values are released, as both may be the same object. They are kept
    // for ProcessPendingAuthentication, which may ask later.
    if (pValues)
        pValues->AddRef();
    QZReleaseAndNull(m_pAuthenticationValues);
    m_pAuthenticationValues = pValues;

    if (IQZValues* pURLProperties = m_pCurrentURL ? m_pCurrentURL->GetProperties() : nullptr) {
        const std::string user = PropertyText(pURLProperties, "username");
        const std::string password = PropertyText(pURLProperties, "password");
        // Stays 0 while the URL has no count yet.
        uint32_t ulAttempts = 0;
        pURLProperties->GetPropertyULONG32("AUTHENTICATION_ATTEMPTS", ulAttempts);
        // The URL's credentials are for the URL's own server only: neither another server
        // (a redirect target) nor a proxy gets them.
        const AuthenticationChallenge challenge = AuthenticationChallenge::Of(pValues);
        const bool bOwnServer =
            !challenge.bProxy && (challenge.server.empty() || challenge.server == PropertyText(pURLProperties, "host"));
        // Rejected credentials come back as a new request, so the limit keeps the two sides from
        // going round for ever: counts 0, 1 and 2 are answered from the URL, and the fourth
        // request, at count 3, goes to the application.
        const bool bAnswered = bOwnServer && !user.empty() && !password.empty() && ulAttempts < kURLCredentialAttempts;
        // Counted before the answer is given, because the answer may bring on the next request at
        // once.
        if (bAnswered)
            pURLProperties->SetPropertyULONG32("AUTHENTICATION_ATTEMPTS", ulAttempts + 1);
        pURLProperties->Release();
        if (bAnswered) {
            // The strings are local copies, so they remain valid although the URL's properties
            // have been released.
            pResponse->AuthenticationRequestDone(QZR_OK, user.c_str(), password.c_str());
            return QZR_OK;
        }
    }
    if (!m_pAuthenticationRequests)
        return pResponse->AuthenticationRequestDone(QZR_UNEXPECTED, nullptr, nullptr);
    return m_pAuthenticationRequests->Add(this, pResponse, pValues);
}

// The answer from the application's manager arrives here, as Add and ProcessPendingAuthentication
// name the player as the response.
QZRESULT QZPlayer::AuthenticationRequestDone(QZRESULT result, const char* pszUser, const char* pszPassword)
{
    if (!m_pAuthenticationRequests)
        return QZR_OK;
    return m_pAuthenticationRequests->SatisfyPending(this, result, pszUser, pszPassword);
}

// Asks the question that could not be put at interrupt time. The requests are already queued, so
// nothing is added; without a client context there is nobody to ask and they go on waiting.
void QZPlayer::ProcessPendingAuthentication(void* pContext)
{
    auto* pPlayer = static_cast<QZPlayer*>(pContext);
    if (!pPlayer || !pPlayer->m_pClientContext)
        return;
    auto* pPlayerResponse = static_cast<IQZAuthenticationManagerResponse*>(pPlayer);
    // Noted before the manager is called, since it may answer at once and SatisfyPending then
    // needs the right challenge to compare.
    if (pPlayer->m_pAuthenticationRequests)
        pPlayer->m_pAuthenticationRequests->NoteQuestion(pPlayer->m_pAuthenticationValues);
    void* found = nullptr;
    if (QZ_SUCCEEDED(pPlayer->m_pClientContext->QueryInterface(IID_IQZAuthenticationManager2, &found)) && found) {
        auto* pManager2 = static_cast<IQZAuthenticationManager2*>(found);
        pManager2->HandleAuthenticationRequest2(pPlayerResponse, pPlayer->m_pAuthenticationValues);
        pManager2->Release();
        // The older interface is tried just when this one is absent, so the application does not
        // get the question twice.
        return;
    }
    found = nullptr;
    if (QZ_SUCCEEDED(pPlayer->m_pClientContext->QueryInterface(IID_IQZAuthenticationManager, &found)) && found) {
        auto* pManager = static_cast<IQZAuthenticationManager*>(found);
        pManager->HandleAuthenticationRequest(pPlayerResponse);
        pManager->Release();
    }
}
