/*
 * Draws a set of textured, coloured quads with a single GL call into a framebuffer of its own, so
 * that a frame costs little beyond the drawing itself. Init packs the vertices, puts all images in
 * one array texture and builds the program; DrawFrame and Pixel rely on the objects it leaves in
 * State, so it must have succeeded first. The calls put back the vertex array and framebuffer they
 * found, but other GL state, such as texture bindings, stays changed.
 */
#include "bench/platform/GlReferenceQuads.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace bench
{

struct GlReferenceQuads::State
{
    // Zero means not made yet. The glDelete calls ignore 0, so the destructor also works when Init
    // was not called or stopped early.
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, textures = 0, fbo = 0, colour = 0;
    GLsizei indexCount = 0;
    uint32_t width = 0, height = 0;
};

namespace
{

// Undoes the screen-space form of the input: w is 1 / rhw, and multiplying by it cancels the later
// perspective divide. The 0.5 cancels the half-pixel offset of the vertices: at width 800, x =
// -0.5 gives -1, the left edge. y is not flipped, so screen row 0 becomes GL's bottom row.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec3 aTex;
uniform vec2 uSize;
out vec4 vDiffuse;
out vec3 vTex;
void main()
{
    float w = 1.0 / aPosition.w;
    gl_Position = vec4((2.0 * (aPosition.xy + 0.5) / uSize - 1.0) * w, (2.0 * aPosition.z - 1.0) * w, w);
    vDiffuse = aDiffuse;
    vTex = aTex;
}
)";

// The third texture coordinate picks the image in the array. The product with the diffuse colour
// matches the Modulate stage of the device's frame.
const char* kFragment = R"(#version 330 core
uniform sampler2DArray uImages;
in vec4 vDiffuse;
in vec3 vTex;
out vec4 oColour;
void main()
{
    oColour = texture(uImages, vTex) * vDiffuse;
}
)";

// Returns 0 if the text does not compile; otherwise the caller owns the shader.
GLuint Compile(GLenum type, const char* text)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
}

} // namespace

GlReferenceQuads::GlReferenceQuads() : state(std::make_unique<State>()) {}

// Needs the GL context to be current. QuadScene declares its reference after the device, so this
// runs before the device is destroyed.
GlReferenceQuads::~GlReferenceQuads()
{
    State& s = *state;
    glDeleteProgram(s.program);
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    glDeleteBuffers(1, &s.ibo);
    glDeleteTextures(1, &s.textures);
    glDeleteTextures(1, &s.colour);
    glDeleteFramebuffers(1, &s.fbo);
}

// Expects four 32-byte vertices for each entry of layers, and side * side pixels in each image.
// Returns false on a shader that does not compile, an incomplete framebuffer or a pending GL
// error, even one raised before the call.
bool GlReferenceQuads::Init(const std::vector<uint8_t>& vertices, const std::vector<uint32_t>& layers,
                            const std::vector<std::vector<uint32_t>>& images, uint32_t side, uint32_t width,
                            uint32_t height)
{
    State& s = *state;
    s.width = width;
    s.height = height;
    GLint previousVao = 0, previousFbo = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs)
        return false;
    s.program = glCreateProgram();
    glAttachShader(s.program, vs);
    glAttachShader(s.program, fs);
    glLinkProgram(s.program);
    // The shaders are attached, so GL only marks them here and frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    // Interleaved: position (4 floats), diffuse (4 bytes), u, v, layer (3 floats).
    const size_t quads = layers.size();
    std::vector<uint8_t> packed(quads * 4 * 32);
    for (size_t q = 0; q < quads; ++q)
        for (size_t i = 0; i < 4; ++i)
        {
            const uint8_t* in = vertices.data() + (q * 4 + i) * 32;
            uint8_t* out = packed.data() + (q * 4 + i) * 32;
            std::memcpy(out, in, 16);
            std::memcpy(out + 16, in + 16, 4);
            // Skips the specular colour at bytes 20 to 23. The four bytes saved hold the layer at
            // the end, so a vertex stays 32 bytes long.
            std::memcpy(out + 20, in + 24, 8);
            float layer = static_cast<float>(layers[q]);
            std::memcpy(out + 28, &layer, 4);
        }
    std::vector<uint32_t> indices;
    // Strips cannot be joined in one plain call, so each becomes two triangles: 0, 1, 2 and 2, 1,
    // 3. Quad 1 gives 4, 5, 6, 6, 5, 7.
    for (uint32_t q = 0; q < quads; ++q)
        for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u})
            indices.push_back(q * 4 + k);
    s.indexCount = static_cast<GLsizei>(indices.size());
    glGenVertexArrays(1, &s.vao);
    // Bound before the buffers, because the vertex array records the index buffer and the
    // attribute layout that DrawFrame uses.
    glBindVertexArray(s.vao);
    glGenBuffers(1, &s.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size()), packed.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &s.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    glEnableVertexAttribArray(1);
    // The colour 0xFF2040C0 lies in little-endian memory as C0 40 20 FF, blue first. GL_BGRA puts
    // the channels in order, and GL_TRUE scales them to 0..1.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(20));
    glGenTextures(1, &s.textures);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s.textures);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, static_cast<GLsizei>(side), static_cast<GLsizei>(side),
                 static_cast<GLsizei>(images.size()), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    for (size_t i = 0; i < images.size(); ++i)
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i), static_cast<GLsizei>(side),
                        static_cast<GLsizei>(side), 1, GL_BGRA, GL_UNSIGNED_BYTE, images[i].data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 is filled, so the texture must not count on further levels.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glGenTextures(1, &s.colour);
    glBindTexture(GL_TEXTURE_2D, s.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &s.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.colour, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glBindVertexArray(static_cast<GLuint>(previousVao));
    return complete && glGetError() == GL_NO_ERROR;
}

void GlReferenceQuads::DrawFrame()
{
    State& s = *state;
    GLint previousVao = 0, previousFbo = 0, previousProgram = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glViewport(0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height));
    // The device may have left any of these set. Scissor and colour mask also limit glClear, so
    // they are reset before it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(s.program);
    glUniform2f(glGetUniformLocation(s.program, "uSize"), static_cast<float>(s.width),
                static_cast<float>(s.height));
    glUniform1i(glGetUniformLocation(s.program, "uImages"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s.textures);
    // A sampler object left on unit 0 would override the filter and clamp settings of the texture.
    glBindSampler(0, 0);
    glBindVertexArray(s.vao);
    glDrawElements(GL_TRIANGLES, s.indexCount, GL_UNSIGNED_INT, nullptr);
    // Waits until the GPU is done, as the device's frame does with Finish, so the time covers the
    // drawing and not just its submission.
    glFinish();
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glUseProgram(static_cast<GLuint>(previousProgram));
}

// Takes y as the vertices do, counted from the top of the screen, since the picture is stored
// unflipped. The format gives 0xAARRGGBB, the same layout as BackBufferPixels, so the two probe
// values compare directly.
uint32_t GlReferenceQuads::Pixel(uint32_t x, uint32_t y)
{
    State& s = *state;
    GLint previousFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    uint32_t pixel = 0;
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 &pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    return pixel;
}

} // namespace bench
