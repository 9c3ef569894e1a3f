#pragma once
// The frame and animation records of an X file as plain data: a frame's
// transform, an animation's keys and options. Each reader takes an object
// of the right template and fails on values that do not fit it.

#include "platform/d3dx/MathTypes.h"
#include "platform/d3dx/XFile.h"

#include <cstdint>
#include <vector>

namespace platform::d3dx
{

struct AnimationKeyType
{
    static constexpr uint32_t Rotation = 0; // quaternion w, x, y, z
    static constexpr uint32_t Scale = 1;    // x, y, z
    static constexpr uint32_t Position = 2; // x, y, z
    static constexpr uint32_t Matrix = 4;   // 16 floats, row-major
};

// A "FrameTransformMatrix": 16 floats, row-major, translation in 12 to 14.
bool ReadFrameTransform(const XFileData& data, Matrix& matrix);

// An "AnimationKey". For the four key types its keys in file order, each
// with its time (ticks) and `valuesPerKey` values as the file stores them
// (4 for rotations, 3 for scales and positions, 16 for matrices); a key
// with another value count fails the read. Other key types read no keys.
struct AnimationKeyData
{
    uint32_t keyType = 0;
    uint32_t valuesPerKey = 0;
    std::vector<uint32_t> times;
    std::vector<float> values; // times.size() * valuesPerKey
};
bool ReadAnimationKey(const XFileData& data, AnimationKeyData& keys);

// "AnimationOptions": 0 closed (the animation loops), 1 open; 0 spline, 1 linear positions.
struct AnimationOptionsData
{
    uint32_t openClosed = 0;
    uint32_t positionQuality = 0;
};
bool ReadAnimationOptions(const XFileData& data, AnimationOptionsData& options);

} // namespace platform::d3dx
