#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_navigation_controller.h"

class UIImagePickerController;

enum UIImagePickerControllerSourceType : int {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};

// Keys of the picked media's information.
inline const char* const UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline const char* const UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";
inline const char* const UIImagePickerControllerReferenceURL = "UIImagePickerControllerReferenceURL";
// The trim the user chose in the picker's editor, in seconds from the recording's start.
inline const char* const UIImagePickerControllerVideoEditingStart = "_UIImagePickerControllerVideoEditingStart";
inline const char* const UIImagePickerControllerVideoEditingEnd = "_UIImagePickerControllerVideoEditingEnd";

enum UIImagePickerControllerQualityType : int {
    UIImagePickerControllerQualityTypeHigh = 0,
    UIImagePickerControllerQualityTypeMedium = 1,
    UIImagePickerControllerQualityTypeLow = 2,
};

// A capture device behind the picker's camera source. This build has none (no capture backend);
// tests install one.
class UIImagePickerCamera {
public:
    virtual ~UIImagePickerCamera() = default;
    virtual std::vector<std::string> availableMediaTypes() const = 0;
    // Records one clip at the quality: the picked media's information (media type, media URL and, when
    // the user trimmed it, the editing start and end).
    virtual ValueDictionary record(UIImagePickerControllerQualityType quality) = 0;
};

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const ValueDictionary&) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

// The platform's picker of photos and videos. It keeps the status bar hidden while it shows and decides
// that itself (no child screen is asked). The camera source is there only while a camera is
// installed. The delegate is held weakly.
class UIImagePickerController : public UINavigationController {
public:
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
        return type != UIImagePickerControllerSourceTypeCamera || camera() != nullptr;
    }
    // The media types the source offers; none for a source that is not available.
    static std::vector<std::string> availableMediaTypesForSourceType(UIImagePickerControllerSourceType type) {
        if (!isSourceTypeAvailable(type)) return {};
        if (type == UIImagePickerControllerSourceTypeCamera) return camera()->availableMediaTypes();
        return {"public.image", "public.movie"};
    }
    static std::shared_ptr<UIImagePickerCamera>& camera() {
        static std::shared_ptr<UIImagePickerCamera> installed;
        return installed;
    }
    static void setCamera(std::shared_ptr<UIImagePickerCamera> camera) { UIImagePickerController::camera() = std::move(camera); }

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type) { sourceType_ = type; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    UIImagePickerControllerQualityType videoQuality() const { return videoQuality_; }
    void setVideoQuality(UIImagePickerControllerQualityType quality) { videoQuality_ = quality; }
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool prefersStatusBarHidden() const override { return true; }
    std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const override { return nullptr; }
    std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const override { return nullptr; }

    // The user's choices (tests).
    void finishPickingMediaWithInfo(const ValueDictionary& info) {
        if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    }
    // The user recorded a clip with the camera and chose to use it; nothing without a camera source.
    void recordVideo() {
        if (sourceType_ != UIImagePickerControllerSourceTypeCamera || !camera()) return;
        finishPickingMediaWithInfo(camera()->record(videoQuality_));
    }
    void cancel() {
        if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
    }

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> mediaTypes_{"public.image"};
    bool allowsEditing_ = false;
    UIImagePickerControllerQualityType videoQuality_ = UIImagePickerControllerQualityTypeMedium;
    bool wantsFullScreenLayout_ = false;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
};

using UIImagePickerControllerPtr = std::shared_ptr<UIImagePickerController>;
