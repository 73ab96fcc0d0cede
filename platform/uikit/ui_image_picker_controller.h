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

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const ValueDictionary&) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

// The platform's picker of photos and videos. It keeps the status bar hidden while it shows and decides
// that itself (no child screen is asked). There is no camera. The delegate is held weakly.
class UIImagePickerController : public UINavigationController {
public:
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
        return type != UIImagePickerControllerSourceTypeCamera;
    }

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType type) { sourceType_ = type; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool prefersStatusBarHidden() const override { return true; }
    std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const override { return nullptr; }
    std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const override { return nullptr; }

    // The user's choices (tests).
    void finishPickingMediaWithInfo(const ValueDictionary& info) {
        if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    }
    void cancel() {
        if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
    }

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> mediaTypes_{"public.image"};
    bool allowsEditing_ = false;
    std::weak_ptr<UIImagePickerControllerDelegate> delegate_;
};

using UIImagePickerControllerPtr = std::shared_ptr<UIImagePickerController>;
