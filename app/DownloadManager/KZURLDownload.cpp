#include "app/DownloadManager/KZURLDownload.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/DownloadManager/KZContentRange.h"
#include "app/DownloadManager/KZDownload.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

// Serialises choosing and creating destination files, so that two downloads never pick one free name.
std::mutex& destinationLock() {
    static std::mutex lock;
    return lock;
}

constexpr const char* kDownloadPathKey = "downloadPath";
constexpr const char* kDestinationPathKey = "destinationPath";
constexpr const char* kValidatorKey = "validator";
constexpr const char* kTotalKey = "bytesTotal";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void splitExtension(const std::string& path, std::string& base, std::string& extension) {
    const std::filesystem::path p(path);
    const std::string ext = p.extension().string();
    if (ext.empty() || ext == ".") {
        base = path;
        extension.clear();
    } else {
        base = path.substr(0, path.size() - ext.size());
        extension = ext.substr(1);
    }
}

NSErrorPtr statusError(int status) {
    return NSError::errorWithDomain(
        KZURLDownloadErrorDomain, status,
        {{NSLocalizedDescriptionKey, Value("The server answered " + std::to_string(status) + " (" +
                                           NSHTTPURLResponse::localizedStringForStatusCode(status) + ").")}});
}

}  // namespace

std::shared_ptr<KZURLDownload> KZURLDownload::initWithRequest(const NSURLRequest& request, std::weak_ptr<KZURLDownloadDelegate> delegate) {
    auto download = std::make_shared<KZURLDownload>(std::move(delegate));
    download->downloadURL_ = request.URL();
    download->startConnection(request);
    return download;
}

std::shared_ptr<KZURLDownload> KZURLDownload::initForHeaderOverwrite(const NSURLRequest& request, std::weak_ptr<KZURLDownloadDelegate> delegate,
                                                                     const std::string& path, std::int32_t headerSize) {
    auto download = std::make_shared<KZURLDownload>(std::move(delegate));
    download->deletesFileUponFailure_ = false;
    download->destinationFileCreated_ = true;
    download->isOverwritingHeader_ = true;
    download->headerSize_ = headerSize;
    download->destinationURL_ = NSURL::fileURLWithPath(path);
    download->downloadURL_ = request.URL();
    download->startConnection(request);
    return download;
}

std::shared_ptr<KZURLDownload> KZURLDownload::initWithResumeData(const NSData& record, std::weak_ptr<KZURLDownloadDelegate> delegate,
                                                                 const std::string& path) {
    auto download = std::make_shared<KZURLDownload>(std::move(delegate));
    download->resumeData_ = record;
    const Value archive = NSKeyedUnarchiver::unarchiveObjectWithData(record);
    const std::string* downloadPath = archive[kDownloadPathKey].asString();
    download->downloadURL_ = downloadPath ? NSURL::URLWithString(*downloadPath) : NSURL();
    const std::string* destination = archive[kDestinationPathKey].asString();
    if (!destination) {
        // Paused before the first answer: the caller's path is still the one to fill.
        if (!path.empty()) download->setDestination(path, false);
        download->startConnection(download->buildRequest(false));
        return download;
    }
    download->destinationFileCreated_ = true;
    download->destinationPathRequested_ = true;
    if (const std::string* validator = archive[kValidatorKey].asString()) download->validator_ = *validator;
    if (archive[kTotalKey].isNumber()) download->recordedTotal_ = archive[kTotalKey].integerValue();
    std::string stored = *destination;
    download->destinationURL_ = NSURL::fileURLWithPath(stored);
    if (!path.empty() && path != stored) {
        std::unique_lock lock(destinationLock());
        const NSURL moved = download->destinationURLWithPath(path, false, nullptr);
        if (NSFileManager::defaultManager().moveItemAtPath(stored, moved.path())) {
            download->destinationURL_ = moved;
            stored = moved.path();
            lock.unlock();
            if (auto listener = download->delegate()) listener->downloadDidCreateDestination(*download, stored);
        }
    }
    std::error_code error;
    if (fileExists(stored)) {
        const auto size = std::filesystem::file_size(stored, error);
        if (!error) {
            download->bytesReceived_ = static_cast<std::int64_t>(size);
        } else {
            NSErrorPtr openError;
            auto handle = NSFileHandle::fileHandleForWritingAtPath(stored, &openError);
            if (!handle) {
                if (auto listener = download->delegate()) listener->downloadDidFailWithError(*download, openError);
                return download;
            }
            handle->truncateFileAtOffset(0);
        }
    } else {
        NSFileManager::defaultManager().createFileAtPath(stored, {});
    }
    download->resumeOffset_ = download->bytesReceived_;
    download->startConnection(download->buildRequest(true));
    return download;
}

void KZURLDownload::setDestination(const std::string& path, bool allowOverwrite) {
    if (destinationPathRequested_) return;
    destinationPathRequested_ = true;
    requestedFileName_ = path;
    allowOverwrite_ = allowOverwrite;
}

NSURLRequest KZURLDownload::buildRequest(bool ranged) const {
    NSURLRequest request(downloadURL_, NSURLRequestReloadIgnoringLocalCacheData, 60.0);
    if (ranged) {
        request.setValueForHTTPHeaderField("bytes=" + std::to_string(resumeOffset_) + "-", "Range");
        if (!validator_.empty()) request.setValueForHTTPHeaderField(validator_, "If-Range");
    }
    return request;
}

void KZURLDownload::startConnection(NSURLRequest request) {
    request_ = std::move(request);
    connection_ = NSURLConnection::connectionWithRequest(request_, shared_from_this());
}

void KZURLDownload::cancel() {
    if (connection_) connection_->cancel();
    connection_.reset();
    stop();
}

std::optional<NSURLRequest> KZURLDownload::connectionWillSendRequest(NSURLConnection&, const NSURLRequest& request,
                                                                     const NSHTTPURLResponsePtr& redirectResponse) {
    const auto held = holdCallbackLock();
    if (auto listener = delegate()) return listener->downloadWillSendRequest(*this, request, redirectResponse);
    return request;
}

bool KZURLDownload::connectionShouldUseCredentialStorage(NSURLConnection&) {
    const auto held = holdCallbackLock();
    auto listener = delegate();
    return listener ? listener->downloadShouldUseCredentialStorage(*this) : true;
}

bool KZURLDownload::connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection& connection, const NSURLProtectionSpace& space) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return false;
    auto listener = delegate();
    return listener && listener->downloadCanAuthenticateAgainstProtectionSpace(*this, space);
}

void KZURLDownload::connectionDidReceiveAuthenticationChallenge(NSURLConnection& connection,
                                                                const NSURLAuthenticationChallengePtr& challenge) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return;
    if (auto listener = delegate()) listener->downloadDidReceiveAuthenticationChallenge(*this, challenge);
}

void KZURLDownload::connectionDidCancelAuthenticationChallenge(NSURLConnection& connection,
                                                               const NSURLAuthenticationChallengePtr& challenge) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return;
    if (auto listener = delegate()) listener->downloadDidCancelAuthenticationChallenge(*this, challenge);
}

std::string KZURLDownload::safeFileName(const std::string& suggested) {
    std::string name;
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) continue;
        name += (c == '/' || c == '\\') ? '_' : c;
    }
    for (std::size_t dots; (dots = name.find("..")) != std::string::npos;) name.erase(dots, 2);
    name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
    if (name.size() > 255) {
        std::size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        name.resize(cut);
    }
    return name.empty() ? "download" : name;
}

std::string KZURLDownload::nextAvailableFilePath(const std::string& base, const std::string& extension) {
    auto candidate = [&](const std::string& stem) { return extension.empty() ? stem : stem + "." + extension; };
    std::string path = candidate(base);
    for (int number = 2; fileExists(path); ++number) path = candidate(base + "-" + std::to_string(number));
    return path;
}

NSURL KZURLDownload::defaultDestinationURLFromResponse(const NSHTTPURLResponse& response) {
    std::string base;
    std::string extension;
    splitExtension(safeFileName(response.URL().lastPathComponent()), base, extension);
    if (extension.empty()) {
        const std::string& mime = response.MIMEType();
        const auto slash = mime.find('/');
        if (slash != std::string::npos && slash + 1 < mime.size()) extension = safeFileName(mime.substr(slash + 1));
    }
    const std::string folder = NSTemporaryDirectory();
    const std::string directory = (folder.empty() || folder.back() == '/') ? folder : folder + "/";
    return NSURL::fileURLWithPath(nextAvailableFilePath(directory + base, extension));
}

NSURL KZURLDownload::destinationURLWithPath(const std::string& path, bool allowOverwrite, const NSHTTPURLResponse* response) const {
    if (fileExists(path) && allowOverwrite) {
        NSFileManager::defaultManager().removeItemAtPath(path);
        return NSURL::fileURLWithPath(path);
    }
    std::string base;
    std::string extension;
    splitExtension(path, base, extension);
    if (extension.empty() && response) {
        const std::string mime = lowered(response->MIMEType());
        if (mime == "image/jpeg") extension = "jpg";
        if (mime == "image/png") extension = "png";
    }
    return NSURL::fileURLWithPath(nextAvailableFilePath(base, extension));
}

void KZURLDownload::chooseDestination(const NSHTTPURLResponsePtr& response) {
    if (destinationFileCreated_) return;
    std::unique_lock lock(destinationLock());
    std::string suggested;
    if (!destinationURL_ && !destinationPathRequested_) {
        destinationURL_ = defaultDestinationURLFromResponse(*response);
        suggested = destinationURL_.path();
    } else if (destinationPathRequested_) {
        destinationURL_ = destinationURLWithPath(requestedFileName_, allowOverwrite_, response.get());
    }
    const std::string path = destinationURL_.path();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const bool create = !fileExists(path);
    if (create) {
        NSFileManager::defaultManager().createFileAtPath(path, {});
        destinationFileCreated_ = true;
    }
    lock.unlock();
    auto listener = delegate();
    if (listener && !suggested.empty()) listener->downloadDecideDestinationWithSuggestedFilename(*this, suggested);
    if (listener && create) listener->downloadDidCreateDestination(*this, path);
}

void KZURLDownload::rememberValidator(const NSHTTPURLResponse& response) {
    if (auto tag = response.valueForHTTPHeaderField("ETag"); tag && !tag->empty()) {
        validator_ = *tag;
    } else if (auto modified = response.valueForHTTPHeaderField("Last-Modified"); modified && !modified->empty()) {
        validator_ = *modified;
    } else {
        validator_.clear();
    }
    recordedTotal_ = response.expectedContentLength();
}

void KZURLDownload::connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& response) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return;
    response_ = response;
    const int status = response->statusCode();
    // An error page is no part of the file: the download stops as on any failure.
    if (status < 200 || status > 299) {
        fail(statusError(status));
        return;
    }
    chooseDestination(response);
    NSErrorPtr openError;
    downloadFileHandle_ = NSFileHandle::fileHandleForWritingAtPath(destinationURL_.path(), &openError);
    if (!downloadFileHandle_) {
        if (connection_) connection_->cancel();
        connection_.reset();
        if (auto listener = delegate()) listener->downloadDidFailWithError(*this, openError);
        return;
    }
    if (status == 206) {
        checkRange(response);
        return;
    }
    bytesExpected_ = response->expectedContentLength();
    if (!isOverwritingHeader_) rememberValidator(*response);
    if (isOverwritingHeader_) {
        std::error_code error;
        const auto onDisk = std::filesystem::file_size(destinationURL_.path(), error);
        if (error || static_cast<std::uint64_t>(onDisk) < static_cast<std::uint64_t>(bytesExpected_)) {
            downloadFileHandle_->truncateFileAtOffset(0);
            isOverwritingHeader_ = false;
            headerSize_ = 0;
            rememberValidator(*response);
        }
    }
    if (isOverwritingHeader_) {
        downloadFileHandle_->seekToFileOffset(0);
    } else {
        downloadFileHandle_->truncateFileAtOffset(0);
    }
    if (auto listener = delegate()) listener->downloadDidReceiveResponse(*this, response);
}

void KZURLDownload::checkRange(const NSHTTPURLResponsePtr& response) {
    const auto header = response->valueForHTTPHeaderField("Content-Range");
    const auto range = header ? KZParseContentRange(*header) : std::nullopt;
    // A range the server could not vouch for, or one of a file whose size changed since the first
    // answer, is never spliced onto the part on disk.
    if (!range || range->first > resumeOffset_ || (recordedTotal_ >= 0 && range->total != recordedTotal_)) {
        restartFromBeginning();
        return;
    }
    bytesExpected_ = range->total;
    if (range->first == resumeOffset_) {
        downloadFileHandle_->seekToFileOffset(static_cast<std::uint64_t>(range->first));
    } else {
        downloadFileHandle_->truncateFileAtOffset(static_cast<std::uint64_t>(range->first));
    }
    bytesReceived_ = range->first;
    if (recordedTotal_ < 0) recordedTotal_ = range->total;
    if (auto listener = delegate()) listener->downloadWillResumeWithResponse(*this, response, range->first);
}

void KZURLDownload::restartFromBeginning() {
    if (connection_) connection_->cancel();
    connection_.reset();
    bytesReceived_ = 0;
    resumeOffset_ = 0;
    validator_.clear();
    recordedTotal_ = -1;
    if (downloadFileHandle_) downloadFileHandle_->truncateFileAtOffset(0);
    startConnection(buildRequest(false));
}

void KZURLDownload::connectionDidReceiveData(NSURLConnection& connection, const NSData& data) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get() || !downloadFileHandle_) return;
    auto listener = delegate();
    if (!isDownloading_) {
        isDownloading_ = true;
        if (listener) listener->downloadDidBegin(*this);
    }
    bytesReceived_ += static_cast<std::int64_t>(data.size());
    if (!isOverwritingHeader_) downloadFileHandle_->seekToEndOfFile();
    if (!downloadFileHandle_->writeData(data)) {
        fail(NSError::errorWithDomain(KZURLDownloadErrorDomain, 0,
                                      {{KZDownloadErrorInfoReasonKey, Value(KZDownloadErrorInfoReasonDiskWriteFailed)}}));
        return;
    }
    if (isOverwritingHeader_ && bytesReceived_ >= headerSize_) {
        if (connection_) connection_->cancel();
        connection_.reset();
        downloadFileHandle_->closeFile();
        downloadFileHandle_.reset();
        if (listener) listener->downloadDidFinish(*this);
        return;
    }
    if (listener) listener->downloadDidReceiveDataOfLength(*this, static_cast<std::uint32_t>(data.size()));
}

void KZURLDownload::connectionDidFinishLoading(NSURLConnection& connection) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return;
    connection_.reset();
    if (downloadFileHandle_) downloadFileHandle_->closeFile();
    downloadFileHandle_.reset();
    if (auto listener = delegate()) listener->downloadDidFinish(*this);
}

void KZURLDownload::connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error) {
    const auto held = holdCallbackLock();
    if (&connection != connection_.get()) return;
    fail(error);
}

void KZURLDownload::fail(const NSErrorPtr& error) {
    if (connection_) connection_->cancel();
    connection_.reset();
    stop();
    if (auto listener = delegate()) listener->downloadDidFailWithError(*this, error);
}

void KZURLDownload::stop() {
    if (downloadFileHandle_) downloadFileHandle_->closeFile();
    downloadFileHandle_.reset();
    resumeData_.clear();
    isDownloading_ = false;
    if (!request_.URL() || !destinationURL_) return;
    if (!deletesFileUponFailure_) {
        resumeData();
    } else if (fileExists(destinationURL_.path())) {
        NSFileManager::defaultManager().removeItemAtPath(destinationURL_.path());
    }
}

NSData KZURLDownload::resumeData() {
    const std::string url = request_.URL().absoluteString();
    if (url.empty()) return resumeData_;
    ValueDictionary record{{kDownloadPathKey, Value(url)}};
    if (destinationURL_) {
        record[kDestinationPathKey] = Value(destinationURL_.path());
        if (!validator_.empty()) record[kValidatorKey] = Value(validator_);
        if (recordedTotal_ >= 0) record[kTotalKey] = Value(static_cast<long long>(recordedTotal_));
    }
    resumeData_ = NSKeyedArchiver::archivedDataWithRootObject(Value(std::move(record)));
    return resumeData_;
}

NSData KZURLDownload::resumeDataFromResumeData(const NSData& record, const NSURL& url) {
    if (record.empty() || !url) return {};
    Value archive = NSKeyedUnarchiver::unarchiveObjectWithData(record);
    auto* dictionary = archive.asDictionary();
    if (!dictionary) return {};
    (*dictionary)[kDownloadPathKey] = Value(url.absoluteString());
    return NSKeyedArchiver::archivedDataWithRootObject(archive);
}
