/*
 * Turns ImGui's draw data into OpenGL calls and puts back the bindings and switches it sets for
 * the pass. init makes the program and a vertex array that remembers both buffers and the vertex
 * layout. uploadFonts puts the glyph atlas in a texture whose id goes through ImGui and comes back
 * to render in the draw commands. render streams the draw lists one after another through the same
 * two buffers. It draws nothing until init has succeeded, and shutdown leaves the object ready for
 * another init.
 */
#include "app/ui_gl.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "app/program_cache.h"

namespace app {

namespace {

// The locations 0, 1 and 2 are fixed here because init sets up the vertex attributes by those
// numbers without asking the program.
constexpr const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 Position;
layout(location = 1) in vec2 UV;
layout(location = 2) in vec4 Color;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
    Frag_UV = UV;
    Frag_Color = Color;
    gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

constexpr const char* kUiFs = R"(#version 330 core
uniform sampler2D Texture;
in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;
void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); }
)";

// What the UI pass changes, put back as it was found.
struct SavedState {
    GLint activeTexture = 0, program = 0, texture = 0, sampler = 0, arrayBuffer = 0, vao = 0;
    // The query for the polygon mode writes two values, front and back, so this needs room for
    // both.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLint viewport[4] = {}, scissorBox[4] = {};
    GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0, eqRgb = 0, eqAlpha = 0;
    GLboolean blend = 0, cull = 0, depth = 0, stencil = 0, scissor = 0, restart = 0;

    SavedState() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // The texture and sampler bindings belong to the active unit, so unit 0, the one render
        // draws with, is selected before they are read. The caller's unit has to be read ahead of
        // that or it would be lost.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &eqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eqAlpha);
        blend = glIsEnabled(GL_BLEND);
        cull = glIsEnabled(GL_CULL_FACE);
        depth = glIsEnabled(GL_DEPTH_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        restart = glIsEnabled(GL_PRIMITIVE_RESTART);
    }
    ~SavedState() {
        auto enable = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        glUseProgram(static_cast<GLuint>(program));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glBindSampler(0, static_cast<GLuint>(sampler));
        // Comes after the texture is bound again, so that the binding goes to unit 0, where it was
        // read, and not to the caller's unit.
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindVertexArray(static_cast<GLuint>(vao));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glBlendEquationSeparate(static_cast<GLenum>(eqRgb), static_cast<GLenum>(eqAlpha));
        glBlendFuncSeparate(static_cast<GLenum>(srcRgb), static_cast<GLenum>(dstRgb),
                            static_cast<GLenum>(srcAlpha), static_cast<GLenum>(dstAlpha));
        enable(GL_BLEND, blend);
        enable(GL_CULL_FACE, cull);
        enable(GL_DEPTH_TEST, depth);
        enable(GL_STENCIL_TEST, stencil);
        enable(GL_SCISSOR_TEST, scissor);
        enable(GL_PRIMITIVE_RESTART, restart);
        // A core profile takes the mode for both faces together only, so the front value serves
        // for both.
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
};

}  // namespace

bool UiGl::init(ProgramCache& programs, std::string* error) {
    ImGuiIO& io = ImGui::GetIO();
    program_ = programs.build(kUiVs, kUiFs, error);
    // On failure nothing has been told to ImGui yet, and the zero program_ makes render return at
    // once.
    if (!program_)
        return false;
    io.BackendRendererName = "stuntrun_gl33";
    // Draw lists past 64K vertices are drawn in parts from a vertex offset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    projection_ = glGetUniformLocation(program_, "ProjMtx");
    texture_ = glGetUniformLocation(program_, "Texture");
    // Kept so that the caller's bindings can be put back at the end; the setup below replaces
    // both.
    GLint vao = 0, arrayBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The vertex array records this binding, so render gets the index buffer back just by binding
    // vao_. The array buffer is no part of that record, which is why render binds vbo_ itself.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Each attribute pointer takes hold of the buffer bound at this moment, so vbo_ must be bound
    // before these calls.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // The colour is four bytes scaled to the range 0 to 1: 255 reaches the shader as 1.0 and 51 as
    // 0.2.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    return true;
}

// Works after a failed init and when called twice, since GL ignores the name 0 in these deletes.
// It needs the ImGui context as well as the GL one.
void UiGl::shutdown() {
    destroyFonts();
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    if (program_)
        glDeleteProgram(program_);
    vao_ = vbo_ = ibo_ = program_ = 0;
    // New buffers start without storage. If the old sizes stayed, render would take the space as
    // already there after another init and write into nothing.
    vertexBytes_ = indexBytes_ = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = nullptr;
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
}

void UiGl::uploadFonts() {
    // Lets go of an earlier atlas first, so a second upload replaces the texture instead of
    // leaking it. Being ahead of the binding query, it also keeps a deleted name from being
    // restored at the end.
    destroyFonts();
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Coverage read as white with that alpha, as the atlas is in RGBA.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    // A coverage byte of 128 is sampled as (1, 1, 1, 0.5), so the fragment shader keeps the vertex
    // colour and halves its alpha.
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows are packed one byte a texel with no padding. With an alignment of 4, a width of 510
    // would be read as rows of 512 bytes and the glyphs would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture_)));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
}

void UiGl::destroyFonts() {
    if (!fontTexture_)
        return;
    glDeleteTextures(1, &fontTexture_);
    fontTexture_ = 0;
    ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void UiGl::render(const ImDrawData& data) {
    const int fbWidth = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fbHeight = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    // Covers a display of no size as well as a missing program. Past this point r - l and t - b
    // below cannot be zero.
    if (fbWidth <= 0 || fbHeight <= 0 || !program_)
        return;
    // Its destructor puts the state back when render ends, also when a user callback throws.
    const SavedState saved;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has factors of its own so that coverage adds up in the target: 0.5 drawn over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_PRIMITIVE_RESTART);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, fbWidth, fbHeight);
    const float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
    const float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
    // Maps the display rectangle to clip space with y pointing down, stored column by column. For
    // a display at 0,0 of 800x600, x = 400 gives 400 * 0.0025 - 1 = 0, y = 0 gives 1 (the top) and
    // y = 600 gives -1.
    const float projection[4][4] = {
        {2.0f / (r - l), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
        {0.0f, 0.0f, -1.0f, 0.0f},
        {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f},
    };
    glUseProgram(program_);
    glUniform1i(texture_, 0);
    glUniformMatrix4fv(projection_, 1, GL_FALSE, &projection[0][0]);
    // With no sampler object on the unit, the texture's own filters apply.
    glBindSampler(0, 0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);

    const ImVec2 clipOff = data.DisplayPos, clipScale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const long vertexBytes = static_cast<long>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
        const long indexBytes = static_cast<long>(list.IdxBuffer.Size) * sizeof(ImDrawIdx);
        // The buffers only grow: storage is made anew for a list larger than any before it, and
        // smaller lists reuse it.
        if (vertexBytes > vertexBytes_) {
            vertexBytes_ = vertexBytes;
            glBufferData(GL_ARRAY_BUFFER, vertexBytes_, nullptr, GL_STREAM_DRAW);
        }
        if (indexBytes > indexBytes_) {
            indexBytes_ = indexBytes;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes_, nullptr, GL_STREAM_DRAW);
        }
        // Each list overwrites the start of the buffers. Draws already issued still see their own
        // data, as GL keeps commands in order.
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, list.VtxBuffer.Data);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, list.IdxBuffer.Data);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                // The reset request is a marker value and not a function, so it must not be
                // called.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(&list, &cmd);
                continue;
            }
            const ImVec2 lo((cmd.ClipRect.x - clipOff.x) * clipScale.x,
                            (cmd.ClipRect.y - clipOff.y) * clipScale.y);
            const ImVec2 hi((cmd.ClipRect.z - clipOff.x) * clipScale.x,
                            (cmd.ClipRect.w - clipOff.y) * clipScale.y);
            if (hi.x <= lo.x || hi.y <= lo.y)
                continue;
            // The scissor counts from the bottom left while ImGui's rectangles count from the top.
            // In a framebuffer 600 high, a clip from y = 100 to 150 starts at 600 - 150 = 450 and
            // is 50 high.
            glScissor(static_cast<int>(lo.x), static_cast<int>(fbHeight - hi.y),
                      static_cast<int>(hi.x - lo.x), static_cast<int>(hi.y - lo.y));
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
            // VtxOffset is added to every index, so 16-bit indices reach beyond 65535: index 10
            // with an offset of 70000 reads vertex 70010. IdxOffset counts indices and is turned
            // into bytes.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                     reinterpret_cast<void*>(static_cast<std::intptr_t>(
                                         cmd.IdxOffset * sizeof(ImDrawIdx))),
                                     static_cast<GLint>(cmd.VtxOffset));
        }
    }
}

}  // namespace app
