/*
 * Builds a GL program from a vertex and a fragment shader and keeps the numbers of its attributes
 * and uniforms by name. initWithFileName drives the whole sequence through loadShaders: compile
 * both shaders, attach them, bind the attributes, link, then look up the uniforms. Sources come
 * from bundle resources or, where none is found, from the strings below. A failure at any step is
 * logged and yields a null pointer, so a GLShader that a caller holds has been linked.
 */
#include "framework/clientkit/videolayer/gl_shader.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"

namespace {

// The attribute takes two floats from the quad's buffer; GL fills in z as 0 and w as 1, so the
// corners are already clip coordinates and need no matrix.
const char* const kVertexSource = R"(
attribute vec4 position;
attribute vec2 texCoords;
varying vec2 v_texCoord;
void main()
{
    gl_Position = position;
    v_texCoord = texCoords;
}
)";

// Studio-range BT.601 YUV to RGB, as the decoders give their pictures: luma from 16 to 235 and chroma from
// 16 to 240 about 128 are expanded to the full range.
const char* const kFragmentSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 v_texCoord;
uniform sampler2D g_sYTexture;
uniform sampler2D g_sUTexture;
uniform sampler2D g_sVTexture;
void main()
{
    float y = (texture2D(g_sYTexture, v_texCoord).r - 16.0 / 255.0) * (255.0 / 219.0);
    float u = (texture2D(g_sUTexture, v_texCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
    float v = (texture2D(g_sVTexture, v_texCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
    gl_FragColor = vec4(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u, 1.0);
}
)";

// An absent name and a resource that is not found both give no path, which compileShader takes as
// the request for the built-in source.
std::optional<std::string> ResourcePath(const std::optional<std::string>& name, const char* type)
{
    if (!name)
        return std::nullopt;
    std::string path = NSBundle::mainBundle().pathForResource(*name, type);
    if (path.empty())
        return std::nullopt;
    return path;
}

}  // namespace

GLShader::GLShader(std::map<std::string, GLuint> attributes, std::map<std::string, GLint> uniforms)
    : uniforms_(std::move(uniforms)), attributes_(std::move(attributes))
{
}

GLShader::~GLShader()
{
    if (program_)
        glDeleteProgram(program_);
}

std::unique_ptr<GLShader> GLShader::initWithFileName(const std::optional<std::string>& name,
                                                     const std::map<std::string, GLuint>& attributes,
                                                     const std::map<std::string, GLint>& uniforms)
{
    std::unique_ptr<GLShader> shader(new GLShader(attributes, uniforms));
    // On failure the local pointer destroys the shader, whose destructor deletes the program if
    // program_ is still set.
    if (!shader->loadShaders(name))
        return nullptr;
    return shader;
}

GLint GLShader::getUniform(const std::string& name) const
{
    const auto it = uniforms_.find(name);
    // GL silently ignores a glUniform call at location -1, so an unknown name does no harm there.
    return it == uniforms_.end() ? -1 : it->second;
}

GLint GLShader::getAttribute(const std::string& name) const
{
    const auto it = attributes_.find(name);
    return it == attributes_.end() ? -1 : static_cast<GLint>(it->second);
}

bool GLShader::loadShaders(const std::optional<std::string>& name)
{
    program_ = glCreateProgram();
    if (!compileShader(&vertex_, GL_VERTEX_SHADER, ResourcePath(name, "vsh"))) {
        NSLog("Failed to compile vertex shader");
        return false;
    }
    if (!compileShader(&fragment_, GL_FRAGMENT_SHADER, ResourcePath(name, "fsh"))) {
        NSLog("Failed to compile fragment shader");
        // The vertex shader is not attached yet, so it is freed at once; the program is left to
        // the destructor.
        glDeleteShader(vertex_);
        return false;
    }
    glAttachShader(program_, vertex_);
    glAttachShader(program_, fragment_);
    // Bindings take effect only at the next link, so this has to come before linkProgram.
    for (const auto& [attribute, index] : attributes_)
        glBindAttribLocation(program_, index, attribute.c_str());
    if (!linkProgram(program_)) {
        NSLog("Failed to link program: %d", static_cast<int>(program_));
        glDeleteShader(vertex_);
        glDeleteShader(fragment_);
        glDeleteProgram(program_);
        // Zeroing program_ keeps the destructor from deleting the same name a second time.
        vertex_ = fragment_ = program_ = 0;
        return false;
    }
    // Locations exist only after a successful link. They overwrite the numbers passed in; a
    // uniform the linked program does not use gets -1.
    for (auto& [uniform, location] : uniforms_)
        location = glGetUniformLocation(program_, uniform.c_str());
    // Attached shaders are only marked for deletion here; GL frees them when the program is
    // deleted.
    glDeleteShader(vertex_);
    glDeleteShader(fragment_);
    return true;
}

bool GLShader::compileShader(GLuint* shader, GLenum type, const std::optional<std::string>& path)
{
    std::string source;
    if (path) {
        std::ifstream file(*path, std::ios::binary);
        // A path that was found but cannot be opened is a failure; there is no return to the
        // built-in source at this point.
        if (!file) {
            NSLog("Failed to load shader text");
            return false;
        }
        std::ostringstream text;
        text << file.rdbuf();
        source = text.str();
    } else {
        source = type == GL_VERTEX_SHADER ? kVertexSource : kFragmentSource;
    }
    const char* text = source.c_str();
    *shader = glCreateShader(type);
    // A null length array tells GL that the text ends at its zero byte, which c_str supplies.
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

bool GLShader::linkProgram(GLuint program)
{
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

// The result depends on the GL state at the time of the call, so it is meaningful just before a
// draw, with textures and samplers set.
bool GLShader::validateProgram(GLuint program)
{
    glValidateProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing zero byte, so 1 means an empty log.
    if (length > 1) {
        std::vector<char> log(static_cast<size_t>(length));
        glGetProgramInfoLog(program, length, &length, log.data());
        NSLog("Program validate log:\n%s", log.data());
    }
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status != 0;
}
