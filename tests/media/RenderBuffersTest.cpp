/*
 * Checks how vertex and index memory is handed out, filled, drawn and lost on the null device.
 * Pools serve small requests from shared blocks, which are split into used and free ranges, and
 * give large or mode 0 requests a buffer of their own. Vertex and index buffers sit on top: they
 * write between Lock and Unlock, either into memory they already have or into a staging copy that
 * gets its allocation at Unlock. The tests read the outcome from the range lists and from the
 * device's log of calls and draws.
 */
#include "common/directx/RenderBuffers.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class BuffersTest : public NullSceneTest
{
  protected:
    // Equal arguments give the same pool again, so repeated calls within a test share blocks. Mode
    // 0 selects a pool without shared blocks.
    VertexBufferPool* Pool(int mode = 3)
    {
        return null.G().GetVertexPool(mode, VertexFormat::Table[0], 4, true, true, false);
    }

    // "u0:4 f4:4092" for every range of a block
    static std::string Ranges(const BufferBlock* block)
    {
        std::string s;
        for (BufferRange* r = block->GetHead(); r != nullptr; r = r->next)
        {
            if (!s.empty())
                s += " ";
            s += (r->free ? "f" : "u") + std::to_string(r->first) + ":" + std::to_string(r->count);
        }
        return s;
    }
};
} // namespace

TEST_F(BuffersTest, PrimitiveCounts)
{
    struct Case
    {
        const PrimitiveDesc& desc;
        int elements, primitives;
    };
    // A strip of n elements gives n - 2 triangles or n - 1 lines, and a fan n - 2. Lists round
    // down: 5 elements make one triangle with two left over, or two lines with one left over.
    const Case cases[] = {{PrimitiveDesc::TriangleStrip, 5, 3}, {PrimitiveDesc::LineStrip, 5, 4},
                          {PrimitiveDesc::TriangleList, 5, 1},  {PrimitiveDesc::TriangleList, 6, 2},
                          {PrimitiveDesc::LineList, 5, 2},      {PrimitiveDesc::PointList, 5, 5},
                          {PrimitiveDesc::TriangleFan, 6, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.desc.CountPrimitives(c.elements), c.primitives) << int(c.desc.type);
    // The opposite direction: the elements needed for a number of primitives, such as 2 + 2 = 4
    // for two strip triangles.
    EXPECT_EQ(PrimitiveDesc::TriangleStrip.CountVertices(2), 4);
    EXPECT_EQ(PrimitiveDesc::LineStrip.CountVertices(4), 5);
    EXPECT_EQ(PrimitiveDesc::TriangleList.CountVertices(2), 6);
    EXPECT_EQ(PrimitiveDesc::LineList.CountVertices(12), 24);
    EXPECT_EQ(PrimitiveDesc::PointList.CountVertices(3), 3);
    EXPECT_EQ(PrimitiveDesc::TriangleFan.CountVertices(4), 6);
}

TEST_F(BuffersTest, BlocksSplitAndMerge)
{
    VertexBufferPool* pool = Pool();
    VertexAllocationRef whole, one;
    // A request of 4096 fills a block exactly and leaves no empty free range behind, so the next
    // vertex needs a second block.
    pool->Allocate(4096, whole);
    EXPECT_EQ(pool->GetBlockCount(), 1);
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "u0:4096");
    pool->Allocate(1, one);
    EXPECT_EQ(pool->GetBlockCount(), 2);
    EXPECT_EQ(Ranges(pool->GetBlock(1)), "u0:1 f1:4095");
    whole.Release();
    one.Release();
    // Emptied blocks stay in the pool as one free range and serve later requests.
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "f0:4096");
    EXPECT_EQ(Ranges(pool->GetBlock(1)), "f0:4096");

    // Three neighbours freed first, third, second leave one free range.
    VertexAllocationRef a, b, c;
    pool->Allocate(10, a);
    pool->Allocate(20, b);
    pool->Allocate(30, c);
    EXPECT_EQ(b.GetFirst(), 10);
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "u0:10 u10:20 u30:30 f60:4036");
    a.Release();
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "f0:10 u10:20 u30:30 f60:4036");
    // The range joins the free tail behind it, 30 + 4036 = 4066, but not the free range at 0, as b
    // still lies between them.
    c.Release();
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "f0:10 u10:20 f30:4066");
    // Here both neighbours are free, so three ranges become one: 10 + 20 + 4066 = 4096.
    b.Release();
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "f0:4096");

    // First fit reuses the hole in front.
    pool->Allocate(10, a);
    pool->Allocate(20, b);
    a.Release();
    // The hole of 10 at the front is split into 4 used and 6 free, although the tail has far more
    // room.
    pool->Allocate(4, c);
    EXPECT_EQ(c.GetFirst(), 0);
    EXPECT_EQ(Ranges(pool->GetBlock(0)), "u0:4 f4:6 u10:20 f30:4066");
}

// Takes and gives in a scattered order: every take must land where a walk of
// all ranges finds the first fit, and the free ranges stay linked in order.
TEST(BufferBlockTest, FirstFitAfterScatteredFrees)
{
    // The block is used alone, without a pool or device, so just its range bookkeeping is under
    // test.
    BufferBlock block(1000);
    std::vector<BufferRange*> taken;
    // A fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n)
    {
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % n);
    };
    for (int step = 0; step < 4000; ++step)
    {
        // About two steps in three take and one gives back, which tends to fill the block and so
        // brings up requests that do not fit.
        if (taken.empty() || next(3) != 0)
        {
            const int n = 1 + next(24);
            // Worked out before Take, which changes the ranges. It stays at -1 when no free range
            // is large enough, and Take must then return null.
            int expected = -1;
            for (BufferRange* r = block.GetHead(); r != nullptr && expected < 0; r = r->next)
                if (r->free && r->count >= n)
                    expected = r->first;
            BufferRange* range = block.Take(n);
            if (expected < 0)
            {
                ASSERT_EQ(range, nullptr) << step;
                continue;
            }
            ASSERT_NE(range, nullptr) << step;
            ASSERT_EQ(range->first, expected) << step;
            // A larger free range must have been split, with the rest left free, so the caller
            // gets n and not the whole hole.
            ASSERT_EQ(range->count, n) << step;
            taken.push_back(range);
        }
        else
        {
            // The range is dropped from the list after Give because merging may remove it. The
            // other stored pointers must stay valid through such merges, as later steps give them
            // back.
            const int i = next(uint32_t(taken.size()));
            block.Give(taken[size_t(i)]);
            taken.erase(taken.begin() + i);
        }
        // The free list holds exactly the free ranges, by address.
        std::vector<BufferRange*> freeRanges, linked;
        // Each range must start where the one before it ended, and the counts must add up to 1000,
        // which rules out gaps and overlaps.
        int covered = 0;
        for (BufferRange* r = block.GetHead(); r != nullptr; r = r->next)
        {
            ASSERT_EQ(r->first, covered) << step;
            covered += r->count;
            if (r->free)
                freeRanges.push_back(r);
        }
        ASSERT_EQ(covered, 1000) << step;
        // The linked list is walked from the first free range in address order. A range missing
        // from the links, or linked out of order, makes the two vectors differ; the back links are
        // checked on the way.
        BufferRange* first = freeRanges.empty() ? nullptr : freeRanges.front();
        ASSERT_TRUE(first == nullptr || first->previousFree == nullptr) << step;
        for (BufferRange* r = first; r != nullptr; r = r->nextFree)
        {
            ASSERT_TRUE(r->nextFree == nullptr || r->nextFree->previousFree == r) << step;
            linked.push_back(r);
        }
        ASSERT_EQ(linked, freeRanges) << step;
    }
    // With everything given back, the merges must leave a single range of 1000.
    for (BufferRange* range : taken)
        block.Give(range);
    EXPECT_EQ(block.GetRangeCount(), 1);
    EXPECT_EQ(block.GetHead()->count, 1000);
    EXPECT_TRUE(block.GetHead()->free);
}

TEST_F(BuffersTest, OwnBuffersForLargeAndModeZero)
{
    VertexBufferPool* pool = Pool();
    const size_t created = null.Log().Count("CreateVertexBuffer");
    VertexAllocationRef big;
    // 5000 vertices exceed a block of 4096, so the request gets its own device buffer of 5000 x 24
    // = 120,000 bytes. A null range marks such an allocation.
    pool->Allocate(5000, big);
    EXPECT_EQ(pool->GetBlockCount(), 0);
    EXPECT_EQ(null.Log().Count("CreateVertexBuffer"), created + 1);
    EXPECT_EQ(null.Log().Last("CreateVertexBuffer")->args[0], 5000u * 24u);
    EXPECT_EQ(big.Get()->range, nullptr);
    const size_t live = null.Device().LiveDefaultPoolObjects();
    // With no block to return to, the release must free the device buffer itself, so one live
    // object fewer remains.
    big.Release();
    EXPECT_EQ(null.Device().LiveDefaultPoolObjects(), live - 1);

    VertexBufferPool* own = Pool(0);
    VertexAllocationRef small;
    // In mode 0 even four vertices get their own buffer, here of 96 bytes.
    own->Allocate(4, small);
    EXPECT_EQ(own->GetBlockCount(), 0);
    EXPECT_EQ(null.Log().Last("CreateVertexBuffer")->args[0], 4u * 24u);

    // Index pools share blocks up to 32,768 indices.
    IndexBufferPool* indices = null.G().GetIndexPool(3, true, 0);
    IndexAllocationRef i1, i2;
    indices->Allocate(32768, i1);
    EXPECT_EQ(indices->GetBlockCount(), 1);
    // One index over the limit: the block count stays at 1 because this request gets its own
    // buffer.
    indices->Allocate(32769, i2);
    EXPECT_EQ(indices->GetBlockCount(), 1);
    EXPECT_EQ(i2.Get()->range, nullptr);
}

TEST_F(BuffersTest, PoolKeys)
{
    Graphics& g = null.G();
    // The calls below differ from this one in a single argument each, to show that the argument is
    // part of the key.
    VertexBufferPool* a = g.GetVertexPool(3, VertexFormat::Table[3], 4, true, true, false);
    EXPECT_EQ(g.GetVertexPool(3, VertexFormat::Table[3], 4, true, true, false), a);
    EXPECT_NE(g.GetVertexPool(3, VertexFormat::Table[3], 5, true, true, false), a);
    EXPECT_NE(g.GetVertexPool(3, VertexFormat::Table[3], 4, true, false, false), a);
    EXPECT_NE(g.GetVertexPool(0, VertexFormat::Table[3], 4, true, true, false), a);
    // A format is compared by its code.
    static const VertexFormat copy{0x1C4, 32};
    EXPECT_EQ(g.GetVertexPool(3, copy, 4, true, true, false), a);
    EXPECT_EQ(g.GetIndexPool(3, true, 4), g.GetIndexPool(3, true, 4));
    EXPECT_NE(g.GetIndexPool(3, true, 4), g.GetIndexPool(3, false, 4));
    VertexPoolKey key{3, &VertexFormat::Table[3], 37, true, true, false};
    // The parts are 3 | 4 | 8 | 0x3880 = 0x388F, and XOR with 32 gives 0x38AF. Of the 37 = 32 + 5
    // just the 32 shows in the result, so the hash alone does not stand for the whole key.
    EXPECT_EQ(key.Hash(), ((3u | 4u | 8u | (0x1C4u << 5)) ^ 32u));
    IndexPoolKey ik{3, true, 37};
    EXPECT_EQ(ik.Hash(), 3u | 4u | 32u);
}

TEST_F(BuffersTest, StagedIndicesGetExactlyTheirMemory)
{
    TriangleIndexBuffer triangles;
    // Created with a count of 0, the buffer has no memory yet; Unlock allocates once the number of
    // indices is known.
    triangles.Create(null.G(), 3, 0, true);
    EXPECT_FALSE(triangles.HasAllocation());
    triangles.Lock();
    triangles.AddTriangle(4, 5, 6);
    triangles.AddTriangle(6, 5, 9);
    EXPECT_EQ(triangles.GetCount(), 6); // while locked without memory: the staged count
    triangles.Unlock();
    EXPECT_EQ(triangles.GetCount(), 6);
    EXPECT_EQ(triangles.GetAllocation().GetCount(), 6);
    EXPECT_EQ(triangles.GetMinIndex(), 4);
    EXPECT_EQ(triangles.GetMaxIndex(), 9);

    VertexBuffer vertices;
    vertices.Create(null.G(), 3, VertexFormat::Table[6], 0, true, true, false);
    vertices.Lock();
    for (int i = 0; i < 10; ++i)
    {
        int index;
        float* v = static_cast<float*>(vertices.AddVertex(index));
        // The x of a vertex equals its number, so a drawn position tells which vertex an index
        // reached.
        v[0] = float(i);
        v[1] = v[2] = 0.0f;
    }
    vertices.Unlock();
    ASSERT_EQ(vertices.GetCount(), 10);

    // Cleared so that the draw counted below is the one made here.
    null.Device().Log().Clear();
    triangles.DrawTriangleList(&vertices);
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    const platform::d3d::NullDraw& draw = null.Device().Draws()[0];
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.indices, (std::vector<uint32_t>{4, 5, 6, 6, 5, 9}));
    // The sixth drawn index is 9, and vertex 9 has x = 9.
    EXPECT_EQ(draw.Position(5).x, 9.0f);
    const platform::d3d::NullCall* dip = null.Log().Last("DrawIndexedPrimitive");
    ASSERT_NE(dip, nullptr);
    EXPECT_EQ(dip->args[1], 4u); // minIndex
    // Indices 4 to 9 touch 9 - 4 + 1 = 6 vertices, although the buffer holds 10.
    EXPECT_EQ(dip->args[2], 6u); // max - min + 1
    // The stream is unbound afterwards.
    EXPECT_EQ(null.Log().Last("SetStreamSource")->args[1], 0u);
}

TEST_F(BuffersTest, ResetDeletesPoolsAndStaleRangesDrawNothing)
{
    VertexBuffer vertices(null.G(), 3, VertexFormat::Table[0], 4, true, true, false);
    IndexBuffer indices(null.G(), 3, 4, true);
    indices.Lock();
    for (int i = 0; i < 4; ++i)
        indices.SetIndex(i, i);
    indices.Unlock();
    // The copy shares the allocation instead of making a new one, hence two references.
    VertexAllocationRef kept = vertices.GetAllocation(); // a holder the device-lost walk missed
    EXPECT_EQ(kept.Get()->references, 2);

    // The scene is closed for the reset and opened again afterwards, so that the later draws fall
    // inside a scene.
    null.G().EndScene();
    ASSERT_TRUE(null.G().Reset(NullGraphics::Settings()));
    null.G().BeginScene();
    EXPECT_EQ(null.G().GetVertexPoolCount(), 0);
    EXPECT_FALSE(kept.IsCurrent());

    null.Device().Log().Clear();
    // Both buffers still hold allocations from before the reset. The draw must stop before it
    // binds a stream, not merely before the draw call.
    indices.Draw(&vertices, PrimitiveDesc::TriangleStrip);
    vertices.Lock(); // writes go nowhere
    vertices.Unlock();
    EXPECT_TRUE(null.Device().Draws().empty());
    EXPECT_EQ(null.Device().Log().Count("SetStreamSource"), 0u);

    // Releasing a stale range touches no pool; rebuilding allocates from a fresh one.
    kept.Release();
    // The count is 4 as before, but the stale allocation must still be replaced, and that creates
    // the one pool counted below.
    vertices.SetCount(4);
    EXPECT_TRUE(vertices.GetAllocation().IsCurrent());
    EXPECT_EQ(null.G().GetVertexPoolCount(), 1);
    indices.SetCount(4);
    // The fresh index allocation has none of the earlier values, so they are written again before
    // drawing.
    indices.Lock();
    for (int i = 0; i < 4; ++i)
        indices.SetIndex(i, i);
    indices.Unlock();
    indices.Draw(&vertices, PrimitiveDesc::TriangleStrip);
    EXPECT_EQ(null.Device().Draws().size(), 1u);
}

TEST_F(BuffersTest, ContentsSurviveTheFrameDiscard)
{
    VertexBuffer vertices(null.G(), 3, VertexFormat::Table[6], 3, true, true, false);
    float* v = static_cast<float*>(vertices.Lock());
    ASSERT_NE(v, nullptr);
    // The nine floats are three vertices of x, y, z, so the z of vertex 2 is 9, the value looked
    // for after each frame change.
    for (int i = 0; i < 9; ++i)
        v[i] = float(i + 1);
    vertices.Unlock();
    // The second pass shows that the contents last through more than one change of frame.
    for (int frame = 0; frame < 2; ++frame)
    {
        null.Device().Log().Clear();
        null.G().EndScene();
        null.G().BeginScene();
        vertices.Draw(PrimitiveDesc::TriangleList);
        ASSERT_EQ(null.Device().Draws().size(), 1u);
        EXPECT_EQ(null.Device().Draws()[0].Position(2).z, 9.0f) << "frame " << frame;
    }
}

TEST_F(BuffersTest, MoveToHandsEverythingOver)
{
    VertexBuffer a(null.G(), 3, VertexFormat::Table[6], 3, true, true, false), b;
    // The source gives up its allocation and count, so the memory has one holder afterwards and a
    // is left empty.
    a.MoveTo(b);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_FALSE(a.HasAllocation());
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_TRUE(b.HasAllocation());
    IndexBuffer i(null.G(), 3, 4, true), j;
    i.Lock();
    i.SetIndex(0, 7);
    i.Unlock();
    i.MoveTo(j);
    // The index limits move along with the memory. The maximum comes from the single SetIndex
    // call, and -1 stands for a buffer without indices.
    EXPECT_EQ(j.GetMaxIndex(), 7);
    EXPECT_EQ(i.GetMaxIndex(), -1);
}

// A block of vertices lands where single writes would put it: in the mapped
// memory when mapped, in the staging copy (which then widens) when not.
TEST_F(BuffersTest, SetVerticesWritesMappedAndStaged)
{
    const float block[6] = {1, 2, 3, 4, 5, 6}; // two vertices of format 6 (x, y, z)
    for (const bool mapped : {true, false})
    {
        VertexBuffer vertices;
        // A count of 3 gives memory at once, so Lock maps it; a count of 0 leaves the writes to
        // the staging copy.
        if (mapped)
            vertices.Create(null.G(), 3, VertexFormat::Table[6], 3, true, true, false);
        else
            vertices.Create(null.G(), 3, VertexFormat::Table[6], 0, true, true, false);
        vertices.Lock();
        // Starts at the block's second vertex, so slot 0 gets (4, 5, 6). The next call puts both
        // vertices into slots 1 and 2, which makes the x values 4, 1, 4.
        vertices.SetVertices(0, 1, block + 3);
        vertices.SetVertices(1, 2, block);
        vertices.Unlock();
        // In the staged case the count grew from 0 through 1 to 3 by the writes alone.
        ASSERT_EQ(vertices.GetCount(), 3) << mapped;
        null.Device().Log().Clear();
        vertices.Draw(PrimitiveDesc::TriangleList);
        ASSERT_EQ(null.Device().Draws().size(), 1u) << mapped;
        const auto& draw = null.Device().Draws()[0];
        EXPECT_EQ(draw.Position(0).x, 4.0f) << mapped;
        EXPECT_EQ(draw.Position(1).x, 1.0f) << mapped;
        EXPECT_EQ(draw.Position(2).z, 6.0f) << mapped;
    }
}
