#pragma once
// Meshes made from X-file data: a "Mesh" object with its normals, texture
// coordinates, materials and skin weights, and whole files merged into one
// mesh.

#include "platform/d3d/Device.h"
#include "platform/d3dx/Mesh.h"
#include "platform/d3dx/SkinInfo.h"
#include "platform/d3dx/XFile.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::d3dx
{

// A material as the file gives it: diffuse is the face colour, ambient is
// zero, specular and emissive are opaque; the texture file name is empty
// when the material names none.
struct ExtendedMaterial
{
    d3d::Material material{};
    std::string textureFilename;
};

// Builds the mesh of a "Mesh" data object. Polygons become triangle fans;
// a position used with several normals becomes one vertex per normal (the
// first `nVertices` vertices keep the file's order, splits follow); texture
// coordinates follow their position. Faces are sorted by material into the
// attribute table. Without a material list the mesh has one white material.
// The vertex format is Xyz, with Normal and Tex1 when the file gives them.
// InvalidData (with `error` when not null) for a malformed mesh: indices out
// of range, lists that do not match the faces, polygons of fewer than three
// corners, too few materials, no faces.
Result LoadSkinMeshFromXof(const XFileData& meshData, uint32_t options, d3d::Device* device,
                           std::vector<ExtendedMaterial>& materials, std::unique_ptr<SkinMesh>& skinMesh,
                           std::string* error = nullptr);

// Every mesh of a file (at the top level and inside frames, in file order),
// each moved by the transforms of the frames around it, merged into one
// mesh whose materials are the meshes' materials in turn.
Result LoadMeshFromXInMemory(const void* data, size_t size, uint32_t options, d3d::Device* device,
                             std::vector<ExtendedMaterial>& materials, std::unique_ptr<Mesh>& mesh,
                             std::string* error = nullptr);

} // namespace platform::d3dx
