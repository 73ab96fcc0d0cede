#pragma once

#include <memory>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/View/KZUIButton.h"
#include "platform/uikit/ui_view.h"

// The share and upload buttons over the video, stacked, at least 250 points wide. The upload button
// shows the upload's state (upload, uploading with its percentage, uploaded).
class KZVideoActionsView : public UIView {
public:
    explicit KZVideoActionsView(const CGRect& frame = CGRectZero);

    const std::shared_ptr<KZMediaItem>& mediaItem() const { return mediaItem_; }
    void setMediaItem(std::shared_ptr<KZMediaItem> item) { mediaItem_ = std::move(item); }
    const KZUIButtonPtr& shareButton() const { return shareButton_; }
    const KZUIButtonPtr& uploadButton() const { return uploadButton_; }

    bool shareEnabled() const { return shareEnabled_; }
    void setShareEnabled(bool enabled);
    bool uploadEnabled() const { return uploadEnabled_; }
    // A disable while the list shows takes effect when the list next hides.
    void setUploadEnabled(bool enabled);
    bool uploadUploading() const { return uploadUploading_; }
    void setUploadUploading(bool uploading);
    bool uploadUploaded() const { return uploadUploaded_; }
    void setUploadUploaded(bool uploaded);
    float uploadProgress() const { return uploadProgress_; }
    void setUploadProgress(float progress);
    bool uploadDisabledAndViewHidden() const { return uploadDisabledAndViewHidden_; }

    // Fades over 0.25 s; nothing when the list already has that visibility.
    void setHiddenAnimated(bool hidden, bool animated);
    std::vector<KZUIButtonPtr> enabledButtons() const;
    void layoutSubviews() override;
    CGSize sizeThatFits(const CGSize& size) const override;

private:
    void updateButtons();
    void layoutButtons();

    std::shared_ptr<KZMediaItem> mediaItem_;
    KZUIButtonPtr shareButton_;
    KZUIButtonPtr uploadButton_;
    bool uploadDisabledAndViewHidden_ = false;
    bool uploadEnabled_ = false;
    bool uploadUploading_ = false;
    bool uploadUploaded_ = false;
    bool shareEnabled_ = false;
    float uploadProgress_ = 0;
};

using KZVideoActionsViewPtr = std::shared_ptr<KZVideoActionsView>;
