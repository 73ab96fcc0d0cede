/*
 * Turns finished actions into named analytics events with text properties. Each report builds its
 * dictionary from its arguments, using small helpers that format times and sizes and that look up
 * status, trigger and type numbers in fixed tables, and passes it to analyticsTrackEvent(). The
 * reports keep no pending state: the begin and end methods of the tracker call some of them with
 * the stored trigger and context. The file also derives the bearer and account status numbers that
 * those tables name, and it drives the rating prompt, which a successful video play counts
 * towards.
 */
#include <cstdio>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZTelephony.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/MediaPlayer/KZAsset.h"
#include "platform/foundation/ns_error.h"
#include "platform/services/rating_prompt_client.h"
#include "platform/services/service_settings.h"

// The analytics events: their names and properties, and the value tables of the numbers callers pass.

namespace {

// Two decimals, so 90.5 becomes "90.50". The buffer takes 63 characters and the terminator;
// snprintf cuts longer text and does not write past the end. The decimal sign follows the current
// C locale.
std::string seconds(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A size in kibibytes, rounded down.
std::string kibibytes(std::uint64_t bytes) {
    // Integer division drops the remainder: 1536 bytes give "1", and anything under 1024 gives
    // "0".
    return std::to_string(bytes / 1024);
}

// Numbers missing from the table are left to the shared lookup function; the video report has its
// own lookup where "Other" is wanted.
Value name(std::int64_t number, const KZAnalyticsValueTable& table) {
    return Value(KZAnalyticsPropertyValueForKeyFromDictionary(number, table));
}

// The context may be absent, since several reports can be called directly without a begun action.
// Records from the pending lists supply at least an empty dictionary.
Value origination(const std::optional<ValueDictionary>& context) {
    return Value(KZAnalyticsPropertyValueForUserInterfaceOrigin(context));
}

Value source(const std::shared_ptr<KZMediaItem>& item, const std::optional<ValueDictionary>& context) {
    return Value(KZAnalyticsPropertyValueForContentSource(item, context));
}

// The reports name their parameter triggerNumber because a parameter called trigger would hide
// this function.
Value trigger(unsigned number) {
    return name(number, KZEventTracker::triggerTable());
}

}  // namespace

// ---- Value tables ----

const KZAnalyticsValueTable& KZEventTracker::triggerTable() {
    // Built once, on first use, and alive until the program ends, so returning a reference is
    // fine; the other tables work the same way. Pending records store the number and not the text,
    // so renumbering an entry changes what an already stored action is reported as.
    static const KZAnalyticsValueTable table{
        {1, "Tile"},          {2, "Tile_Menu_Play_From_Start"}, {3, "Tile_Menu_Resume_Playing"}, {4, "Postroll"},
        {5, "Settings"},      {6, "Server"},                    {7, "Tile_Menu"},                {8, "Action_Menu"},
        {9, "Long_Press"},    {10, "Empty_Collection_Button"},  {11, "First_Run"},               {12, "Upload"},
        {13, "Share"},        {14, "Camera_Roll"},              {15, "Search_Result"},           {16, "Play_Prerequsite"},
        {17, "Add_To_Collection"}, {18, "Hero"},
    };
    return table;
}

const KZAnalyticsValueTable& KZEventTracker::accountTypeTable() {
    static const KZAnalyticsValueTable table{{1, "Email"}, {2, "Facebook"}};
    return table;
}

// These numbers are separate from the account types, although 1 and 2 have the same names in both
// tables.
const KZAnalyticsValueTable& KZEventTracker::shareModeTable() {
    static const KZAnalyticsValueTable table{{1, "Email"}, {2, "Facebook"}, {3, "Twitter"}, {4, "YouTube"}, {5, "Link"}, {6, "SMS"}};
    return table;
}

// Status 1 has a second effect: reportVideoPlayWithTrigger() also logs a significant event for the
// rating prompt.
const KZAnalyticsValueTable& KZEventTracker::playStatusTable() {
    static const KZAnalyticsValueTable table{
        {1, "Play_Success"}, {2, "Wrong_Format"}, {3, "Network_Error"}, {4, "User_Abort"}, {5, "Decode_Error"}};
    return table;
}

// trackUploadWithSourceMediaItem() compares against these numbers directly: 3, 4 and 5 keep the
// upload pending, while the others end it. A new or moved entry needs a matching change there.
const KZAnalyticsValueTable& KZEventTracker::uploadStatusTable() {
    static const KZAnalyticsValueTable table{{1, "Success"}, {2, "User_Abort"}, {3, "Network_Error"}, {4, "Paused"}, {5, "Resumed"}};
    return table;
}

// The first three numbers agree with the upload table, but there is no Paused or Resumed.
// trackDownloadWithSourceMediaItem() keeps the download pending on 3.
const KZAnalyticsValueTable& KZEventTracker::downloadStatusTable() {
    static const KZAnalyticsValueTable table{{1, "Success"}, {2, "User_Abort"}, {3, "Network_Error"}};
    return table;
}

// Used for sign-up and sign-in. accountActionStatusFromConnectionError() returns 2 or 4 from this
// table.
const KZAnalyticsValueTable& KZEventTracker::accountStatusTable() {
    static const KZAnalyticsValueTable table{{1, "Success"}, {2, "Network_Error"}, {3, "Input_Value"}, {4, "Server_Error"}};
    return table;
}

// Mind the order: here 2 is Network_Error and 3 is User_Abort, the reverse of the upload and
// download tables. Passing a transfer status to a share, unshare, delete or collection report
// would swap the two.
const KZAnalyticsValueTable& KZEventTracker::actionStatusTable() {
    static const KZAnalyticsValueTable table{{1, "Success"}, {2, "Network_Error"}, {3, "User_Abort"}};
    return table;
}

const KZAnalyticsValueTable& KZEventTracker::cameraRollActionTable() {
    static const KZAnalyticsValueTable table{{1, "Cancel"}, {2, "Upload"}, {3, "Share"}};
    return table;
}

// Bound to bearerForNetworkStatus(): 1 is Wi-Fi, 2 is a cellular link of no known kind, and
// entries from 3 on are the radio technology number plus 2. Inserting or reordering rows would
// give radio technologies the wrong names. Nothing here stands for 0, the result when there is no
// connection.
const KZAnalyticsValueTable& KZEventTracker::bearerTable() {
    static const KZAnalyticsValueTable table{
        {1, "WiFi"},   {2, "Cell"},   {3, "4G"},           {4, "3G"},           {5, "LTE"},          {6, "CDMA1x"},
        {7, "EDGE"},   {8, "GPRS"},   {9, "1xRTT"},        {10, "EHRPD"},       {11, "CDMA_EVDO_0"}, {12, "CDMA_EVDO_A"},
        {13, "CDMA_EVDO_B"}, {14, "HSDPA"}, {15, "HSPA"}, {16, "HSPAP"},     {17, "HSUPA"},       {18, "IDEN"},
        {19, "UMTS"},  {20, "EVDO"},  {21, "HRPD"},        {22, "WCDMA"},
    };
    return table;
}

// ---- Reports ----

void KZEventTracker::reportVideoPlayWithTrigger(unsigned triggerNumber, const std::optional<ValueDictionary>& uiContextInfo,
                                                const std::shared_ptr<KZMediaItem>& mediaItem,
                                                const std::shared_ptr<KZAsset>& asset, double totalContentDurationSecs,
                                                double lastPlayedPositionSecs, int status, int deliveryType,
                                                double bufferTime, double rebufferTime, unsigned rebufferCount,
                                                int videoPlayTarget) {
    // Delivery and target use their own lookup, which gives "Other" for an unlisted number. That
    // is what the short form of endVideoPlayWithMediaItem() gets for its delivery type 0.
    static const KZAnalyticsValueTable deliveries{{1, "Local"}, {2, "HLS"}, {3, "PD"}};
    static const KZAnalyticsValueTable targets{{1, "Local"}, {2, "Chromecast"}, {3, "Apple_TV"}};
    auto known = [](std::int64_t number, const KZAnalyticsValueTable& table) {
        auto it = table.find(number);
        return Value(it == table.end() ? std::string("Other") : it->second);
    };
    // Times are sent as text in seconds, and the play time is the last played position. The
    // resolution joins width and height, as in "1920x1080", and is "0x0" without an asset.
    ValueDictionary properties{
        {"Origination", origination(uiContextInfo)},
        {"Source", source(mediaItem, uiContextInfo)},
        {"Trigger", trigger(triggerNumber)},
        {"Format", Value(KZAnalyticsPropertyValueForContentFormat(mediaItem, asset))},
        {"Delivery", known(deliveryType, deliveries)},
        {"Content_Length", Value(seconds(totalContentDurationSecs))},
        {"Buffer_Time", Value(seconds(bufferTime))},
        {"Rebuffer_Time", Value(seconds(rebufferTime))},
        {"Rebuffer_Count", Value(std::to_string(rebufferCount))},
        {"Video_Play_Time", Value(seconds(lastPlayedPositionSecs))},
        {"Video_Res", Value(std::to_string(asset ? asset->videoWidth() : 0) + "x" +
                            std::to_string(asset ? asset->videoHeight() : 0))},
        {"Status", name(status, playStatusTable())},
        {"Target", known(videoPlayTarget, targets)},
    };
    // Target 2 is Chromecast in the table above. The receiver's ID is added only when one is
    // selected and not empty; for other targets the property is absent.
    if (videoPlayTarget == 2) {
        auto receiver = environment_.selectedChromeCastDeviceID();
        if (receiver && !receiver->empty()) properties["Target_Id"] = Value(*receiver);
    }
    analyticsTrackEvent("Video_Play", properties);
    // Only a play that succeeded counts towards the rating prompt; aborted and failed plays are
    // tracked but not counted.
    if (status == 1) logSignificantEvent();
}

void KZEventTracker::reportUploadToCloudWithTrigger(unsigned triggerNumber, const std::optional<ValueDictionary>& uiContextInfo,
                                                    const std::shared_ptr<KZMediaItem>& mediaItem,
                                                    std::uint64_t sourceSizeBytesTotal, std::uint64_t sourceSizeBytesUploaded,
                                                    double activeUploadDurationSecs, double totalUploadDurationSecs,
                                                    int bearer, int networkStatusCode, int uploadStatus) {
    // Reached for each tracked state of a cloud upload, so the Status property tells the events of
    // one upload apart. The network status code is sent as a plain number, while the bearer and
    // the upload status go through tables. There is no asset here, so the format is worked out
    // from the item alone.
    analyticsTrackEvent("Cloud_Upload", ValueDictionary{
                                            {"Origination", origination(uiContextInfo)},
                                            {"Source", source(mediaItem, uiContextInfo)},
                                            {"Trigger", trigger(triggerNumber)},
                                            {"Format", Value(KZAnalyticsPropertyValueForContentFormat(mediaItem, nullptr))},
                                            {"Size", Value(kibibytes(sourceSizeBytesTotal))},
                                            {"Percent_Uploaded", Value(kibibytes(sourceSizeBytesUploaded))},
                                            {"Active_Upload_Time", Value(seconds(activeUploadDurationSecs))},
                                            {"Total_Upload_Time", Value(seconds(totalUploadDurationSecs))},
                                            {"Status_Code", Value(std::to_string(networkStatusCode))},
                                            {"Status", name(uploadStatus, uploadStatusTable())},
                                            {"Bearer", name(bearer, bearerTable())},
                                        });
}

// Covers uploads to phones, computers and storage drives; trackUploadWithSourceMediaItem() sends
// cloud destinations to the cloud report instead. The size and the two durations are not part of
// this event.
void KZEventTracker::reportSendToDevice(const std::shared_ptr<KZDevice>& device, unsigned triggerNumber,
                                        const std::optional<ValueDictionary>& uiContextInfo,
                                        const std::shared_ptr<KZMediaItem>& mediaItem, std::uint64_t, double, double,
                                        int status) {
    // A null device has no type bits set and so ends up as "Unknown".
    const unsigned types = device ? device->type() : 0;
    std::string destination = "Unknown";
    // The first matching bit wins, so a device with both the mobile and the PC bit is reported as
    // Connected_Mobile. Changing the order changes the result for such devices.
    if (types & KZDeviceType_Mobile) {
        destination = "Connected_Mobile";
    } else if (types & KZDeviceType_PC) {
        destination = "Connected_PC";
    } else if (types & KZDeviceType_Cloud) {
        destination = "Cloud";
    } else if (types & KZDeviceType_Ruzizo) {
        destination = "Connected_SanDisk";
    }
    // The status is an upload status, so Paused and Resumed can appear in this event as well.
    analyticsTrackEvent("Send_To", ValueDictionary{
                                       {"Origination", origination(uiContextInfo)},
                                       {"Source", source(mediaItem, uiContextInfo)},
                                       {"Destination", Value(destination)},
                                       {"Trigger", trigger(triggerNumber)},
                                       {"Status", name(status, uploadStatusTable())},
                                   });
}

void KZEventTracker::reportDownloadWithTrigger(unsigned triggerNumber, const std::optional<ValueDictionary>& uiContextInfo,
                                               const std::shared_ptr<KZMediaItem>& mediaItem, std::uint64_t sourceSizeBytes,
                                               double activeDownloadDurationSecs, double totalDownloadDurationSecs,
                                               int status) {
    // A download that is retried after a network error gives one event per attempt, each with the
    // trigger and context stored at the start. Sizes below one kibibyte are reported as "0".
    analyticsTrackEvent("Download", ValueDictionary{
                                        {"Origination", origination(uiContextInfo)},
                                        {"Source", source(mediaItem, uiContextInfo)},
                                        {"Trigger", trigger(triggerNumber)},
                                        {"Format", Value(KZAnalyticsPropertyValueForContentFormat(mediaItem, nullptr))},
                                        {"Size", Value(kibibytes(sourceSizeBytes))},
                                        {"Active_Download_Time", Value(seconds(activeDownloadDurationSecs))},
                                        {"Total_Download_Time", Value(seconds(totalDownloadDurationSecs))},
                                        {"Status", name(status, downloadStatusTable())},
                                    });
}

void KZEventTracker::reportSignUpWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int accountType,
                                                   unsigned triggerNumber, int status) {
    // The status comes from the account table, where 3 means a rejected input value and not an
    // abort as in the action table.
    analyticsTrackEvent("Sign_Up", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                   {"Type", name(accountType, accountTypeTable())},
                                                   {"Trigger", trigger(triggerNumber)},
                                                   {"Status", name(status, accountStatusTable())}});
}

void KZEventTracker::reportSignInWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int accountType,
                                                   unsigned triggerNumber, int status) {
    // Has the same properties as Sign_Up under another event name. An attempt that leaves the
    // screen open can be followed by further Sign_In events from the same pending record.
    analyticsTrackEvent("Sign_In", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                   {"Type", name(accountType, accountTypeTable())},
                                                   {"Trigger", trigger(triggerNumber)},
                                                   {"Status", name(status, accountStatusTable())}});
}

// The account type and status are left unnamed because the event does not carry them;
// endAccountAction() passes the same arguments to all three account reports.
void KZEventTracker::reportSignOutWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo, int,
                                                    unsigned triggerNumber, int) {
    analyticsTrackEvent("Sign_Out", ValueDictionary{{"Origination", origination(uiContextInfo)}, {"Trigger", trigger(triggerNumber)}});
}

void KZEventTracker::reportShareOfMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem,
                                            const std::optional<ValueDictionary>& uiContextInfo, int mode,
                                            unsigned triggerNumber, int status, unsigned numberOfRecipients, bool captioned) {
    // A null item is allowed here: the length becomes "0.00" and the size "0". The recipient count
    // and the captioned flag are sent as text like the rest.
    analyticsTrackEvent("Share", ValueDictionary{
                                     {"Origination", origination(uiContextInfo)},
                                     {"Source", source(mediaItem, uiContextInfo)},
                                     {"Mode", name(mode, shareModeTable())},
                                     {"Trigger", trigger(triggerNumber)},
                                     {"Status", name(status, actionStatusTable())},
                                     {"Total_Recipients", Value(std::to_string(numberOfRecipients))},
                                     {"Captioned", Value(captioned ? "True" : "False")},
                                     {"Content_Length", Value(seconds(mediaItem ? mediaItem->playbackDuration() : 0))},
                                     {"Size", Value(kibibytes(mediaItem ? mediaItem->assetFileSize() : 0))},
                                 });
}

void KZEventTracker::reportUnshareOfMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem, int status,
                                              const std::optional<ValueDictionary>& uiContextInfo) {
    // Unlike a share, this event has no trigger, mode or item size; the item is used only to work
    // out the source.
    analyticsTrackEvent("Unshare", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                   {"Source", source(mediaItem, uiContextInfo)},
                                                   {"Status", name(status, actionStatusTable())}});
}

// Takes the content source as finished text, which contentSourceProperyValueFromMediaItem() can
// supply, so the report does not need the item itself. A missing source is sent as "Unknown".
void KZEventTracker::reportDeleteOfMediaItemWithContentSource(const std::optional<std::string>& contentSource,
                                                              const std::optional<ValueDictionary>& uiContextInfo,
                                                              unsigned triggerNumber, int status) {
    analyticsTrackEvent("Delete", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                  {"Source", Value(contentSource.value_or("Unknown"))},
                                                  {"Trigger", trigger(triggerNumber)},
                                                  {"Status", name(status, actionStatusTable())}});
}

void KZEventTracker::reportFilterWithUIContextInfo(const std::optional<ValueDictionary>& uiContextInfo,
                                                   const std::string& selectedOption) {
    // The keys are compared exactly, including case and spaces: "File Size" gives
    // Sort_By_File_Size, but "file size" gives "Unknown". A changed or translated option text
    // would therefore no longer be recognised.
    static const std::map<std::string, std::string> selections{{"List", "List_View"},     {"Grid", "Grid_View"},
                                                               {"Name", "Sort_By_Name"}, {"Date", "Sort_By_Date"},
                                                               {"File Size", "Sort_By_File_Size"}};
    auto it = selections.find(selectedOption);
    analyticsTrackEvent("View", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                {"Selection", Value(it == selections.end() ? std::string("Unknown") : it->second)}});
}

// Sends the number of videos found next to the number selected, together with what the user did: 1
// for cancel, 2 for upload, 3 for share.
void KZEventTracker::trackNewCameraRollVideoWithDetectedCount(unsigned detectedCount, unsigned selectedCount, int action) {
    analyticsTrackEvent("Camera_Roll", ValueDictionary{{"Camera_Video_Found", Value(std::to_string(detectedCount))},
                                                       {"Camera_Video_Selected", Value(std::to_string(selectedCount))},
                                                       {"Camera_Roll_Action", name(action, cameraRollActionTable())}});
}

void KZEventTracker::reportAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>& mediaItem, unsigned triggerNumber,
                                                    int status, const std::optional<ValueDictionary>& uiContextInfo) {
    // The status follows the action table, so an abort by the user is 3 here.
    analyticsTrackEvent("Add_To_Collection", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                             {"Trigger", trigger(triggerNumber)},
                                                             {"Source", source(mediaItem, uiContextInfo)},
                                                             {"Status", name(status, actionStatusTable())}});
}

void KZEventTracker::reportCreateCollectionWithStatus(int status, unsigned triggerNumber,
                                                      const std::optional<ValueDictionary>& uiContextInfo) {
    // No source property is sent, since the method takes no media item.
    analyticsTrackEvent("Create_Collection", ValueDictionary{{"Origination", origination(uiContextInfo)},
                                                             {"Trigger", trigger(triggerNumber)},
                                                             {"Status", name(status, actionStatusTable())}});
}

void KZEventTracker::reportFacebookVideoSignIn() {
    // Passes nullopt because the event has no properties at all.
    analyticsTrackEvent("Facebook_Video_Sign_In", std::nullopt);
}

// ---- Class operations ----

int KZEventTracker::bearerForNetworkStatus(int networkStatus, int radioAccessTechnology) {
    // Wi-Fi decides the result at once, whatever the radio technology says. A status that is
    // neither Wi-Fi nor cellular gives 0.
    if (networkStatus == ReachableViaWiFi) return 1;
    if (networkStatus != ReachableViaWWAN) return 0;
    // Radio technology n gives bearer n + 2 (1 to 13 and 15 to 20); 0 and the rest have no code of their own.
    const bool known = (radioAccessTechnology >= 1 && radioAccessTechnology <= 13) ||
                       (radioAccessTechnology >= 15 && radioAccessTechnology <= 20);
    // On a cellular link, technology 3 gives 5, "LTE", and 20 gives 22, "WCDMA", the last row of
    // the table. Technologies 0, 14 and 21 fall back to 2, "Cell".
    return known ? radioAccessTechnology + 2 : 2;
}

// Reads the connection and the radio technology at the moment of the call, so the result describes
// the network now and not when a transfer began.
int KZEventTracker::bearerForCurrentReachability() {
    return bearerForNetworkStatus(KZReachability::internetReachability()->currentReachabilityStatus(),
                                  KZTelephony::sharedTelephony()->currentRadioAccessTechnology());
}

// Meant for attempts that failed, as it has no success result: an error in the URL domain gives 2,
// Network_Error, and any other error gives 4, Server_Error. A null error also gives 4, so callers
// must handle success themselves.
int KZEventTracker::accountActionStatusFromConnectionError(const NSErrorPtr& error) {
    return error && error->domain() == NSURLErrorDomain ? 2 : 4;
}

// Gives callers the same source text that the reports send, so it can be worked out early and
// passed to the delete report later.
std::string KZEventTracker::contentSourceProperyValueFromMediaItem(const std::shared_ptr<KZMediaItem>& mediaItem,
                                                                  const std::optional<ValueDictionary>& uiContextInfo) {
    return KZAnalyticsPropertyValueForContentSource(mediaItem, uiContextInfo);
}

// The app ID is read from the service settings on each call, under the same key that the rating
// flow below uses.
void KZEventTracker::logSignificantEvent() {
    RatingPromptClient::sharedClient()->logSignificantEvent(serviceSetting(KZEventTrackerAppStoreIDKey));
}

void KZEventTracker::showRatingFlowFromViewControllerIfConditionsAreMet(const UIViewControllerPtr& screen) {
    // Nothing can be shown without a screen, so the client is left untouched.
    if (!screen) return;
    auto client = RatingPromptClient::sharedClient();
    // The email and name are handed over before the flow is started, so that they are in place
    // when it opens. If the cloud account lacks one of them, its setter is not called.
    if (auto email = KZCloudDevice::cloudEmail()) client->setInitialUserEmail(*email);
    if (auto name = KZCloudDevice::cloudFriendlyName()) client->setInitialUserName(*name);
    client->showRatingFlowFromViewControllerIfConditionsAreMet(serviceSetting(KZEventTrackerAppStoreIDKey), screen);
}
