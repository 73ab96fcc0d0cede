#include "platform/avfoundation/av_player_layer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/gl_program.h"

namespace {

constexpr const char* kPlayerVertexShader = R"(
attribute vec2 position;
attribute vec2 coordinate;
uniform float columns;
varying vec2 texel;
void main() {
    texel = vec2(coordinate.x * columns, coordinate.y);
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// The padding columns of a row are never sampled: the last column's centre is as far right as it reads.
constexpr const char* kPlayerFragmentShader = R"(
precision mediump float;
varying vec2 texel;
uniform sampler2D picture;
uniform float lastColumn;
void main() {
    gl_FragColor = vec4(texture2D(picture, vec2(min(texel.x, lastColumn), texel.y)).rgb, 1.0);
}
)";

// x, y of each corner of a triangle strip, and where each lies on the shown picture (its first row at the top).
const GLfloat kPlayerQuadPositions[] = {-1, 1, 1, 1, -1, -1, 1, -1};
const CGPoint kPlayerQuadCorners[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// The turn of the item's first video track (none for an item without one); unknown while its asset's
// tracks still load, which the main thread does not wait for.
std::optional<AVPictureTurn> turnOfItem(const AVPlayerItem& item, const std::function<void()>& loaded) {
    const auto asset = item.asset();
    if (!asset) return AVPictureTurn{};
    const int status = asset->statusOfValueForKey("tracks", nullptr);
    if (status == AVKeyValueStatusUnknown || status == AVKeyValueStatusLoading) {
        asset->loadValuesAsynchronouslyForKeys({"tracks"}, loaded);
        return std::nullopt;
    }
    const auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
    return tracks.empty() ? AVPictureTurn{} : AVPictureTurn::ofTransform(tracks.front()->preferredTransform());
}

}  // namespace

std::shared_ptr<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(const AVQueuePlayerPtr& player) {
    auto layer = std::make_shared<AVPlayerLayer>();
    layer->setPlayer(player);
    return layer;
}

AVPlayerLayer::AVPlayerLayer() {
    setOpaque(true);
    context_ = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    if (!context_) {
        NSLog("AVPlayerLayer: no OpenGL ES 2 context, video is not drawn");
        return;
    }
    EAGLCurrentContextScope current(context_);
    program_ = glProgramFromSources(kPlayerVertexShader, kPlayerFragmentShader);
    if (program_ == 0) {
        NSLog("AVPlayerLayer: the picture program does not build, video is not drawn");
        return;
    }
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    columnsUniform_ = glGetUniformLocation(program_, "columns");
    lastColumnUniform_ = glGetUniformLocation(program_, "lastColumn");
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glClearColor(0, 0, 0, 1);
}

AVPlayerLayer::~AVPlayerLayer() {
    if (player_ && observerToken_ != 0) player_->removePictureObserver(observerToken_);
    if (!context_) return;
    EAGLCurrentContextScope current(context_);
    if (renderbuffer_ != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        context_->renderbufferStorage(GL_RENDERBUFFER, nullptr);
    }
    destroyFramebuffer();
    glDeleteTextures(1, &texture_);
    glDeleteProgram(program_);
}

void AVPlayerLayer::setPlayer(const AVQueuePlayerPtr& player) {
    if (player == player_) return;
    if (player_ && observerToken_ != 0) player_->removePictureObserver(observerToken_);
    observerToken_ = 0;
    player_ = player;
    turnedItem_.reset();
    turn_ = {};
    tellLargestPictureSize();
    observePlayer();
    scheduleDraw();
}

void AVPlayerLayer::setVideoGravity(const std::string& gravity) {
    if (gravity == videoGravity_) return;
    videoGravity_ = gravity;
    scheduleDraw();
}

void AVPlayerLayer::observePlayer() {
    if (!player_) return;
    std::weak_ptr<AVPlayerLayer> weak = std::static_pointer_cast<AVPlayerLayer>(weak_from_this().lock());
    observerToken_ = player_->addPictureObserver([weak] {
        if (auto layer = weak.lock()) layer->scheduleDraw();
    });
}

// Any thread: one draw waits on the main run loop at a time, and it draws the newest picture.
void AVPlayerLayer::scheduleDraw() {
    if (drawPending_->exchange(true)) return;
    std::weak_ptr<AVPlayerLayer> weak = std::static_pointer_cast<AVPlayerLayer>(weak_from_this().lock());
    NSRunLoop::mainRunLoop().performBlock([weak, pending = drawPending_] {
        *pending = false;
        if (auto layer = weak.lock()) layer->drawCurrentPicture();
    });
}

void AVPlayerLayer::createFramebuffer() {
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    context_->renderbufferStorage(GL_RENDERBUFFER, this);
    // BGRA storage in the byte order of the pictures and of the window, so that a picture of the storage's size
    // is uploaded into it as it stands.
    screenTexture_ = glRenderbufferStorageFromNewTextureBGRA(static_cast<GLsizei>(drawableWidth()),
                                                             static_cast<GLsizei>(drawableHeight()));
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
}

// Rows of the picture into the screen's storage, whose first row is the renderbuffer's bottom one.
void AVPlayerLayer::uploadIntoScreen(const CVPixelBuffer& picture) {
    glBindTexture(GL_TEXTURE_2D, screenTexture_);
    const auto width = static_cast<GLsizei>(picture.width());
    const auto height = static_cast<GLsizei>(picture.height());
    for (GLsizei row = 0; row < height; ++row)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - row, width, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                        picture.baseAddress() + static_cast<std::size_t>(row) * picture.bytesPerRow());
}

void AVPlayerLayer::destroyFramebuffer() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (renderbuffer_ != 0) glDeleteRenderbuffers(1, &renderbuffer_);
    if (screenTexture_ != 0) glDeleteTextures(1, &screenTexture_);
    framebuffer_ = renderbuffer_ = screenTexture_ = 0;
}

void AVPlayerLayer::layoutSublayers() {
    CAEAGLLayer::layoutSublayers();
    if (!context_ || program_ == 0) return;
    {
        EAGLCurrentContextScope current(context_);
        destroyFramebuffer();
        createFramebuffer();
    }
    tellLargestPictureSize();
    drawCurrentPicture();
}

// The player converts pictures no larger than the renderbuffer, measured along the picture's own sides.
void AVPlayerLayer::tellLargestPictureSize() {
    if (!player_ || drawableWidth() == 0) return;
    if (turn_.swapsSides()) player_->setLargestPictureSize(drawableHeight(), drawableWidth());
    else player_->setLargestPictureSize(drawableWidth(), drawableHeight());
}

void AVPlayerLayer::noteCurrentItem() {
    const AVPlayerItemPtr item = player_ ? player_->currentItem() : nullptr;
    if (item == turnedItem_.lock()) return;
    std::weak_ptr<AVPlayerLayer> weak = std::static_pointer_cast<AVPlayerLayer>(weak_from_this().lock());
    const std::optional<AVPictureTurn> turn = item ? turnOfItem(*item, [weak] {
        if (auto layer = weak.lock()) layer->scheduleDraw();
    }) : AVPictureTurn{};
    if (!turn) return;
    turnedItem_ = item;
    if (*turn == turn_) return;
    turn_ = *turn;
    tellLargestPictureSize();
}

void AVPlayerLayer::placePicture(std::size_t width, std::size_t height) {
    const double bw = static_cast<double>(drawableWidth());
    const double bh = static_cast<double>(drawableHeight());
    double w = bw, h = bh;
    if (videoGravity_ != AVLayerVideoGravityResize && width > 0 && height > 0) {
        const double sx = bw / static_cast<double>(width), sy = bh / static_cast<double>(height);
        const double scale = videoGravity_ == AVLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
        w = static_cast<double>(width) * scale;
        h = static_cast<double>(height) * scale;
    }
    viewport_ = {static_cast<GLint>(std::lround((bw - w) / 2)), static_cast<GLint>(std::lround((bh - h) / 2)),
                 static_cast<GLint>(std::lround(w)), static_cast<GLint>(std::lround(h))};
}

void AVPlayerLayer::placeShownPicture(const CVPixelBuffer& picture) {
    // The item's presentation size carries the pixel aspect ratio; the buffer's own size is the fallback.
    const AVPlayerItemPtr item = player_ ? player_->currentItem() : nullptr;
    const CGSize shape = item ? item->presentationSize() : CGSize{};
    std::size_t width = picture.width(), height = picture.height();
    if (shape.width > 0 && shape.height > 0) {
        width = static_cast<std::size_t>(std::lround(shape.width));
        height = static_cast<std::size_t>(std::lround(shape.height));
    }
    if (turn_.swapsSides()) std::swap(width, height);
    placePicture(width, height);
}

void AVPlayerLayer::drawPicture(const CVPixelBufferRef& picture) {
    if (!context_ || program_ == 0 || framebuffer_ == 0 || drawableWidth() == 0 || drawableHeight() == 0) return;
    EAGLCurrentContextScope current(context_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const bool shows = picture && picture->width() > 0 && picture->height() > 0;
    if (shows) {
        noteCurrentItem();
        placeShownPicture(*picture);
    }
    else viewport_ = {};
    const std::array<GLint, 4> whole = {0, 0, static_cast<GLint>(drawableWidth()), static_cast<GLint>(drawableHeight())};
    // A picture that covers the storage exactly goes straight into it: nothing is drawn.
    if (shows && screenTexture_ != 0 && turn_.isIdentity() && viewport_ == whole && picture->width() == drawableWidth() &&
        picture->height() == drawableHeight()) {
        uploadIntoScreen(*picture);
    } else {
        glViewport(0, 0, whole[2], whole[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        if (shows) drawWithProgram(*picture);
    }
    drawn_ = shows ? picture : nullptr;
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    context_->presentRenderbuffer(GL_RENDERBUFFER);
}

void AVPlayerLayer::drawWithProgram(const CVPixelBuffer& picture) {
    // The padded rows go up whole; the picture's own columns are the left part of the texture.
    const std::size_t columns = picture.bytesPerRow() / 4;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImageBGRA(storage_, static_cast<GLsizei>(columns), static_cast<GLsizei>(picture.height()), picture.baseAddress());
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // Shown at its own size, each pixel's centre falls on a texel's: nearest sampling reads the same
    // pixels as linear filtering, a quarter of the reads.
    const bool ownSize = turn_.isIdentity() && static_cast<std::size_t>(viewport_[2]) == picture.width() &&
                         static_cast<std::size_t>(viewport_[3]) == picture.height();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ownSize ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ownSize ? GL_NEAREST : GL_LINEAR);
    glUseProgram(program_);
    glUniform1f(columnsUniform_, static_cast<float>(picture.width()) / static_cast<float>(columns));
    glUniform1f(lastColumnUniform_, (static_cast<float>(picture.width()) - 0.5f) / static_cast<float>(columns));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPlayerQuadPositions);
    // Each corner samples the stored picture where the turn takes it from.
    GLfloat coordinates[8];
    for (int corner = 0; corner < 4; ++corner) {
        const CGPoint stored = turn_.storedPointOf(kPlayerQuadCorners[corner]);
        coordinates[2 * corner] = static_cast<GLfloat>(stored.x);
        coordinates[2 * corner + 1] = static_cast<GLfloat>(stored.y);
    }
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}
