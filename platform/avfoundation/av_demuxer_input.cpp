/*
 * Prepares a URL for the demuxing library, opens and closes the input, and words its failures for
 * a person. AVDemuxerInputForURL gives the path and whitelist, AVDemuxerInputOptions turns the
 * whitelist into options, and AVDemuxerOpenInput takes both; AVDemuxerCloseInput must end what
 * that call opened. Files are opened by the library itself, while http and https inputs are read
 * through a separate I/O context. The certificate look behind the failure texts uses a connection
 * of its own.
 */
#include "platform/avfoundation/av_demuxer_input.h"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "platform/avfoundation/av_network_input.h"
#include "platform/avfoundation/lowercased.h"

namespace {

constexpr const char* kNetworkWhitelist = "http,https,tcp,tls,crypto";
constexpr const char* kGeneralFailureText = "The operation could not be completed";
// How long the look at a refused server's certificate may take for each step.
constexpr int kCertificateLookSeconds = 5;

// The trust store the library is given.
const char* trustStoreFile() {
    // A variable that is set but empty counts as unset.
    const char* named = std::getenv(X509_get_default_cert_file_env());
    return named && *named ? named : X509_get_default_cert_file();
}

// A TCP connection to the host and port, with send and receive limits; -1 when none is made.
int connectWithLimits(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries the addresses in turn until one connects, so a host whose first address refuses is
    // still reached through its second.
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd < 0) continue;
        timeval limit{kCertificateLookSeconds, 0};
        // Set before connecting, because on Linux the send limit also bounds connect itself.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Whether an https server presents a certificate the trust store does not vouch for (or one made out to
// another name).
bool serverUntrusted(const NSURL& url) {
    if (lowercased(url.scheme()) != "https" || url.host().empty()) return false;
    const int fd = connectWithLimits(url.host(), url.port().value_or(443));
    if (fd < 0) return false;
    bool untrusted = false;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = context ? SSL_new(context) : nullptr;
    // If the trust store cannot be loaded there is nothing to judge by, and the answer stays
    // false.
    if (ssl && SSL_CTX_load_verify_locations(context, trustStoreFile(), nullptr) == 1) {
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, url.host().c_str());
        // The first call succeeds only for a numeric address, which is then matched against the
        // certificate's addresses; any other host is matched as a name.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host().c_str()) != 1) SSL_set1_host(ssl, url.host().c_str());
        // The handshake goes on whatever the certificate; its check is read afterwards.
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
        // Only a finished handshake with a failed check counts; a server that breaks off the
        // handshake is not reported as untrusted.
        untrusted = SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) != X509_V_OK;
        SSL_shutdown(ssl);
    }
    // Both free functions accept null, so this also covers a failed setup. SSL_set_fd leaves the
    // socket to its caller, hence the separate close.
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(fd);
    return untrusted;
}

bool isNetworkPath(const std::string& path) {
    const std::string scheme = lowercased(path.substr(0, path.find(':')));
    return scheme == "http" || scheme == "https";
}

}  // namespace

// Negative tags in the form of the library's own errors, so they pass through the same int
// results.
const int AVDemuxerTooManyRedirects = FFERRTAG('R', 'D', 'I', 'R');
const int AVDemuxerAnswerMismatch = FFERRTAG('R', 'N', 'G', 'E');

// On false neither output is touched.
bool AVDemuxerInputForURL(const NSURL& url, std::string* path, std::string* whitelist) {
    if (url.isFileURL()) {
        *path = "file:" + url.path();
        *whitelist = "file";
        return true;
    }
    const std::string scheme = lowercased(url.scheme());
    if (scheme == "http" || scheme == "https") {
        *path = url.absoluteString();
        *whitelist = kNetworkWhitelist;
        return true;
    }
    return false;
}

void AVDemuxerInputOptions(const std::string& whitelist, AVDictionary** options) {
    av_dict_set(options, "protocol_whitelist", whitelist.c_str(), 0);
    // The exact text of the whitelist marks a network input, so pass on the string
    // AVDemuxerInputForURL gave.
    if (whitelist != kNetworkWhitelist) return;
    av_dict_set(options, "ca_file", trustStoreFile(), 0);
    av_dict_set(options, "tls_verify", "1", 0);
}

int AVDemuxerOpenInput(AVFormatContext** context, const std::string& path, AVDictionary** options) {
    if (!isNetworkPath(path)) return avformat_open_input(context, path.c_str(), nullptr, options);
    // A context supplied by the caller is kept, so its interrupt callback reaches the network
    // input too.
    if (!*context && !(*context = avformat_alloc_context())) return AVERROR(ENOMEM);
    AVIOContext* io = nullptr;
    if (const int opened = AVNetworkInputOpen(path, (*context)->interrupt_callback, *options, &io); opened < 0) {
        // Matches avformat_open_input, which frees the context when it fails: the caller finds
        // null after either kind of failure.
        avformat_free_context(*context);
        *context = nullptr;
        return opened;
    }
    (*context)->pb = io;
    (*context)->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int opened = avformat_open_input(context, path.c_str(), nullptr, options);
    // A failed open leaves a context's own input to its maker.
    if (opened < 0) AVNetworkInputClose(&io);
    return opened;
}

void AVDemuxerCloseInput(AVFormatContext** context) {
    // Fetched first, because closing frees the context and the library leaves a custom input open.
    // That input is closed last, when the demuxer no longer uses it.
    AVIOContext* io = *context && AVNetworkInputOwns((*context)->pb) ? (*context)->pb : nullptr;
    avformat_close_input(context);
    AVNetworkInputClose(&io);
}

const char* AVDemuxerInputFailureText(int result, const NSURL& url) {
    if (result == AVDemuxerTooManyRedirects) return "The server redirected the request too many times.";
    if (result == AVDemuxerAnswerMismatch) return "The server sent an answer that does not match the request.";
    switch (result) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return "The server refused access to this media.";
    case AVERROR_HTTP_NOT_FOUND:
        return "The media was not found on the server.";
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
        return "The server answered with an error.";
    case AVERROR(ECONNREFUSED):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
        return "Could not connect to the server.";
    case AVERROR(ETIMEDOUT):
        return "The server did not answer in time.";
    default:
        // A refused certificate has no case above, so an https server is contacted again here,
        // which blocks the caller meanwhile.
        return serverUntrusted(url) ? "The server's certificate is not trusted." : kGeneralFailureText;
    }
}

