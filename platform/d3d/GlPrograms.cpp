// The generated programs: building them, finding the one of a state, and their uniforms.
#include "platform/d3d/GlInternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::d3d
{

namespace
{

// Returns 0 on failure, after printing the log and the source to stderr. On success the caller
// owns the shader object and has to delete it.
GLuint CompileShader(GLenum type, const std::string& source)
{
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader compile failed: %s\n%s\n", log, text);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// A row vector times the view: with translation for a point, without for a direction.
void ToView(const Matrix& view, const Vector3& v, bool point, float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = v.x * view.m[0][c] + v.y * view.m[1][c] + v.z * view.m[2][c] + (point ? view.m[3][c] : 0.0f);
}

// A zero vector stays as it is instead of being divided by zero, so a directional light without a
// direction adds no diffuse light in the shader.
void Normalise(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0)
        for (int c = 0; c < 3; ++c)
            v[c] /= len;
}

// The enabled lights in view space, packed as the shaders number them, and sent only
// when they differ from what the program holds.
void UploadLights(GlProgram& p, const StateBlock& s, GlShaderStats& stats)
{
    // Unused uniforms have no location: a point light needs no direction, and a
    // program without lights needs none of them.
    if (p.lightDiffuse < 0)
        return;
    // Zero filling keeps the slots past the last light constant, so the comparison below sees only
    // real changes. The blocks take 25 floats a light. The counter n, not i, picks the slot: with
    // lights 0 and 3 enabled, light 3 goes to slot 1, the same order in which ShaderKey::Make
    // fills lightTypes.
    std::array<float, MaxLights * kLightFloats> packed{};
    float* dir = packed.data();              // 3 a light
    float* pos = dir + MaxLights * 3;        // 3
    float* spot = pos + MaxLights * 3;       // 3
    float* dif = spot + MaxLights * 3;       // 4
    float* spe = dif + MaxLights * 4;        // 4
    float* amb = spe + MaxLights * 4;        // 4
    float* att = amb + MaxLights * 4;        // 4: range, a0, a1, a2
    int n = 0;
    for (uint32_t i = 0; i < MaxLights; ++i)
    {
        const Light& l = s.lights[i];
        if (!s.lightEnabled[i] || !IsServedLight(l))
            continue;
        if (l.type == LightType::Directional)
        {
            // Toward the light.
            ToView(s.view, Vector3{-l.direction.x, -l.direction.y, -l.direction.z}, false, dir + 3 * n);
        }
        else
        {
            // The way a spot shines.
            ToView(s.view, l.direction, false, dir + 3 * n);
            ToView(s.view, l.position, true, pos + 3 * n);
        }
        Normalise(dir + 3 * n);
        // The shader compares cosines of half angles, so a larger value lies closer to the axis: a
        // theta of 60 degrees gives cos 30 = 0.866, a phi of 90 degrees gives cos 45 = 0.707.
        spot[3 * n] = std::cos(l.theta * 0.5f);
        spot[3 * n + 1] = std::cos(l.phi * 0.5f);
        spot[3 * n + 2] = l.falloff;
        std::memcpy(dif + 4 * n, &l.diffuse.r, 16);
        std::memcpy(spe + 4 * n, &l.specular.r, 16);
        std::memcpy(amb + 4 * n, &l.ambient.r, 16);
        const float a[4] = {l.range, l.attenuation0, l.attenuation1, l.attenuation2};
        std::memcpy(att + 4 * n, a, sizeof a);
        ++n;
    }
    // The flag covers the first call, when p.lights holds nothing that was ever sent.
    if (p.lightsUploaded && packed == p.lights)
        return;
    p.lights = packed;
    p.lightsUploaded = true;
    ++stats.lightUploads;
    glUniform3fv(p.lightDirection, MaxLights, dir);
    glUniform3fv(p.lightPosition, MaxLights, pos);
    glUniform3fv(p.lightSpot, MaxLights, spot);
    glUniform4fv(p.lightDiffuse, MaxLights, dif);
    glUniform4fv(p.lightSpecular, MaxLights, spe);
    glUniform4fv(p.lightAmbient, MaxLights, amb);
    glUniform4fv(p.lightAttenuation, MaxLights, att);
}

} // namespace

GlProgram BuildProgram(const ShaderKey& key)
{
    GlProgram p;
    // Both stages are compiled before either result is checked, so one run logs the errors of
    // both.
    GLuint vs = CompileShader(GL_VERTEX_SHADER, VertexShaderSource(key));
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (!vs || !fs)
    {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return p;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    // An attached shader is only marked for deletion here. GL frees it together with the program,
    // so no handle has to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        std::fprintf(stderr, "program link failed: %s\n", log);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    auto loc = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.world = loc("uWorld");
    p.view = loc("uView");
    p.projection = loc("uProjection");
    p.viewport = loc("uViewport");
    p.matDiffuse = loc("uMaterialDiffuse");
    p.matAmbient = loc("uMaterialAmbient");
    p.matSpecular = loc("uMaterialSpecular");
    p.matEmissive = loc("uMaterialEmissive");
    p.matPower = loc("uMaterialPower");
    p.ambient = loc("uAmbient");
    p.lightDirection = loc("uLightDirection");
    p.lightDiffuse = loc("uLightDiffuse");
    p.lightSpecular = loc("uLightSpecular");
    p.lightAmbient = loc("uLightAmbient");
    p.lightPosition = loc("uLightPosition");
    p.lightSpot = loc("uLightSpot");
    p.lightAttenuation = loc("uLightAttenuation");
    p.fogParams = loc("uFogParams");
    p.pointSize = loc("uPointSize");
    p.textureFactor = loc("uTextureFactor");
    p.fogColor = loc("uFogColor");
    p.alphaRef = loc("uAlphaRef");
    // glUniform1i writes to the current program, so this one is made current first. Stage i then
    // samples texture unit i for the life of the program; otherwise each sampler would stay on
    // unit 0. A stage without a sampler has location -1 and is skipped.
    glUseProgram(p.id);
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        GLint sampler = loc(("uStage" + std::to_string(i)).c_str());
        if (sampler >= 0)
            glUniform1i(sampler, static_cast<GLint>(i));
    }
    return p;
}

// The glUniform calls act on the current program, so p has to be the one UseProgram last made
// current.
void UploadUniforms(GlProgram& p, const StateBlock& s, GlShaderStats& stats)
{
    // Each value is compared with what the program last got; only changed ones are sent.
    size_t at = 0;
    // The cache has no names: `at` advances by n on each call, so the sequence of calls below is
    // the layout of p.values, 134 floats in all. The calls have to run every time, in the same
    // order and with the same sizes, or later values are compared with the wrong slots.
    auto changed = [&](const float* values, size_t n)
    {
        float* held = p.values.data() + at;
        at += n;
        if (p.valuesUploaded && std::memcmp(held, values, n * sizeof(float)) == 0)
            return false;
        std::memcpy(held, values, n * sizeof(float));
        ++stats.uniformUploads;
        return true;
    };
    // The matrices are stored for row vectors. With GL_FALSE each stored row is taken as a column,
    // so M * v in the shader equals v times M here. Four world matrices go together because vertex
    // blending can use that many.
    if (changed(&s.world[0].m[0][0], 64))
        glUniformMatrix4fv(p.world, 4, GL_FALSE, &s.world[0].m[0][0]);
    if (changed(&s.view.m[0][0], 16))
        glUniformMatrix4fv(p.view, 1, GL_FALSE, &s.view.m[0][0]);
    if (changed(&s.projection.m[0][0], 16))
        glUniformMatrix4fv(p.projection, 1, GL_FALSE, &s.projection.m[0][0]);
    const float viewport[4] = {static_cast<float>(s.viewport.x), static_cast<float>(s.viewport.y),
                               static_cast<float>(s.viewport.width), static_cast<float>(s.viewport.height)};
    if (changed(viewport, 4))
        glUniform4fv(p.viewport, 1, viewport);
    if (changed(&s.material.diffuse.r, 4))
        glUniform4fv(p.matDiffuse, 1, &s.material.diffuse.r);
    if (changed(&s.material.ambient.r, 4))
        glUniform4fv(p.matAmbient, 1, &s.material.ambient.r);
    if (changed(&s.material.specular.r, 4))
        glUniform4fv(p.matSpecular, 1, &s.material.specular.r);
    if (changed(&s.material.emissive.r, 4))
        glUniform4fv(p.matEmissive, 1, &s.material.emissive.r);
    if (changed(&s.material.power, 1))
        glUniform1f(p.matPower, s.material.power);
    const ColorValue ambient = Unpack(s.Render(RenderState::Ambient));
    if (changed(&ambient.r, 4))
        glUniform4fv(p.ambient, 1, &ambient.r);
    const float fogParams[3] = {s.RenderFloat(RenderState::FogStart), s.RenderFloat(RenderState::FogEnd),
                                s.RenderFloat(RenderState::FogDensity)};
    if (changed(fogParams, 3))
        glUniform3fv(p.fogParams, 1, fogParams);
    const float pointSize = s.RenderFloat(RenderState::PointSize);
    if (changed(&pointSize, 1))
        glUniform1f(p.pointSize, pointSize);
    const ColorValue factor = Unpack(s.Render(RenderState::TextureFactor));
    if (changed(&factor.r, 4))
        glUniform4fv(p.textureFactor, 1, &factor.r);
    const ColorValue fog = Unpack(s.Render(RenderState::FogColor));
    if (changed(&fog.r, 4))
        glUniform4fv(p.fogColor, 1, &fog.r);
    // Only the low byte is kept, since the fragment shader compares it with an alpha scaled to 0
    // to 255.
    const float alphaRef = static_cast<float>(s.Render(RenderState::AlphaRef) & 0xFF);
    if (changed(&alphaRef, 1))
        glUniform1f(p.alphaRef, alphaRef);
    p.valuesUploaded = true;
    UploadLights(p, s, stats);
}

// Lookups minus hits is the number of builds. A failed build is stored as well, so its key is not
// compiled again on each lookup.
GlProgram* UseProgram(GlDevice::Impl& impl, const ShaderKey& key)
{
    ++impl.stats.lookups;
    // Runs of draws with one key end here without hashing and without glUseProgram, which relies
    // on that program still being current.
    if (impl.haveLastKey && key == impl.lastKey)
    {
        ++impl.stats.hits;
        return impl.lastProgram;
    }
    auto it = impl.programs.find(key);
    if (it != impl.programs.end())
        ++impl.stats.hits;
    else
        it = impl.programs.emplace(key, BuildProgram(key)).first;
    GlProgram* program = &it->second;
    impl.lastKey = key;
    impl.haveLastKey = true;
    impl.lastProgram = program;
    glUseProgram(program->id);
    program->uploaded = 0; // uniforms of a program just switched to may be stale
    return program;
}

GlShaderStats GlDevice::ShaderStats() const
{
    // The count is read from the cache when asked for, so it is right even after ResetShaderStats
    // has cleared the counters.
    GlShaderStats s = impl->stats;
    s.programs = impl->programs.size();
    return s;
}

void GlDevice::ResetShaderStats()
{
    impl->stats = GlShaderStats{};
}

} // namespace platform::d3d
