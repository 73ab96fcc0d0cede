#pragma once

#include <GLES2/gl2.h>

// A GLES2 program of a vertex and a fragment shader, with the attributes "position" at 0 and
// "coordinate" at 1; 0 when either shader does not compile or they do not link. Needs a current context.
GLuint glProgramFromSources(const char* vertexSource, const char* fragmentSource);
