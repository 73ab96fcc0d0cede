// Credential requests of a player's components waiting for the application's answer. The
// application is asked one question at a time; requests arriving meanwhile wait in the list
// (newest first). Its answer goes to the waiting requests for the same server, realm and
// kind (proxy or not) as the question; the others are asked again. The list and the
// question-open flag are guarded by the requests' own mutex, and no component is called
// while it is held.
#pragma once

#include <list>
#include <string>

#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_smart_pointers.h"
#include "framework/runtime/qz_thread_interfaces.h"

class QZPlayer;

// Who asks: the server (the request's "_server"), the realm ("realm") and whether it is a
// proxy's challenge ("Proxy-Authenticate" without "WWW-Authenticate").
struct AuthenticationChallenge {
    std::string server;
    std::string realm;
    bool bProxy = false;

    static AuthenticationChallenge Of(IQZValues* pValues);
    bool operator==(const AuthenticationChallenge& other) const = default;
};

class _CQZAuthenticationRequests {
public:
    // Holds the mutex with a reference (may be null).
    explicit _CQZAuthenticationRequests(IQZMutex* pMutex);
    ~_CQZAuthenticationRequests();
    _CQZAuthenticationRequests(const _CQZAuthenticationRequests&) = delete;
    _CQZAuthenticationRequests& operator=(const _CQZAuthenticationRequests&) = delete;

    // Queues the request and asks the application's manager (found through the player's
    // client context) unless a question is open; without a manager the request is answered
    // at once with QZR_UNEXPECTED and that answer returned.
    QZRESULT Add(QZPlayer* pPlayer, IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues);
    // The application's answer: the requests of the question's challenge get it, newest
    // first; the others are asked again.
    QZRESULT SatisfyPending(QZPlayer* pPlayer, QZRESULT result, const char* pszUser, const char* pszPassword);
    // The question the scheduler callback asked on the requests' behalf.
    void NoteQuestion(IQZValues* pValues);
    // Releases every waiting request unanswered.
    void ClearPendingRequests();
    IQZMutex* GetMutex() const { return m_pMutex; }
    bool IsQuestionOpen() const { return m_bQuestionOpen; }
    size_t GetWaitingCount() const { return m_waiting.size(); }

private:
    // A waiting request holds its requester and its challenge values with a reference each.
    struct Request {
        Request(IQZAuthenticationManagerResponse* pResponse, IQZValues* pValues);
        _CIUnknown_WP response;
        _CIQZValues_SP values;
        AuthenticationChallenge challenge;
    };
    void Lock();
    void Unlock();

    IQZMutex* m_pMutex;
    std::list<Request> m_waiting;
    AuthenticationChallenge m_asked;
    bool m_bQuestionOpen = false;
};
