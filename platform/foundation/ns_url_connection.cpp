/*
 * Carries HTTP and HTTPS requests over libcurl on one detached thread and reports to a delegate on
 * a run loop or dispatch queue. Starting a connection posts a command to that thread, which sets
 * up an easy handle; libcurl's callbacks fill the connection's Core, and its deliver method queues
 * the delegate calls. A redirect or a 401 challenge ends the transfer, asks the delegate and may
 * begin another on the same Core. The Core's mutex guards what several threads touch; the rest
 * belongs to the loader thread. The synchronous call takes the same path while running the
 * caller's run loop.
 */
#include "platform/foundation/ns_url_connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_stream.h"

namespace {

using LoaderClock = std::chrono::steady_clock;

// Received data waiting for the run loop beyond which a transfer pauses.
constexpr std::size_t kConnectionPendingDataLimit = 1 << 20;
// Counted over the whole life of a connection, since begin does not reset the count: the sixteenth
// redirect is still offered to the delegate, the seventeenth fails.
constexpr int kConnectionMaximumRedirects = 16;

// Counts, over all connections, how often a transfer went from flowing to paused. Atomic because
// it is read outside the loader thread.
std::atomic<long> receivePauses{0};

// Guards the path below, which a caller sets while the loader thread may be reading it for a new
// transfer.
std::mutex testTrustMutex;
std::string& testTrustedCertificateFile() {
    static std::string path;
    return path;
}

std::string trimmedHeaderText(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Other 3xx codes are not followed; a 304, for example, reaches the delegate as an ordinary
// response.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isLoadableScheme(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

NSErrorPtr connectionError(long code, const std::string& description, const NSURL& url) {
    return NSError::errorWithDomain(NSURLErrorDomain, code,
                                    {{NSLocalizedDescriptionKey, description},
                                     {NSURLErrorFailingURLStringErrorKey, url.absoluteString()}});
}

// osErrno matters for a failed connect alone: ECONNREFUSED, for example, gives
// NSURLErrorCannotConnectToHost. An upload stream that fails makes libcurl report
// CURLE_ABORTED_BY_CALLBACK, which is not listed and so ends as NSURLErrorUnknown.
long urlErrorCodeForCurlResult(CURLcode result, long osErrno) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_HOST: return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // No route, no interface up, or no address to send from (the last address tried, often
            // the IPv6 one, gives the errno): the machine has no network. Anything else is the host's.
            return osErrno == ENETUNREACH || osErrno == ENETDOWN || osErrno == EADDRNOTAVAIL
                       ? NSURLErrorNotConnectedToInternet
                       : NSURLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION: return NSURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER: return NSURLErrorSecureConnectionFailed;
        default: return NSURLErrorUnknown;
    }
}

}  // namespace

// The state of one connection, held by shared pointer from the connection, the loader's commands
// and the challenge answers. It can serve several transfers in turn, one for each redirect or
// credential: begin resets what belongs to a single answer, while redirects, credential and
// credentialsGiven carry over.
struct NSURLConnection::Core {
    std::mutex mutex;
    // Guarded by the mutex.
    std::shared_ptr<NSURLConnection> keepAlive;  // while the transfer runs
    std::shared_ptr<NSURLConnectionDelegate> delegate;
    NSRunLoop* runLoop = nullptr;
    std::shared_ptr<DispatchQueue> delegateQueue;  // in place of the run loop
    NSURLRequest request;
    // These three flags go from false to true and not back, and start does nothing once one of
    // them is set, so a connection runs at most once.
    bool started = false;
    bool cancelled = false;
    bool ended = false;
    std::deque<NSData> pending;
    std::size_t pendingBytes = 0;
    // Set by onData when it refuses a chunk, cleared by the delivery that empties pending and then
    // posts the resume. While it is set the idle time-out stands still.
    bool receivePaused = false;

    // The loader thread's alone.
    CURL* easy = nullptr;
    // libcurl does not copy this list, so it has to live until the easy handle is cleaned up.
    curl_slist* headerList = nullptr;
    std::shared_ptr<const NSData> body;  // shared with the request, never copied
    std::shared_ptr<NSInputStream> bodyStream;
    bool uploadPaused = false;
    int redirects = 0;
    int status = 0;
    NSHTTPHeaderFields headers;
    // When set, it marks the transfer as a redirect: onData then keeps the body in redirectBody
    // instead of delivering it, and finished hands over to redirect.
    NSHTTPURLResponsePtr redirectResponse;
    NSData redirectBody;
    // A 401 with a challenge, held back for the delegate; the credential it gave, and how many it gave.
    NSHTTPURLResponsePtr challengeResponse;
    NSData challengeBody;
    std::optional<NSURLCredential> credential;
    std::string credentialMethod;
    long credentialsGiven = 0;
    LoaderClock::time_point lastActivity;
    LoaderClock::duration idleTimeout{};
    // The last totals onProgress saw; a difference from them is what counts as progress.
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // Runs the call on the run loop unless the connection was cancelled meanwhile.
    void deliver(std::function<void(NSURLConnection&, NSURLConnectionDelegate&)> call, bool last = false);
    void end();
};

namespace {

// The one thread that drives every transfer through libcurl's multi interface.
class URLLoaderThread {
public:
    static URLLoaderThread& shared() {
        // Never destroyed: transfers may still be under way when the process ends.
        static URLLoaderThread* loader = new URLLoaderThread();
        return *loader;
    }

    // Brings work onto the loader thread, which alone touches the easy handles. Commands run in
    // the order posted, so a stop posted after a begin finds the transfer that begin set up.
    void post(std::function<void()> command) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(command));
        }
        // Without this the command could wait until the poll's time runs out, up to a second. A
        // wakeup sent while the loop is not polling is not lost: the next poll returns at once.
        curl_multi_wakeup(multi_);
    }

    void begin(const std::shared_ptr<NSURLConnection::Core>& core);
    void stop(const std::shared_ptr<NSURLConnection::Core>& core);
    // The handle may be gone by now, as the transfer can end between the post and this call.
    // Resuming may call onData from within, with the chunk it refused before. It also lifts a
    // pause of the upload; onBodyRead pauses that again if the stream still has nothing.
    void resumeReceiving(const std::shared_ptr<NSURLConnection::Core>& core) {
        if (core->easy) curl_easy_pause(core->easy, CURLPAUSE_CONT);
    }

private:
    URLLoaderThread() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        std::thread loop([this] { this->loop(); });
        // Taken before detach, after which the thread object no longer names the thread. It is
        // read in stopAtExit alone, which is registered after this assignment.
        loopThread_ = loop.get_id();
        loop.detach();
        // Registered after TLS set itself up, so it runs before TLS's own exit handler frees what a
        // transfer under way is reading.
        std::atexit(&URLLoaderThread::stopAtExit);
    }

    // Parks the loop at process exit, waiting a few seconds at most for the transfer step under way.
    static void stopAtExit() {
        URLLoaderThread& loader = shared();
        // When exit is called on the loader thread itself, the loop cannot get back to its check
        // of stopping_, and the wait below would last its full five seconds.
        if (std::this_thread::get_id() == loader.loopThread_) return;
        std::unique_lock lock(loader.mutex_);
        loader.stopping_ = true;
        curl_multi_wakeup(loader.multi_);
        // Waiting releases the mutex, which lets the loop take it, see stopping_ and set ended_.
        loader.loopEnded_.wait_for(lock, std::chrono::seconds(5), [&] { return loader.ended_; });
    }

    void loop();
    void finished(CURL* easy, CURLcode result);
    void fail(const std::shared_ptr<NSURLConnection::Core>& core, NSErrorPtr error);
    void redirect(const std::shared_ptr<NSURLConnection::Core>& core);
    void challenge(const std::shared_ptr<NSURLConnection::Core>& core);
    void endChallenge(const NSURLConnection::Core& core);
    void release(NSURLConnection::Core& core);
    static void letBodyGo(NSURLConnection::Core& core);
    int checkIdleAndPausedTransfers();

    // libcurl calls these on the loader thread, from within calls such as curl_multi_perform. The
    // context is the plain Core pointer that begin gave it.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context);
    static std::size_t onData(char* data, std::size_t size, std::size_t count, void* context);
    static std::size_t onBodyRead(char* buffer, std::size_t size, std::size_t count, void* context);
    static int onProgress(void* context, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

    CURLM* multi_ = nullptr;
    // Guards commands_, stopping_ and ended_. active_ and awaited_ are used on the loader thread
    // alone and need no lock.
    std::mutex mutex_;
    std::vector<std::function<void()>> commands_;
    std::thread::id loopThread_;
    bool stopping_ = false;
    bool ended_ = false;
    std::condition_variable loopEnded_;
    // Entries are added at the end of begin and removed by release. A connection whose delegate is
    // still deciding on a redirect or a challenge is therefore not in here, and the idle check
    // does not see it.
    std::map<CURL*, std::shared_ptr<NSURLConnection::Core>> active_;
    // Challenges waiting for the delegate's answer, withdrawn at their deadline.
    struct AwaitedChallenge {
        std::shared_ptr<NSURLConnection::Core> core;
        NSURLAuthenticationChallengePtr challenge;
        LoaderClock::time_point deadline;
    };
    std::vector<AwaitedChallenge> awaited_;
};

// Each turn runs the posted commands, lets libcurl move its transfers on, passes completed ones to
// finished, and sleeps until there is socket activity, a wakeup or the next deadline.
void URLLoaderThread::loop() {
    for (;;) {
        std::vector<std::function<void()>> commands;
        {
            std::lock_guard lock(mutex_);
            // The process is exiting: the loop ends here, between transfer steps.
            if (stopping_) {
                ended_ = true;
                loopEnded_.notify_all();
                break;
            }
            // Taken out under the lock but run without it, so that post does not wait for a
            // command to finish and a command may itself post.
            commands.swap(commands_);
        }
        for (auto& command : commands) command();
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            // finished may remove the handle, which makes the message invalid; its fields are read
            // as arguments before the call and the message is not touched afterwards.
            if (message->msg == CURLMSG_DONE) finished(message->easy_handle, message->data.result);
        }
        // Comes after the messages, so a transfer that completed in this turn has left active_ and
        // cannot be timed out.
        int waitMs = checkIdleAndPausedTransfers();
        curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
    // The thread stays, idle, until the process is gone: what it holds is still its own.
    std::unique_lock lock(mutex_);
    loopEnded_.wait(lock, [] { return false; });
}

// Fails transfers idle beyond their time-out and resumes uploads whose stream has bytes again;
// returns how long the loop may wait.
int URLLoaderThread::checkIdleAndPausedTransfers() {
    auto now = LoaderClock::now();
    // The longest sleep; nearer deadlines and paused uploads shorten it.
    int waitMs = 1000;
    std::vector<std::shared_ptr<NSURLConnection::Core>> idle;
    for (auto& [easy, core] : active_) {
        if (core->uploadPaused) {
            auto status = core->bodyStream->streamStatus();
            // A stream at its end or in error has no bytes to offer but is resumed all the same:
            // only another call of onBodyRead can tell libcurl that the body is over or has
            // failed.
            if (core->bodyStream->hasBytesAvailable() || status == NSStreamStatusAtEnd || status == NSStreamStatusError ||
                status == NSStreamStatusClosed) {
                // Cleared before the resume, so that a new pause asked for by onBodyRead in the
                // meantime is not overwritten.
                core->uploadPaused = false;
                curl_easy_pause(easy, CURLPAUSE_CONT);
            }
            // Streams that do not call the readability handler are found by looking every 5
            // milliseconds. The wait still counts as idle time: a stream that stays empty beyond
            // the time-out fails the request.
            waitMs = std::min(waitMs, 5);
        }
        bool receivePaused;
        {
            std::lock_guard lock(core->mutex);
            receivePaused = core->receivePaused;
        }
        // Time spent waiting for our own run loop is not the peer's silence.
        if (receivePaused) {
            // Moving the mark along gives the peer a full idle period again once the pause ends.
            core->lastActivity = now;
            continue;
        }
        auto deadline = core->lastActivity + core->idleTimeout;
        if (deadline <= now) {
            // Only collected here, because fail erases the entry from active_ and would invalidate
            // the iterator of this loop.
            idle.push_back(core);
        } else {
            // duration_cast cuts off fractions, so 0.4 milliseconds left would become a wait of 0
            // and the loop would spin until the deadline; the added 1 prevents that.
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            waitMs = std::min<int>(waitMs, static_cast<int>(ms));
        }
    }
    for (auto& core : idle) {
        NSURL url = core->request.URL();
        fail(core, connectionError(NSURLErrorTimedOut, "The request timed out.", url));
    }
    for (std::size_t at = 0; at < awaited_.size();) {
        const auto& waiting = awaited_[at];
        if (waiting.deadline > now) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.deadline - now).count() + 1;
            waitMs = std::min<int>(waitMs, static_cast<int>(ms));
            ++at;
            continue;
        }
        // Copied out first, since the erase below leaves the reference `waiting` without its
        // entry. The index then stays as it is, because the next entry moves into this place.
        auto core = waiting.core;
        auto challenge = waiting.challenge;
        awaited_.erase(awaited_.begin() + static_cast<std::ptrdiff_t>(at));
        // False means the delegate has answered just now; the command its answer posted carries
        // the exchange on, so it must not fail here.
        if (!challenge->withdraw()) continue;
        // Must come before fail, whose delivery is the last one: after it the connection has ended
        // and deliver drops further calls.
        core->deliver([challenge](NSURLConnection& c, NSURLConnectionDelegate& d) { d.connectionDidCancelAuthenticationChallenge(c, challenge); });
        fail(core, connectionError(NSURLErrorTimedOut, "The request timed out.", core->request.URL()));
    }
    return waitMs;
}

// Sets up one transfer for the Core's current request, on the loader thread: at the start, after a
// redirect and after a credential. The previous handle must have been released, because core->easy
// is overwritten.
void URLLoaderThread::begin(const std::shared_ptr<NSURLConnection::Core>& core) {
    NSURLRequest request;
    {
        std::lock_guard lock(core->mutex);
        // A cancel may have come while the command was queued; no handle is made then.
        if (core->cancelled) return;
        request = core->request;
    }
    // No handle exists yet, so this failure and the next are delivered directly instead of through
    // fail. The true argument ends the connection after the call.
    if (!request.URL()) {
        core->deliver([url = request.URL()](NSURLConnection& c, NSURLConnectionDelegate& d) {
            d.connectionDidFailWithError(c, connectionError(NSURLErrorBadURL, "bad URL", url));
        }, true);
        return;
    }
    if (!isLoadableScheme(request.URL())) {
        core->deliver([url = request.URL()](NSURLConnection& c, NSURLConnectionDelegate& d) {
            d.connectionDidFailWithError(c, connectionError(NSURLErrorUnsupportedURL, "unsupported URL", url));
        }, true);
        return;
    }
    CURL* easy = curl_easy_init();
    core->easy = easy;
    core->status = 0;
    core->headers.clear();
    // A redirect answer left from the previous transfer would make onData withhold the new body
    // and finished follow the old redirect once more.
    core->redirectResponse.reset();
    core->redirectBody.clear();
    core->challengeResponse.reset();
    core->challengeBody.clear();
    core->uploaded = 0;
    core->downloaded = 0;
    core->errorText[0] = 0;
    core->lastActivity = LoaderClock::now();
    // Zero or less counts as 60 seconds. The value limits silence, not the whole transfer: with 30
    // seconds, a download that brings some bytes every 20 seconds goes on as long as it needs.
    double timeout = request.timeoutInterval() > 0 ? request.timeoutInterval() : 60.0;
    core->idleTimeout = std::chrono::duration_cast<LoaderClock::duration>(std::chrono::duration<double>(timeout));

    // libcurl copies string options, so the temporary text may go after the call.
    curl_easy_setopt(easy, CURLOPT_URL, request.URL().absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must hand the redirect answer over instead of following it, because the delegate is
    // asked first and redirect adjusts the method and body.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which does not work reliably in a
    // process with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, core.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, core->errorText);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
    // Empty until a challenge was answered, so the first request of a connection goes out without
    // a user or password.
    if (core->credential) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, core->credential->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, core->credential->password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                         core->credentialMethod == NSURLAuthenticationMethodHTTPDigest ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard lock(testTrustMutex);
        if (!testTrustedCertificateFile().empty()) {
            // The file takes the place of the default bundle, and clearing CAPATH drops the
            // default directory, so a test does not pass by way of the system's own certificates.
            // libcurl copies the path, so the lock need not last longer.
            curl_easy_setopt(easy, CURLOPT_CAINFO, testTrustedCertificateFile().c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &URLLoaderThread::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, core.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLLoaderThread::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, core.get());
    // Progress calls are off by default. Upload reports depend on them, and so does part of the
    // idle check.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &URLLoaderThread::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, core.get());

    // A name without a value removes the header libcurl would otherwise add to larger uploads, so
    // the body does not wait for the server's 100 answer.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : request.allHTTPHeaderFields()) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    core->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    const std::string& method = request.HTTPMethod();
    core->bodyStream = request.HTTPBodyStream();
    core->body = request.HTTPBodyBytes();
    // A GET with a body does not match here and goes to the last branch, where CURLOPT_POST makes
    // libcurl send the body and CURLOPT_CUSTOMREQUEST puts GET back on the request line. HEAD goes
    // out without a body even when the request has one.
    if (method == "GET" && !core->bodyStream && !core->body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (core->bodyStream) {
            if (core->bodyStream->streamStatus() == NSStreamStatusNotOpen) core->bodyStream->open();
            // A stream that tells when it has bytes again ends the wait of a paused upload at once.
            core->bodyStream->setReadabilityHandler([multi = multi_] { curl_multi_wakeup(multi); });
            // -1 tells libcurl that the size is not known. A declared "12" gives 12; text that
            // does not start with a number, or a number out of range, makes std::stoll throw and
            // counts as unknown too.
            curl_off_t length = -1;
            if (auto declared = request.valueForHTTPHeaderField("Content-Length")) {
                try {
                    length = std::stoll(*declared);
                } catch (...) {
                    length = -1;
                }
            }
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &URLLoaderThread::onBodyRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, core.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
        } else if (core->body || method == "POST" || method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(core->body ? core->body->size() : 0));
            // libcurl does not copy these bytes; core->body keeps them alive until release. The
            // size is given explicitly because libcurl would otherwise measure the data as text,
            // up to the first zero byte.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, core->body ? core->body->data() : nullptr);
        }
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // This entry owns the Core whose plain pointer libcurl was given above, for as long as the
    // handle is in use.
    active_[easy] = core;
    curl_multi_add_handle(multi_, easy);
}

// Takes the transfer out of libcurl and does nothing when there is none. fail relies on that after
// a challenge, when the transfer that brought the 401 is already gone.
void URLLoaderThread::release(NSURLConnection::Core& core) {
    if (!core.easy) return;
    // The order matters: a handle leaves the multi handle before it is cleaned up, and the header
    // list is freed last because the handle points to it until then.
    curl_multi_remove_handle(multi_, core.easy);
    curl_easy_cleanup(core.easy);
    curl_slist_free_all(core.headerList);
    // A stream may outlive its transfer; without its handler it no longer wakes the loader.
    if (core.bodyStream) core.bodyStream->setReadabilityHandler(nullptr);
    core.body.reset();
    // Needs core.easy as the key, so it comes before the pointer is cleared. This may drop the
    // map's reference to the Core, so a caller must hold one of its own.
    active_.erase(core.easy);
    core.easy = nullptr;
    core.headerList = nullptr;
    core.uploadPaused = false;
}

// A transfer that ended needs its body no more: the loader lets go of the bytes before the delegate
// hears of the end, so whatever the delegate starts next finds them released, not still held here.
void URLLoaderThread::letBodyGo(NSURLConnection::Core& core) {
    // currentRequest may be copying the request on another thread. Once the body is let go, that
    // method returns the request with an empty body.
    std::lock_guard lock(core.mutex);
    if (!core.request.HTTPBody().empty()) core.request.setHTTPBody(NSData());
}

// Posted by cancel. A begin queued earlier has run by now, and one queued later sees the cancelled
// flag and returns, so neither leaves a transfer behind.
void URLLoaderThread::stop(const std::shared_ptr<NSURLConnection::Core>& core) {
    release(*core);
}

void URLLoaderThread::fail(const std::shared_ptr<NSURLConnection::Core>& core, NSErrorPtr error) {
    release(*core);
    letBodyGo(*core);
    core->deliver([error](NSURLConnection& c, NSURLConnectionDelegate& d) { d.connectionDidFailWithError(c, error); },
                  true);
}

// Sorts a completed transfer into redirect, challenge, failure or plain end. A redirect or
// challenge counts only if its answer arrived whole: an error while its body was coming in fails
// the request instead.
void URLLoaderThread::finished(CURL* easy, CURLcode result) {
    auto found = active_.find(easy);
    if (found == active_.end()) return;
    // A copy, because release erases the entry that `found` points to.
    auto core = found->second;
    if (result == CURLE_OK && core->redirectResponse) {
        redirect(core);
        return;
    }
    if (result == CURLE_OK && core->challengeResponse) {
        challenge(core);
        return;
    }
    if (result != CURLE_OK) {
        long osErrno = 0;
        // Has to be read before fail, which cleans up the handle.
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        std::string text = core->errorText[0] ? core->errorText : curl_easy_strerror(result);
        fail(core, connectionError(urlErrorCodeForCurlResult(result, osErrno), text, core->request.URL()));
        return;
    }
    release(*core);
    letBodyGo(*core);
    core->deliver([](NSURLConnection& c, NSURLConnectionDelegate& d) { d.connectionDidFinishLoading(c); }, true);
}

// A redirect answer is complete: the delegate chooses the next request on its run loop, and the loader
// sends it; refused, the redirect answer stands as the response.
void URLLoaderThread::redirect(const std::shared_ptr<NSURLConnection::Core>& core) {
    // The delegate may take its time to decide, so the old handle does not wait for it; begin
    // makes a new one.
    release(*core);
    auto response = core->redirectResponse;
    auto body = core->redirectBody;
    NSURLRequest next = core->request;
    auto location = response->valueForHTTPHeaderField("Location");
    // Location may be relative, so it is resolved against the URL that was just asked for.
    NSURL target = location ? NSURL::URLWithStringRelativeToURL(trimmedHeaderText(*location), core->request.URL()) : NSURL();
    // Delivers the kept answer as if it were an ordinary one, with response, body and end in a
    // single call. It holds what it needs by value because it may run later, on the delegate's
    // thread.
    auto acceptAsResponse = [core, response, body] {
        core->deliver([response, body](NSURLConnection& c, NSURLConnectionDelegate& d) {
            d.connectionDidReceiveResponse(c, response);
            if (!body.empty()) d.connectionDidReceiveData(c, body);
            d.connectionDidFinishLoading(c);
        }, true);
    };
    if (!target || !isLoadableScheme(target)) {
        acceptAsResponse();
        return;
    }
    if (++core->redirects > kConnectionMaximumRedirects) {
        fail(core, connectionError(NSURLErrorHTTPTooManyRedirects, "too many HTTP redirects", core->request.URL()));
        return;
    }
    next.setURL(target);
    int status = response->statusCode();
    // A 303 turns the request into a GET whatever it was; 301 and 302 do so for POST alone. A POST
    // answered with 302 goes on as a GET without a body, a PUT answered with 302 stays a PUT, and
    // 307 and 308 keep method and body. The two content headers go because they describe the
    // dropped body.
    if (status == 303 || ((status == 301 || status == 302) && next.HTTPMethod() == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(NSData());
        next.removeHTTPHeaderField("Content-Type");
        next.removeHTTPHeaderField("Content-Length");
    }
    core->deliver([core, next, response, acceptAsResponse](NSURLConnection& c, NSURLConnectionDelegate& d) {
        // The delegate may return the proposed request, another one in its place, or none.
        auto chosen = d.connectionWillSendRequest(c, next, response);
        if (!chosen) {
            acceptAsResponse();
            return;
        }
        {
            std::lock_guard lock(core->mutex);
            core->request = *chosen;
        }
        // This runs on the delegate's thread, while the handles belong to the loader's, so begin
        // is posted instead of called. If the connection is cancelled in between, begin notices.
        URLLoaderThread::shared().post([core] { URLLoaderThread::shared().begin(core); });
    });
}

// A 401 that names Basic or Digest is complete: the delegate decides on its run loop whether it answers
// the challenge; the loader sends the request again with the credential it gives.
void URLLoaderThread::challenge(const std::shared_ptr<NSURLConnection::Core>& core) {
    release(*core);
    auto response = core->challengeResponse;
    auto body = core->challengeBody;
    core->challengeResponse.reset();
    core->challengeBody.clear();
    // Has a value here, because onHeader kept this response only after the same call had given
    // one.
    const NSURLProtectionSpace space = *NSURLProtectionSpace::fromChallengeResponse(*response);
    auto acceptAsResponse = [core, response, body] {
        URLLoaderThread::shared().letBodyGo(*core);
        core->deliver([response, body](NSURLConnection& c, NSURLConnectionDelegate& d) {
            d.connectionDidReceiveResponse(c, response);
            if (!body.empty()) d.connectionDidReceiveData(c, body);
            d.connectionDidFinishLoading(c);
        }, true);
    };
    // The answers come on the delegate's thread; the loader acts on them on its own.
    NSURLAuthenticationChallenge::Answers answers{
        [core, method = space.authenticationMethod](const NSURLCredential& credential) {
            URLLoaderThread::shared().post([core, method, credential] {
                URLLoaderThread::shared().endChallenge(*core);
                core->credential = credential;
                core->credentialMethod = method;
                // Counted when given, so that the next challenge reports it as refused: the first
                // challenge says 0, the one after a wrong password says 1.
                ++core->credentialsGiven;
                URLLoaderThread::shared().begin(core);
            });
        },
        [core, acceptAsResponse] {
            URLLoaderThread::shared().post([core, acceptAsResponse] {
                URLLoaderThread::shared().endChallenge(*core);
                acceptAsResponse();
            });
        },
        [core] {
            URLLoaderThread::shared().post([core] {
                URLLoaderThread::shared().endChallenge(*core);
                URLLoaderThread::shared().fail(core, connectionError(NSURLErrorUserCancelledAuthentication,
                                                                     "The authentication was cancelled.", core->request.URL()));
            });
        }};
    auto challenge = std::make_shared<NSURLAuthenticationChallenge>(space, core->credentialsGiven, response, std::move(answers));
    // The release above ended the idle check for this connection, so the wait gets its own
    // deadline. With a time-out of 30 seconds the delegate has 30 seconds from here, including the
    // time the call below waits in its queue.
    awaited_.push_back({core, challenge, LoaderClock::now() + core->idleTimeout});
    core->deliver([challenge, acceptAsResponse](NSURLConnection& c, NSURLConnectionDelegate& d) {
        d.connectionShouldUseCredentialStorage(c);
        if (d.connectionCanAuthenticateAgainstProtectionSpace(c, challenge->protectionSpace())) {
            d.connectionDidReceiveAuthenticationChallenge(c, challenge);
        } else {
            // Declining the protection space has the same result as going on without a credential:
            // the 401 is delivered as the response.
            challenge->continueWithoutCredential();
        }
    });
}

// Run when an answer reaches the loader. Finding no entry is normal: the deadline may have passed
// after the delegate answered but before its command ran, and the entry was removed then.
void URLLoaderThread::endChallenge(const NSURLConnection::Core& core) {
    awaited_.erase(std::remove_if(awaited_.begin(), awaited_.end(), [&core](const AwaitedChallenge& waiting) {
                       return waiting.core.get() == &core;
                   }),
                   awaited_.end());
}

// Called for each header line, including the status line and the blank line at the end. The status
// line starts an answer, named lines collect in headers, and the blank line builds the response
// and decides whether it is kept for a redirect, kept for a challenge or delivered.
std::size_t URLLoaderThread::onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* core = static_cast<NSURLConnection::Core*>(context);
    std::size_t length = size * count;
    std::string line(data, length);
    core->lastActivity = LoaderClock::now();
    if (line.rfind("HTTP/", 0) == 0) {
        auto space = line.find(' ');
        // "HTTP/1.1 404 Not Found" gives 404, the number after the first space; a line without a
        // space gives 0.
        core->status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        // One transfer can bring several answers, such as a 100 before the final one, and their
        // headers must not mix.
        core->headers.clear();
        // The answer a Digest exchange gets before it sends its credential is not the one that counts.
        core->challengeResponse.reset();
        core->challengeBody.clear();
        return length;
    }
    std::string trimmed = trimmedHeaderText(line);
    if (!trimmed.empty()) {
        auto colon = trimmed.find(':');
        // Such a line is skipped. Returning the full length tells libcurl to go on; another number
        // would abort the transfer.
        if (colon == std::string::npos) return length;
        std::string name = trimmedHeaderText(trimmed.substr(0, colon));
        std::string value = trimmedHeaderText(trimmed.substr(colon + 1));
        auto it = core->headers.find(name);
        if (it == core->headers.end()) {
            core->headers.emplace(name, value);
        } else {
            // A name that comes again is joined to the first: values a and b become "a, b", in
            // order of arrival.
            it->second += ", " + value;
        }
        return length;
    }
    if (core->status >= 100 && core->status < 200) return length;  // an interim answer; the real one follows
    NSURL url = core->request.URL();
    auto response = std::make_shared<NSHTTPURLResponse>(url, core->status, core->headers);
    // Without a Location there is nowhere to go, so such an answer is delivered like any other.
    if (isRedirectStatus(core->status) && response->valueForHTTPHeaderField("Location")) {
        core->redirectResponse = response;
        return length;
    }
    if (core->status == 401 && NSURLProtectionSpace::fromChallengeResponse(*response)) {
        core->challengeResponse = response;
        return length;
    }
    core->deliver([response](NSURLConnection& c, NSURLConnectionDelegate& d) { d.connectionDidReceiveResponse(c, response); });
    return length;
}

std::size_t URLLoaderThread::onData(char* data, std::size_t size, std::size_t count, void* context) {
    auto* core = static_cast<NSURLConnection::Core*>(context);
    std::size_t length = size * count;
    core->lastActivity = LoaderClock::now();
    if (core->redirectResponse) {
        // The size is tested before the append, so the kept body can pass the limit by part of one
        // chunk. Later chunks are dropped, but the transfer still runs to its end.
        if (core->redirectBody.size() < kConnectionPendingDataLimit) core->redirectBody.insert(core->redirectBody.end(), data, data + length);
        return length;
    }
    if (core->challengeResponse) {
        if (core->challengeBody.size() < kConnectionPendingDataLimit) core->challengeBody.insert(core->challengeBody.end(), data, data + length);
        return length;
    }
    {
        std::lock_guard lock(core->mutex);
        // Claiming the bytes keeps libcurl going quietly until the posted stop releases the
        // transfer.
        if (core->cancelled) return length;
        // Tested before the append: with 1,048,575 bytes waiting, a chunk of 16,384 is still taken
        // and makes 1,064,959, and the next one pauses the transfer.
        if (core->pendingBytes >= kConnectionPendingDataLimit) {
            // Resuming a paused upload lifts the receiving pause as well, so libcurl can come here
            // while the flag is already set; only the first refusal counts.
            if (!core->receivePaused) ++receivePauses;
            core->receivePaused = true;
            // libcurl keeps the refused chunk and offers it again after the resume, so it must not
            // be put into pending here.
            return CURL_WRITEFUNC_PAUSE;
        }
        core->pending.emplace_back(data, data + length);
        core->pendingBytes += length;
    }
    NSURLConnection::Core* raw = core;
    core->deliver([raw](NSURLConnection& c, NSURLConnectionDelegate& d) {
        std::deque<NSData> chunks;
        bool resume = false;
        {
            std::lock_guard lock(raw->mutex);
            // Each chunk queues a delivery, but the first one to run takes all that is waiting,
            // and the later ones may find nothing. Queue, byte count and pause flag change in one
            // locked step, so onData does not see them disagree.
            chunks.swap(raw->pending);
            raw->pendingBytes = 0;
            resume = raw->receivePaused;
            raw->receivePaused = false;
        }
        if (resume) {
            // The core outlives this call: the delivery holds the connection, which holds it.
            auto core = c.coreForLoader();
            URLLoaderThread::shared().post([core] { URLLoaderThread::shared().resumeReceiving(core); });
        }
        for (const auto& chunk : chunks) {
            {
                std::lock_guard lock(raw->mutex);
                // Asked again before each chunk, because the delegate may cancel while it handles
                // the one before.
                if (raw->cancelled) return;
            }
            d.connectionDidReceiveData(c, chunk);
        }
    });
    return length;
}

// Hands libcurl the next bytes of the body stream. A read that gives 0 does not say why, so the
// stream's status decides: at its end the body is complete, otherwise the stream has nothing yet
// and the upload pauses.
std::size_t URLLoaderThread::onBodyRead(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* core = static_cast<NSURLConnection::Core*>(context);
    long n = core->bodyStream->read(reinterpret_cast<std::uint8_t*>(buffer), size * count);
    if (n > 0) {
        core->lastActivity = LoaderClock::now();
        return static_cast<std::size_t>(n);
    }
    if (n < 0 || core->bodyStream->streamStatus() == NSStreamStatusError) return CURL_READFUNC_ABORT;
    if (core->bodyStream->streamStatus() == NSStreamStatusAtEnd) return 0;
    // The idle check looks for this flag to know which uploads to resume.
    core->uploadPaused = true;
    return CURL_READFUNC_PAUSE;
}

// libcurl calls this again and again, also with unchanged numbers. Only a change renews
// lastActivity; otherwise a silent peer would not time out.
int URLLoaderThread::onProgress(void* context, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* core = static_cast<NSURLConnection::Core*>(context);
    if (dlnow != core->downloaded) {
        core->downloaded = dlnow;
        core->lastActivity = LoaderClock::now();
    }
    if (ulnow != core->uploaded) {
        // libcurl reports totals, while the delegate also gets the step: after 1000, a report of
        // 1500 gives 500 written and 1500 in total.
        long long written = ulnow - core->uploaded;
        core->uploaded = ulnow;
        core->lastActivity = LoaderClock::now();
        // For a stream this is the size libcurl knows, or -1 when it knows none.
        long long expected = core->bodyStream ? (ultotal > 0 ? ultotal : -1)
                                              : static_cast<long long>(core->body ? core->body->size() : 0);
        core->deliver([written, total = static_cast<long long>(ulnow), expected](NSURLConnection& c,
                                                                                  NSURLConnectionDelegate& d) {
            d.connectionDidSendBodyData(c, written, total, expected);
        });
    }
    return 0;
}

}  // namespace

// Queues one delegate call. The flags are tested here and again when the block runs, since a
// cancel may come while it waits. Before start there is no keepAlive, so nothing is delivered.
void NSURLConnection::Core::deliver(std::function<void(NSURLConnection&, NSURLConnectionDelegate&)> call, bool last) {
    NSRunLoop* loop;
    std::shared_ptr<DispatchQueue> queue;
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard lock(mutex);
        if (cancelled || ended) return;
        loop = runLoop;
        queue = delegateQueue;
        connection = keepAlive;
    }
    if ((!loop && !queue) || !connection) return;
    // `this` is captured as a plain pointer; the captured connection owns the Core and keeps it
    // alive until the block is done.
    auto block = [this, connection, call = std::move(call), last] {
        std::shared_ptr<NSURLConnectionDelegate> target;
        {
            std::lock_guard lock(mutex);
            if (cancelled || ended) return;
            target = delegate;
        }
        // Called without the mutex, because the delegate may call cancel or currentRequest, which
        // lock it.
        if (target) call(*connection, *target);
        if (last) end();
    };
    if (queue) {
        queue->async(std::move(block));
    } else {
        loop->performBlock(std::move(block));
    }
}

// The exchange is over: the run loop loses its source, and the connection its delegate and itself.
void NSURLConnection::Core::end() {
    // Swapped into locals so that they are destroyed after the lock is released: if this was the
    // last reference, the connection's destructor calls cancel, which takes the same mutex.
    std::shared_ptr<NSURLConnection> self;
    std::shared_ptr<NSURLConnectionDelegate> oldDelegate;
    NSRunLoop* loop = nullptr;
    {
        std::lock_guard lock(mutex);
        if (ended) return;
        ended = true;
        // Only start adds an input source, so a connection that never started has none to take
        // back. With a delegate queue runLoop is null.
        if (started) loop = runLoop;
        self.swap(keepAlive);
        oldDelegate.swap(delegate);
    }
    if (loop) loop->removeInputSource();
}

NSURLConnection::NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate)
    : originalRequest_(request), core_(std::make_shared<Core>()) {
    core_->request = request;
    core_->delegate = std::move(delegate);
}

// A running transfer holds its connection through keepAlive, so dropping the last outside
// reference does not stop it. This runs after the end, after a cancel, or for a connection that
// never started.
NSURLConnection::~NSURLConnection() {
    cancel();
}

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(const NSURLRequest& request,
                                                                        std::shared_ptr<NSURLConnectionDelegate> delegate,
                                                                        bool startImmediately) {
    auto connection = std::make_shared<NSURLConnection>(request, std::move(delegate));
    // Without an immediate start the caller can still choose a run loop or a queue; both choices
    // are ignored after start.
    if (startImmediately) connection->start();
    return connection;
}

void NSURLConnection::setTestTrustedCertificateFile(const std::string& path) {
    std::lock_guard lock(testTrustMutex);
    // Read when a transfer is set up, so transfers already under way keep what they had.
    testTrustedCertificateFile() = path;
}

long NSURLConnection::receivePauseCount() {
    return receivePauses.load();
}

void NSURLConnection::scheduleInRunLoop(NSRunLoop& runLoop, const std::string&) {
    std::lock_guard lock(core_->mutex);
    if (core_->started || core_->ended || core_->delegateQueue) return;
    core_->runLoop = &runLoop;
}

void NSURLConnection::unscheduleFromRunLoop(NSRunLoop& runLoop, const std::string&) {
    std::lock_guard lock(core_->mutex);
    if (!core_->started && core_->runLoop == &runLoop) core_->runLoop = nullptr;
}

void NSURLConnection::setDelegateQueue(std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(core_->mutex);
    if (core_->started || core_->ended) return;
    // A queue takes the place of a run loop chosen earlier. After a null queue, start falls back
    // to the run loop of the thread that calls it, unless one is scheduled.
    core_->delegateQueue = std::move(queue);
    if (core_->delegateQueue) core_->runLoop = nullptr;
}

void NSURLConnection::start() {
    {
        std::lock_guard lock(core_->mutex);
        if (core_->started || core_->cancelled || core_->ended) return;
        core_->started = true;
        if (!core_->delegateQueue) {
            if (!core_->runLoop) core_->runLoop = &NSRunLoop::currentRunLoop();
            core_->runLoop->addInputSource();
        }
        // From here the connection holds itself through its Core until end or cancel breaks the
        // circle, so the caller need not keep it. shared_from_this needs a connection owned by a
        // shared pointer, as connectionWithRequest makes it.
        core_->keepAlive = std::static_pointer_cast<NSURLConnection>(shared_from_this());
    }
    auto core = core_;
    URLLoaderThread::shared().post([core] { URLLoaderThread::shared().begin(core); });
}

// Blocks still queued see the flag and do not call the delegate; a call already running on another
// thread may still finish.
void NSURLConnection::cancel() {
    // May turn out to be the last reference to this object. As a local it lasts until the method
    // returns, so core_ stays usable below.
    std::shared_ptr<NSURLConnection> self;
    std::shared_ptr<NSURLConnectionDelegate> oldDelegate;
    NSRunLoop* loop = nullptr;
    bool started = false;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->cancelled || core_->ended) {
            core_->cancelled = true;
            return;
        }
        core_->cancelled = true;
        started = core_->started;
        if (started) loop = core_->runLoop;
        self.swap(core_->keepAlive);
        oldDelegate.swap(core_->delegate);
        core_->pending.clear();
    }
    if (loop) loop->removeInputSource();
    if (started) {
        auto core = core_;
        URLLoaderThread::shared().post([core] { URLLoaderThread::shared().stop(core); });
    }
}

// Returns a copy, since a redirect can replace the request on another thread.
NSURLRequest NSURLConnection::currentRequest() const {
    std::lock_guard lock(core_->mutex);
    return core_->request;
}

std::shared_ptr<NSURLConnection::Core> NSURLConnection::coreForLoader() const {
    return core_;
}

namespace {

// Gathers the answer for sendSynchronousRequest. Its methods run on the thread that turns the run
// loop and reads `done`, so it needs no lock.
class SynchronousConnectionCollector : public NSURLConnectionDelegate {
public:
    explicit SynchronousConnectionCollector(std::size_t maxBytes) : maxBytes(maxBytes) {}

    void connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& r) override {
        response = r;
        data.clear();
        // Refuses a large answer before its body arrives. The test in connectionDidReceiveData is
        // still needed, because a server need not declare a length. Testing for more than 0 first
        // keeps a negative length from becoming huge in the cast.
        if (r && r->expectedContentLength() > 0 && static_cast<unsigned long long>(r->expectedContentLength()) > maxBytes)
            failForLackOfSpace(connection);
    }
    void connectionDidReceiveData(NSURLConnection& connection, const NSData& d) override {
        // A refused redirect or a 401 brings response, body and end in one delivery, so a body can
        // still follow after its response was found too large.
        if (done) return;
        // Subtracting cannot wrap, since data stays within maxBytes, whereas a sum could overflow
        // at the largest limit. With a limit of 100 and 80 held, 20 more bytes pass and 21 fail.
        if (d.size() > maxBytes - data.size()) return failForLackOfSpace(connection);
        data.insert(data.end(), d.begin(), d.end());
    }
    void connectionDidFinishLoading(NSURLConnection&) override { done = true; }
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& e) override {
        error = e;
        done = true;
    }

    std::size_t maxBytes;
    NSHTTPURLResponsePtr response;
    NSData data;
    NSErrorPtr error;
    bool done = false;

private:
    void failForLackOfSpace(NSURLConnection& connection) {
        connection.cancel();
        data.clear();
        error = NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC,
                                         {{NSLocalizedDescriptionKey, "The answer is larger than the request may take."}});
        // After the cancel no finishing call comes, so without this the waiting loop would not
        // end.
        done = true;
    }
};

}  // namespace

NSData NSURLConnection::sendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponsePtr* response,
                                               NSErrorPtr* error) {
    return sendSynchronousRequest(request, response, error, std::numeric_limits<std::size_t>::max());
}

// Waits by running the calling thread's own run loop, which is where the collector's calls arrive.
// The connection is made without starting, so that this loop is set before the first call can
// come.
NSData NSURLConnection::sendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponsePtr* response,
                                               NSErrorPtr* error, std::size_t maxBytes) {
    auto collector = std::make_shared<SynchronousConnectionCollector>(maxBytes);
    auto connection = connectionWithRequest(request, collector, false);
    NSRunLoop& loop = NSRunLoop::currentRunLoop();
    connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
    connection->start();
    while (!collector->done) loop.runOnce(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // Handed out before the error is looked at, so a caller whose answer was too large still gets
    // its response.
    if (response) *response = collector->response;
    if (error) *error = collector->error;
    // Bytes that arrived before a failure are not returned: an answer cut off halfway gives empty
    // data and the error.
    if (collector->error) return {};
    return collector->data;
}
