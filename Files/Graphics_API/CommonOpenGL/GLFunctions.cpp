/*
 * Fills one global table of GL function pointers through GLX and records whether framebuffer
 * objects can be used. Loading needs a current context and works in two stages: a missing required
 * function empties the table and fails, while framebuffer functions are tried under their core
 * names and then their EXT names without failing the load. Other code calls GL through the table,
 * so loading must come first.
 */
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"

#include <GL/glx.h>

#include <string_view>

#include "Files/Base/Console.h"

GLFunctionTable g_GL = {};

namespace
{

void* Lookup(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// glXGetProcAddress answers for any name, so a function also needs its
// extension (or a GL version that has it) to count as present.
bool HaveFramebufferSupport(bool core)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    const std::string_view list(extensions);
    if (core)
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Compares only the first digit of the version string: "4.6" passes at once, while "2.1"
        // needs the ARB extension in the list.
        return (version != nullptr && version[0] >= '3' && version[0] <= '9') ||
               list.find("GL_ARB_framebuffer_object") != std::string_view::npos;
    }
    return list.find("GL_EXT_framebuffer_object") != std::string_view::npos;
}

template <typename T> bool Fill(T* slot, const char* name)
{
    *slot = reinterpret_cast<T>(Lookup(name));
    return *slot != nullptr;
}

} // namespace

bool GLFunctions_Load()
{
    g_GL = {};
    if (glXGetCurrentContext() == nullptr)
    {
        g_pConsole->Output("GL functions: no current context\n");
        return false;
    }
// Expands to one lookup per required row. The first miss empties the table again, so a failed load
// leaves no half-filled set.
#define ZK_GL_FILL(name, type, glName)                                                                                 \
    if (!Fill(&g_GL.name, glName))                                                                                     \
    {                                                                                                                  \
        g_pConsole->Output("GL functions: %s is missing\n", glName);                                                   \
        g_GL = {};                                                                                                     \
        return false;                                                                                                  \
    }
    ZK_GL_REQUIRED_FUNCTIONS(ZK_GL_FILL)
#undef ZK_GL_FILL

    for (const bool core : {true, false})
    {
        if (!HaveFramebufferSupport(core))
            continue;
        bool all = true;
// Fill stands left of && so it runs for every row even after a miss, and the EXT pass overwrites
// whatever the core pass left.
#define ZK_GL_FILL_FBO(name, type, coreName, extName) all = Fill(&g_GL.name, core ? coreName : extName) && all;
        ZK_GL_FRAMEBUFFER_FUNCTIONS(ZK_GL_FILL_FBO)
#undef ZK_GL_FILL_FBO
        if (all)
        {
            g_GL.haveFramebuffers = true;
            break;
        }
    }
    g_GL.loaded = true;
    return true;
}

void GLFunctions_Clear()
{
    g_GL = {};
}
