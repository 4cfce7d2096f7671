/*
 * Turns a caller-supplied lookup into a filled table of OpenGL function pointers, one name at a
 * time. SceneRenderer::Create runs it before it constructs a renderer and gives up if a name comes
 * back, so the drawing code calls through the table without testing pointers. The renderer then
 * keeps its own copy of the table, which its GpuCache refers to.
 */
#include "platform/render/gl/GlApi.h"

namespace vz::render::gl {

std::string GlApi::Load(GetProcAddress getProc) {
    std::string missing;
    // Taking the member by reference lets one lambda serve every function type, because the cast
    // target is deduced from the member itself. The name string must match the member by hand: a
    // mismatched pair still compiles and would call the wrong function.
    auto get = [&](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(getProc(name));
        // Only the first failure is kept, yet the lookups go on, so later members are still
        // filled. If the second and fifth names fail, the second is reported.
        if (!f && missing.empty()) missing = name;
    };
    get(GetError, "glGetError");
    get(GetString, "glGetString");
    get(Viewport, "glViewport");
    get(ClearColor, "glClearColor");
    get(Clear, "glClear");
    get(Enable, "glEnable");
    get(Disable, "glDisable");
    get(DepthFunc, "glDepthFunc");
    get(DepthMask, "glDepthMask");
    get(ColorMask, "glColorMask");
    get(CreateShader, "glCreateShader");
    get(ShaderSource, "glShaderSource");
    get(CompileShader, "glCompileShader");
    get(GetShaderiv, "glGetShaderiv");
    get(GetShaderInfoLog, "glGetShaderInfoLog");
    get(DeleteShader, "glDeleteShader");
    get(CreateProgram, "glCreateProgram");
    get(AttachShader, "glAttachShader");
    get(LinkProgram, "glLinkProgram");
    get(GetProgramiv, "glGetProgramiv");
    get(GetProgramInfoLog, "glGetProgramInfoLog");
    get(DeleteProgram, "glDeleteProgram");
    get(UseProgram, "glUseProgram");
    get(GetUniformLocation, "glGetUniformLocation");
    get(Uniform1i, "glUniform1i");
    get(Uniform3fv, "glUniform3fv");
    get(Uniform4fv, "glUniform4fv");
    get(UniformMatrix4fv, "glUniformMatrix4fv");
    get(GenVertexArrays, "glGenVertexArrays");
    get(BindVertexArray, "glBindVertexArray");
    get(DeleteVertexArrays, "glDeleteVertexArrays");
    get(GenBuffers, "glGenBuffers");
    get(BindBuffer, "glBindBuffer");
    get(BufferData, "glBufferData");
    get(BufferSubData, "glBufferSubData");
    get(DeleteBuffers, "glDeleteBuffers");
    get(EnableVertexAttribArray, "glEnableVertexAttribArray");
    get(VertexAttribPointer, "glVertexAttribPointer");
    get(VertexAttribDivisor, "glVertexAttribDivisor");
    get(VertexAttrib2f, "glVertexAttrib2f");
    get(VertexAttrib3f, "glVertexAttrib3f");
    get(VertexAttrib4f, "glVertexAttrib4f");
    get(DrawElementsInstanced, "glDrawElementsInstanced");
    get(DrawArrays, "glDrawArrays");
    get(GenTextures, "glGenTextures");
    get(BindTexture, "glBindTexture");
    get(ActiveTexture, "glActiveTexture");
    get(TexImage2D, "glTexImage2D");
    get(TexParameteri, "glTexParameteri");
    get(GenerateMipmap, "glGenerateMipmap");
    get(DeleteTextures, "glDeleteTextures");
    get(PixelStorei, "glPixelStorei");
    get(BlendFuncSeparate, "glBlendFuncSeparate");
    get(Uniform1f, "glUniform1f");
    get(GenFramebuffers, "glGenFramebuffers");
    get(BindFramebuffer, "glBindFramebuffer");
    get(DeleteFramebuffers, "glDeleteFramebuffers");
    get(FramebufferTexture2D, "glFramebufferTexture2D");
    get(CheckFramebufferStatus, "glCheckFramebufferStatus");
    get(DrawBuffers, "glDrawBuffers");
    get(GetIntegerv, "glGetIntegerv");
    get(PolygonOffset, "glPolygonOffset");
    get(Uniform4f, "glUniform4f");
    // Still empty when each lookup gave a pointer, which Create reads as success.
    return missing;
}

}  // namespace vz::render::gl
