/*
 * Turns fixed-function render state into GLSL. ShaderKey::Make reduces the state, the vertex
 * layout and the kind of texture on each stage to a small block of bytes, folding settings that
 * make no difference to the same value so that they share a program. The two source functions then
 * read nothing but that key and write out only the code it asks for. Values that can change
 * without new code, such as matrices, colours and fog distances, stay uniforms. The vertex side
 * does transform, lighting and the fog factor; the fragment side runs the texture stages, then
 * specular, fog and the alpha test.
 */
#include "platform/d3d/GlShaderGen.h"

#include <cstring>
#include <sstream>

namespace platform::d3d
{

// Make and the light upload both filter with this test. They have to agree, or the packed light
// slots would no longer match the types compiled into the shader.
bool IsServedLight(const Light& light)
{
    return light.type == LightType::Directional || light.type == LightType::Point ||
           light.type == LightType::Spot;
}

ShaderKey ShaderKey::Make(const StateBlock& s, const FvfLayout& layout,
                          const uint8_t textured[MaxSampledStages])
{
    ShaderKey k;
    // Fields that the branches below skip stay zero, so state that has no effect cannot split one
    // program into several keys.
    std::memset(&k, 0, sizeof k);
    k.rhw = layout.rhw;
    k.blendWeights = static_cast<uint8_t>(std::min<uint32_t>(layout.blendWeights, 4));
    k.hasNormal = layout.normal >= 0;
    k.hasDiffuse = layout.diffuse >= 0;
    k.hasSpecular = layout.specular >= 0;
    k.hasPointSize = layout.pointSize >= 0;
    // Texture coordinate sets take attribute locations from 6 up and the array layers sit at 14,
    // so at most eight sets fit.
    k.texCount = static_cast<uint8_t>(layout.texCount);
    k.flat = s.Render(RenderState::ShadeMode) == Shade::Flat;
    const bool colorVertex = s.Render(RenderState::ColorVertex) != 0;
    // Falls back to the material when vertex colours are off, when the vertex lacks the colour
    // asked for, or when the value is out of range. It reads hasDiffuse and hasSpecular, so those
    // are set before it is called. SourceExpr can then name the attribute without checking that it
    // is there.
    auto source = [&](RenderState st) -> uint8_t
    {
        uint32_t v = s.Render(st);
        if (!colorVertex || (v == MaterialSource::Color1 && !k.hasDiffuse) ||
            (v == MaterialSource::Color2 && !k.hasSpecular) || v > MaterialSource::Color2)
            return MaterialSource::Material;
        return static_cast<uint8_t>(v);
    };
    // Pre-transformed vertices skip transform and lighting, so the lighting fields and
    // blendMatrices stay zero for them.
    if (!k.rhw)
    {
        k.lighting = s.Render(RenderState::Lighting) != 0;
        if (k.lighting)
        {
            // Enabled lights are packed without gaps: with a directional light at 0 and a spot at
            // 3, lightTypes starts with those two types and lightCount is 2. UploadLights walks
            // the lights in the same order.
            for (uint32_t i = 0; i < MaxLights; ++i)
                if (s.lightEnabled[i] && IsServedLight(s.lights[i]))
                    k.lightTypes[k.lightCount++] = static_cast<uint8_t>(s.lights[i].type);
            k.specularEnable = s.Render(RenderState::SpecularEnable) != 0;
            k.localViewer = s.Render(RenderState::LocalViewer) != 0;
            k.normalizeNormals = s.Render(RenderState::NormalizeNormals) != 0;
            k.diffuseSource = source(RenderState::DiffuseMaterialSource);
            k.ambientSource = source(RenderState::AmbientMaterialSource);
            k.specularSource = source(RenderState::SpecularMaterialSource);
            k.emissiveSource = source(RenderState::EmissiveMaterialSource);
        }
        // A value of 2 means two explicit weights and three matrices. Values outside 1 to 3 mean
        // the first world matrix alone.
        uint32_t blend = s.Render(RenderState::VertexBlend);
        k.blendMatrices = blend >= 1 && blend <= 3 ? static_cast<uint8_t>(blend) : 0;
    }
    else
    {
        // These vertices arrive already lit, and the fragment shader still has their specular
        // colour to add.
        k.specularEnable = s.Render(RenderState::SpecularEnable) != 0;
    }
    if (s.Render(RenderState::FogEnable))
    {
        // The table mode is looked at only when the vertex mode is none. Either way the factor is
        // worked out per vertex.
        uint32_t mode = s.Render(RenderState::FogVertexMode);
        if (mode == Fog::None)
            mode = s.Render(RenderState::FogTableMode);
        // Pre-transformed vertices and vertices without a fog mode carry their fog in the specular alpha.
        k.fog = (k.rhw || mode == Fog::None || mode > Fog::Linear) ? 4 : static_cast<uint8_t>(mode);
        // Range only matters where a distance is computed, so it is dropped for fog taken from the
        // specular alpha.
        k.rangeFog = k.fog != 4 && s.Render(RenderState::RangeFogEnable) != 0;
    }
    if (s.Render(RenderState::AlphaTestEnable))
    {
        uint32_t f = s.Render(RenderState::AlphaFunc);
        // An unknown function counts as Always, and Always becomes 0, so a test that passes
        // everything shares the program that has no test.
        k.alphaFunc = f >= Cmp::Never && f <= Cmp::Always ? static_cast<uint8_t>(f) : Cmp::Always;
        if (k.alphaFunc == Cmp::Always)
            k.alphaFunc = 0;
    }
    // The first disabled or unsupported colour operation ends the chain; later stages are ignored
    // even if they are set up, and their bytes stay zero.
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        uint32_t colorOp = s.Stage(i, TextureStageState::ColorOp);
        if (colorOp == TextureOp::Disable || colorOp < 1 || colorOp > TextureOp::BlendCurrentAlpha)
            break;
        ShaderStageKey& st = k.stages[i];
        st.colorOp = static_cast<uint8_t>(colorOp);
        // The mask keeps the source selector and the complement and alpha-replicate flags that Arg
        // reads.
        st.colorArg1 = static_cast<uint8_t>(s.Stage(i, TextureStageState::ColorArg1) & 0x3F);
        st.colorArg2 = static_cast<uint8_t>(s.Stage(i, TextureStageState::ColorArg2) & 0x3F);
        // An unsupported alpha operation becomes Disable, which passes the alpha on unchanged,
        // while the colour half of the stage still runs.
        uint32_t alphaOp = s.Stage(i, TextureStageState::AlphaOp);
        st.alphaOp = static_cast<uint8_t>(
            alphaOp >= 1 && alphaOp <= TextureOp::BlendCurrentAlpha ? alphaOp : TextureOp::Disable);
        st.alphaArg1 = static_cast<uint8_t>(s.Stage(i, TextureStageState::AlphaArg1) & 0x3F);
        st.alphaArg2 = static_cast<uint8_t>(s.Stage(i, TextureStageState::AlphaArg2) & 0x3F);
        // Only the set number, 0 to 7, is kept: 0x10002 becomes 2.
        st.texCoordIndex = static_cast<uint8_t>(s.Stage(i, TextureStageState::TexCoordIndex) & 7);
        st.textured = textured[i];
        ++k.stageCount;
    }
    return k;
}

bool ShaderKey::operator==(const ShaderKey& other) const
{
    // Comparing raw bytes works because each member is a uint8_t or an array or struct of them,
    // which leaves no padding. A wider member could bring in padding.
    return std::memcmp(this, &other, sizeof(ShaderKey)) == 0;
}

size_t ShaderKeyHash::operator()(const ShaderKey& key) const
{
    // Runs over the same bytes that operator== compares, so equal keys hash alike. Each byte is
    // mixed in by xor and then a multiply, which makes its position count.
    const auto* p = reinterpret_cast<const uint8_t*>(&key);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(ShaderKey); ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

namespace
{

// One text serves both stages, so the two sides cannot drift apart. {F} stands for the flat
// qualifier. vTex has four elements and is indexed by stage, so MaxSampledStages cannot go past 4
// without a change here.
const char* kInterface = R"(
{F}out vec4 vDiffuse;
{F}out vec4 vSpecular;
out vec4 vTex[4];
out float vFog;
)";

std::string Interface(const ShaderKey& k, bool out)
{
    std::string s = kInterface;
    // The search goes on after the inserted text, so a replacement is not scanned again. The
    // second use turns each "out " into "in ", so no other word in the text may end in "out"
    // before a space.
    auto replaceAll = [&](const std::string& from, const std::string& to)
    {
        for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
            s.replace(pos, from.size(), to);
    };
    replaceAll("{F}", k.flat ? "flat " : "");
    if (!out)
        replaceAll("out ", "in ");
    return s;
}

const char* SourceExpr(uint8_t source, const char* material)
{
    switch (source)
    {
    case MaterialSource::Color1:
        return "aDiffuse";
    case MaterialSource::Color2:
        return "aSpecular";
    default:
        return material;
    }
}

} // namespace

// Attribute locations are fixed here and have to match how the device sets up its vertex arrays.
// The uniform names have to match those BuildProgram looks up.
std::string VertexShaderSource(const ShaderKey& k)
{
    std::ostringstream o;
    o << "#version 330 core\n"
         "layout(location = 0) in vec4 aPosition;\n"
         "layout(location = 1) in vec4 aWeights;\n"
         "layout(location = 2) in vec3 aNormal;\n"
         "layout(location = 3) in float aPointSize;\n"
         "layout(location = 4) in vec4 aDiffuse;\n"
         "layout(location = 5) in vec4 aSpecular;\n";
    for (uint32_t i = 0; i < k.texCount; ++i)
        o << "layout(location = " << 6 + i << ") in vec4 aTex" << i << ";\n";
    // Everything is declared for every key. What a variant does not use gets no location, and GL
    // ignores uploads to location -1. The light arrays are 8 long and are uploaded with MaxLights
    // elements, so the two sizes have to agree.
    o << "uniform mat4 uWorld[4];\n"
         "uniform mat4 uView;\n"
         "uniform mat4 uProjection;\n"
         "uniform vec4 uViewport;\n"
         "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;\n"
         "uniform float uMaterialPower;\n"
         "uniform vec4 uAmbient;\n"
         "uniform vec3 uLightDirection[8], uLightPosition[8], uLightSpot[8];\n"
         "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8], uLightAttenuation[8];\n"
         "uniform vec3 uFogParams;\n"
         "uniform float uPointSize;\n";
    // One vec4 attribute holds the layers of up to four stages, component i for stage i. It is
    // declared only when some stage samples an array.
    bool arrayed = false;
    for (uint32_t i = 0; i < k.stageCount; ++i)
        arrayed = arrayed || k.stages[i].textured == 2;
    // The array layer of each stage's texture: one value for a draw, or one a vertex when
    // merged draws sample different layers.
    if (arrayed)
        o << "layout(location = 14) in vec4 aLayers;\n";
    o << Interface(k, true);
    o << "void main()\n{\n";
    // A vertex without colours is white with no specular, so a texture modulated by it comes out
    // unchanged.
    o << "    vec4 diffuse = " << (k.hasDiffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
    o << "    vec4 specular = " << (k.hasSpecular ? "aSpecular" : "vec4(0.0)") << ";\n";
    o << "    vec4 viewPosition = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // In a viewport 800 wide starting at 0, x = 399.5 gives 2 * 400 / 800 - 1 = 0, the middle. y
    // is not negated, so the top of the screen lands in the row GL stores first, as in the other
    // branch after its flip.
    if (k.rhw)
    {
        // Screen coordinates with pixel centres on integers (the +0.5 takes the D3D convention
        // to GL's, whose centres sit on halves); w = 1 / rhw keeps interpolation
        // perspective-correct. z is the depth as given, 0 near and 1 far; the 2D passes give the
        // camera's near distance (10 and more) instead, so the device draws these vertices with
        // depth clamping on (GlDevice): nothing is clipped by z, and such depths land on the far
        // end of the depth range.
        o << "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "    vec2 ndc = 2.0 * (aPosition.xy + 0.5 - uViewport.xy) / uViewport.zw - 1.0;\n"
             "    gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);\n";
    }
    else
    {
        o << "    vec4 p = vec4(aPosition.xyz, 1.0);\n";
        // The last weight is implied, so that the weights sum to 1. With two blend matrices and
        // weights 0.5 and 0.3, uWorld[2] gets the remaining 0.2. The normal is blended the same
        // way, without the translation.
        if (k.blendMatrices > 0)
        {
            o << "    float weights[4] = float[4](aWeights.x, aWeights.y, aWeights.z, aWeights.w);\n"
                 "    float last = 1.0;\n"
                 "    vec4 worldPosition = vec4(0.0);\n"
                 "    vec3 worldNormal = vec3(0.0);\n";
            for (uint32_t i = 0; i < k.blendMatrices; ++i)
            {
                o << "    worldPosition += weights[" << i << "] * (uWorld[" << i << "] * p);\n";
                if (k.hasNormal)
                    o << "    worldNormal += weights[" << i << "] * (mat3(uWorld[" << i << "]) * aNormal);\n";
                o << "    last -= weights[" << i << "];\n";
            }
            // The cast matters: a uint8_t streamed as it is would be written as a character, not
            // as a number.
            o << "    worldPosition += last * (uWorld[" << int(k.blendMatrices) << "] * p);\n";
            if (k.hasNormal)
                o << "    worldNormal += last * (mat3(uWorld[" << int(k.blendMatrices) << "]) * aNormal);\n";
        }
        else
        {
            o << "    vec4 worldPosition = uWorld[0] * p;\n";
            if (k.hasNormal)
                o << "    vec3 worldNormal = mat3(uWorld[0]) * aNormal;\n";
        }
        // A pixel is 2 / width wide after the divide, so 1 / width is the half pixel wanted; it is
        // multiplied by w here because the divide comes later. The z line maps D3D's depth of 0 to
        // w onto GL's -w to w: 0 becomes -w and w stays w.
        o << "    viewPosition = uView * worldPosition;\n"
             "    vec4 clip = uProjection * viewPosition;\n"
             // Rows are stored top first, and pixel centres sit on integers as in the engine's maths.
             "    clip.y = -clip.y;\n"
             "    clip.xy += clip.w / uViewport.zw;\n"
             "    clip.z = 2.0 * clip.z - clip.w;\n"
             "    gl_Position = clip;\n";
        if (k.lighting)
        {
            // Without a normal, n is zero and lights add only their ambient part.
            o << "    vec3 n = " << (k.hasNormal ? "mat3(uView) * worldNormal" : "vec3(0.0)") << ";\n";
            // A scale in the world or view matrix changes the length of the normal, and with it
            // the brightness, unless this is asked for.
            if (k.normalizeNormals && k.hasNormal)
                o << "    n = normalize(n);\n";
            o << "    vec4 mDiffuse = " << SourceExpr(k.diffuseSource, "uMaterialDiffuse") << ";\n"
              << "    vec4 mAmbient = " << SourceExpr(k.ambientSource, "uMaterialAmbient") << ";\n"
              << "    vec4 mSpecular = " << SourceExpr(k.specularSource, "uMaterialSpecular") << ";\n"
              << "    vec4 mEmissive = " << SourceExpr(k.emissiveSource, "uMaterialEmissive") << ";\n"
              << "    vec3 colour = mEmissive.rgb + mAmbient.rgb * uAmbient.rgb;\n"
                 "    vec3 highlight = vec3(0.0);\n";
            // Lighting runs in view space, with the camera at the origin looking along +z. Without
            // a local viewer one fixed direction toward the eye serves all vertices.
            if (k.specularEnable)
                o << "    vec3 toEye = "
                  << (k.localViewer ? "normalize(-viewPosition.xyz)" : "vec3(0.0, 0.0, -1.0)") << ";\n";
            // The loop is unrolled into one block a light, with the type decided now and not in
            // the shader. The braces let each block reuse the same variable names.
            for (uint32_t i = 0; i < k.lightCount; ++i)
            {
                const std::string n = std::to_string(i);
                o << "    {\n";
                if (k.lightTypes[i] == static_cast<uint8_t>(LightType::Directional))
                    o << "        vec3 l = uLightDirection[" << n << "];\n"
                      << "        float reach = 1.0;\n";
                else
                {
                    // Range, then 1 / (a0 + a1 d + a2 d^2); a spot also fades between its cones.
                    o << "        vec3 toLight = uLightPosition[" << n << "] - viewPosition.xyz;\n"
                      << "        float d = length(toLight);\n"
                      << "        vec3 l = d > 0.0 ? toLight / d : vec3(0.0);\n"
                      << "        vec4 att = uLightAttenuation[" << n << "];\n"
                      << "        float sum = att.y + att.z * d + att.w * d * d;\n"
                      << "        float reach = d <= att.x && sum > 0.0 ? 1.0 / sum : 0.0;\n";
                    // rho is the cosine of the angle off the axis. With cone.x = 0.866, cone.y =
                    // 0.707 and a falloff of 1, a rho of 0.7865 gives about half the light. The
                    // division is reached only between the cones, where cone.x is larger than
                    // cone.y.
                    if (k.lightTypes[i] == static_cast<uint8_t>(LightType::Spot))
                        o << "        vec3 cone = uLightSpot[" << n << "];\n"
                          << "        float rho = dot(-l, uLightDirection[" << n << "]);\n"
                          << "        if (rho <= cone.y)\n"
                          << "            reach = 0.0;\n"
                          << "        else if (rho <= cone.x)\n"
                          << "            reach *= cone.z == 1.0 ? (rho - cone.y) / (cone.x - cone.y)\n"
                          << "                                   : pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
                }
                // Ambient light fades with distance and cone but not with the angle to the
                // surface.
                o << "        float nl = max(dot(n, l), 0.0);\n"
                  << "        colour += reach * (mAmbient.rgb * uLightAmbient[" << n << "].rgb + mDiffuse.rgb * "
                  << "uLightDiffuse[" << n << "].rgb * nl);\n";
                // The highlight uses the half vector between light and eye. It needs a surface
                // facing the light and a positive power, which also avoids pow(0, 0), undefined in
                // GLSL.
                if (k.specularEnable)
                    o << "        if (nl > 0.0 && uMaterialPower > 0.0)\n"
                         "            highlight += reach * mSpecular.rgb * uLightSpecular[" << n << "].rgb *\n"
                         "                         pow(max(dot(n, normalize(l + toEye)), 0.0), uMaterialPower);\n";
                o << "    }\n";
            }
            // Lights do not touch alpha: it comes from the diffuse material source, and the
            // specular alpha is kept from the vertex.
            o << "    diffuse = vec4(clamp(colour, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));\n"
                 "    specular = vec4(clamp(highlight, 0.0, 1.0), specular.a);\n";
        }
    }
    o << "    vDiffuse = diffuse;\n    vSpecular = specular;\n";
    for (uint32_t i = 0; i < MaxSampledStages; ++i)
    {
        // A stage reads the set its state names, so two stages can share one. A set the vertex
        // lacks reads as the origin, and all elements of vTex are written whether a stage uses
        // them or not.
        uint32_t set = i < k.stageCount ? k.stages[i].texCoordIndex : i;
        if (set < k.texCount)
            o << "    vTex[" << i << "] = aTex" << set << ";\n";
        else
            o << "    vTex[" << i << "] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        // The layer of an array texture rides along as the third coordinate.
        if (i < k.stageCount && k.stages[i].textured == 2)
            o << "    vTex[" << i << "].z = aLayers[" << i << "];\n";
    }
    // vFog is the share of the pixel's own colour that remains: 1 is clear, 0 is all fog.
    switch (k.fog)
    {
    case 0:
        o << "    vFog = 1.0;\n";
        break;
    case 4:
        o << "    vFog = " << (k.hasSpecular ? "aSpecular.a" : "1.0") << ";\n";
        break;
    default:
        // Linear fog from 100 to 300 leaves (300 - 150) / 200 = 0.75 at distance 150. Exponential
        // fog with density 0.01 leaves about 0.37 at distance 100.
        o << "    float d = " << (k.rangeFog ? "length(viewPosition.xyz)" : "viewPosition.z") << ";\n";
        if (k.fog == Fog::Linear)
            // Start equal to end is a wall: clear before it, fog from it on.
            o << "    float span = uFogParams.y - uFogParams.x;\n"
                 "    vFog = span != 0.0 ? (uFogParams.y - d) / span : (d < uFogParams.y ? 1.0 : 0.0);\n";
        else if (k.fog == Fog::Exp)
            o << "    vFog = exp(-uFogParams.z * d);\n";
        else
            o << "    vFog = exp(-(uFogParams.z * d) * (uFogParams.z * d));\n";
        o << "    vFog = clamp(vFog, 0.0, 1.0);\n";
        break;
    }
    // GL takes the size from here only while GL_PROGRAM_POINT_SIZE is enabled.
    o << "    gl_PointSize = " << (k.hasPointSize ? "aPointSize" : "uPointSize") << ";\n";
    o << "}\n";
    return o.str();
}

namespace
{

// Gives a vec4 expression that Op can combine without more brackets. The complement is applied
// before the alpha is spread, so both flags together give 1 - alpha in all four components. An
// unknown source reads the result of the stage before.
std::string Arg(uint32_t arg, uint32_t stage, bool alpha)
{
    std::string base;
    switch (arg & TextureArg::SelectMask)
    {
    case TextureArg::Diffuse:
        base = "diffuse";
        break;
    case TextureArg::Current:
        base = "current";
        break;
    case TextureArg::Texture:
        base = "tex" + std::to_string(stage);
        break;
    case TextureArg::TFactor:
        base = "uTextureFactor";
        break;
    case TextureArg::Specular:
        base = "specular";
        break;
    case TextureArg::Temp:
        base = "temp";
        break;
    default:
        base = "current";
        break;
    }
    if (arg & TextureArg::Complement)
        base = "(vec4(1.0) - " + base + ")";
    if (alpha || (arg & TextureArg::AlphaReplicate))
        base = "vec4(" + base + ".a)";
    return base;
}

// The result has no outer brackets, so the caller adds them before taking .rgb or .a. In the
// blends a factor of 1 gives a1 and 0 gives a2. AddSigned of 0.7 and 0.6 gives 0.8.
std::string Op(uint32_t op, const std::string& a1, const std::string& a2, uint32_t stage)
{
    const std::string t = "tex" + std::to_string(stage);
    switch (op)
    {
    case TextureOp::SelectArg1:
        return a1;
    case TextureOp::SelectArg2:
        return a2;
    case TextureOp::Modulate:
        return a1 + " * " + a2;
    case TextureOp::Modulate2X:
        return "2.0 * " + a1 + " * " + a2;
    case TextureOp::Modulate4X:
        return "4.0 * " + a1 + " * " + a2;
    case TextureOp::Add:
        return a1 + " + " + a2;
    case TextureOp::AddSigned:
        return a1 + " + " + a2 + " - vec4(0.5)";
    case TextureOp::AddSigned2X:
        return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case TextureOp::Subtract:
        return a1 + " - " + a2;
    case TextureOp::AddSmooth:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case TextureOp::BlendDiffuseAlpha:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case TextureOp::BlendTextureAlpha:
        return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case TextureOp::BlendFactorAlpha:
        return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case TextureOp::BlendTextureAlphaPM:
        return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case TextureOp::BlendCurrentAlpha:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    default:
        return "current";
    }
}

} // namespace

std::string FragmentShaderSource(const ShaderKey& k)
{
    std::ostringstream o;
    o << "#version 330 core\n";
    o << Interface(k, false);
    // A stage without a texture gets no sampler. The names have to stay uStage and the index, as
    // BuildProgram looks them up to assign units.
    for (uint32_t i = 0; i < k.stageCount; ++i)
    {
        if (k.stages[i].textured == 2)
            o << "uniform sampler2DArray uStage" << i << ";\n";
        else if (k.stages[i].textured == 1)
            o << "uniform sampler2D uStage" << i << ";\n";
    }
    o << "uniform vec4 uTextureFactor;\n"
         "uniform vec4 uFogColor;\n"
         "uniform float uAlphaRef;\n"
         "out vec4 oColour;\n"
         "void main()\n{\n"
         "    vec4 diffuse = vDiffuse;\n"
         "    vec4 specular = vSpecular;\n"
         "    vec4 current = diffuse;\n"
         "    vec4 temp = vec4(0.0);\n";
    // Each stage feeds the next through current, which starts as the diffuse colour; with no
    // stages that colour is the result.
    for (uint32_t i = 0; i < k.stageCount; ++i)
    {
        const ShaderStageKey& s = k.stages[i];
        // A stage without a texture reads opaque white.
        const std::string n = std::to_string(i);
        o << "    vec4 tex" << i << " = "
          << (s.textured == 2   ? "texture(uStage" + n + ", vTex[" + n + "].xyz)"
              : s.textured == 1 ? "texture(uStage" + n + ", vTex[" + n + "].xy)"
                                : std::string("vec4(1.0)"))
          << ";\n";
        // Colour and alpha are both worked out before current is overwritten, so both see the
        // previous stage. Clamping each stage keeps excess brightness from carrying over, as in
        // 8-bit hardware.
        o << "    {\n";
        o << "        vec3 c = clamp(("
          << Op(s.colorOp, Arg(s.colorArg1, i, false), Arg(s.colorArg2, i, false), i)
          << ").rgb, 0.0, 1.0);\n";
        if (s.alphaOp != TextureOp::Disable)
            o << "        float a = clamp(("
              << Op(s.alphaOp, Arg(s.alphaArg1, i, true), Arg(s.alphaArg2, i, true), i)
              << ").a, 0.0, 1.0);\n";
        else
            o << "        float a = current.a;\n";
        o << "        current = vec4(c, a);\n";
        o << "    }\n";
    }
    // Specular comes before fog, so highlights fade into the fog too. Neither step changes alpha,
    // which the test below relies on.
    if (k.specularEnable)
        o << "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (k.fog)
        o << "    current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    if (k.alphaFunc)
    {
        // Indexed by the compare function's own number, so the order of the entries has to follow
        // Cmp. An alpha of 0.5 becomes 128 and passes ">=" against a reference of 128.
        static const char* cmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        // The test runs on the 8-bit alpha, as the reference is.
        o << "    float alpha8 = floor(current.a * 255.0 + 0.5);\n";
        if (k.alphaFunc == Cmp::Never)
            o << "    discard;\n";
        else
            o << "    if (!(alpha8 " << cmp[k.alphaFunc] << " uAlphaRef)) discard;\n";
    }
    o << "    oColour = current;\n}\n";
    return o.str();
}

} // namespace platform::d3d
