/*
 * Records draw calls into numbered lists and replays them on a null device whose log shows what
 * was issued. A test opens lists, brackets its draws between AddDrawItem and EndDrawItem, stops
 * recording, clears the log and replays one list. The log then tells order, textures and
 * positions. Other tests look into the stored items to see what recording keeps and for how long.
 * Opening zero lists at the end lets the recorded items go and leaves recording off, so direct
 * draws work again.
 */
#include "MediaTestUtil.h"
#include "common/ResourceSystem.h"
#include "common/directx/Texture.h"
#include "common/directx/TexturedQuad.h"
#include "platform/d3dx/SystemFont.h"
#include "tests/SkipOrFail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace d3d = platform::d3d;

namespace
{
class DrawListTest : public NullSceneTest
{
  protected:
    ResourceSystem files{String("ENU"), false, String(KORVANTA_FIXTURES "/media/")};
    // Built from files, so it must stay declared after it.
    TextureManager textures{null.G(), files, false};

    // A screen quad whose first vertex x tells it apart.
    void MakeQuad(TexturedQuad& quad, float x)
    {
        quad.Create(null.G(), VertexFormat::Table[0], false, false);
        quad.Lock();
        quad.SetCorners(Vec2(x, 0.0f), Vec2(x + 10.0f, 10.0f), 0.5f, 1.0f, true);
        quad.SetDiffuse(16, Color(255, 255, 255));
        quad.Unlock();
    }
    // Reads every draw in the device log, so the log has to be cleared just before the replay, or
    // earlier draws would be counted too.
    std::vector<float> DrawnX()
    {
        std::vector<float> xs;
        for (const d3d::NullDraw& d : null.Device().Draws())
            xs.push_back(d.Position(0).x);
        return xs;
    }
    // Names of the device calls in the log (draw arguments included for draws).
    std::vector<std::string> CallStream(bool dropTextureClearsAndWorld)
    {
        std::vector<std::string> out;
        for (const d3d::NullCall& c : null.Log().calls)
        {
            // Unbinding a texture and setting the world are left out on request, since a replay
            // issues these in its own way and a plain comparison of the streams would fail on
            // them.
            if (dropTextureClearsAndWorld &&
                ((c.name == "SetTexture" && c.args[1] == 0) || c.name == "SetTransform"))
                continue;
            std::string s = c.name;
            // The search is limited to position 0, so this matches names that begin with "Draw".
            // Other calls are compared by name alone.
            if (c.name.rfind("Draw", 0) == 0 || c.name == "SetRenderState")
            {
                for (uint64_t a : c.args)
                    s += ":" + std::to_string(a);
            }
            out.push_back(s);
        }
        return out;
    }
};
} // namespace

TEST_F(DrawListTest, SortedAndUnsortedReplayOrder)
{
    TexturedQuad a, b, c;
    MakeQuad(a, 5);
    MakeQuad(b, 9);
    MakeQuad(c, 50); // the second key 5
    struct Case
    {
        bool sorted;
        std::vector<float> keys;
        std::vector<float> expected;
    };
    // Larger keys are drawn first and equal keys keep the order they were added in. Keys 5, 9, 5
    // therefore give b, a, c, which is 9, 5, 50; unsorted, the keys have no effect.
    const Case cases[] = {
        {true, {5, 9, 5}, {9, 5, 50}},
        {false, {5, 9, 5}, {5, 9, 50}},
        {true, {1, 2, 3}, {50, 9, 5}},
        {true, {3, 3, 3}, {5, 9, 50}},
    };
    for (const Case& k : cases)
    {
        Graphics& g = null.G();
        ASSERT_TRUE(g.BeginDrawLists(2));
        g.SetDrawListSorted(1, k.sorted);
        TexturedQuad* quads[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
        {
            g.AddDrawItem(1, k.keys[i]);
            quads[i]->Draw();
            g.EndDrawItem();
        }
        g.StopRecording();
        // Cleared between recording and replay, so that DrawnX sees the replay alone.
        null.Device().Log().Clear();
        g.DrawList(1);
        EXPECT_EQ(DrawnX(), k.expected);
        g.BeginDrawLists(0);
    }
}

// The replay order is what inserting each new item by bisection gives (after
// every item whose key it does not exceed), however the keys fall, including
// keys that compare with nothing, and when the order is read between items.
TEST_F(DrawListTest, SortedOrderIsThatOfInsertionByBisection)
{
    // A larger key goes to the left half, anything else to the right, so ties land after their
    // equals. For 5, 9, 5: item 1 goes before item 0, then item 2 fails both comparisons and is
    // put last, giving 1, 0, 2.
    auto reference = [](const std::vector<float>& keys)
    {
        std::vector<uint32_t> order;
        for (uint32_t index = 0; index < keys.size(); ++index)
        {
            int lo = 0, hi = int(order.size()) - 1;
            while (lo <= hi)
            {
                const int mid = (lo + hi) / 2;
                if (keys[index] > keys[order[size_t(mid)]])
                    hi = mid - 1;
                else
                    lo = mid + 1;
            }
            order.insert(order.begin() + lo, index);
        }
        return order;
    };
    // Every comparison with NaN is false, so the search moves right at each probe. Once a NaN is
    // inside, the result depends on which positions are probed, so an ordinary sort by key need
    // not give the same order.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> mixed;
    // The 300 keys take only the 23 whole values from -11 to 11, so there are many ties to keep in
    // order.
    for (int i = 0; i < 300; ++i)
        mixed.push_back(float((i * 37) % 23) - 11.0f);
    // Zero and minus zero compare equal and must be treated as ties, not told apart by sign.
    mixed.insert(mixed.end(), {0.0f, -0.0f, inf, -inf, 0.0f, -0.0f});
    std::vector<float> withNan = mixed;
    withNan.insert(withNan.begin() + 40, nan);
    withNan.insert(withNan.begin() + 200, nan);
    const std::vector<std::vector<float>> cases = {{}, {5, 9, 5}, mixed, withNan};
    Graphics& g = null.G();
    for (const std::vector<float>& keys : cases)
    {
        // With 0 the order is first read after recording stops; with 7 or 100 it is also read
        // after that many items each time. An order built lazily must give the same result either
        // way, and go on correctly from a partial one.
        for (int readEvery : {0, 7, 100})
        {
            g.BeginDrawLists(2);
            g.SetDrawListSorted(1, true);
            for (size_t i = 0; i < keys.size(); ++i)
            {
                g.AddDrawItem(1, keys[i]);
                g.EndDrawItem();
                if (readEvery != 0 && (i + 1) % size_t(readEvery) == 0)
                {
                    // Only the keys added so far count, so the reference is worked out for that
                    // prefix.
                    const std::vector<float> head(keys.begin(), keys.begin() + std::ptrdiff_t(i + 1));
                    const ::DrawList& list = g.GetDrawListAt(1);
                    ASSERT_EQ(std::vector<uint32_t>(list.order.begin(), list.order.end()), reference(head))
                        << keys.size() << " keys, read after " << i + 1;
                }
            }
            g.StopRecording();
            const ::DrawList& list = g.GetDrawListAt(1);
            EXPECT_EQ(std::vector<uint32_t>(list.order.begin(), list.order.end()), reference(keys))
                << keys.size() << " keys, read every " << readEvery;
        }
    }
    g.BeginDrawLists(0);
}

// A list made sorted after some items were added replays the later ones, in
// order, and reads nothing past its order.
TEST_F(DrawListTest, ListSortedLateReplaysItsOrderedItems)
{
    TexturedQuad quads[3];
    for (int i = 0; i < 3; ++i)
        MakeQuad(quads[i], float(i + 1));
    Graphics& g = null.G();
    g.BeginDrawLists(1);
    const float keys[3] = {5.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
    {
        // The switch comes before the second item is added, so the first item, with key 5, never
        // enters the order.
        if (i == 1)
            g.SetDrawListSorted(0, true);
        g.AddDrawItem(0, keys[i]);
        quads[i].Draw();
        g.EndDrawItem();
    }
    g.StopRecording();
    null.Device().Log().Clear();
    g.DrawList(0);
    // The order holds keys 1 and 2 and the larger comes first: the quad at 3, then the one at 2.
    // The quad at 1 is absent although its key is the largest.
    EXPECT_EQ(DrawnX(), (std::vector<float>{3, 2}));
    g.BeginDrawLists(0);
}

TEST_F(DrawListTest, RecordedReplayIssuesTheImmediateStream)
{
    TexturedQuad a, b;
    MakeQuad(a, 1);
    MakeQuad(b, 2);
    TextureRef noTexture; // null records nothing
    auto drawScene = [&]()
    {
        Graphics& g = null.G();
        g.SetTexture(0, noTexture);
        a.Draw();
        b.Draw();
    };
    null.Log().Clear();
    drawScene();
    // Taken with no list open, so the draws go straight to the device and serve as the pattern for
    // the replay.
    const std::vector<std::string> immediate = CallStream(true);

    Graphics& g = null.G();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    g.SetTexture(0, noTexture);
    a.Draw();
    g.EndDrawItem();
    g.AddDrawItem(0, 0);
    b.Draw();
    g.EndDrawItem();
    null.Log().Clear();
    g.StopRecording();
    EXPECT_TRUE(null.Log().calls.empty()) << "recording reached the device";
    g.DrawList(0);
    const std::vector<std::string> replayed = CallStream(true);
    EXPECT_EQ(replayed, immediate);
    // Replay gives every buffer draw the identity world.
    EXPECT_EQ(null.Log().Count("SetTransform"), 2u);
    g.BeginDrawLists(0);
}

TEST_F(DrawListTest, WhatRecordingStores)
{
    Graphics& g = null.G();
    g.BeginDrawLists(6);
    // All flags are set so that the later check finds them cleared by the restart, not merely
    // never set.
    for (int i = 0; i < 6; ++i)
        g.SetDrawListSorted(i, true);
    const TextureRef t0 = textures.GetTextureByName(String("Sky"));
    const TextureRef t1 = textures.GetTextureByName(String("Wide.jpg"));
    g.AddDrawItem(2, 1.0f);
    g.SetTexture(0, t0);
    g.SetTexture(0, nullptr); // leaves texture0
    g.SetTexture(3, t1);      // any stage but 0 lands in texture1
    g.SetWorldTransform(MakeTranslationMatrix(1, 2, 3));
    g.EndDrawItem();
    // The reference is read again after another item is added and after the lists restart, so
    // items must stay at their address and be reset in place, not destroyed.
    const DrawItem& item = g.GetDrawListAt(2).items[0];
    EXPECT_EQ(item.texture0, t0);
    EXPECT_EQ(item.texture1, t1);
    EXPECT_EQ(t0.use_count(), 3) << "the cache, the test and the item";
    // The translation sits in the fourth row, so its z part is m[3][2].
    EXPECT_EQ(item.world.GetMatrix().m[3][2], 3.0f);
    EXPECT_EQ(g.GetDrawListAt(2).used, 1);
    // A texture no handle holds is recorded as it is, its owner keeping it.
    RenderTexture target;
    ASSERT_TRUE(target.Create(g, 16, 16));
    g.AddDrawItem(2, 2.0f);
    g.SetTexture(0, &target);
    g.EndDrawItem();
    EXPECT_EQ(g.GetDrawListAt(2).items[1].texture0.get(), &target);

    // Fewer lists later: all six stay, emptied and unsorted; the item is reset.
    g.BeginDrawLists(3);
    EXPECT_EQ(g.GetDrawListCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE(g.IsDrawListSorted(i));
        EXPECT_EQ(g.GetDrawListAt(i).used, 0);
        EXPECT_EQ(g.GetDrawListAt(i).order.GetCount(), 0);
    }
    EXPECT_EQ(item.texture0, nullptr);
    EXPECT_TRUE(item.world.IsIdentity());
    g.BeginDrawLists(0);
    EXPECT_FALSE(g.IsRecording());
}

// An item keeps the textures it recorded: the cache letting them go before
// the replay frees nothing the replay binds.
TEST_F(DrawListTest, ReplayBindsTexturesWhoseCacheEntriesWereReleased)
{
    // Holds the device textures but not the handles around them. After the cache releases its
    // entries, the recorded item is what still has the handles, and these pointers allow the
    // comparison.
    const std::shared_ptr<d3d::Texture> sky = textures.GetTextureByName(String("Sky"))->GetDeviceTexture();
    const std::shared_ptr<d3d::Texture> wide = textures.GetTextureByName(String("Wide.jpg"))->GetDeviceTexture();
    TexturedQuad quad;
    MakeQuad(quad, 3);
    Graphics& g = null.G();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    g.SetTexture(0, textures.GetTextureByName(String("Sky")));
    g.SetTexture(1, textures.GetTextureByName(String("Wide.jpg")));
    quad.Draw();
    g.EndDrawItem();
    g.StopRecording();
    // Released after recording and before replay, the gap in which an item without a share in the
    // texture would be left with a dead pointer.
    textures.Release(String("Sky"));
    textures.Release(String("Wide.jpg"));
    EXPECT_EQ(textures.GetCount(), 0);

    null.Log().Clear();
    g.DrawList(0);
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    EXPECT_EQ(null.Device().Draws()[0].state.textures[0], sky);
    EXPECT_EQ(null.Device().Draws()[0].state.textures[1], wide);
    g.BeginDrawLists(0);
}

namespace
{
// The two functions below are passed as plain function pointers and can capture nothing, so they
// write through this one. It must point to a live vector whenever a replay may call them.
std::vector<std::string>* g_meshCalls = nullptr;
void FakeDraw(MeshFile*, const SharedMatrix& world, int pass, Color colour, MeshInstance*,
              TextureSubstitutionMap*)
{
    // Pass, colour and the x part of the translation go into the text, so one string comparison
    // covers all three.
    g_meshCalls->push_back("Draw:" + std::to_string(pass) + ":" + std::to_string(colour.argb) + ":" +
                           std::to_string(int(world.GetMatrix().m[3][0])));
}
void FakeDrawNode(MeshFile*, MeshNode* node, Color, MeshInstance*, TextureSubstitutionMap*)
{
    g_meshCalls->push_back("DrawNode:" + std::to_string(reinterpret_cast<uintptr_t>(node)));
}
} // namespace

TEST_F(DrawListTest, MeshOnlyItemsSetNoTextureOrWorld)
{
    std::vector<std::string> calls;
    g_meshCalls = &calls;
    Graphics::SetMeshDrawFunctions(MeshDrawFunctions{&FakeDraw, &FakeDrawNode});
    Graphics& g = null.G();
    // The mesh and node addresses are made-up numbers: recording and replay may pass them on but
    // must not read through them. The node 0x20 comes back as "DrawNode:32".
    MeshFile* mesh = reinterpret_cast<MeshFile*>(0x10);
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    g.DrawMesh(MakeTranslationMatrix(7, 0, 0), 2, Color(0x80FFFFFFu), nullptr, nullptr, mesh);
    g.EndDrawItem();
    g.AddDrawItem(0, 0);
    // The item stores the address of this map and not a copy, so the map has to outlive the
    // replay.
    HashMap<TextureRef> substitutions;
    g.DrawMeshNode(reinterpret_cast<MeshNode*>(0x20), nullptr, Color(0u), &substitutions, mesh);
    g.EndDrawItem();
    EXPECT_EQ(g.GetDrawListAt(0).items[1].substitutions, &substitutions);
    EXPECT_EQ(g.GetDrawListAt(0).items[1].pass, 0);
    g.StopRecording();
    null.Log().Clear();
    g.DrawList(0);
    EXPECT_TRUE(null.Log().calls.empty());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"Draw:2:" + std::to_string(0x80FFFFFFu) + ":7", "DrawNode:32"}));
    g.BeginDrawLists(0);
    // The function table is static and calls is local, so both are reset here; otherwise a later
    // mesh draw would write into a vector that no longer exists.
    Graphics::SetMeshDrawFunctions(MeshDrawFunctions{});
    g_meshCalls = nullptr;
}

TEST_F(DrawListTest, SortedFlagsAreReadPerList)
{
    Graphics& g = null.G();
    g.BeginDrawLists(3);
    g.SetDrawListSorted(1, true);
    // Three lists were opened, and setting index 4 makes it five. List 3 comes into being on the
    // way and stays unsorted, while -1 and 5 are out of range and read as unsorted without growing
    // anything.
    g.SetDrawListSorted(4, true); // grows the lists
    g.SetDrawListSorted(2, true);
    g.SetDrawListSorted(2, false);
    struct Case
    {
        int list;
        bool sorted;
    };
    const Case cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, false}, {4, true}, {5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(g.IsDrawListSorted(c.list), c.sorted) << "list " << c.list;
    EXPECT_EQ(g.GetDrawListCount(), 5);
    g.BeginDrawLists(0);
    // The flag does not outlast the restart, so a later frame has to set it again.
    EXPECT_FALSE(g.IsDrawListSorted(4));
}

TEST_F(DrawListTest, ItemsKeepTheirRangesAlive)
{
    TexturedQuad quad;
    MakeQuad(quad, 33);
    Graphics& g = null.G();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    quad.Draw();
    g.EndDrawItem();
    g.StopRecording();
    // The arguments have to name the pool that holds the quad's vertices, or the walk below would
    // look through the wrong blocks.
    VertexBufferPool* pool = g.GetVertexPool(3, VertexFormat::Table[0], 4, true, true, false);
    // Read before the release, after which the quad no longer has the allocation to ask.
    const int first = quad.GetVertexBuffer().GetAllocation().GetFirst();
    quad.Release(); // the owner moves on
    bool stillUsed = false;
    // Looks for the range that starts where the quad's did. It must still be marked as in use,
    // because the recorded item shares it; if it were freed, a new quad could overwrite the
    // vertices before the replay.
    for (BufferRange* r = pool->GetBlock(0)->GetHead(); r; r = r->next)
        stillUsed |= r->first == first && !r->free;
    EXPECT_TRUE(stillUsed);
    null.Device().Log().Clear();
    g.DrawList(0);
    ASSERT_EQ(null.Device().Draws().size(), 1u);
    EXPECT_EQ(null.Device().Draws()[0].Position(0).x, 33.0f);
    g.BeginDrawLists(0); // the ranges go back now
    // Once the item lets go, the freed range joins its neighbours, leaving one free range for the
    // whole block.
    EXPECT_EQ(pool->GetBlock(0)->GetRangeCount(), 1);
    EXPECT_TRUE(pool->GetBlock(0)->GetHead()->free);
}

TEST_F(DrawListTest, AQuadNotRebuiltStillDrawsNextFrame)
{
    TexturedQuad quad;
    MakeQuad(quad, 21);
    Graphics& g = null.G();
    // The quad is filled once, before the loop, so each frame must draw it with its old contents
    // although the scene change has discarded the blocks.
    for (int frame = 0; frame < 3; ++frame)
    {
        g.EndScene();
        g.BeginScene(); // discards every pool block
        g.BeginDrawLists(6);
        g.AddDrawItem(5, 0);
        quad.Draw();
        g.EndDrawItem();
        g.StopRecording();
        null.Device().Log().Clear();
        g.DrawList(5);
        g.BeginDrawLists(0);
        ASSERT_EQ(null.Device().Draws().size(), 1u);
        // Vertex 3 is the far corner, 21 + 10 = 31, which shows that more than the first vertex
        // has survived.
        EXPECT_EQ(null.Device().Draws()[0].Position(3).x, 31.0f) << "frame " << frame;
    }
}

TEST_F(DrawListTest, StaleItemsDrawNothingAfterAReset)
{
    TexturedQuad quad;
    MakeQuad(quad, 1);
    Graphics& g = null.G();
    // An owner missed by the device-lost walk keeps its quad across the reset.
    g.EndScene();
    ASSERT_TRUE(g.Reset(NullGraphics::Settings()));
    g.BeginScene();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    quad.Draw();
    g.EndDrawItem();
    g.StopRecording();
    null.Device().Log().Clear();
    g.DrawList(0);
    EXPECT_TRUE(null.Device().Draws().empty());
    g.BeginDrawLists(0);
    // The direct path must ignore the stale quad as well. The log is not cleared again, so it
    // still being empty covers both the replay and this draw.
    quad.Draw();
    EXPECT_TRUE(null.Device().Draws().empty());
    // Rebuilt, it draws again.
    MakeQuad(quad, 2);
    quad.Draw();
    // Exactly one draw since the log was cleared: the stale attempts added none, and the rebuilt
    // quad has a valid range again.
    EXPECT_EQ(null.Device().Draws().size(), 1u);
}

TEST_F(DrawListTest, ATextDrawReplaysAfterTheItemsBufferDraw)
{
    if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        KORVANTA_SKIP_OR_FAIL("fonts-dejavu-core not installed");
    platform::d3dx::FontDesc desc;
    // By the Windows font convention a negative height asks for the character height, without the
    // internal leading, and not for the cell height.
    desc.height = -13;
    desc.faceName = "DejaVu Sans";
    std::shared_ptr<platform::d3dx::Font> font;
    ASSERT_EQ(null.G().GetFontCache()->CreateFontIndirect(desc, font), d3d::Result::Ok);
    TexturedQuad quad;
    MakeQuad(quad, 7);
    Graphics& g = null.G();
    g.BeginDrawLists(1);
    g.AddDrawItem(0, 0);
    // Recorded before the quad, yet drawn after it: an item keeps its text apart from its buffer
    // draw, and the replay issues the buffer draw first.
    g.DrawSystemText(font, WString(u"ab"), d3d::Rect{0, 0, 100, 20}, Color(1, 2, 3), 0);
    quad.Draw();
    // A null font leaves the item's text as it was, so "ab" with its font and colour is still
    // found below.
    g.DrawSystemText(nullptr, WString(u"gone"), d3d::Rect{0, 0, 100, 20}, Color(1, 2, 3), 0); // nothing
    g.EndDrawItem();
    const DrawItem& item = g.GetDrawListAt(0).items[0];
    EXPECT_EQ(item.textFont, font);
    EXPECT_EQ(item.text, WString(u"ab"));
    EXPECT_EQ(item.textColour, Color(1, 2, 3));
    g.StopRecording();
    null.Device().Log().Clear();
    g.DrawList(0);
    const auto& draws = null.Device().Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Position(0).x, 7.0f); // the quad
    EXPECT_EQ(draws[1].name, "DrawPrimitiveUP");
    // Two characters at six vertices each, two triangles to a glyph.
    EXPECT_EQ(draws[1].ElementCount(), 12u);
    EXPECT_EQ(draws[1].Diffuse(0), Color(1, 2, 3).argb);
}
