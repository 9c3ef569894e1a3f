#pragma once
// The handle by which textures are held. The texture cache keeps one
// reference and every holder (a mesh, a draw item, a laid-out text, the sky)
// its own, so the cache letting a texture go frees nothing still in use.

#include <memory>

class Texture;

using TextureRef = std::shared_ptr<Texture>;
