/*
 * Turns a skinned mesh, whose bones list the file positions they move, into a mesh that the device
 * can draw with at most four matrices at a time. VertexInfluences inverts the bone lists into one
 * influence list per vertex. ConvertToBlendedMesh cuts those lists to four, packs the faces into
 * combinations that share bone slots, copies the vertices per combination, and writes weights in
 * slot order. Faces, vertices, subsets and the returned combinations all run in the same order,
 * which lets plain ranges describe them.
 */
#include "platform/d3dx/SkinInfo.h"

#include "platform/d3d/DeviceEnums.h"
#include "platform/d3d/Formats.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace platform::d3dx
{

namespace
{

// Heaviest first; equal weights in bone order, so the result never depends on the sort.
template <class T> void SortHeaviestFirst(std::vector<T>& list)
{
    std::sort(list.begin(), list.end(),
              [](const T& a, const T& b)
              { return a.weight != b.weight ? a.weight > b.weight : a.bone < b.bone; });
}

} // namespace

SkinMesh::SkinMesh(std::unique_ptr<Mesh> newMesh, std::vector<uint32_t> newVertexPositions,
                   std::vector<Bone> newBones)
    : mesh(std::move(newMesh)), vertexPositions(std::move(newVertexPositions)), bones(std::move(newBones))
{
}

// Bones refer to file positions, and one position may have become several vertices, so a
// position-to-vertices index is built first and each weight is handed to every vertex of its
// position. In the result a vertex names a bone once, heaviest first; a vertex that no bone moves
// has an empty list.
std::vector<std::vector<SkinMesh::Influence>> SkinMesh::VertexInfluences() const
{
    std::vector<std::vector<Influence>> result(vertexPositions.size());
    // Vertices made from each file position.
    uint32_t positionCount = 0;
    for (uint32_t p : vertexPositions)
        positionCount = std::max(positionCount, p + 1);
    // A counting sort: the vertices of position p end up in list[first[p]] up to, not including,
    // list[first[p + 1]]. With vertexPositions {0, 1, 0} the counts {0, 2, 1} sum to first {0, 2,
    // 3}, and list becomes {0, 2, 1}.
    std::vector<uint32_t> first(positionCount + 1, 0), list(vertexPositions.size());
    for (uint32_t p : vertexPositions)
        ++first[p + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    // A moving copy of the starts, because first must stay intact for the lookups below.
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (uint32_t v = 0; v < vertexPositions.size(); ++v)
        list[fill[vertexPositions[v]]++] = v;

    for (uint32_t b = 0; b < bones.size(); ++b)
    {
        const Bone& bone = bones[b];
        for (size_t k = 0; k < bone.positions.size() && k < bone.weights.size(); ++k)
        {
            const uint32_t p = bone.positions[k];
            const float w = bone.weights[k];
            // Written as a negated comparison so that a NaN weight is dropped along with zero and
            // negative ones.
            if (p >= positionCount || !(w > 0.0f))
                continue;
            for (uint32_t i = first[p]; i < first[p + 1]; ++i)
                result[list[i]].push_back({b, w});
        }
    }
    // A bone named twice for one position weighs the sum of both.
    for (std::vector<Influence>& influences : result)
    {
        // Sorting by bone puts duplicates side by side, so one pass can merge them in place; kept
        // never overtakes i.
        std::sort(influences.begin(), influences.end(),
                  [](const Influence& x, const Influence& y) { return x.bone < y.bone; });
        size_t kept = 0;
        for (size_t i = 0; i < influences.size(); ++i)
        {
            if (kept > 0 && influences[kept - 1].bone == influences[i].bone)
                influences[kept - 1].weight += influences[i].weight;
            else
                influences[kept++] = influences[i];
        }
        influences.resize(kept);
    }
    for (std::vector<Influence>& influences : result)
        SortHeaviestFirst(influences);
    return result;
}

uint32_t SkinMesh::GetMaxVertexInfluences() const
{
    size_t most = 0;
    for (const std::vector<Influence>& influences : VertexInfluences())
        most = std::max(most, influences.size());
    return uint32_t(most);
}

Result SkinMesh::ConvertToBlendedMesh(uint32_t options, d3d::Device* device, std::unique_ptr<Mesh>& blended,
                                      std::vector<BoneCombination>& combinations) const
{
    // The mesh is null once TakeOriginalMesh has been called.
    if (!mesh || vertexPositions.size() != mesh->GetNumVertices())
        return Result::InvalidCall;
    std::vector<std::vector<Influence>> influences = VertexInfluences();
    // The lists come heaviest first, so the cut drops the lightest bones.
    for (std::vector<Influence>& list : influences)
        if (list.size() > kMaxBlendBones)
            list.resize(kMaxBlendBones);

    const uint32_t faceCount = mesh->GetNumFaces();
    std::vector<uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    // A stable sort keeps faces of one material in their original order.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b)
                     { return mesh->GetAttribute(a) < mesh->GetAttribute(b); });

    // Faces into combinations, in material order, a combination growing
    // while its bones fit the slots.
    struct Combination
    {
        uint32_t attribId;
        std::vector<uint32_t> bones;
        std::vector<uint32_t> faces;
    };
    std::vector<Combination> made;
    struct Weighted
    {
        uint32_t bone;
        float weight;
    };
    std::vector<Weighted> faceBones;
    for (uint32_t f : order)
    {
        // Sums each bone's weight over the three corners, so the total tells how strongly it moves
        // the face as a whole.
        faceBones.clear();
        for (uint32_t c = 0; c < 3; ++c)
            for (const Influence& x : influences[mesh->GetIndex(f, c)])
            {
                auto same = std::find_if(faceBones.begin(), faceBones.end(),
                                         [&](const Weighted& w) { return w.bone == x.bone; });
                if (same != faceBones.end())
                    same->weight += x.weight;
                else
                    faceBones.push_back({x.bone, x.weight});
            }
        // After this cut any face fits an empty combination, so opening a new one below is enough.
        if (faceBones.size() > kMaxBlendBones)
        {
            SortHeaviestFirst(faceBones);
            faceBones.resize(kMaxBlendBones);
        }
        const uint32_t attribId = mesh->GetAttribute(f);
        // Only the newest combination is considered, which keeps the combinations in material
        // order.
        bool fits = !made.empty() && made.back().attribId == attribId;
        if (fits)
        {
            // Only bones not yet in a slot count. With slots {1, 2, 3} a face using {2, 3, 5} adds
            // one and fits in four; a face using {4, 5} would make five and opens a new
            // combination.
            size_t added = 0;
            for (const Weighted& w : faceBones)
                if (std::find(made.back().bones.begin(), made.back().bones.end(), w.bone) ==
                    made.back().bones.end())
                    ++added;
            fits = made.back().bones.size() + added <= kMaxBlendBones;
        }
        if (!fits)
            made.push_back({attribId, {}, {}});
        Combination& into = made.back();
        for (const Weighted& w : faceBones)
            if (std::find(into.bones.begin(), into.bones.end(), w.bone) == into.bones.end())
                into.bones.push_back(w.bone);
        into.faces.push_back(f);
    }

    // Starts at one, so a mesh without any bones still gets a plain Xyz position. The whole mesh
    // shares one format, sized for its largest combination.
    uint32_t blendCount = 1;
    for (const Combination& c : made)
        blendCount = std::max(blendCount, uint32_t(c.bones.size()));
    static const uint32_t kPositions[] = {d3d::Fvf::Xyz, d3d::Fvf::XyzB1, d3d::Fvf::XyzB2, d3d::Fvf::XyzB3};
    const uint32_t fvf = (mesh->GetFvf() & ~d3d::Fvf::PositionMask) | kPositions[blendCount - 1];

    // Each combination gets its own copy of the vertices it uses.
    std::vector<uint32_t> stamp(mesh->GetNumVertices(), UINT32_MAX), renumber(mesh->GetNumVertices(), 0);
    std::vector<uint32_t> sources; // original vertex of each new vertex
    std::vector<uint32_t> sourceCombination;
    std::vector<uint32_t> newIndices;
    newIndices.reserve(size_t(faceCount) * 3);
    for (uint32_t c = 0; c < made.size(); ++c)
        for (uint32_t f : made[c].faces)
            for (uint32_t corner = 0; corner < 3; ++corner)
            {
                const uint32_t v = mesh->GetIndex(f, corner);
                // stamp holds the last combination that used the vertex, so one shared by two
                // combinations is copied twice, since its weights must follow different slot
                // orders.
                if (stamp[v] != c)
                {
                    stamp[v] = c;
                    renumber[v] = uint32_t(sources.size());
                    sources.push_back(v);
                    sourceCombination.push_back(c);
                }
                newIndices.push_back(renumber[v]);
            }

    // 0x10000 vertices still fit 16-bit indices, as the highest is then 0xFFFF.
    const uint32_t wide = sources.size() > 0x10000 ? MeshOption::Use32BitIndices : 0;
    std::unique_ptr<Mesh> out;
    Result r = Mesh::Create(faceCount, uint32_t(sources.size()), options | wide, fvf, device, out);
    if (r != Result::Ok)
        return r;

    const d3d::FvfLayout from = d3d::DecodeFvf(mesh->GetFvf());
    const uint32_t fromStride = mesh->GetNumBytesPerVertex();
    // Bytes taken by the source's position and any blend weights it already has; what follows them
    // is copied unchanged behind the new weights.
    const uint32_t skip = 12 + 4 * from.blendWeights;
    const uint32_t toStride = out->GetNumBytesPerVertex();
    uint8_t* vertices = nullptr;
    out->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const uint8_t* src = mesh->GetVertexData() + size_t(sources[i]) * fromStride;
        uint8_t* dst = vertices + i * toStride;
        std::memcpy(dst, src, 12);
        std::memcpy(dst + 12 + 4 * (blendCount - 1), src + skip, fromStride - skip);
        const std::vector<uint32_t>& slots = made[sourceCombination[i]].bones;
        float weights[kMaxBlendBones] = {};
        float sum = 0.0f;
        for (const Influence& x : influences[sources[i]])
        {
            auto slot = std::find(slots.begin(), slots.end(), x.bone);
            if (slot != slots.end())
            {
                weights[slot - slots.begin()] = x.weight;
                sum += x.weight;
            }
        }
        // Bones cut from the vertex or the face leave a sum below the full weight. Kept weights
        // 0.5 and 0.3 sum to 0.8 and become 0.625 and 0.375.
        if (sum > 0.0f)
            for (float& w : weights)
                w /= sum;
        else
            weights[0] = 1.0f;
        // The last weight is implied, not stored. A combination with fewer bones than blendCount
        // has zeros in its spare slots, so the implied one comes out as zero too.
        std::memcpy(dst + 12, weights, 4 * (blendCount - 1));
    }
    out->UnlockVertexBuffer();

    void* indexData = nullptr;
    uint32_t* attributes = nullptr;
    out->LockIndexBuffer(0, &indexData);
    out->LockAttributeBuffer(0, &attributes);
    for (size_t i = 0; i < newIndices.size(); ++i)
    {
        if (out->Uses32BitIndices())
            static_cast<uint32_t*>(indexData)[i] = newIndices[i];
        else
            static_cast<uint16_t*>(indexData)[i] = uint16_t(newIndices[i]);
    }
    // Reached only after the mesh was made, so a failure leaves the caller's outputs as they were.
    combinations.clear();
    std::vector<AttributeRange> table;
    uint32_t faceStart = 0, vertexStart = 0;
    for (uint32_t c = 0; c < made.size(); ++c)
    {
        BoneCombination combination;
        combination.attribId = made[c].attribId;
        combination.faceStart = faceStart;
        combination.faceCount = uint32_t(made[c].faces.size());
        combination.vertexStart = vertexStart;
        // sources was filled combination by combination, so the vertices of c are contiguous and
        // end where the number changes.
        while (vertexStart < sources.size() && sourceCombination[vertexStart] == c)
            ++vertexStart;
        combination.vertexCount = vertexStart - combination.vertexStart;
        for (size_t j = 0; j < made[c].bones.size(); ++j)
            combination.boneId[j] = made[c].bones[j];
        for (uint32_t f = 0; f < combination.faceCount; ++f)
            attributes[faceStart + f] = c;
        faceStart += combination.faceCount;
        // Keeps just the range part. The mesh's own table numbers its subsets by combination,
        // while the caller's copy keeps the material.
        AttributeRange subset = combination;
        subset.attribId = c;
        table.push_back(subset);
        combinations.push_back(combination);
    }
    out->UnlockAttributeBuffer();
    out->UnlockIndexBuffer();
    out->SetAttributeTable(std::move(table));
    blended = std::move(out);
    return Result::Ok;
}

} // namespace platform::d3dx
