// Vertex and index buffers, and the vertex attributes of a layout.
#include "platform/d3d/GlInternal.h"

#include <algorithm>

namespace platform::d3d
{

// GL can hand out a deleted buffer's name again, so a remembered name could wrongly match a new
// buffer. ~0u stands for no known binding, since 0 is itself a valid binding.
void GlDevice::Impl::ForgetBuffer(GLuint buffer)
{
    Flush();
    if (attribBuffer == buffer)
        attribBuffer = ~0u;
    if (boundElements == buffer)
        boundElements = ~0u;
}

// glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
// the vertex buffer must be bound first. Absent members are disabled so that no array of an
// earlier layout stays active.
void SetupAttributes(const FvfLayout& l, uint32_t stride)
{
    auto attrib = [&](GLuint index, int32_t offset, GLint size, GLenum type, GLboolean normalised)
    {
        if (offset < 0 || size == 0)
        {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    };
    attrib(0, 0, l.rhw ? 4 : 3, GL_FLOAT, GL_FALSE);
    // Weights start right after x, y, z at byte 12. An attribute holds at most four components,
    // hence the cap.
    attrib(1, l.blendWeights ? 12 : -1, static_cast<GLint>(std::min<uint32_t>(l.blendWeights, 4)), GL_FLOAT,
           GL_FALSE);
    attrib(2, l.normal, 3, GL_FLOAT, GL_FALSE);
    attrib(3, l.pointSize, 1, GL_FLOAT, GL_FALSE);
    // Colours are 32-bit ARGB words: bytes B, G, R, A in memory.
    attrib(4, l.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    attrib(5, l.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    for (uint32_t i = 0; i < 8; ++i)
        attrib(6 + i, i < l.texCount ? l.texOffset[i] : -1, static_cast<GLint>(l.texSize[i]), GL_FLOAT,
               GL_FALSE);
}

std::shared_ptr<CpuVertexBuffer> GlDevice::MakeVertexBuffer(const VertexBufferDesc& desc)
{
    // The raw pointer does not keep the Impl alive.
    return std::make_shared<GlVertexBuffer>(desc, impl.get());
}

std::shared_ptr<CpuIndexBuffer> GlDevice::MakeIndexBuffer(const IndexBufferDesc& desc)
{
    return std::make_shared<GlIndexBuffer>(desc, impl.get());
}

} // namespace platform::d3d
