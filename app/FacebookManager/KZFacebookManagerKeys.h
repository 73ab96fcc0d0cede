/*
 * Supplies the string keys by which the Facebook manager reads, joins and stores its user, link,
 * uploaded-video, app and like records. The loading code and its callers index records with these
 * same constants, so a changed text has to match the mapped answers as well. Some keys tie lists
 * together: an id found in one record looks up a friend, a thumbnail table or the details of a
 * liked object. Texts repeat between groups, so a key names a field only together with the kind of
 * record it is used on.
 */
#pragma once

// Keys of the Facebook manager's records: each is the dotted field path of the answer it comes from.

inline constexpr const char* KZFacebookManagerKeyUserID = "uid";
inline constexpr const char* KZFacebookManagerKeyUserFirstName = "first_name";
inline constexpr const char* KZFacebookManagerKeyUserLastName = "last_name";
inline constexpr const char* KZFacebookManagerKeyUserDisplayName = "name";
inline constexpr const char* KZFacebookManagerKeyUserEmail = "email";
inline constexpr const char* KZFacebookManagerKeyUserImageURL = "pic_square";

inline constexpr const char* KZFacebookManagerKeySharedVideoLinkID = "post_id";
inline constexpr const char* KZFacebookManagerKeySharedVideoCreatedTime = "created_time";
// Matched as text with the keys of the friends table; a record whose value is not text counts for
// no friend in friendsWithVideos_.
inline constexpr const char* KZFacebookManagerKeySharedVideoOwnerID = "source_id";
// Read as a URL, not as text: its absolute string is what the link statistics are looked up by.
inline constexpr const char* KZFacebookManagerKeySharedVideoPageURL = "attachment.href";
inline constexpr const char* KZFacebookManagerKeySharedVideoName = "attachment.name";
inline constexpr const char* KZFacebookManagerKeySharedVideoDescription = "attachment.description";
inline constexpr const char* KZFacebookManagerKeySharedVideoType = "attachment.media.type";
inline constexpr const char* KZFacebookManagerKeySharedVideoImageURL = "attachment.media.src";
inline constexpr const char* KZFacebookManagerKeySharedVideoSourceURL = "attachment.media.video.source_url";
inline constexpr const char* KZFacebookManagerKeySharedVideoSourceType = "attachment.media.video.source_type";
inline constexpr const char* KZFacebookManagerKeySharedVideoPostLikeCount = "likes.count";

// Joins a video with its thumbnail table and goes back out in the second-stage requests, so a
// record without a text id gets no thumbnails.
inline constexpr const char* KZFacebookManagerKeyUploadedVideoID = "vid";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoOwner = "owner";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoTitle = "title";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoDescription = "description";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoPageURL = "link";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoDuration = "length";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoCreatedTime = "created_time";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoSourceURL = "src";
inline constexpr const char* KZFacebookManagerKeyUploadedVideoSourceHQURL = "src_hq";
// Added when the downloaded videos go live, from the second stage's answers. A video without a
// table lacks the key, so readers must allow for an empty result.
inline constexpr const char* KZFacebookManagerKeyUploadedVideoThumbnails = "thumbnails";

inline constexpr const char* KZFacebookManagerKeyAppID = "app_id";
inline constexpr const char* KZFacebookManagerKeyAppName = "display_name";
inline constexpr const char* KZFacebookManagerKeyAppNamespace = "namespace";

inline constexpr const char* KZFacebookManagerKeyLikeUserID = "from.id";
inline constexpr const char* KZFacebookManagerKeyLikeUserName = "from.name";
inline constexpr const char* KZFacebookManagerKeyLikePublishTime = "publish_time";
inline constexpr const char* KZFacebookManagerKeyLikePageURL = "data.object.url";
// Joins a like with the details of its object. It must be text: other values are passed over both
// when the details are asked for and when they are merged.
inline constexpr const char* KZFacebookManagerKeyLikeObjectID = "data.object.id";
inline constexpr const char* KZFacebookManagerKeyLikeObjectTitle = "data.object.title";
inline constexpr const char* KZFacebookManagerKeyLikeObjectType = "data.object.type";
inline constexpr const char* KZFacebookManagerKeyLikeAppName = "application.name";
inline constexpr const char* KZFacebookManagerKeyLikeAppID = "application.id";
// The same text as the like count of a shared video, on another kind of record.
inline constexpr const char* KZFacebookManagerKeyLikePostLikes = "likes.count";
// The details fields reach a like record by the merge in updateLikedVideosLiveData; a like whose
// object brought no details does not gain them there.
inline constexpr const char* KZFacebookManagerKeyLikeVideoDescription = "details.description";
inline constexpr const char* KZFacebookManagerKeyLikeVideoURL = "details.video.url";
inline constexpr const char* KZFacebookManagerKeyLikeVideoMIME = "details.video.type";
inline constexpr const char* KZFacebookManagerKeyLikeVideoWidth = "details.video.width";
inline constexpr const char* KZFacebookManagerKeyLikeVideoHeight = "details.video.height";
inline constexpr const char* KZFacebookManagerKeyLikeVideoImageURL = "details.image.url";
inline constexpr const char* KZFacebookManagerKeyLikeVideoType = "details.type";
inline constexpr const char* KZFacebookManagerKeyLikeVideoID = "details.id";
inline constexpr const char* KZFacebookManagerKeyLikeDetailsURL = "details.url";

// The attribute key of a posted link's message (no record key).
inline constexpr const char* KZFacebookManagerKeyShareLinkMessage = "message";
