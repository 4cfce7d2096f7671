// The OpenGL entry points the scene renderer calls, looked up once per renderer (no
// process-wide table: a second renderer on another context may need other pointers on some
// platforms).
#pragma once

#include <GL/glcorearb.h>

#include <string>

#include "platform/render/gl/SceneRenderer.h"

namespace vz::render::gl {

// A plain table of pointers, null until Load fills them, and copied by value into the renderer. A
// new entry needs both a member here and a matching get line in Load, or it stays null and the
// first call through it crashes. Everything listed is required: one missing function stops the
// renderer from being created.
struct GlApi {
    // Reports one recorded error per call, which is why BuildShadowMap loops until GL_NO_ERROR
    // before going on.
    PFNGLGETERRORPROC GetError = nullptr;
    // Build takes a null version string from this as a sign that no context is current.
    PFNGLGETSTRINGPROC GetString = nullptr;
    PFNGLVIEWPORTPROC Viewport = nullptr;
    PFNGLCLEARCOLORPROC ClearColor = nullptr;
    PFNGLCLEARPROC Clear = nullptr;
    PFNGLENABLEPROC Enable = nullptr;
    PFNGLDISABLEPROC Disable = nullptr;
    PFNGLDEPTHFUNCPROC DepthFunc = nullptr;
    // Also governs glClear: depth is cleared only while depth writes are on, so passes that switch
    // them off turn them on again.
    PFNGLDEPTHMASKPROC DepthMask = nullptr;
    PFNGLCOLORMASKPROC ColorMask = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM3FVPROC Uniform3fv = nullptr;
    PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
    // A divisor of 1 advances an attribute once per instance instead of once per vertex, as the
    // world matrix needs.
    PFNGLVERTEXATTRIBDIVISORPROC VertexAttribDivisor = nullptr;
    // This and the next two set the constant that a vertex attribute reads while its array is
    // disabled, standing in for streams a mesh lacks.
    PFNGLVERTEXATTRIB2FPROC VertexAttrib2f = nullptr;
    PFNGLVERTEXATTRIB3FPROC VertexAttrib3f = nullptr;
    PFNGLVERTEXATTRIB4FPROC VertexAttrib4f = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDPROC DrawElementsInstanced = nullptr;
    PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
    PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
    PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
    PFNGLUNIFORM1FPROC Uniform1f = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    // Given GL_NONE for the shadow framebuffers, which have a depth attachment and no colour.
    PFNGLDRAWBUFFERSPROC DrawBuffers = nullptr;
    // Used to remember the caller's framebuffer binding, so it can be restored after shadow work.
    PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
    PFNGLPOLYGONOFFSETPROC PolygonOffset = nullptr;
    PFNGLUNIFORM4FPROC Uniform4f = nullptr;

    /// Empty on success, else the name of the first function that is missing.
    std::string Load(GetProcAddress getProc);
};

}  // namespace vz::render::gl
