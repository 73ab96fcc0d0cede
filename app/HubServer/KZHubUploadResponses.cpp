// The upload handlers of the hub's media API: init, upload status, chunks, the thumbnail image and
// the commit that moves the received file into Documents/Downloads/Hub and makes it a library item.

#include <sys/stat.h>

#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZHubServerUploadItem.h"
#include "app/HubServer/KZHubUploadChecksum.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "platform/foundation/home_files.h"
#include "platform/foundation/ns_url.h"

namespace {

const char* const hubUploadSaveFailure = "Could not save uploaded media file.";
const char* const hubUploadNoSpace = "Not enough free space for the upload.";

// "a/b.mp4" gives "b.mp4" and a name without a slash comes back whole. A trailing slash gives an
// empty string, which safeUploadFileName replaces.
std::string hubUploadLastComponent(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// What arrived must be what the sender sent: the commit's size and kzcs1 sum, when it gives them, are the
// received bytes' (`checksum` without the end padding). The error to answer, or none.
NSErrorPtr hubUploadCommitMismatch(const Value& json, std::uint64_t received, std::uint32_t checksum) {
    // The size is compared first because the padding below is worked out from `received`.
    if (json["file_size"] && static_cast<std::uint64_t>(json["file_size"].integerValue()) != received)
        return errorWithKZCode(400, "file_size " + json["file_size"].stringValue() + " does not match the " +
                                        std::to_string(received) + " bytes received");
    if (json["hashsum_type"].stringValue() == "kzcs1") {
        // The padding can be added only now, when the final size is known: 5 received bytes still
        // lack the 3 zeros that fill the second word, worth 0x01010100.
        const std::uint32_t sum = checksum + KZHubUploadChecksumPadding(received);
        // Naming the type without sending a sum counts as a mismatch. The cast keeps the low 32
        // bits, so a sender that writes the sum as a signed number also matches: -1 becomes
        // 0xFFFFFFFF.
        if (!json["hashsum"] || static_cast<std::uint32_t>(json["hashsum"].integerValue()) != sum)
            return errorWithKZCode(400, "hashsum does not match the bytes received");
    }
    return nullptr;
}

// Moves without ever replacing a file, and never through a link out of the home.
bool hubUploadMoveNoReplace(const std::string& from, const std::string& to) { return moveFileBelowHomeNoReplace(from, to); }

}  // namespace

// An empty path, a file that cannot be examined and an empty file all give 0. handleUploadImage
// relies on this: it has already refused a zero Content-Length, so 0 can never pass there for a
// complete image.
std::uint64_t KZMediaAPIHubResponse::fileSizeAtPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// Reduces a sender's name to one that can stand directly in a directory: "../x/clip.mp4" becomes
// "clip.mp4". Names that are empty, "." or "..", or that hold a control character, are replaced
// whole by a generated one, so the result differs from call to call for them.
std::string KZMediaAPIHubResponse::safeUploadFileName(const std::string& name) {
    const std::string last = hubUploadLastComponent(name);
    bool control = false;
    // The bytes must be read as unsigned: the bytes of a UTF-8 letter are 0x80 and above, and as
    // negative chars they would fall below 0x20 and count as control characters.
    for (unsigned char c : last) control = control || c < 0x20 || c == 0x7F;
    if (last.empty() || last == "." || last == ".." || control) return KZUniqueIdentifier::generateUUIDForFilename();
    return last;
}

// Returns the name the file ended up with, not its path, since it may differ from the preferred
// one. With strictFileName a failed first move is final; otherwise a second is tried under a
// generated prefix, as in "<uuid>_clip.mp4", which leaves the extension at the end. On nullopt
// neither move succeeded.
std::optional<std::string> KZMediaAPIHubResponse::moveFileAtPath(const std::string& path, const std::string& directory,
                                                                 const std::string& preferredFileName, bool strictFileName) {
    if (path.empty() || directory.empty() || preferredFileName.empty()) return std::nullopt;
    if (hubUploadMoveNoReplace(path, directory + "/" + preferredFileName)) return preferredFileName;
    if (strictFileName) return std::nullopt;
    const std::string unique = KZUniqueIdentifier::generateUUIDForFilename() + "_" + preferredFileName;
    if (hubUploadMoveNoReplace(path, directory + "/" + unique)) return unique;
    return std::nullopt;
}

// Gives an empty string when the parameter is missing, which the callers take as a reason not to
// look for a committed upload.
std::string KZMediaAPIHubResponse::uploadIDParameter() const {
    const auto id = requestAPIParameters_.find("upload_id");
    return id == requestAPIParameters_.end() ? std::string() : id->second.stringValue();
}

// Sets `error` exactly when it returns null, and writes through the pointer without a check, so
// callers must pass a real one. A committed upload's id may also end up here as invalid; the
// status and commit handlers look further before they answer with this error.
std::shared_ptr<KZHubServerUploadItem> KZMediaAPIHubResponse::uploadItemForParameters(NSErrorPtr* error) const {
    const auto id = requestAPIParameters_.find("upload_id");
    if (id == requestAPIParameters_.end()) {
        *error = errorWithKZCode(400, "Missing parameter upload_id");
        return nullptr;
    }
    auto upload = server_->uploadItemForUploadID(id->second.stringValue());
    if (!upload) *error = errorWithKZCode(400, "Invalid value for parameter upload_id");
    return upload;
}

void KZMediaAPIHubResponse::handleInitializeUpload(Completion completion) {
    // No upload item means that no further upload can be taken on, answered with 503 and not as a
    // fault in the request.
    auto upload = server_->beginUpload(peerAddress_);
    if (!upload) return completion(Value(), errorWithKZCode(503, "Too many uploads in progress."));
    if (const auto chunked = requestAPIParameters_.find("chunked"); chunked != requestAPIParameters_.end())
        upload->setChunked(chunked->second.boolValue());
    completion(Value(ValueDictionary{{"upload_id", Value(upload->uploadID())}}), nullptr);
}

void KZMediaAPIHubResponse::handleGetResumeOffset(Completion completion) {
    NSErrorPtr error;
    auto upload = uploadItemForParameters(&error);
    if (!upload) {
        // A committed upload holds all its bytes: a sender that never heard of the commit goes on to commit again.
        const std::string id = uploadIDParameter();
        const auto committed = id.empty() ? std::nullopt : server_->committedUploadForUploadID(id);
        // `error` still holds what uploadItemForParameters set, so a missing id and an unknown one
        // keep their own messages.
        if (!committed) return completion(Value(), error);
        return completion(Value(ValueDictionary{{"upload_id", Value(id)},
                                                {"offset", Value(static_cast<long long>(committed->receivedMediaFileSize))}}),
                          nullptr);
    }
    completion(Value(ValueDictionary{{"upload_id", Value(upload->uploadID())},
                                     {"offset", Value(static_cast<long long>(upload->receivedMediaFileSize()))}}),
               nullptr);
}

// Decides whether a chunk counts; it writes no bytes itself. The offset is tested before
// acceptChunk for a precise refusal, and again after a failure, because the upload's state may
// have changed in between. The answer carries the total received so far, the same figure
// handleGetResumeOffset reports.
void KZMediaAPIHubResponse::handleUploadChunk(Completion completion) {
    NSErrorPtr error;
    auto upload = uploadItemForParameters(&error);
    if (!upload) return completion(Value(), error);
    const auto offsetParameter = requestAPIParameters_.find("offset");
    // A chunk without an offset is taken to start at 0, the beginning of the file.
    const std::uint64_t offset =
        offsetParameter == requestAPIParameters_.end() ? 0 : static_cast<std::uint64_t>(offsetParameter->second.integerValue());
    auto fail = [&](int status, const std::string& text) { completion(Value(), errorWithKZCode(status, text)); };
    if (contentLength_ == 0) return fail(400, "Missing chunk Content-Length for upload " + upload->uploadID() + ": ");
    std::string message;
    if (!upload->isExpectedChunkOffset(offset, &message)) return fail(400, message);
    if (!upload->acceptChunk(offset, contentLength_)) {
        // Another request for these bytes took them first, or began after this one and took over.
        if (!upload->isExpectedChunkOffset(offset, &message)) return fail(400, message);
        // The order of the causes matters: a stale offset is the sender's to correct (400), a lack
        // of space is reported as 507, and only what neither explains becomes a 500.
        if (!KZHubServer::hasRoomForUploadBytes(contentLength_)) return fail(507, hubUploadNoSpace);
        return fail(500, "Failed to transfer chunk at offset " + std::to_string(offset) + " for upload: " + upload->uploadID());
    }
    // Read after acceptChunk, so that the offset includes this chunk.
    completion(Value(ValueDictionary{{"upload_id", Value(upload->uploadID())},
                                     {"offset", Value(static_cast<long long>(upload->receivedMediaFileSize()))}}),
               nullptr);
}

void KZMediaAPIHubResponse::handleUploadImage(Completion completion) {
    NSErrorPtr error;
    auto upload = uploadItemForParameters(&error);
    if (!upload) return completion(Value(), error);
    if (contentLength_ == 0)
        return completion(Value(), errorWithKZCode(400, "Missing image Content-Length for upload " + upload->uploadID() + ": "));
    // Space is asked about only when the image is incomplete, so an image that arrived whole is
    // accepted even if the disk has filled up since. For an incomplete one this test comes first,
    // to give the more telling 507 before the general 500 below.
    if (fileSizeAtPath(upload->temporaryImageFilePath()) != contentLength_ && !KZHubServer::hasRoomForUploadBytes(contentLength_))
        return completion(Value(), errorWithKZCode(507, hubUploadNoSpace));
    if (fileSizeAtPath(upload->temporaryImageFilePath()) != contentLength_)
        return completion(Value(), errorWithKZCode(500, "Failed to transfer image for upload: " + upload->uploadID()));
    // Stored only once the image is known to be complete; handleUploadCommit builds the
    // thumbnail's file name from it.
    if (const auto name = requestAPIParameters_.find("name"); name != requestAPIParameters_.end())
        upload->setImageFileName(name->second.stringValue());
    completion(Value(ValueDictionary{{"upload_id", Value(upload->uploadID())}}), nullptr);
}

// Turns the commit's JSON into library properties and touches neither the files nor the library.
// Returns nullopt only when no item id can be had.
std::optional<ValueDictionary> KZMediaAPIHubResponse::createMediaItemDictionaryFromJSONObject(const Value& json,
                                                                                              const std::string& originalFileName,
                                                                                              const std::string& assetPath,
                                                                                              const std::string& artworkPath) {
    std::optional<std::string> sourceID;
    if (json["source_id"]) sourceID = json["source_id"].stringValue();
    // A given source_id wins, even an empty one, which then fails below and is not replaced by a
    // derived id. The derived id depends on size and name alone, so the same file sent twice gets
    // the same id; handleUploadCommit tells the two apart.
    if (!sourceID && !originalFileName.empty() && json["file_size"])
        sourceID = KZMediaAPIHelper::sourceIDForFileSize(static_cast<std::uint64_t>(json["file_size"].integerValue()), originalFileName);
    if (!sourceID || sourceID->empty()) return std::nullopt;
    const NSURL assetURL = NSURL::fileURLWithPath(assetPath);
    // Both ids start out equal, and a commit may later change the persistent one. The location
    // value 2 makes the image response treat the item as local, since 2 & 27 is not zero.
    ValueDictionary properties{
        {KZMediaItemPropertyDeviceID, Value("KZLocalDeviceIdentifier")},
        {KZMediaItemPropertyAssetURL, Value(assetURL.absoluteString())},
        {KZMediaItemPropertyTitle, json["title"] ? Value(json["title"].stringValue()) : Value(originalFileName)},
        {KZMediaItemPropertyMediaType, Value(0x8000LL)},
        {KZMediaItemPropertyLocalFileLocation, Value(2LL)},
        {KZMediaItemPropertyLocalFileOrigin,
         Value(json["source"] ? KZMediaAPIHelper::kzMediaLocalFileOriginForSource(json["source"].stringValue()) : 1LL)},
        {KZMediaItemPropertyAssetFileName, Value(hubUploadLastComponent(assetPath))},
        {KZMediaItemPropertyGlobalPersistentID, Value(*sourceID)},
        {KZMediaItemPropertyPersistentID, Value(*sourceID)},
    };
    // The fields from here on are set only when the sender gave them, so that the library never
    // holds a made-up size, codec or date.
    if (json["file_size"]) properties[KZMediaItemPropertyAssetFileSize] = Value(json["file_size"].integerValue());
    if (!artworkPath.empty()) properties[KZMediaItemPropertyArtworkURL] = Value(NSURL::fileURLWithPath(artworkPath).absoluteString());
    if (json["video_format"])
        properties[KZMediaItemPropertyVideoCodecs] = Value(KZMediaAPIHelper::kzVideoCodecForHubVideoFormat(json["video_format"].stringValue()));
    if (json["audio_format"])
        properties[KZMediaItemPropertyAudioCodecs] = Value(KZMediaAPIHelper::kzAudioCodecForHubAudioFormat(json["audio_format"].stringValue()));
    if (json["mime_type"])
        properties[KZMediaItemPropertyContainerFileType] =
            Value(KZMediaAPIHelper::kzContainerFileTypeForHubMimeType(json["mime_type"].stringValue()));
    // The JSON gives dates in milliseconds and NSDate takes seconds: 1700000000000 becomes
    // 1700000000. The division is in floating point, which keeps the fraction.
    auto date = [&](const char* key, const char* property) {
        if (json[key]) properties[property] = Value(NSDate::dateWithTimeIntervalSince1970(json[key].doubleValue() / 1000.0));
    };
    date("create_date", KZMediaItemPropertyReleaseDate);
    date("mod_date", KZMediaItemPropertyLastModificationDate);
    date("access_date", KZMediaItemPropertyLastPlayedDate);
    // Also milliseconds to seconds. A position of one second or less is left out: 1000 is dropped,
    // 1500 is stored as 1.5.
    if (json["resume_offset"].integerValue() > 1000)
        properties[KZMediaItemPropertyLastPlayedPosition] = Value(json["resume_offset"].doubleValue() / 1000.0);
    // The same threshold applies to the duration, so 1000 or less leaves it unset.
    if (json["duration"].integerValue() > 1000)
        properties[KZMediaItemPropertyPlaybackDuration] = Value(json["duration"].doubleValue() / 1000.0);
    return properties;
}

// Runs in stages: check the request, stop the chunks, move the files, build the properties, then
// insert and save on the main queue. All checks on the sender's values come before finishChunks,
// so a request refused with 400 leaves the upload as it was. After the moves, a failure has to go
// through putBack, which returns the files to their temporary paths for another commit.
void KZMediaAPIHubResponse::handleUploadCommit(Completion completion) {
    NSErrorPtr error;
    const Value json = JSONObjectFromJSONData(requestBodyData_, &error);
    if (error) return completion(Value(), error);
    auto upload = uploadItemForParameters(&error);
    if (!upload) {
        // A commit sent again after its answer was lost: the same bytes are answered as the first time.
        const std::string id = uploadIDParameter();
        const auto committed = id.empty() ? std::nullopt : server_->committedUploadForUploadID(id);
        // A repeat whose size or sum differs is not taken for the same commit and gets the
        // upload_id error from above.
        if (committed && !hubUploadCommitMismatch(json, committed->receivedMediaFileSize, committed->checksum))
            return completion(Value(ValueDictionary{{"upload_id", Value(id)}}), nullptr);
        return completion(Value(), error);
    }
    if (!json["file_name"]) return completion(Value(), errorWithKZCode(400, "Missing parameter file_name"));
    // The item's id comes from the source id, or else from the name and the size: without either it
    // cannot be made, which is the client's to mend.
    if (!json["source_id"] && !json["file_size"]) return completion(Value(), errorWithKZCode(400, "Missing parameter file_size"));
    // An empty id would make createMediaItemDictionaryFromJSONObject fail after the files were
    // moved, and the sender would see a 500 for its own mistake.
    if (json["source_id"] && json["source_id"].stringValue().empty())
        return completion(Value(), errorWithKZCode(400, "Invalid value for parameter source_id"));
    // Decoded before safeUploadFileName looks for slashes, so "a%2Fclip.mp4" ends as "clip.mp4". A
    // name that does not decode is used as it was sent.
    const std::string originalName = percentDecode(json["file_name"].stringValue()).value_or(json["file_name"].stringValue());
    if (auto mismatch = hubUploadCommitMismatch(json, upload->receivedMediaFileSize(), upload->checksum()))
        return completion(Value(), mismatch);

    // No chunk's connection writes into the file once it is moved, and it holds only the accepted bytes.
    upload->finishChunks();
    const std::string mediaDirectory = sandboxDocumentsDownloadsHubDirectoryURL().path();
    const std::string mediaTemporary = upload->temporaryMediaFilePath();
    const std::string storedName = safeUploadFileName(originalName);
    // Not strict: if the name is taken, the file goes in under a prefixed one. Use mediaName for
    // the path from here on, and storedName for the id and title.
    const auto mediaName = moveFileAtPath(mediaTemporary, mediaDirectory, storedName, false);
    if (!mediaName) return completion(Value(), errorWithKZCode(500, hubUploadSaveFailure));
    const std::string mediaPath = mediaDirectory + "/" + *mediaName;

    std::string imagePath;
    const std::string imageTemporary = upload->temporaryImageFilePath();
    if (!imageTemporary.empty()) {
        std::string base = hubUploadLastComponent(safeUploadFileName(originalName));
        // Cuts only the last extension, "clip.tar.mp4" to "clip.tar", and leaves a name such as
        // ".clip" whole, because cutting at position 0 would empty it.
        if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
        const std::string thumbnail = upload->imageFileName().empty() ? std::string()
                                                                      : safeUploadFileName(upload->imageFileName());
        // For "clip.mp4" this gives "clip_t.png" with an image name of "t.png", and "clip.jpg"
        // without one.
        const std::string preferred = thumbnail.empty() ? base + ".jpg" : base + "_" + thumbnail;
        const std::string imageDirectory = sandboxLibraryCachesImagesDirectoryURL().path();
        // A failed image move does not fail the commit: imagePath stays empty and the item gets no
        // artwork URL.
        if (const auto imageName = moveFileAtPath(imageTemporary, imageDirectory, preferred, false))
            imagePath = imageDirectory + "/" + *imageName;
    }
    // Captures the paths by value because it may run on another queue after this function has
    // returned. An empty imagePath means that no image was moved, so there is none to return.
    auto putBack = [mediaPath, mediaTemporary, imagePath, imageTemporary] {
        hubUploadMoveNoReplace(mediaPath, mediaTemporary);
        if (!imagePath.empty()) hubUploadMoveNoReplace(imagePath, imageTemporary);
    };
    // The item's id and title come from the name it is stored under, never from the path the sender gave.
    const auto properties = createMediaItemDictionaryFromJSONObject(json, storedName, mediaPath, imagePath);
    if (!properties) {
        putBack();
        return completion(Value(), errorWithKZCode(500, hubUploadSaveFailure));
    }
    // The blocks below capture these copies and not `this`. Library calls run on the main queue;
    // moving files back and answering happen on the preparation queue.
    auto server = server_;
    auto queue = preparationQueue_;
    DispatchQueue::main()->async([server, queue, upload, properties, putBack, completion] {
        auto library = mediaLibrary();
        // Hops back to the preparation queue, so the main queue does no file moves. The files go
        // back before the answer, so a sender that commits again at once finds them in place.
        auto failed = [queue, putBack, completion] {
            queue->async([putBack, completion] {
                putBack();
                completion(Value(), errorWithKZCode(500, "Could not commit uploaded media item."));
            });
        };
        if (!library) return failed();
        // The same source sent again (the same name and size) is a second item: it keeps the source id
        // as its global id, and its own id names it alone, for the listing and the file and artwork requests.
        ValueDictionary unique = *properties;
        const std::string sourceID = unique[KZMediaItemPropertyPersistentID].stringValue();
        NSErrorPtr lookupError;
        const auto existing = library->executeQuery(*KZMediaQuery::queryForItemWithPersistentId(sourceID, "KZLocalDeviceIdentifier"),
                                                    &lookupError);
        // If an item with id "S" exists, this one gets "S#" and the upload id. Only the persistent
        // id changes; the global id set above stays "S".
        if (existing && !existing->empty()) unique[KZMediaItemPropertyPersistentID] = Value(sourceID + "#" + upload->uploadID());
        library->insertItemWithProperties(unique, [library, server, queue, upload, failed, completion](
                                                      const auto& item, const NSErrorPtr& insertError) {
            if (insertError || !item) return failed();
            // Success is answered only after the save, not after the insert, so a sender that may
            // now drop its copy is not told of an item that was never saved.
            library->saveWithCompletion([server, queue, upload, failed, completion](const NSErrorPtr& saveError) {
                if (saveError) return failed();
                queue->async([server, upload, completion] {
                    // Ends the upload before the answer goes out, and only on success: the failure
                    // paths leave it open for another commit.
                    server->endCommittedUpload(*upload);
                    completion(Value(ValueDictionary{{"upload_id", Value(upload->uploadID())}}), nullptr);
                });
            });
        });
    });
}
