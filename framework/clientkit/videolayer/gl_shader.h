// A GL program of one vertex and one fragment shader. The sources are the bundle's resources of
// the given name (types "vsh" and "fsh") where it has them, else the built-in YUV sources; the
// attributes are bound to the given indexes before linking, and the uniforms' locations are
// looked up after. With the renderer's context current.
#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

class GLShader {
public:
    // None when a shader does not compile or the program does not link.
    static std::unique_ptr<GLShader> initWithFileName(const std::optional<std::string>& name,
                                                      const std::map<std::string, GLuint>& attributes,
                                                      const std::map<std::string, GLint>& uniforms);
    ~GLShader();
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    GLuint program() const { return program_; }
    // The stored number, or all ones when the name is unknown.
    GLint getUniform(const std::string& name) const;
    GLint getAttribute(const std::string& name) const;
    bool validateProgram(GLuint program);

private:
    GLShader(std::map<std::string, GLuint> attributes, std::map<std::string, GLint> uniforms);
    bool loadShaders(const std::optional<std::string>& name);
    // With a path, the file's UTF-8 text; without, the built-in source of the type.
    bool compileShader(GLuint* shader, GLenum type, const std::optional<std::string>& path);
    bool linkProgram(GLuint program);

    GLuint vertex_ = 0;
    GLuint fragment_ = 0;
    GLuint program_ = 0;
    std::map<std::string, GLint> uniforms_;
    std::map<std::string, GLuint> attributes_;
};
