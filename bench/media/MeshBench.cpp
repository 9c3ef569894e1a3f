// Frames of 50 meshes of 2,000 triangles each (a tube of 20 x 50 quads on five bones).
//
// MeshFrame50Skinned/ours: the null device with its log off, so the time is the CPU's:
// each of 50 animated instances of one skinned file is advanced, recorded into a draw
// list and replayed (bone matrices, materials and the subsets' draws through the device's
// checks). Goal: under 2 ms a frame.
//
// MeshFrame50GlSkinned/ours: the skinned instances drawn through GlDevice, blended on
// the GPU (no reference: the reference program blends nothing; compare with the above).
//
// MeshFrame50Gl: the tube unskinned, 50 meshes of a buffer pair each, drawn lit with a
// world matrix and a material of their own, through GlDevice ("ours") and through a
// hand-written GL 3.3 program of the same buffers, shader work and uniforms per mesh
// ("reference"), on the same context of the offscreen renderer. Goal: ours within 3 times
// the reference (a printed ratio of at least 0.33). The device's run comes first: the
// reference changes GL state behind the device's back.

#include "bench/RatioReporter.h"
#include "bench/platform/GlBenchDevice.h"
#include "common/ValueTypes.h"
#include "common/directx/Graphics.h"
#include "common/directx/MeshFile.h"
#include "common/directx/MeshInstance.h"
#include "platform/d3d/GlDevice.h"
#include "platform/d3d/NullDevice.h"
#include "platform/d3dx/Math.h"
#include "platform/d3dx/Mesh.h"

// Must come before the GL headers: glext.h declares functions such as glCreateShader only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace d3d = platform::d3d;
namespace d3dx = platform::d3dx;
using platform::Matrix;

namespace
{

constexpr int kMeshes = 50;
constexpr int kSegments = 20, kBands = 50, kBones = 5;
// With five bones one unit apart the tube is 4 tall, so its lowest ring lies at bone 0 and its
// highest at bone 4.
constexpr float kTubeHeight = float(kBones - 1), kRadius = 0.3f, kPi = 3.14159265f;
// 20 x 51 = 1020 vertices, as 50 bands need 51 rings, and 2 x 20 x 50 = 2000 triangles. The vertex
// count must stay within 65536 for the 16-bit indices.
constexpr int kVertices = kSegments * (kBands + 1), kTriangles = 2 * kSegments * kBands;
constexpr uint32_t kWidth = 640, kHeight = 480;
// Alpha, red, green, blue from the high byte down. The reference clears to the same red, green and
// blue written out as 0x20, 0x30 and 0x40, and the pixel counts compare against this value, so all
// of them must change together.
constexpr uint32_t kBackground = 0xFF203040u;

// Six packed floats, 24 bytes, with the normal at byte 12. The vertices are copied as raw bytes
// into both the device's meshes and the GL buffers, so the layout has to match the format code and
// the attribute offsets used there.
struct TubeVertex // 0x12: position, normal
{
    float x, y, z, nx, ny, nz;
};

// A tube standing on the origin, kTubeHeight tall; triangles counter-clockwise seen from outside.
struct Tube
{
    std::vector<TubeVertex> vertices;
    std::vector<uint16_t> indices;

    Tube()
    {
        // Ring r holds vertices r * 20 to r * 20 + 19, from the bottom up; the index arithmetic
        // below relies on this order. The normal points straight out from the axis, as the tube
        // has no slope.
        for (int r = 0; r <= kBands; ++r)
            for (int s = 0; s < kSegments; ++s)
            {
                const float a = 2 * kPi * float(s) / kSegments, c = std::cos(a), n = std::sin(a);
                vertices.push_back({kRadius * c, kTubeHeight * float(r) / kBands, kRadius * n, c, 0, n});
            }
        for (int r = 0; r < kBands; ++r)
            for (int s = 0; s < kSegments; ++s)
            {
                // The modulo closes the ring without a doubled seam. For r = 0 and s = 19 the
                // corners are v00 = 19, v01 = 0, v10 = 39 and v11 = 20.
                const auto v00 = uint16_t(r * kSegments + s), v01 = uint16_t(r * kSegments + (s + 1) % kSegments);
                const auto v10 = uint16_t(v00 + kSegments), v11 = uint16_t(v01 + kSegments);
                for (uint16_t i : {v00, v10, v11, v00, v11, v01})
                    indices.push_back(i);
            }
    }
};

const Tube& TheTube()
{
    // One tube serves the X file, the device's meshes and the reference's buffers, so the
    // renderers draw the same geometry.
    static const Tube tube;
    return tube;
}

std::string Number(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(f));
    return text;
}

// The tube as a text X file, skinned to a chain of bones one unit apart (each vertex
// between the two bones around its height), with a set that bends the chain.
std::string SkinnedTubeX()
{
    const Tube& tube = TheTube();
    // X file matrices are written for row vectors, so the translation stands in the last row.
    std::string x = "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    // Each frame is left open, so the next bone becomes its child. The offsets of one unit add up
    // along the chain and put bone b at height b; bone 0 stays at the origin.
    for (int b = 0; b < kBones; ++b)
        x += " Frame Bone" + std::to_string(b) + " { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0," +
             (b == 0 ? "0" : "1") + ",0,1;; }\n";
    // Closes the five bones but not Root, which also holds the mesh.
    for (int b = 0; b < kBones; ++b)
        x += " }\n";
    x += " Mesh Tube {\n  " + std::to_string(kVertices) + ";\n";
    for (size_t i = 0; i < tube.vertices.size(); ++i)
    {
        const TubeVertex& v = tube.vertices[i];
        x += "  " + Number(v.x) + ";" + Number(v.y) + ";" + Number(v.z) + ";" +
             (i + 1 < tube.vertices.size() ? ",\n" : ";\n");
    }
    std::string faces = "  " + std::to_string(kTriangles) + ";\n";
    // A face ends with its own semicolon, followed by a comma between faces or a second semicolon
    // after the last. The vertex and normal lists follow the same pattern.
    for (size_t f = 0; f < size_t(kTriangles); ++f)
        faces += "  3;" + std::to_string(tube.indices[3 * f]) + "," + std::to_string(tube.indices[3 * f + 1]) + "," +
                 std::to_string(tube.indices[3 * f + 2]) + ";" + (f + 1 < size_t(kTriangles) ? ",\n" : ";\n");
    x += faces;
    x += "  MeshNormals {\n  " + std::to_string(kVertices) + ";\n";
    for (size_t i = 0; i < tube.vertices.size(); ++i)
    {
        const TubeVertex& v = tube.vertices[i];
        x += "  " + Number(v.nx) + ";" + Number(v.ny) + ";" + Number(v.nz) + ";" +
             (i + 1 < tube.vertices.size() ? ",\n" : ";\n");
    }
    // Each vertex has exactly one normal with the same index, so the face list can be repeated for
    // the normals.
    x += faces + "  }\n";
    x += "  MeshMaterialList { 1; " + std::to_string(kTriangles) + "; ";
    // Every face uses material 0, which leaves the mesh a single subset to draw.
    for (int f = 0; f < kTriangles; ++f)
        x += f + 1 < kTriangles ? "0, " : "0;; ";
    x += "Material { 0.8; 0.7; 0.6; 1.0;; 8.0; 0.2; 0.2; 0.2;; 0.0; 0.0; 0.0;; } }\n";
    // At most two weights a vertex, at most four bones a face. A face can need more than two: band
    // 12 reaches from height 0.96 to 1.04 and so meets bones 0, 1 and 2.
    x += "  XSkinMeshHeader { 2; 4; " + std::to_string(kBones) + "; }\n";
    for (int b = 0; b < kBones; ++b)
    {
        std::vector<int> influenced;
        std::vector<float> weights;
        for (int i = 0; i < kVertices; ++i)
        {
            // The weight falls from 1 at the bone's height to 0 one unit away, so a vertex's
            // weights sum to 1. At height 1.04 bone 1 gets 0.96 and bone 2 gets 0.04. At height 2
            // bone 2 alone has a weight, since zero weights are not listed.
            const float h = tube.vertices[size_t(i)].y, w = 1.0f - std::fabs(h - float(b));
            if (w > 0.0f)
            {
                influenced.push_back(i);
                weights.push_back(w);
            }
        }
        x += "  SkinWeights { \"Bone" + std::to_string(b) + "\"; " + std::to_string(influenced.size()) + "; ";
        for (size_t i = 0; i < influenced.size(); ++i)
            x += std::to_string(influenced[i]) + (i + 1 < influenced.size() ? ", " : "; ");
        for (size_t i = 0; i < weights.size(); ++i)
            x += Number(weights[i]) + (i + 1 < weights.size() ? ", " : "; ");
        // The offset matrix takes a vertex from mesh space into the bone's own space. The bone
        // rests at height b, so it moves down by b, and in the unbent pose it cancels the bone's
        // placement.
        x += "1,0,0,0, 0,1,0,0, 0,0,1,0, 0," + Number(-float(b)) + ",0,1;; }\n";
    }
    x += " }\n}\nAnimationSet Bend {\n";
    // Bone 0 gets no animation and holds the foot still.
    for (int b = 1; b < kBones; ++b)
    {
        // A quaternion holds the sine and cosine of half the angle, w first. Bone 4 turns by 0.15
        // * 4 = 0.6 radians about x relative to its parent, so half is 0.3. The first and last
        // keys are both unturned, so the motion repeats without a jump.
        const float half = 0.15f * float(b) * 0.5f;
        const std::string bend = Number(std::cos(half)) + ", 0, 0, " + Number(std::sin(half));
        // Key type 0 is rotation and type 2 is position. The constant position (0, 1, 0) repeats
        // the frame's own offset, because animated keys take the place of the frame's matrix and
        // the bone would otherwise drop onto its parent.
        x += " Animation { { Bone" + std::to_string(b) + " } AnimationOptions { 1; 0; }\n" +
             "  AnimationKey { 0; 3; 0; 4; 1, 0, 0, 0;;, 1800; 4; " + bend + ";;, 3600; 4; 1, 0, 0, 0;;; }\n" +
             "  AnimationKey { 2; 2; 0; 3; 0, 1, 0;;, 3600; 3; 0, 1, 0;;; }\n }\n";
    }
    return x + "}\n";
}

// Where mesh i stands: a 10 x 5 grid, each turned its own way.
Matrix PlaceMesh(int i)
{
    // With row vectors the left matrix applies first, so a mesh turns about its own axis and then
    // moves to its place. Mesh 0 stands at (-4.5, -4, 4) and mesh 49 at (4.5, 0, 4.2).
    return platform::MatrixMultiply(platform::MatrixRotationY(0.37f * float(i)),
                                platform::MatrixTranslation(float(i % 10) - 4.5f, float(i / 10) * 1.0f - 4.0f,
                                                        4.0f + 0.2f * float(i % 3)));
}

d3d::Material MeshMaterial(int i)
{
    d3d::Material m{};
    // The factors keep each channel between 0 and 1 for all 50 meshes: mesh 49 gets red 0.986,
    // green 0.312 and blue 0.2. More meshes would push red past 1.
    m.diffuse = {0.3f + 0.014f * float(i), 0.9f - 0.012f * float(i), 0.2f + 0.01f * float(i % 7), 1.0f};
    // The reference shader multiplies its ambient light by the diffuse colour, so the device's
    // material needs equal ambient and diffuse for the two pictures to match.
    m.ambient = m.diffuse;
    return m;
}

// The camera both renderers use, and the light: a white directional light from the upper left.
Matrix View()
{
    // The eye is at z = -6 looking along +z, about ten units before the meshes.
    return platform::MatrixLookAtLH({0, 0, -6}, {0, 0, 4}, {0, 1, 0});
}
Matrix Projection()
{
    return platform::MatrixPerspectiveFovLH(kPi / 3, float(kWidth) / float(kHeight), 0.5f, 50.0f);
}
// The direction in which the light travels. The reference negates it, because its shader wants the
// direction towards the light.
constexpr float kLightTravel[3] = {0.5f, -0.6f, 0.62f};
constexpr float kAmbient = 0.25f; // grey of the ambient state

// ---- (a) skinned instances on the null device ----

struct SkinnedScene
{
    SkinnedScene() : system([] { return std::unique_ptr<d3d::Driver>(new d3d::NullDriver()); })
    {
        DisplaySettings settings;
        settings.softwareVertexProcessing = true;
        settings.vsync = false;
        settings.width = int32_t(kWidth);
        settings.height = int32_t(kHeight);
        system.Create(nullptr, settings);
        Graphics& g = system.GetGraphics();
        // The cast holds because the system was given a driver factory that makes a NullDriver.
        auto& null = static_cast<d3d::NullDevice&>(*g.GetDevice());
        const std::string text = SkinnedTubeX();
        ready = file.ParseX(text.data(), text.size(), g.GetDevice(), nullptr);
        for (int i = 0; i < kMeshes; ++i)
        {
            instances.push_back(std::make_unique<MeshInstance>());
            // The instances are bound to the address of the member file, which is declared before
            // them and so outlives them.
            instances.back()->Bind(&file);
            instances.back()->SetWorldMatrix(PlaceMesh(i));
        }
        // One frame logged, to show what a frame draws: every triangle, blended.
        null.Log().Clear();
        // This frame runs while the device still records; the log was cleared first, so the counts
        // below belong to this frame alone.
        Frame();
        for (const d3d::NullDraw& draw : null.Draws())
        {
            ++draws;
            triangles += draw.primitiveCount;
            // Counts a draw's triangles as blended only if vertex blending was on for it.
            blended += draw.state.Render(d3d::RenderState::VertexBlend) != 0 ? draw.primitiveCount : 0;
        }
        // Expects 50 x 2000 = 100,000 triangles, all blended. A tube that loaded without its skin
        // would otherwise give a flattering time for less work.
        ready = ready && triangles == uint64_t(kMeshes) * kTriangles && blended == triangles;
        // Recording goes off only after the log has been read, and before any timed frame.
        null.SetRecording(false);
    }

    void Frame()
    {
        Graphics& g = system.GetGraphics();
        // Time moves by a fixed sixtieth of a second a frame, whatever the real speed, so the work
        // does not depend on the machine.
        time += 1.0f / 60.0f;
        g.BeginScene();
        g.BeginDrawLists(1);
        for (int i = 0; i < kMeshes; ++i)
        {
            // Neighbouring instances are 0.05 apart in time, so they do not all hold the same
            // pose.
            instances[size_t(i)]->SetTime(time + 0.05f * float(i));
            g.AddDrawItem(0, 0.0f);
            g.DrawMesh(SharedMatrix(), 0, Color(0xFFFFFFFFu), instances[size_t(i)].get(), nullptr, &file);
            g.EndDrawItem();
        }
        g.StopRecording();
        g.DrawList(0);
        g.BeginDrawLists(0);
        g.EndScene();
    }

    GraphicsSystem system;
    MeshFile file;
    std::vector<std::unique_ptr<MeshInstance>> instances;
    float time = 0.0f;
    bool ready = false;
    uint64_t draws = 0, triangles = 0, blended = 0; // of one frame
};

void SkinnedFrames(benchmark::State& state)
{
    // The library may call this function several times to find its iteration count; the static
    // keeps one scene for all the calls. The counters come from the one frame logged in the
    // constructor.
    static SkinnedScene scene;
    if (!scene.ready)
    {
        state.SkipWithError("the skinned tubes did not load, or a frame does not draw them whole and blended");
        return;
    }
    for (auto _ : state)
        scene.Frame();
    state.counters["draws"] = double(scene.draws);
    state.counters["triangles"] = double(scene.triangles);
}

// ---- (b) 50 lit meshes through GlDevice and through a hand-written GL program ----

const char* kReferenceVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uWorld;
uniform mat4 uViewProjection;
uniform vec4 uDiffuse;
uniform vec3 uToLight;
uniform float uAmbient;
out vec4 vColour;
void main()
{
    vec4 p = uViewProjection * (uWorld * vec4(aPosition, 1.0));
    gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
    vec3 n = normalize(mat3(uWorld) * aNormal);
    vColour = vec4(uDiffuse.rgb * (uAmbient + max(dot(n, uToLight), 0.0)), uDiffuse.a);
}
)";

// The lighting is done per vertex, so the fragment stage only clamps the interpolated colour.
const char* kReferenceFragment = R"(#version 330 core
in vec4 vColour;
out vec4 oColour;
void main()
{
    oColour = clamp(vColour, 0.0, 1.0);
}
)";

// A program of the two shaders; 0 when either fails to compile or they do not link.
GLuint LinkProgram(const char* vertex, const char* fragment)
{
    GLuint program = glCreateProgram();
    const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}};
    for (const auto& [type, text] : stages)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader); // goes with the program
    }
    glLinkProgram(program);
    // Compile results are not asked for: a shader that failed to compile makes the link fail, so
    // this one status covers both.
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The same meshes, camera and light in plain GL: one vertex array with its buffers a mesh,
// its world and diffuse colour sent before each draw, into a target of its own.
class ReferenceMeshes
{
  public:
    // Needs the GL context still current. Names that were never made are 0, which these calls
    // ignore, so a half-finished Init can be cleaned up too.
    ~ReferenceMeshes()
    {
        glDeleteProgram(program);
        glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }

    bool Init()
    {
        // Init binds its own framebuffer to build it, so the binding found here is put back
        // afterwards. The other bindings it changes are not restored.
        GLint previousFbo = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
        program = LinkProgram(kReferenceVertex, kReferenceFragment);
        if (!program)
            return false;
        world = glGetUniformLocation(program, "uWorld");
        diffuse = glGetUniformLocation(program, "uDiffuse");
        const Tube& tube = TheTube();
        vaos.resize(kMeshes);
        // Mesh i owns buffer 2i for vertices and 2i + 1 for indices.
        buffers.resize(2 * kMeshes);
        glGenVertexArrays(kMeshes, vaos.data());
        glGenBuffers(2 * kMeshes, buffers.data());
        for (int i = 0; i < kMeshes; ++i)
        {
            // The vertex array must be bound first: it stores the index buffer binding and, with
            // each attribute pointer, the vertex buffer bound at that moment. Frame then needs to
            // bind only the vertex array.
            glBindVertexArray(vaos[size_t(i)]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * size_t(i)]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tube.vertices.size() * sizeof(TubeVertex)),
                         tube.vertices.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * size_t(i) + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(tube.indices.size() * 2), tube.indices.data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TubeVertex), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(TubeVertex), reinterpret_cast<const void*>(12));
        }
        // Unbound so that a later index buffer binding cannot alter the last mesh's vertex array.
        glBindVertexArray(0);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has one level only, and the default filter expects mipmaps; limiting the
        // levels makes it complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFbo));
        for (int i = 0; i < kMeshes; ++i)
        {
            worlds.push_back(PlaceMesh(i));
            colours.push_back(MeshMaterial(i).diffuse);
        }
        viewProjection = platform::MatrixMultiply(View(), Projection());
        // Any GL error still pending here also fails the setup, not only an incomplete
        // framebuffer.
        return complete && glGetError() == GL_NO_ERROR;
    }

    void Frame()
    {
        // The state is set in full each frame, as the device may have left other values on the
        // shared context. Blending, culling and scissoring are off and depth is tested.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        // Sent untransposed: a matrix stored by rows for row vectors has the same memory order as
        // the column matrix the shader multiplies from the left.
        glUniformMatrix4fv(glGetUniformLocation(program, "uViewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
        const float length = std::sqrt(kLightTravel[0] * kLightTravel[0] + kLightTravel[1] * kLightTravel[1] +
                                       kLightTravel[2] * kLightTravel[2]);
        glUniform3f(glGetUniformLocation(program, "uToLight"), -kLightTravel[0] / length, -kLightTravel[1] / length,
                    -kLightTravel[2] / length);
        glUniform1f(glGetUniformLocation(program, "uAmbient"), kAmbient);
        for (int i = 0; i < kMeshes; ++i)
        {
            glUniformMatrix4fv(world, 1, GL_FALSE, &worlds[size_t(i)].m[0][0]);
            // Passes the address of the first channel; the four floats r, g, b and a are read in a
            // row from there.
            glUniform4fv(diffuse, 1, &colours[size_t(i)].r);
            glBindVertexArray(vaos[size_t(i)]);
            glDrawElements(GL_TRIANGLES, kTriangles * 3, GL_UNSIGNED_SHORT, nullptr);
        }
        // Waits until the GPU has drawn everything, so the time includes the drawing and not just
        // the queuing of calls.
        glFinish();
    }

    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // This format packs each pixel as alpha, red, green, blue from the high byte down, the
        // layout of kBackground. It reads the reference's own target, so it does not depend on
        // what was bound before.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        return pixels;
    }

  private:
    GLuint program = 0, fbo = 0, colour = 0, depth = 0;
    GLint world = -1, diffuse = -1;
    std::vector<GLuint> vaos, buffers;
    std::vector<Matrix> worlds;
    std::vector<platform::ColorValue> colours;
    Matrix viewProjection{};
};

// Holds the device's meshes, the skinned instances and the reference on one context. The
// constructor stops at the first failure, and callers learn of it only through Gl().
class GlScene
{
  public:
    GlScene() : driver(true)
    {
        device = bench::MakeBenchDevice(driver, kWidth, kHeight);
        if (!device)
            return;
        const Tube& tube = TheTube();
        for (int i = 0; i < kMeshes; ++i)
        {
            std::unique_ptr<d3dx::Mesh> mesh;
            if (d3dx::Mesh::Create(kTriangles, kVertices, d3dx::MeshOption::Managed, 0x12, device.get(), mesh) !=
                d3d::Result::Ok)
                return;
            void* data = nullptr;
            mesh->LockVertexBuffer(0, &data);
            std::memcpy(data, tube.vertices.data(), tube.vertices.size() * sizeof(TubeVertex));
            mesh->UnlockVertexBuffer();
            mesh->LockIndexBuffer(0, &data);
            std::memcpy(data, tube.indices.data(), tube.indices.size() * 2);
            mesh->UnlockIndexBuffer();
            uint32_t* attributes = nullptr;
            mesh->LockAttributeBuffer(0, &attributes);
            // All faces get attribute 0, so DrawSubset(0) draws the whole tube.
            std::fill(attributes, attributes + kTriangles, 0u);
            mesh->UnlockAttributeBuffer();
            mesh->SortFacesByAttribute();
            meshes.push_back(std::move(mesh));
            worlds.push_back(PlaceMesh(i));
            materials.push_back(MeshMaterial(i));
        }
        d3d::Device& d = *device;
        d.SetTransform(d3d::TransformType::View, View());
        d.SetTransform(d3d::TransformType::Projection, Projection());
        d3d::Light light{};
        light.type = d3d::LightType::Directional;
        light.diffuse = {1, 1, 1, 1};
        light.direction = {kLightTravel[0], kLightTravel[1], kLightTravel[2]};
        d.SetLight(0, light);
        d.LightEnable(0, true);
        // 0.25 * 255 = 63.75 rounds to 64, which gives the ambient state 0xFF404040. The reference
        // uses 0.25 itself, a difference of about 0.001.
        const auto grey = uint32_t(std::lround(kAmbient * 255));
        d.SetRenderState(d3d::RenderState::Ambient, 0xFF000000u | grey << 16 | grey << 8 | grey);
        // The reference draws with culling off, so the device must show both sides of the
        // triangles too.
        d.SetRenderState(d3d::RenderState::CullMode, d3d::Cull::None);
        const std::string text = SkinnedTubeX();
        if (!skinnedFile.ParseX(text.data(), text.size(), device.get(), nullptr))
            return;
        for (int i = 0; i < kMeshes; ++i)
        {
            instances.push_back(std::make_unique<MeshInstance>());
            instances.back()->Bind(&skinnedFile);
            instances.back()->SetWorldMatrix(PlaceMesh(i));
        }
    }

    // The instances are filled last, so a full set of 50 means every earlier step worked.
    // Otherwise null is returned, even if a device exists.
    d3d::GlDevice* Gl() const { return instances.size() == size_t(kMeshes) ? device.get() : nullptr; }

    void DeviceFrame()
    {
        d3d::GlDevice& d = *device;
        d.Clear(0, nullptr, d3d::ClearFlag::Target | d3d::ClearFlag::ZBuffer, kBackground, 1.0f, 0);
        d.BeginScene();
        for (int i = 0; i < kMeshes; ++i)
        {
            d.SetTransform(d3d::TransformType::World, worlds[size_t(i)]);
            d.SetMaterial(materials[size_t(i)]);
            meshes[size_t(i)]->DrawSubset(0);
        }
        d.EndScene();
        d.Finish();
    }

    // The skinned instances of the null device's benchmark, animated, drawn here.
    void SkinnedFrame()
    {
        d3d::GlDevice& d = *device;
        time += 1.0f / 60.0f;
        d.Clear(0, nullptr, d3d::ClearFlag::Target | d3d::ClearFlag::ZBuffer, kBackground, 1.0f, 0);
        d.BeginScene();
        for (int i = 0; i < kMeshes; ++i)
        {
            instances[size_t(i)]->SetTime(time + 0.05f * float(i));
            // The file draws straight into the device here, without the draw lists of the null
            // device's benchmark.
            skinnedFile.Draw(platform::MatrixIdentity(), 0, Color(0xFFFFFFFFu), instances[size_t(i)].get(), nullptr,
                             d);
        }
        d.EndScene();
        d.Finish();
    }

    // The reference changes GL state behind the device's back, so it starts once the device is done.
    bool StartReference()
    {
        // The result is kept because the benchmark may be called again. The flag is set before
        // Init runs, so even a failed Init bars further device runs, as it may already have
        // changed GL state.
        if (!referenceStarted)
        {
            referenceStarted = true;
            referenceReady = reference.Init();
        }
        return referenceReady;
    }
    bool ReferenceStarted() const { return referenceStarted; }
    ReferenceMeshes& Reference() { return reference; }

  private:
    // The order of these members sets their teardown: the reference goes first and frees its GL
    // names while the device still exists, then the instances, file and meshes, then the device,
    // and the driver last.
    d3d::GlDriver driver;
    std::unique_ptr<d3d::GlDevice> device;
    std::vector<std::unique_ptr<d3dx::Mesh>> meshes;
    std::vector<Matrix> worlds;
    std::vector<d3d::Material> materials;
    MeshFile skinnedFile;
    std::vector<std::unique_ptr<MeshInstance>> instances;
    float time = 0.0f;
    ReferenceMeshes reference;
    bool referenceStarted = false, referenceReady = false;
};

// Created on first use and shared by the three GL benchmarks. The pictures are overwritten by each
// call, so the last run's pixels remain for the report.
std::unique_ptr<GlScene> glScene;
std::vector<uint32_t> devicePicture, referencePicture;

GlScene* TheGlScene()
{
    // A scene that failed is kept as well, so its setup is not tried again for each benchmark.
    if (!glScene)
        glScene = std::make_unique<GlScene>();
    return glScene->Gl() ? glScene.get() : nullptr;
}

// Times frames of the device, after one untimed (that makes the programs of the frame).
void TimeDeviceFrames(benchmark::State& state, void (GlScene::*frame)())
{
    GlScene* scene = TheGlScene();
    // Without this check, running the reference first would let the device draw on state it no
    // longer knows.
    if (!scene || scene->ReferenceStarted())
    {
        state.SkipWithError(scene ? "the device runs before the reference" : "no OpenGL 3.3 context");
        return;
    }
    d3d::GlDevice* device = scene->Gl();
    (scene->*frame)();
    // Reset after the untimed frame, so the totals cover just the timed ones and can be divided by
    // the iteration count.
    device->ResetShaderStats();
    for (auto _ : state)
        (scene->*frame)();
    const d3d::GlShaderStats stats = device->ShaderStats();
    const auto frames = double(state.iterations());
    state.counters["gl_draws"] = double(stats.glDraws) / frames;
    state.counters["uniform_uploads"] = double(stats.uniformUploads) / frames;
    state.counters["fixed_groups"] = double(stats.fixedStateGroups) / frames;
}

void GlDeviceFrames(benchmark::State& state)
{
    TimeDeviceFrames(state, &GlScene::DeviceFrame);
    // Read after the timing, so the copy costs nothing in the result, and before the skinned
    // benchmark draws over the back buffer. The scene is null when the setup failed and the run
    // was skipped.
    if (TheGlScene())
        devicePicture = bench::BackBufferPixels(*TheGlScene()->Gl());
}

void GlSkinnedFrames(benchmark::State& state)
{
    TimeDeviceFrames(state, &GlScene::SkinnedFrame);
}

void GlReferenceFrames(benchmark::State& state)
{
    GlScene* scene = TheGlScene();
    if (!scene || !scene->StartReference())
    {
        state.SkipWithError("the reference program could not be set up");
        return;
    }
    // One untimed frame first, as for the device, so that first-use costs in the driver stay out
    // of both times.
    scene->Reference().Frame();
    for (auto _ : state)
        scene->Reference().Frame();
    referencePicture = scene->Reference().Pixels();
}

// Pixels not of the background: both pictures must cover about the same area.
size_t Covered(const std::vector<uint32_t>& pixels)
{
    size_t n = 0;
    // Alpha is masked out, since it says nothing about coverage.
    for (uint32_t p : pixels)
        n += (p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
    return n;
}

// The mean of each channel over the covered pixels, to show that both renderers lit alike.
void PrintMean(const char* who, const std::vector<uint32_t>& pixels)
{
    double sum[3] = {};
    size_t n = 0;
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFFu) != (kBackground & 0xFFFFFFu))
        {
            // The shift is 16, 8 and 0 for c = 0, 1 and 2, which picks red, green and blue.
            for (int c = 0; c < 3; ++c)
                sum[c] += double((p >> (16 - 8 * c)) & 255);
            ++n;
        }
    // With no covered pixels the means print as 0 instead of dividing by zero.
    std::printf("%s: %zu pixels covered, mean colour %.1f %.1f %.1f\n", who, n, n ? sum[0] / double(n) : 0.0,
                n ? sum[1] / double(n) : 0.0, n ? sum[2] / double(n) : 0.0);
}

} // namespace

// Registered in this order: the device's GL run goes before the reference's.
BENCHMARK(SkinnedFrames)->Name("MeshFrame50Skinned/ours")->Unit(benchmark::kMillisecond);
// The GL runs are timed by the wall clock, because waiting for the GPU may use little CPU time.
BENCHMARK(GlDeviceFrames)->Name("MeshFrame50Gl/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
// Has to stay before the reference too, since TimeDeviceFrames skips its run once the reference
// has started.
BENCHMARK(GlSkinnedFrames)->Name("MeshFrame50GlSkinned/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GlReferenceFrames)->Name("MeshFrame50Gl/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
// After the run: the two GL pictures, which must agree for the times to compare.
struct PictureReport
{
    // Runs after main, when static objects are destroyed. The object is defined after glScene and
    // the pictures, so it is destroyed before them and can still use them.
    ~PictureReport()
    {
        // Either picture is missing when a filter or a skipped run left out its benchmark, and
        // then there is nothing to compare.
        if (devicePicture.empty() || referencePicture.empty())
            return;
        PrintMean("MeshFrame50Gl ours", devicePicture);
        PrintMean("MeshFrame50Gl reference", referencePicture);
        const double ours = double(Covered(devicePicture)), reference = double(Covered(referencePicture));
        // Allows 2 percent: against 100,000 reference pixels ours may differ by 2,000. An empty
        // reference counts as a difference, since two blank pictures would otherwise agree.
        if (reference <= 0 || std::fabs(ours - reference) > 0.02 * reference)
            std::printf("MeshFrame50Gl: THE PICTURES DIFFER (%.0f against %.0f pixels covered)\n", ours, reference);
        glScene.reset();
    }
} pictureReport;
} // namespace
