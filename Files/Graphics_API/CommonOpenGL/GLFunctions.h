// The GL entry points above GL 1.1, taken through GLX once a context is
// current. Every one is called through g_GL (g_GL.CreateShader(...)); the list
// below is the only place that names them.
//
// Framebuffer objects come from GL 3.0 or ARB_framebuffer_object under their
// core names, or from EXT_framebuffer_object under the EXT names; whichever
// the driver offers fills the same members.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Required: name in g_GL, function-pointer type, GL name.
#define ZK_GL_REQUIRED_FUNCTIONS(X)                                                                                     \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC, "glActiveTexture")                                                        \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, "glBlendFuncSeparate")                                            \
    X(BlendEquation, PFNGLBLENDEQUATIONPROC, "glBlendEquation")                                                        \
    X(CreateShader, PFNGLCREATESHADERPROC, "glCreateShader")                                                           \
    X(ShaderSource, PFNGLSHADERSOURCEPROC, "glShaderSource")                                                           \
    X(CompileShader, PFNGLCOMPILESHADERPROC, "glCompileShader")                                                        \
    X(GetShaderiv, PFNGLGETSHADERIVPROC, "glGetShaderiv")                                                              \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, "glGetShaderInfoLog")                                               \
    X(DeleteShader, PFNGLDELETESHADERPROC, "glDeleteShader")                                                           \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC, "glCreateProgram")                                                        \
    X(AttachShader, PFNGLATTACHSHADERPROC, "glAttachShader")                                                           \
    X(DetachShader, PFNGLDETACHSHADERPROC, "glDetachShader")                                                           \
    X(LinkProgram, PFNGLLINKPROGRAMPROC, "glLinkProgram")                                                              \
    X(ValidateProgram, PFNGLVALIDATEPROGRAMPROC, "glValidateProgram")                                                  \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC, "glGetProgramiv")                                                           \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog")                                            \
    X(UseProgram, PFNGLUSEPROGRAMPROC, "glUseProgram")                                                                 \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC, "glDeleteProgram")                                                        \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, "glBindAttribLocation")                                         \
    X(GetAttribLocation, PFNGLGETATTRIBLOCATIONPROC, "glGetAttribLocation")                                            \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC, "glGetUniformLocation")                                         \
    X(GetActiveUniform, PFNGLGETACTIVEUNIFORMPROC, "glGetActiveUniform")                                               \
    X(GetUniformfv, PFNGLGETUNIFORMFVPROC, "glGetUniformfv")                                                           \
    X(GetActiveAttrib, PFNGLGETACTIVEATTRIBPROC, "glGetActiveAttrib")                                                  \
    X(Uniform1i, PFNGLUNIFORM1IPROC, "glUniform1i")                                                                    \
    X(Uniform1f, PFNGLUNIFORM1FPROC, "glUniform1f")                                                                    \
    X(Uniform2f, PFNGLUNIFORM2FPROC, "glUniform2f")                                                                    \
    X(Uniform3f, PFNGLUNIFORM3FPROC, "glUniform3f")                                                                    \
    X(Uniform4f, PFNGLUNIFORM4FPROC, "glUniform4f")                                                                    \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC, "glUniform1fv")                                                                 \
    X(Uniform2fv, PFNGLUNIFORM2FVPROC, "glUniform2fv")                                                                 \
    X(Uniform3fv, PFNGLUNIFORM3FVPROC, "glUniform3fv")                                                                 \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC, "glUniform4fv")                                                                 \
    X(Uniform1iv, PFNGLUNIFORM1IVPROC, "glUniform1iv")                                                                 \
    X(Uniform2iv, PFNGLUNIFORM2IVPROC, "glUniform2iv")                                                                 \
    X(Uniform3iv, PFNGLUNIFORM3IVPROC, "glUniform3iv")                                                                 \
    X(Uniform4iv, PFNGLUNIFORM4IVPROC, "glUniform4iv")                                                                 \
    X(UniformMatrix2fv, PFNGLUNIFORMMATRIX2FVPROC, "glUniformMatrix2fv")                                               \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC, "glUniformMatrix3fv")                                               \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC, "glUniformMatrix4fv")                                               \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, "glVertexAttribPointer")                                      \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, "glEnableVertexAttribArray")                          \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, "glDisableVertexAttribArray")                       \
    X(GenBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers")                                                                 \
    X(BindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer")                                                                 \
    X(BufferData, PFNGLBUFFERDATAPROC, "glBufferData")                                                                 \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC, "glBufferSubData")                                                        \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC, "glDeleteBuffers")                                                        \
    X(DrawBuffers, PFNGLDRAWBUFFERSPROC, "glDrawBuffers")                                                              \
    X(StencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, "glStencilOpSeparate")                                            \
    X(StencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, "glStencilFuncSeparate")

// Framebuffer objects: name in g_GL, type, core name, EXT name.
#define ZK_GL_FRAMEBUFFER_FUNCTIONS(X)                                                                                  \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, "glGenFramebuffers", "glGenFramebuffersEXT")                          \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, "glBindFramebuffer", "glBindFramebufferEXT")                          \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, "glDeleteFramebuffers", "glDeleteFramebuffersEXT")              \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, "glFramebufferTexture2D", "glFramebufferTexture2DEXT")      \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, "glCheckFramebufferStatus",                             \
      "glCheckFramebufferStatusEXT")                                                                                   \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, "glGenRenderbuffers", "glGenRenderbuffersEXT")                      \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, "glBindRenderbuffer", "glBindRenderbufferEXT")                      \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT")          \
    X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, "glRenderbufferStorage", "glRenderbufferStorageEXT")          \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, "glFramebufferRenderbuffer",                          \
      "glFramebufferRenderbufferEXT")

// The function pointers are generated from the two lists above, and GLFunctions_Load expands the
// same lists, so one new row gives both the member and its lookup. The type in a row must match
// the GL function, because the loader casts the looked-up address to it unchecked. The struct is a
// plain aggregate: assigning {} nulls every pointer and turns both flags off, which is how loading
// starts, how a failed load ends and how GLFunctions_Clear works. A member with a default value
// other than zero would break that.
struct GLFunctionTable
{
// Uses only the first two arguments of a row; the rest, one GL name in the required list and two
// in the framebuffer list, falls into the variadic part. For example, the row for Uniform1i
// becomes `PFNGLUNIFORM1IPROC Uniform1i;`. The loader fills members by name, so the order of rows
// does not affect which pointer lands where, but it does decide which missing required function is
// reported first.
#define ZK_GL_MEMBER(name, type, ...) type name;
    // The two lists carry different promises. After GLFunctions_Load has returned true, each
    // member from the required list is non-null and can be called without a test. Members from the
    // framebuffer list can still be null then, so calls to them depend on haveFramebuffers. Moving
    // a row from the second list to the first would make its absence fail the whole load.
    ZK_GL_REQUIRED_FUNCTIONS(ZK_GL_MEMBER)
    ZK_GL_FRAMEBUFFER_FUNCTIONS(ZK_GL_MEMBER)
#undef ZK_GL_MEMBER
    bool loaded;          // every required entry point was found
    // Set only when the driver reports framebuffer support and one complete set of names, all core
    // or all EXT, was found. It can be false while `loaded` is true. Test this flag and not a
    // single pointer: when a set is incomplete, the functions that were found stay in their
    // members. ReadThroughFramebuffer and DeferredClear_BoundFramebuffer check it before they rely
    // on framebuffer objects, and fall back to returning null and 0.
    bool haveFramebuffers; // every framebuffer entry point was found
};
// The single table shared by the whole back end, zeroed at program start, so calling through it
// before a successful load calls a null pointer. A second load empties it before looking anything
// up, so pointers from an earlier context do not survive a load that fails.
extern GLFunctionTable g_GL;

// Fills g_GL from the current context. False when a required entry point is
// missing; the console then names the first one missing. Framebuffers are
// optional: haveFramebuffers says whether they were found.
bool GLFunctions_Load();
// Forgets every entry point (after the context is gone).
void GLFunctions_Clear();
// interface settled
