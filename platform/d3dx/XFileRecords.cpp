/*
 * Turns parsed data objects into plain structs and a matrix. Each reader first compares the
 * template name, then takes the values in sequence through an XValueReader, so its reads must
 * follow the member order of the template. Results are gathered in locals and handed over at the
 * end, so a failed read leaves the caller's output as it was.
 */
#include "platform/d3dx/XFileRecords.h"

namespace platform::d3dx
{

bool ReadFrameTransform(const XFileData& data, Matrix& matrix)
{
    if (data.GetTemplateName() != "FrameTransformMatrix")
        return false;
    XValueReader values = data.GetValues();
    float m[16];
    if (!values.ReadFloats(m, 16))
        return false;
    // Row i / 4, column i % 4: value 13 goes to m[3][1].
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = m[i];
    return true;
}

bool ReadAnimationKey(const XFileData& data, AnimationKeyData& keys)
{
    if (data.GetTemplateName() != "AnimationKey")
        return false;
    XValueReader values = data.GetValues();
    AnimationKeyData read;
    uint32_t count = 0;
    if (!values.ReadUInt32(read.keyType) || !values.ReadUInt32(count))
        return false;
    switch (read.keyType)
    {
    case AnimationKeyType::Rotation:
        read.valuesPerKey = 4;
        break;
    case AnimationKeyType::Scale:
    case AnimationKeyType::Position:
        read.valuesPerKey = 3;
        break;
    case AnimationKeyType::Matrix:
        read.valuesPerKey = 16;
        break;
    default:
        // An unlisted key type is a success with no keys; the count is ignored.
        keys = std::move(read);
        return true;
    }
    // Every key takes at least its time, its count and its values.
    if (uint64_t(count) * (2 + read.valuesPerKey) > values.GetRemaining())
        return false;
    // Sized only after the check above, so a false count cannot cause a huge allocation. Two
    // rotation keys need 2 * (2 + 4) = 12 remaining values.
    read.times.resize(count);
    read.values.resize(size_t(count) * read.valuesPerKey);
    for (uint32_t k = 0; k < count; ++k)
    {
        uint32_t n = 0;
        // The count is compared before the floats are read, so n equals valuesPerKey and k * n
        // stays within the array.
        if (!values.ReadUInt32(read.times[k]) || !values.ReadUInt32(n) || n != read.valuesPerKey ||
            !values.ReadFloats(read.values.data() + size_t(k) * n, n))
            return false;
    }
    keys = std::move(read);
    return true;
}

bool ReadAnimationOptions(const XFileData& data, AnimationOptionsData& options)
{
    if (data.GetTemplateName() != "AnimationOptions")
        return false;
    XValueReader values = data.GetValues();
    AnimationOptionsData read;
    if (!values.ReadUInt32(read.openClosed) || !values.ReadUInt32(read.positionQuality))
        return false;
    options = read;
    return true;
}

} // namespace platform::d3dx
