#pragma once
// The fixed-function pipeline as generated GLSL: a key that captures every
// state the shaders depend on, and the vertex and fragment sources for a key.

#include "platform/d3d/DeviceBase.h"

#include <cstddef>
#include <string>

namespace platform::d3d
{

struct ShaderStageKey
{
    uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, texCoordIndex;
    uint8_t textured; // 0 none (reads white), 1 a 2D texture, 2 a layer of an array texture (attribute 14)
};

// Plain bytes, compared and hashed as such; Make clears it first.
struct ShaderKey
{
    uint8_t rhw, blendWeights, hasNormal, hasDiffuse, hasSpecular, hasPointSize, texCount;
    uint8_t lighting, lightCount, specularEnable, localViewer, normalizeNormals;
    uint8_t lightTypes[MaxLights]; // LightType of each enabled light, in index order
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t blendMatrices;             // extra blend matrices (VERTEXBLEND), 0 to 3
    uint8_t fog;                       // 0 off, 1 exp, 2 exp2, 3 linear, 4 from the specular alpha
    uint8_t rangeFog, flat, alphaFunc; // alphaFunc 0: no alpha test
    uint8_t stageCount;
    ShaderStageKey stages[MaxSampledStages];

    static ShaderKey Make(const StateBlock& state, const FvfLayout& layout,
                          const uint8_t textured[MaxSampledStages]);
    bool operator==(const ShaderKey& other) const;
};

struct ShaderKeyHash
{
    size_t operator()(const ShaderKey& key) const;
};

// Directional, point and spot lights are lit; a light of any other type is left out.
bool IsServedLight(const Light& light);

std::string VertexShaderSource(const ShaderKey& key);
std::string FragmentShaderSource(const ShaderKey& key);

} // namespace platform::d3d
