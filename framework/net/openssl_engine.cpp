/*
 * Runs one TLS client session per connection number over two memory buffers: Pull feeds what the
 * read callback delivers into the incoming one, OpenSSL works on it, and Flush moves what it
 * produced through the unsent queue to the write callback. A connection needs SetPeerName first,
 * then Handshake repeated until it stops returning QZR_WOULD_BLOCK; only after that do SecureRead
 * and SecureWrite move data. The sessions share one TLS context, made by Startup or on demand by
 * the first Handshake. One recursive mutex guards the context, the callbacks and the session map,
 * and it stays held while the callbacks run.
 */
#include "framework/net/openssl_engine.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <new>
#include <vector>

#include "framework/net/net_results.h"
#include "framework/runtime/factory_class_table.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_string.h"

namespace {

constexpr uint32_t kNetCategory = QZLogFuncArea("NETW");
// Size of one transport read and of one drain of the outgoing buffer. Larger amounts only take
// more turns of the loops in Pull and Flush.
constexpr uint32_t kTransportPiece = 16384;

bool IsAddressText(const std::string& host)
{
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

QZOpenSSLEngine::QZOpenSSLEngine(IUnknown* pContext)
{
    IQZPreferences* pPrefs = nullptr;
    if (pContext && QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPrefs))) &&
        pPrefs) {
        CQZString file;
        if (QZ_SUCCEEDED(ReadPrefCSTRING(pPrefs, "SSLCAFile", file)))
            m_caFile = static_cast<const char*>(file);
        pPrefs->Release();
    }
}

QZOpenSSLEngine::~QZOpenSSLEngine() { Shutdown(); }

QZRESULT QZOpenSSLEngine::Create(const GUID& iid, IUnknown* pContext, void** ppObject)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    auto* pEngine = new (std::nothrow) QZOpenSSLEngine(pContext);
    if (!pEngine)
        return QZR_OUTOFMEMORY;
    // This temporary reference keeps the engine alive across QueryInterface. If the interface is
    // refused, the Release below drops the last reference and the engine goes away; otherwise the
    // caller's reference remains.
    pEngine->AddRef();
    const QZRESULT res = pEngine->QueryInterface(iid, ppObject);
    pEngine->Release();
    return res;
}

void QZOpenSSLEngine::AddToClassFactory()
{
    static std::once_flag added;
    std::call_once(added, [] { QZSetFactoryClass(IID_IQZSSL, &QZOpenSSLEngine::Create); });
}

QZRESULT QZOpenSSLEngine::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSSL), QZ_QI_ENTRY(IQZSSL)};
    return QIFind(entries, iid, out);
}

QZRESULT QZOpenSSLEngine::Startup()
{
    std::lock_guard guard(m_mutex);
    // A second Startup keeps the existing context, so calling it before every use costs nothing
    // and open sessions are not disturbed.
    if (m_pContextTLS)
        return QZR_OK;
    m_pContextTLS = SSL_CTX_new(TLS_client_method());
    if (!m_pContextTLS)
        return QZR_OUTOFMEMORY;
    SSL_CTX_set_min_proto_version(m_pContextTLS, TLS1_2_VERSION);
    // For a client this makes OpenSSL abort the handshake when the peer's chain does not verify.
    SSL_CTX_set_verify(m_pContextTLS, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(m_pContextTLS);
    // The CA file adds to the default trust paths. If it cannot be loaded, that is only logged:
    // Startup still succeeds and verification goes on with the default paths.
    if (!m_caFile.empty() && SSL_CTX_load_verify_locations(m_pContextTLS, m_caFile.c_str(), nullptr) != 1)
        QZLog2(kNetCategory, "TLS: the CA file %s cannot be read", m_caFile.c_str());
    return QZR_OK;
}

QZRESULT QZOpenSSLEngine::Shutdown()
{
    std::lock_guard guard(m_mutex);
    for (auto& entry : m_sessions)
        Free(entry.second);
    // Peer names go with the sessions. A Handshake after Shutdown makes a new context by itself,
    // but each connection needs SetPeerName again first.
    m_sessions.clear();
    if (m_pContextTLS)
        SSL_CTX_free(m_pContextTLS);
    m_pContextTLS = nullptr;
    return QZR_OK;
}

QZRESULT QZOpenSSLEngine::SetTransportCallbacks(QZSSLReadFunction pfRead, QZSSLWriteFunction pfWrite,
                                                QZSSLCloseFunction pfClose)
{
    std::lock_guard guard(m_mutex);
    m_pfRead = pfRead;
    m_pfWrite = pfWrite;
    m_pfClose = pfClose;
    return QZR_OK;
}

QZRESULT QZOpenSSLEngine::SetPeerName(uint32_t ulConnection, const char* pszHost)
{
    std::lock_guard guard(m_mutex);
    Session* pSession = Find(ulConnection);
    if (!pSession)
        pSession = &m_sessions[ulConnection];
    // The name is built into the session when Open creates it, so a later change would not be
    // checked against the certificate and is refused.
    if (pSession->ssl)
        return QZR_UNEXPECTED;
    pSession->peerName = pszHost ? pszHost : "";
    return QZR_OK;
}

QZOpenSSLEngine::Session* QZOpenSSLEngine::Find(uint32_t ulConnection)
{
    // The pointer stays valid while other connections come and go, because std::map does not move
    // its elements; erasing this connection ends it.
    const auto found = m_sessions.find(ulConnection);
    return found == m_sessions.end() ? nullptr : &found->second;
}

QZOpenSSLEngine::Session* QZOpenSSLEngine::Open(uint32_t ulConnection)
{
    Session& session = m_sessions[ulConnection];
    if (session.ssl)
        return &session;
    // Startup locks m_mutex again on the same thread, which works only because the mutex is
    // recursive.
    if (!m_pContextTLS && QZ_FAILED(Startup()))
        return nullptr;
    // Without a name to check the peer cannot be verified: no session.
    if (session.peerName.empty())
        return nullptr;
    session.ssl = SSL_new(m_pContextTLS);
    session.incoming = BIO_new(BIO_s_mem());
    session.outgoing = BIO_new(BIO_s_mem());
    if (!session.ssl || !session.incoming || !session.outgoing) {
        Free(session);
        return nullptr;
    }
    // From here the SSL object owns both buffers, so Free must release only the SSL object. The
    // two pointers stay in the session just for Pull and Flush to use.
    SSL_set_bio(session.ssl, session.incoming, session.outgoing);
    SSL_set_connect_state(session.ssl);
    // An address is matched against the certificate's IP entries and gets no server name
    // extension, which carries DNS names only. A host name is both sent in that extension and
    // checked against the certificate.
    if (IsAddressText(session.peerName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session.ssl), session.peerName.c_str());
    } else {
        SSL_set_tlsext_host_name(session.ssl, session.peerName.c_str());
        SSL_set1_host(session.ssl, session.peerName.c_str());
    }
    return &session;
}

void QZOpenSSLEngine::Free(Session& session)
{
    if (session.ssl) {
        // The session owns its two memory buffers.
        SSL_free(session.ssl);
    } else {
        if (session.incoming)
            BIO_free(session.incoming);
        if (session.outgoing)
            BIO_free(session.outgoing);
    }
    // Cleared pointers make a second Free harmless and let a later Open build the session anew.
    session.ssl = nullptr;
    session.incoming = session.outgoing = nullptr;
}

// Reads until the transport has nothing more, so the read callback must in the end return
// kSSLTransportRetry, 0 or a negative value. It must not close this connection from inside the
// call, because session refers into m_sessions. A missing read function does not count as a
// failure.
bool QZOpenSSLEngine::Pull(uint32_t ulConnection, Session& session)
{
    if (!m_pfRead || session.bPeerClosed)
        return !session.bTransportFailed;
    std::vector<uint8_t> piece(kTransportPiece);
    for (;;) {
        const int32_t got = m_pfRead(ulConnection, piece.data(), kTransportPiece);
        if (got == kSSLTransportRetry)
            return true;
        if (got == 0) {
            session.bPeerClosed = true;
            return true;
        }
        if (got < 0) {
            session.bTransportFailed = true;
            return false;
        }
        BIO_write(session.incoming, piece.data(), got);
    }
}

bool QZOpenSSLEngine::Flush(uint32_t ulConnection, Session& session)
{
    char piece[kTransportPiece];
    // The outgoing buffer is emptied into unsent first, so bytes the network refuses now keep
    // their order ahead of later ones.
    for (int got; (got = BIO_read(session.outgoing, piece, sizeof piece)) > 0;)
        session.unsent.append(piece, static_cast<size_t>(got));
    while (!session.unsent.empty() && m_pfWrite) {
        const int32_t sent = m_pfWrite(ulConnection, session.unsent.data(), static_cast<uint32_t>(session.unsent.size()));
        // True here means only that the transport has not failed; unsent may still hold bytes, and
        // SecureWrite checks for that.
        if (sent == kSSLTransportRetry || sent == 0)
            return true;
        if (sent < 0) {
            session.bTransportFailed = true;
            return false;
        }
        // A partial send keeps the tail: with 6000 bytes queued and 5000 taken, the next turn
        // offers the last 1000.
        session.unsent.erase(0, static_cast<size_t>(sent));
    }
    return true;
}

QZRESULT QZOpenSSLEngine::Handshake(uint32_t ulConnection)
{
    std::lock_guard guard(m_mutex);
    Session* pSession = Open(ulConnection);
    if (!pSession)
        return QZR_NET_CONNECT;
    Session& session = *pSession;
    // The result is kept once it is final, so later calls repeat success or failure without
    // touching the network.
    if (session.handshake != QZR_WOULD_BLOCK)
        return session.handshake;
    const bool bPulled = Pull(ulConnection, session);
    const int done = SSL_do_handshake(session.ssl);
    // The error must be read before Flush, since SSL_get_error judges the last operation and no
    // other OpenSSL call should come between.
    const int error = done == 1 ? SSL_ERROR_NONE : SSL_get_error(session.ssl, done);
    // Flushing comes before the result is judged, so that the last handshake message, or the alert
    // of a failed handshake, still goes out.
    const bool bFlushed = Flush(ulConnection, session);
    if (done == 1) {
        // Waiting makes sense only while the transport works and the peer is still there. Once the
        // peer has closed, no further bytes can come, so WANT_READ then counts as a failure.
        session.handshake = QZR_OK;
    } else if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && bPulled && bFlushed &&
               !session.bPeerClosed) {
        return QZR_WOULD_BLOCK;
    } else {
        const long verified = SSL_get_verify_result(session.ssl);
        QZLog2(kNetCategory, "TLS: handshake with %s failed (%s)", session.peerName.c_str(),
               verified != X509_V_OK ? X509_verify_cert_error_string(verified) : "connection");
        session.handshake = QZR_NET_CONNECT;
    }
    // OpenSSL's error queue belongs to the thread, not the session. Entries left behind could make
    // SSL_get_error report a failure for the next connection served on this thread.
    ERR_clear_error();
    return session.handshake;
}

int32_t QZOpenSSLEngine::SecureRead(uint32_t ulConnection, void* pBuffer, uint32_t ulLength)
{
    std::lock_guard guard(m_mutex);
    Session* pSession = Find(ulConnection);
    if (!pSession || !pSession->ssl || pSession->handshake != QZR_OK)
        return pSession && pSession->handshake == QZR_WOULD_BLOCK ? kSSLTransportRetry : kSSLTransportFailed;
    Session& session = *pSession;
    const bool bPulled = Pull(ulConnection, session);
    uint32_t ulTotal = 0;
    int error = SSL_ERROR_NONE;
    while (ulTotal < ulLength) {
        // SSL_read takes an int, and the cap keeps the cast positive: a request of 3000000000
        // would otherwise turn negative. The loop goes on because one call returns data from at
        // most one record.
        const int got = SSL_read(session.ssl, static_cast<uint8_t*>(pBuffer) + ulTotal,
                                 static_cast<int>(std::min<uint32_t>(ulLength - ulTotal, 0x40000000u)));
        if (got <= 0) {
            error = SSL_get_error(session.ssl, got);
            break;
        }
        ulTotal += static_cast<uint32_t>(got);
    }
    // Reading can also produce bytes to send, such as the reply to a TLS 1.3 key update.
    Flush(ulConnection, session);
    ERR_clear_error();
    // Decrypted bytes are handed over first, even when the loop ended on an error or a close.
    if (ulTotal > 0)
        return static_cast<int32_t>(ulTotal);
    // The peer ended the session properly with a close notification, so 0 marks the true end of
    // the stream.
    if (error == SSL_ERROR_ZERO_RETURN)
        return 0;
    // A peer that closed in the middle of a record, or without ending the session, has cut
    // the stream short: that is a failure, not an end.
    if (error == SSL_ERROR_WANT_READ && bPulled && !session.bPeerClosed)
        return kSSLTransportRetry;
    return kSSLTransportFailed;
}

int32_t QZOpenSSLEngine::SecureWrite(uint32_t ulConnection, const void* pBuffer, uint32_t ulLength)
{
    std::lock_guard guard(m_mutex);
    Session* pSession = Find(ulConnection);
    if (!pSession || !pSession->ssl || pSession->handshake != QZR_OK)
        return pSession && pSession->handshake == QZR_WOULD_BLOCK ? kSSLTransportRetry : kSSLTransportFailed;
    Session& session = *pSession;
    if (!Flush(ulConnection, session))
        return kSSLTransportFailed;
    // Bytes already encrypted and not yet sent hold the next ones back.
    if (!session.unsent.empty())
        return kSSLTransportRetry;
    // A call with no data thus works as a flush: 0 when everything queued has gone out,
    // kSSLTransportRetry while some is left.
    if (ulLength == 0)
        return 0;
    const int taken = SSL_write(session.ssl, pBuffer, static_cast<int>(std::min<uint32_t>(ulLength, 0x40000000u)));
    if (taken <= 0) {
        ERR_clear_error();
        return kSSLTransportFailed;
    }
    // The bytes count as written even if the transport takes only part of them now. After a write
    // of 20000 bytes the encrypted rest waits in unsent, and the next SecureWrite sends it before
    // accepting more.
    if (!Flush(ulConnection, session))
        return kSSLTransportFailed;
    return taken;
}

QZRESULT QZOpenSSLEngine::CloseConnection(uint32_t ulConnection)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_sessions.find(ulConnection);
    if (found == m_sessions.end())
        return QZR_FAIL;
    // Free does not touch the map, so the entry is erased separately. That drops the peer name as
    // well, and a reused number starts as a new connection.
    Free(found->second);
    m_sessions.erase(found);
    return QZR_OK;
}
