#pragma once
// A hand-written minimal OpenGL 3.3 renderer of textured, coloured screen
// quads in one draw call (a texture array holds the images). It measures what
// the device's general pipeline costs against the least GL can do; only the
// benchmark uses it. It runs on the context of a GlDevice, which must be
// current (every GlDevice call leaves it so).

#include <cstdint>
#include <memory>
#include <vector>

namespace bench
{

class GlReferenceQuads
{
  public:
    GlReferenceQuads();
    ~GlReferenceQuads();

    // vertices: 4 per quad in the 0x1C4 layout (x, y, z, rhw, diffuse, specular, u, v), strip order;
    // layers: the image of each quad; images: side x side pixels each, 32-bit ARGB.
    bool Init(const std::vector<uint8_t>& vertices, const std::vector<uint32_t>& layers,
              const std::vector<std::vector<uint32_t>>& images, uint32_t side, uint32_t width,
              uint32_t height);
    // Clears, draws every quad in one call and waits for the result.
    void DrawFrame();
    // The pixel at (x, y), rows top first, as 32-bit ARGB.
    uint32_t Pixel(uint32_t x, uint32_t y);

  private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace bench
