// Particle items on the null device and the null sound device: delays and
// finishing, emitters, sub-particles, texture animations, sprites, texts,
// sounds, device loss, clearing and particle recording.

#include "ParticleTestUtil.h"
#include "common/directx/Graphics.h"
#include "common/directx/Sound.h"
#include "world/EmitterDef.h"
#include "world/MeshItem.h"

#include <cmath>

namespace
{
using namespace particle_test;
namespace d3d = platform::d3d;

// Adds access to the recorded draw lists, so a test can check what an item queued, with its sort
// key, as well as what reached the device. RecordedItems and RecordedKey read the lists as the
// latest DrawRecorded left them, so they are called after it.
class ParticleItemTest : public ParticleFixture
{
  protected:
    // Renders the item into recorded draw lists and replays the list on the
    // null device; the draws the device received.
    std::vector<d3d::NullDraw> DrawRecorded(ParticleItem& item, int list)
    {
        // The order matters: the lists are opened inside the scene, Render fills them, recording
        // stops, and then one list is replayed. An item that queued itself in another list gives
        // an empty result, so the list number passed in is part of what a test checks.
        Graphics& g = null.G();
        g.BeginScene();
        g.BeginDrawLists(10);
        g.SetDrawListSorted(3, true);
        g.SetDrawListSorted(4, true);
        item.Render();
        g.StopRecording();
        // The device keeps its draws from earlier calls, so the count taken here marks where the
        // draws of this replay begin.
        const size_t before = null.Device().Draws().size();
        g.DrawList(list);
        g.EndScene();
        const std::vector<d3d::NullDraw>& all = null.Device().Draws();
        // A copy, so the result stays usable when a later call adds to the device's own vector.
        return std::vector<d3d::NullDraw>(all.begin() + long(before), all.end());
    }
    int RecordedItems(int list) const { return null.system->GetGraphics().GetDrawListAt(list).used; }
    float RecordedKey(int list, int index) const
    {
        return null.system->GetGraphics().GetDrawListAt(list).items[index].key;
    }
};

// Compares x and y only, within a thousandth; it serves sprite corners on the screen, where z is
// of no interest.
void ExpectNear(const platform::Vector3& actual, float x, float y, const char* what)
{
    EXPECT_NEAR(actual.x, x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, y, 1e-3f) << what;
}

// ---------------------------------------------------------------- delay and finishing

TEST_F(ParticleItemTest, ADelayedParticleNeitherDrawsNorFinishesUntilItsDelayPassed)
{
    // The steps are binary fractions, so four of 0.125 s add up to exactly 0.5 s and the fourth
    // ends the delay. The closing check then needs three updates of 0.25 s for the lifetime of
    // 0.75 s. Counted from creation, only 0.25 s would be left and one update would finish the
    // particle.
    ASSERT_TRUE(Load("TextureAnimations { SparkAnim { Texture = \"Spark\" Frames { Count = 1 ( 0 , 0 ) x ( 32 , 32 ) "
                     "} } } Particles { Late { 2D = true SizeX = 8 SizeY = 8 Lifetime = 0.75 Delay = 0.5 "
                     "TexAnimation = \"SparkAnim\" } }"));
    ParticleItem* item = Create("Late");
    ASSERT_NE(item, nullptr);
    for (int i = 1; i <= 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(item->Update(0.125f));
        EXPECT_TRUE(DrawRecorded(*item, 5).empty());
        EXPECT_EQ(item->GetQuad(), nullptr); // made after the delay only
    }
    // The update that completes the delay already makes the quad, but it does not finish the
    // particle.
    EXPECT_FALSE(item->Update(0.125f)); // 0.5 s: the delay is over
    EXPECT_NE(item->GetQuad(), nullptr);
    EXPECT_EQ(DrawRecorded(*item, 5).size(), 1u);
    // The lifetime counts from the end of the delay.
    EXPECT_EQ(UpdatesToFinish(*item, 0.25f, 10), 3);
}

TEST_F(ParticleItemTest, FinishConditionsEndTheParticleAtTheirStep)
{
    struct Case
    {
        const char* label;
        const char* body;
        float seconds;
        int finishedAt; // 0: not within 20 updates
    };
    // Alpha falls by 63.75 per update: 191.25, 127.5, 63.75, 0. It meets a minimum of 0 at the
    // fourth update and passes a minimum of 100 at the third. Reaching the minimum exactly is
    // enough, which is also why a constant alpha of 0 ends at once. The endless scale ramp goes
    // from 1 to 0.5 to 0 and ends at the second update.
    const Case cases[] = {
        {"alpha down to MinAlpha 0", "Alpha = Linear( 255 , 0 , -255 )", 0.25f, 4},
        {"alpha down to MinAlpha 100", "Alpha = Linear( 255 , 0 , -255 ) MinAlpha = 100", 0.25f, 3},
        {"a constant alpha at MinAlpha", "Alpha = 0", 0.25f, 1},
        {"a lifetime", "Lifetime = 0.5", 0.25f, 2},
        {"a scale ramp without end reaching 0", "Scale = Linear( 1 , -2 )", 0.25f, 2},
        // A ramp that ends at 0 is steady there, and the rule is for moving scales.
        {"a scale ramp that ends at 0", "Scale = Linear( 1 , 0 , -2 )", 0.25f, 0},
        {"nothing that ends", "SizeX = 4", 0.25f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleItem* item = LoadOne(c.body);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(UpdatesToFinish(*item, c.seconds, 20), c.finishedAt);
    }
}

// ---------------------------------------------------------------- motion

TEST_F(ParticleItemTest, TheAlignmentDecidesWhereTheAnglesComeFrom)
{
    constexpr float kQuarter = 1.5707964f;
    struct Case
    {
        const char* label;
        const char* keys;
        float baseYaw;
        float yawAfter; // after two updates of 0.5 s
    };
    // The base yaw of 0.25 counts for object alignment only. The spin of 90 degrees per second
    // adds one quarter turn in the second that the two updates cover; if the Orientation track
    // still counted as well, the result would be two quarter turns plus 0.25. The camera row adds
    // the camera's 0.5 to the track and leaves out both the base and the spin.
    const Case cases[] = {
        {"object aligned: the track plus the base", "Orientation = 90", 0.25f, kQuarter + 0.25f},
        // Spinning, the angle goes on from where it is, and the track is unused.
        {"object aligned: a spin goes on from the angle", "Orientation = 90 OrientationSpeed = 90", 0.25f,
         0.25f + kQuarter},
        {"world aligned: the track alone", "Type = \"WorldAligned\" Orientation = 90", 0.25f, kQuarter},
        {"camera aligned: the camera's angle, no spin",
         "Type = \"CameraAligned\" Orientation = 90 OrientationSpeed = 90", 0.25f, kQuarter + 0.5f},
    };
    // Differs from the base yaw of 0.25, so the expected angles tell the two sources apart.
    engine.cameraYaw = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleItem* item = LoadOne(c.keys);
        ASSERT_NE(item, nullptr);
        item->SetBaseOrientation(c.baseYaw, 0.0f, 0.0f);
        item->Update(0.5f);
        item->Update(0.5f);
        EXPECT_NEAR(item->GetYaw(), c.yawAfter, 1e-4f);
    }
}

TEST_F(ParticleItemTest, TheVelocityFollowsTheSpeedTracksOrTheSpeedDirection)
{
    struct Case
    {
        const char* label;
        const char* keys;
        float baseYaw;
        Vec3 velocity; // after one update
    };
    // At yaw 0 the speed direction points along -z, a quarter turn points it along -x and a half
    // turn along +z. In the second direction row the track's 90 degrees and the base's -90 cancel
    // out, which leaves (0, 0, -2). The ramp has grown from 1 to 1.5 by the end of the 0.5 s
    // update, and the velocity uses that new value.
    const Case cases[] = {
        {"the speed components", "SpeedX = 1 SpeedY = 2 SpeedZ = 3", 0.0f, Vec3(1.0f, 2.0f, 3.0f)},
        {"a direction a quarter turned", "Speed = 2 SpeedDirOrientation = 90", 0.0f, Vec3(-2.0f, 0.0f, 0.0f)},
        {"a direction turned back by the base", "Speed = 2 SpeedDirOrientation = 90", -1.5707964f,
         Vec3(0.0f, 0.0f, -2.0f)},
        {"a growing speed along the direction", "Speed = Linear( 1 , 1 ) SpeedDirOrientation = 180", 0.0f,
         Vec3(0.0f, 0.0f, 1.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleItem* item = LoadOne(c.keys);
        ASSERT_NE(item, nullptr);
        item->SetBaseOrientation(c.baseYaw, 0.0f, 0.0f);
        item->Update(0.5f);
        // The direction comes from sines and cosines, so components that should be 0 are compared
        // with a tolerance.
        EXPECT_NEAR(item->GetVelocity().x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(item->GetVelocity().y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(item->GetVelocity().z, c.velocity.z, 1e-4f);
    }
}

// ---------------------------------------------------------------- emitters

TEST_F(ParticleItemTest, SubEmittersBurstAtTheirIntervalsAndTheEmitterFinishesWhenDone)
{
    struct Case
    {
        const char* label;
        const char* emitter; // the body of both emitters
        const char* extra;   // more keys of the emitting particle
        std::vector<int> spawned; // new "Spark" items after each update
        int finishedAt;           // 0: alive after the updates
    };
    // Both emitters burst together, hence 2 at a time. The first burst comes with the first
    // update, and the later ones fall on multiples of the interval counted from creation: with
    // steps of 0.125 s these are 0.25 s and 0.5 s, the second and fourth updates. The source
    // finishes one update after its last burst, unless its alpha is still moving. A Count of 0
    // never runs out.
    const Case cases[] = {
        {"three bursts 0.25 s apart", "Count = 3 Interval = 0.25", "", {2, 2, 0, 2, 0}, 5},
        {"one burst", "Count = 1", "", {2, 0}, 2},
        {"for ever", "Count = 0 Interval = 0.25", "", {2, 2, 0, 2, 0, 2, 0, 2}, 0},
        {"done, but still fading", "Count = 1", "Alpha = Linear( 255 , 0 , -1 )", {2, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Load(std::string("Particles { Spark { } Source { ") + c.extra +
                         " Emitters { E1 , E2 } } } ExplosionsAndEmitters { E1 { " + c.emitter +
                         " Particles { Spark } } E2 { " + c.emitter + " Particles { Spark } } }"));
        ParticleItem* source = Create("Source");
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->GetSubEmitters().GetCount(), 2);
        EXPECT_EQ(CountItemsOf("Spark"), 0); // nothing at the zero-second step of insertion
        std::vector<int> spawned;
        int finishedAt = 0;
        // Stops at the finishing update, so the list of counts ends there and the expected list
        // has to have the same length.
        for (size_t i = 0; i < c.spawned.size() && finishedAt == 0; ++i)
        {
            // Only the source is updated, not the world, so the sparks already there do not
            // advance or go away, and the difference is the number of new ones.
            const int before = CountItemsOf("Spark");
            if (source->Update(0.125f))
                finishedAt = int(i) + 1;
            spawned.push_back(CountItemsOf("Spark") - before);
        }
        EXPECT_EQ(spawned, c.spawned);
        EXPECT_EQ(finishedAt, c.finishedAt);
    }
}

TEST_F(ParticleItemTest, BurstsTakeTheEmittersOffsetsAndTheParticlesStartOffset)
{
    // StartPosition and StartOffset point along different axes, so each can be told apart in the
    // result: x is 10 + 1 + 3 = 14, and y is the 2 of the start offset alone.
    ASSERT_TRUE(Load("Particles { Spark { } Source { OffsetX = 3 Emitters { E } } } ExplosionsAndEmitters "
                     "{ E { Particles { Spark StartPosition = ( 1 , 0 , 0 ) StartOffset = ( 0 , 2 , 0 ) } } }"));
    ParticleItem* source = Create("Source");
    ASSERT_NE(source, nullptr);
    source->SetPositionXYZ(10.0f, 0.0f, 0.0f);
    source->Update(0.1f);
    ParticleItem* spark = nullptr;
    // The spark belongs to the world and not to the source, so it is found by walking the world's
    // items and comparing definition names.
    for (WorldItem* item = world->GetFirstItem(0); item != nullptr; item = item->GetNext(0))
        if (item->GetDefinitionName() == "Spark")
            spark = static_cast<ParticleItem*>(item);
    ASSERT_NE(spark, nullptr);
    // The start position through the source's matrix, then the start offset
    // and the source's offset (a constant offset never moves its matrix).
    EXPECT_NEAR(spark->GetPosition().x, 10.0f + 1.0f + 3.0f, 1e-4f);
    EXPECT_NEAR(spark->GetPosition().y, 2.0f, 1e-4f);
    // The spark remembers its source by handle and does not collide with it, although it appears
    // right beside it.
    EXPECT_EQ(spark->GetSpawner(), source->GetHandle());
    EXPECT_FALSE(spark->CanCollide(0, source));
}

// ---------------------------------------------------------------- sub-particles

TEST_F(ParticleItemTest, SubParticlesArePlacedAtTheirStartThroughTheMatrixOrAlongTheTrail)
{
    // Four entries cover the ways of placement: through the matrix with a StartPosition, back
    // along the trail with a TrailPosition, with neither of them, and with a delay on both the
    // entry and the particle. OffsetY = 1 on the parent shows which of these take the parent's
    // offset.
    ASSERT_TRUE(Load("Particles { Sub { } SubDelayed { Delay = 0.3 } Trail { SpeedX = 10 OffsetY = 1 SubParticles { "
                     "Sub StartPosition = ( 1 , 0 , 0 ) StartOffset = ( 0 , 0 , 5 ) , "
                     "Sub TrailPosition = 0.1 StartOffset = ( 0 , 2 , 0 ) Delay = 0.2 , "
                     "Sub StartOffset = ( 0 , 0 , 1 ) , SubDelayed Delay = 0.2 } } }"));
    ParticleItem* item = Create("Trail");
    ASSERT_NE(item, nullptr);
    const Array<SubParticleInstance>& subs = item->GetSubParticles();
    ASSERT_EQ(subs.GetCount(), 4);
    // The sub-particles are the item's own, not the world's.
    EXPECT_EQ(world->GetItemCount(), 1);
    EXPECT_TRUE(subs[0].particle->IsAttached());
    // An entry's delay counts only for a sub-particle without a delay of its own.
    EXPECT_FLOAT_EQ(subs[1].particle->GetDelay(), 0.2f);
    EXPECT_FLOAT_EQ(subs[3].particle->GetDelay(), 0.3f);

    // Turned after creation, so the quarter turn has to reach the sub-particles through the
    // updates that follow.
    item->SetBaseOrientation(3.14159265f / 2.0f, 0.0f, 0.0f);
    // 50 steps of 0.01 s make half a second: at a speed of 10 the item is at x = 5, and the second
    // entry's delay of 0.2 s is over.
    for (int i = 0; i < 50; ++i)
        item->Update(0.01f);
    const Vec3 at = item->GetPosition();
    EXPECT_NEAR(at.x, 5.0f, 1e-3f);
    // A quarter turn takes x to -z; the start offset is not turned.
    const Vec3 first = subs[0].particle->GetPosition();
    EXPECT_NEAR(first.x, at.x, 1e-3f);
    // The parent's offset of 1 is missing here: this entry goes through the matrix, which does not
    // contain a constant offset.
    EXPECT_NEAR(first.y, 0.0f, 1e-3f);
    // The start position (1, 0, 0) turns into (0, 0, -1), and the unturned start offset adds 5,
    // which gives 4.
    EXPECT_NEAR(first.z, -1.0f + 5.0f, 1e-3f);
    // 0.1 s back along the trail, plus the offsets.
    const Vec3 trailing = subs[1].particle->GetPosition();
    // A tenth of a second at speed 10 is 1 unit, so the sub-particle trails at about x = 4.
    EXPECT_NEAR(trailing.x, at.x - 1.0f, 1e-2f);
    // An entry placed along the trail does take the parent's offset: 1 from OffsetY plus 2 from
    // its own start offset.
    EXPECT_NEAR(trailing.y, 1.0f + 2.0f, 1e-3f);
    const Vec3 third = subs[2].particle->GetPosition();
    EXPECT_NEAR(third.x, at.x, 1e-3f);
    // With neither a start position nor a trail position, the entry sits at the parent's place and
    // takes the offset of 1 as well.
    EXPECT_NEAR(third.y, 1.0f, 1e-3f);
    EXPECT_NEAR(third.z, 1.0f, 1e-3f);
}

TEST_F(ParticleItemTest, AParticleWithSubParticlesFinishesWhenAllOfThemHave)
{
    // Pair has no ending of its own. Short is over after 2 updates of 0.125 s and Long after 4,
    // and the pair waits for the longer one. Updating the pair alone is enough, since it advances
    // its sub-particles itself.
    ASSERT_TRUE(Load("Particles { Short { Lifetime = 0.25 } Long { Lifetime = 0.5 } "
                     "Pair { SubParticles { Short , Long } } }"));
    ParticleItem* item = Create("Pair");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(UpdatesToFinish(*item, 0.125f, 10), 4);
}

TEST_F(ParticleItemTest, AChainOfSubParticlesBackToItselfFailsToLoad)
{
    // The same loops that Resolve rejects, here met while a whole world is read; its message
    // follows the text "Unable to read World - error: ". P is the definition that reports,
    // although any member of the first loop would fail when resolved.
    const std::pair<const char*, const char*> cases[] = {
        {"Particles { P { SubParticles { Q } } Q { SubParticles { R } } R { SubParticles { P } } }",
         "Unable to read World - error: Unable to load Particle - P : invalid particle - Q"},
        // Through the particle's mesh, whose sub-particles are made with it.
        {"Meshes { Skinned { SubParticles { P } } } Particles { P { Mesh = \"Skinned\" } }",
         "Unable to read World - error: Unable to load Particle - P : invalid particle - P"},
    };
    for (const auto& [worldText, expected] : cases)
    {
        SCOPED_TRACE(worldText);
        def_test::DialogCapture capture;
        // Stays as it is when loading succeeds, so a loop that goes unnoticed shows up as a wrong
        // text.
        std::string error = "no error";
        try
        {
            Load(worldText);
        }
        catch (const def_test::ExitCalled&)
        {
            // An exit is kept apart from a raised error, so a world that fails in the other way
            // does not pass for a detected loop.
            error = "definition error";
        }
        catch (const RaisedError&)
        {
            error = GetLastErrorText().c_str();
        }
        EXPECT_EQ(error, expected);
    }
}

// ---------------------------------------------------------------- texture animations

TEST_F(ParticleItemTest, TheTextureAnimationShowsTheFrameOfItsTime)
{
    struct Case
    {
        const char* label;
        const char* keys;
        std::vector<std::pair<float, int>> frames; // after the time, this frame
    };
    // Four cells of 32 by 32, 0.125 s each, in steps of 0.0625 s.
    const Case cases[] = {
        {"running", "", {{0.0625f, 0}, {0.125f, 1}, {0.4375f, 3}, {0.5f, 0}, {0.625f, 1}}},
        // A pause is drawn at the start (the zero-second step of insertion)
        // and after each run; the first frame shows while it lasts.
        {"with pauses", "TexAnimationPause = 0.25",
         {{0.0625f, 0},
          {0.25f, 0},
          {0.3125f, 1},
          {0.4375f, 2},
          {0.625f, 3},
          {0.6875f, 0},
          {0.875f, 0},
          {1.0f, 1},
          {1.125f, 2}}},
        {"paused for ever", "TexAnimationPaused = true TexAnimationPause = -1",
         {{0.0625f, 0}, {0.5f, 0}, {2.0f, 0}}},
    };
    // In the running row a round lasts 4 x 0.125 = 0.5 s, so 0.4375 s is in frame 3 and 0.5 s is
    // back at frame 0. With pauses the first frame lasts as long as the pause: frame 1 shows at
    // 0.3125 s, frame 2 at 0.4375 s, frame 0 again at 0.6875 s, and frame 1 once more at 1.0 s,
    // one round of 0.6875 s later. A pause of -1 does not end.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Load(std::string("TextureAnimations { Anim { Texture = \"Spark\" TimeInterval = 0.125 Frames { "
                                     "Count = 4 ( 0 , 0 ) x ( 32 , 32 ) } } } Particles { P { TexAnimation = "
                                     "\"Anim\" ") +
                         c.keys + " } }"));
        ParticleItem* item = Create("P");
        ASSERT_NE(item, nullptr);
        float time = 0.0f;
        for (const auto& [at, frame] : c.frames)
        {
            // The margin keeps a rounding difference in the summed time from causing one step too
            // many.
            while (time < at - 0.001f)
            {
                item->Update(0.0625f);
                time += 0.0625f;
            }
            EXPECT_EQ(item->GetTexAnimationFrame(), frame) << "at " << at;
            // The four cells fill the width of the texture, so each covers a quarter of it: frame
            // 3 runs from 0.75 to 1.
            EXPECT_FLOAT_EQ(item->GetFrameTopLeft().x, float(frame) * 0.25f) << "at " << at;
            EXPECT_FLOAT_EQ(item->GetFrameBottomRight().x, float(frame + 1) * 0.25f) << "at " << at;
        }
    }
}

// ---------------------------------------------------------------- sprites

TEST_F(ParticleItemTest, ScreenSpritesLandOnTheirPixelsWithTheFramesUVs)
{
    struct Case
    {
        const char* label;
        const char* keys;
        float corners[4][2]; // top-left, top-right, bottom-left, bottom-right
    };
    // The corners lie half the size from the centre and half a pixel further up and left: 400 - 32
    // - 0.5 = 367.5 and 300 - 16 - 0.5 = 283.5. The half pixel is taken off before the turn. In
    // the last row the top-left corner (-32.5, -16.5) turns into (16.5, -32.5) and lands on
    // (416.5, 267.5); taken off afterwards, x would be 415.5.
    const Case cases[] = {
        {"64 by 32 at (400, 300)", "", {{367.5f, 283.5f}, {431.5f, 283.5f}, {367.5f, 315.5f}, {431.5f, 315.5f}}},
        {"with an offset", "OffsetX = 10 OffsetY = -5",
         {{377.5f, 278.5f}, {441.5f, 278.5f}, {377.5f, 310.5f}, {441.5f, 310.5f}}},
        {"half the scale", "Scale = 0.5",
         {{383.5f, 291.5f}, {415.5f, 291.5f}, {383.5f, 307.5f}, {415.5f, 307.5f}}},
        // A quarter turn about the centre: top-left goes to top-right's place
        // turned, (x, y) -> (-y, x).
        {"a quarter turn", "Orientation = 90",
         {{416.5f, 267.5f}, {416.5f, 331.5f}, {384.5f, 267.5f}, {384.5f, 331.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Load(std::string("TextureAnimations { Anim { Texture = \"Spark\" Frames { Count = 4 ( 0 , 0 ) x ( "
                                     "32 , 32 ) } } } Particles { P { 2D = true ZOrder = 7 SizeX = 64 SizeY = 32 ") +
                         c.keys + " Alpha = 128 TexAnimation = \"Anim\" } }"));
        ParticleItem* item = Create("P");
        ASSERT_NE(item, nullptr);
        // 2D items go to list 5, which DrawRecorded does not set as sorted; their sort key is the
        // ZOrder.
        EXPECT_EQ(item->GetFirstDrawList(), 5);
        item->SetPositionXYZ(400.0f, 300.0f, 0.0f);
        item->Update(0.01f);
        const std::vector<d3d::NullDraw> draws = DrawRecorded(*item, 5);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(RecordedItems(5), 1);
        EXPECT_FLOAT_EQ(RecordedKey(5, 0), 7.0f);
        const d3d::NullDraw& d = draws[0];
        EXPECT_EQ(d.fvf, 0x1C4u);
        ASSERT_EQ(d.ElementCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i)
        {
            ExpectNear(d.Position(i), c.corners[i][0], c.corners[i][1], "corner");
            // The particle's alpha of 128 is 0x80 in the top byte, over plain white.
            EXPECT_EQ(d.Diffuse(i), 0x80FFFFFFu);
            EXPECT_EQ(d.Specular(i), 0xFF000000u);
        }
        EXPECT_FLOAT_EQ(d.TexCoord(0).x, 0.0f);
        // The first of four frames covers a quarter of the texture's width and its full height.
        EXPECT_FLOAT_EQ(d.TexCoord(3).x, 0.25f);
        EXPECT_FLOAT_EQ(d.TexCoord(3).y, 1.0f);
        EXPECT_NE(d.state.textures[0], nullptr);
    }
}

TEST_F(ParticleItemTest, ScreenSpritesGoThroughTheZoom)
{
    ASSERT_TRUE(Load("TextureAnimations { Anim { Texture = \"Spark\" Frames { Count = 1 ( 0 , 0 ) x ( 32 , 32 ) } } }"
                     " Particles { P { 2D = true SizeX = 64 SizeY = 32 TexAnimation = \"Anim\" } }"));
    // Doubles screen positions, so the corners show whether the zoom is applied and at which
    // point.
    engine.zoom = [](Vec2& p) { p = Vec2(p.x * 2.0f, p.y * 2.0f); };
    ParticleItem* item = Create("P");
    ASSERT_NE(item, nullptr);
    item->SetPositionXYZ(100.0f, 50.0f, 0.0f);
    item->Update(0.01f);
    const std::vector<d3d::NullDraw> draws = DrawRecorded(*item, 5);
    ASSERT_EQ(draws.size(), 1u);
    // The zoom comes after the half-pixel shift: 100 - 32 - 0.5 = 67.5 is doubled to 135. Shifting
    // after the zoom would give 135.5.
    ExpectNear(draws[0].Position(0), 2.0f * 67.5f, 2.0f * 33.5f, "top-left");
    ExpectNear(draws[0].Position(3), 2.0f * 131.5f, 2.0f * 65.5f, "bottom-right");
}

TEST_F(ParticleItemTest, WorldSpritesAreCentredQuadsInTheSortedListByDepth)
{
    ASSERT_TRUE(Load("TextureAnimations { Anim { Texture = \"Spark\" Frames { Count = 4 ( 0 , 0 ) x ( 32 , 32 ) } } }"
                     " Particles { P { SizeX = 2 SizeY = 4 Scale = 1.5 TexAnimation = \"Anim\" } }"));
    ParticleItem* item = Create("P");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFirstDrawList(), 4);
    item->SetPositionXYZ(1.0f, 2.0f, 3.0f);
    item->Update(0.01f);
    const std::vector<d3d::NullDraw> draws = DrawRecorded(*item, 4);
    ASSERT_EQ(draws.size(), 1u);
    // A world sprite is sorted by its depth on the screen, where a 2D sprite uses its ZOrder.
    EXPECT_FLOAT_EQ(RecordedKey(4, 0), item->GetScreenDepth());
    const d3d::NullDraw& d = draws[0];
    EXPECT_EQ(d.fvf, 0x142u);
    const platform::Vector3 topLeft = d.Position(0);
    const platform::Vector3 bottomRight = d.Position(3);
    // Half of 2 x 1.5 and half of 4 x 1.5, around the origin. The y axis points up here, and there
    // is no half-pixel shift as there is for screen sprites.
    EXPECT_FLOAT_EQ(topLeft.x, -1.5f);
    EXPECT_FLOAT_EQ(topLeft.y, 3.0f);
    EXPECT_FLOAT_EQ(bottomRight.x, 1.5f);
    EXPECT_FLOAT_EQ(bottomRight.y, -3.0f);
    EXPECT_EQ(d.Diffuse(0), 0xFFFFFFFFu);
    // Drawn at the item's place: the world transform is the item's matrix.
    EXPECT_FLOAT_EQ(d.state.world[0].m[3][0], 1.0f);
    // The fourth row of the matrix holds the translation, here the position (1, 2, 3) set above.
    EXPECT_FLOAT_EQ(d.state.world[0].m[3][2], 3.0f);
}

TEST_F(ParticleItemTest, AfterADeviceLossTheSpriteIsRebuilt)
{
    ASSERT_TRUE(Load("TextureAnimations { Anim { Texture = \"Spark\" Frames { Count = 1 ( 0 , 0 ) x ( 32 , 32 ) } } }"
                     " Particles { P { 2D = true SizeX = 8 SizeY = 8 TexAnimation = \"Anim\" } }"));
    ParticleItem* item = Create("P");
    ASSERT_NE(item, nullptr);
    item->Update(0.01f);
    ASSERT_EQ(DrawRecorded(*item, 5).size(), 1u);
    item->OnDeviceLost();
    // The quad object itself stays and only its contents go, unlike ClearDefinition, after which
    // GetQuad gives null.
    EXPECT_TRUE(item->GetQuad()->IsEmpty());
    EXPECT_TRUE(item->IsChanged());
    item->OnDeviceReset();
    // No Update comes in between, so the sprite has to return through the reset and the rendering
    // alone.
    const std::vector<d3d::NullDraw> draws = DrawRecorded(*item, 5);
    ASSERT_EQ(draws.size(), 1u);
    // The item is still at the origin: -4 for half the size and -0.5 for the half pixel.
    ExpectNear(draws[0].Position(0), -4.5f, -4.5f, "top-left");
}

// ---------------------------------------------------------------- texts

TEST_F(ParticleItemTest, ATextWithoutAFontDrawsNothing)
{
    ASSERT_TRUE(LoadParticles("Label { 2D = true SizeX = 100 SizeY = 20 Text = \"Hello\" Font = \"Missing\" }"));
    ParticleItem* item = Create("Label");
    ASSERT_NE(item, nullptr);
    // The text is looked up and kept even though there is no font to draw it with; "Hi" is the
    // string that stands for the key "Hello".
    EXPECT_EQ(item->GetText(), WString("Hi"));
    EXPECT_EQ(item->GetFont(), nullptr);
    item->Update(0.01f);
    EXPECT_TRUE(DrawRecorded(*item, 5).empty());
    EXPECT_EQ(RecordedItems(5), 0);
    // Still empty after a render: without a font the text is not laid out at all.
    EXPECT_TRUE(item->GetFontText().GetText().IsEmpty());
    // A text set at run time replaces the one from the definition, and it needs a font just as
    // much.
    item->SetTextNumber(12);
    EXPECT_EQ(item->GetText(), WString("12"));
    EXPECT_TRUE(DrawRecorded(*item, 5).empty());
}

TEST_F(ParticleItemTest, TextsAreLaidOutInTheSpritesRectangleWithTheAlphaInTheirColour)
{
    ASSERT_TRUE(Load("Fonts { Sans { Family = \"Sans\" PointSize = 12 } } Particles { Label { 2D = true SizeX = 100 "
                     "SizeY = 20 Alpha = 128 Text = \"Hello\" TextColor = ( 255 , 0 , 0 , 200 ) Font = \"Sans\" } "
                     "Floating { Scale = 2 Text = \"Hello\" Font = \"Sans\" } }"));
    ParticleItem* label = Create("Label");
    ASSERT_NE(label, nullptr);
    label->SetPositionXYZ(400.0f, 300.0f, 0.0f);
    label->Update(0.01f);
    // Rendering hands the text to the FontText, so the layout is read after this call; the
    // returned draws are not needed.
    DrawRecorded(*label, 5);
    EXPECT_EQ(RecordedItems(5), 1);
    const FontText& laid = label->GetFontText();
    EXPECT_EQ(laid.GetText(), WString("Hi"));
    // Neither particle has a Format key, so both start from the same default, yet the flags of the
    // 2D label are 4096 higher than the 5 of the floating one.
    EXPECT_EQ(laid.GetFlags(), 4101);
    // The same rectangle as a sprite of 100 by 20 at (400, 300): 400 - 50 - 0.5 = 349.5 and 300 -
    // 10 - 0.5 = 289.5.
    EXPECT_FLOAT_EQ(laid.GetRect().left, 349.5f);
    EXPECT_FLOAT_EQ(laid.GetRect().top, 289.5f);
    EXPECT_FLOAT_EQ(laid.GetRect().right, 449.5f);
    EXPECT_FLOAT_EQ(laid.GetRect().bottom, 309.5f);
    EXPECT_EQ(laid.GetColour(), Color(255, 0, 0, 100)); // 200 x 128 / 255, rounded

    ParticleItem* floating = Create("Floating");
    ASSERT_NE(floating, nullptr);
    floating->Update(0.01f);
    DrawRecorded(*floating, 4);
    EXPECT_EQ(floating->GetFontText().GetFlags(), 5);
    EXPECT_EQ(RecordedItems(4), 1);
}

// ---------------------------------------------------------------- sounds

TEST_F(ParticleItemTest, AOneShotSoundParticleLivesAsLongAsItsSound)
{
    ASSERT_TRUE(LoadParticles("Pop { Sound = \"Pop.wav\" }"));
    ParticleItem* item = Create("Pop");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsSoundPlaying()); // started by the zero-second step of insertion
    int finishedAt = 0;
    for (int i = 1; i <= 20 && finishedAt == 0; ++i)
    {
        // The sound device has a clock of its own. It is moved on before the item's update, by the
        // same time; without this the sound would not come to its end and the particle would not
        // finish.
        soundDevice->StepMs(100);
        if (item->Update(0.1f))
            finishedAt = i;
    }
    // The sound is half a second long: the update after its end finishes.
    EXPECT_EQ(finishedAt, 5);
}

TEST_F(ParticleItemTest, SoundVolumeFadesReachTheirEndAndStopAtTheMinimum)
{
    struct Case
    {
        const char* label;
        const char* alpha;
        const char* keys;
        std::vector<float> volumes; // the instance's volume after each update
        int finishedAt;             // 0: still sounding
    };
    // The volume falls by 0.125 per update and reaches 0.5 at the fourth. With the minimum at 0.5
    // the particle finishes there; with the minimum at 0.25 the ramp rests at its end and the
    // sound plays on. In the third row the volume is at its minimum too, but the alpha is still
    // moving, and that keeps both the particle and its sound going.
    const Case cases[] = {
        {"down to the minimum", "", "SoundVolume = Linear( 1 , 0.5 , -0.5 ) MinSoundVolume = 0.5",
         {0.875f, 0.75f, 0.625f}, 4},
        {"down to an end above the minimum", "", "SoundVolume = Linear( 1 , 0.5 , -0.5 ) MinSoundVolume = 0.25",
         {0.875f, 0.75f, 0.625f, 0.5f, 0.5f, 0.5f}, 0},
        {"at the minimum while still fading in alpha",
         "Alpha = Linear( 255 , 0 , -10 )", "SoundVolume = Linear( 1 , 0.5 , -0.5 ) MinSoundVolume = 0.5",
         {0.875f, 0.75f, 0.625f, 0.5f, 0.5f}, 0},
        {"a steady volume", "", "SoundVolume = 0.75", {0.75f, 0.75f, 0.75f}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The keys are put together in the order the reader demands: Alpha before Sound, the
        // volume keys after SoundLooped.
        ParticleItem* item = LoadOne(std::string(c.alpha) + " Sound = \"Hum.wav\" SoundLooped = \"true\" " + c.keys);
        ASSERT_NE(item, nullptr);
        std::vector<float> volumes;
        int finishedAt = 0;
        // Runs one update more than there are volumes, so a finish right after the last listed
        // volume is seen, and a particle that should go on is checked once more.
        for (size_t i = 0; i < c.volumes.size() + 1 && finishedAt == 0; ++i)
        {
            soundDevice->StepMs(250);
            if (item->Update(0.25f))
                finishedAt = int(i) + 1;
            else if (i < c.volumes.size())
                volumes.push_back(item->GetSoundInstance()->GetVolume());
        }
        // Exact comparison works because the volumes are multiples of 0.125, which a float holds
        // without rounding.
        EXPECT_EQ(volumes, c.volumes);
        EXPECT_EQ(finishedAt, c.finishedAt);
        // Finishing has to silence the looping sound as well, since it would not end by itself.
        EXPECT_EQ(soundDevice->GetPlayingCount(), finishedAt != 0 ? 0 : 1);
    }
}

TEST_F(ParticleItemTest, AMusicChannelFadedOutStopsItsSoundAndFinishes)
{
    ASSERT_TRUE(LoadParticles("Music { Sound = \"Hum.wav\" SoundLooped = \"true\" SoundIsMusic = true "
                              "MinSoundVolume = 0.25 }"));
    ParticleItem* item = Create("Music");
    ASSERT_NE(item, nullptr);
    // A looping sound plays on past its length until something stops it.
    for (int i = 0; i < 8; ++i)
    {
        soundDevice->StepMs(250);
        EXPECT_FALSE(item->Update(0.25f));
    }
    EXPECT_TRUE(item->IsSoundPlaying());
    item->FadeSoundVolume(1.0f, 0.25f, -0.5f);
    // The fade goes from 1 through 0.75 and 0.5 to 0.25, the minimum, so it ends at the third
    // update.
    EXPECT_EQ(UpdatesToFinish(*item, 0.5f, 10), 3);
    EXPECT_FLOAT_EQ(item->GetVolumeFade().GetValue(), 0.25f);
    EXPECT_TRUE(item->GetVolumeFade().IsFinished());
    EXPECT_FALSE(item->IsSoundPlaying());
    // The device is moved on a little before its playing sounds are counted.
    soundDevice->StepMs(10);
    EXPECT_EQ(soundDevice->GetPlayingCount(), 0);
    // Updated on (as the framework does its channels), it stays silent and
    // finished; a fade-in starts it again.
    EXPECT_TRUE(item->Update(0.5f));
    EXPECT_FALSE(item->IsSoundPlaying());
    // Starts just above the minimum of 0.25: at the minimum itself the sound counts as faded out
    // and stays silent.
    item->FadeSoundVolume(0.251f, 1.0f, 1.5f);
    // Starts the sound again without moving the time on, so the next update gives the first step
    // of the fade: 0.251 + 1.5 x 0.25.
    item->UpdateSound();
    EXPECT_TRUE(item->IsSoundPlaying());
    EXPECT_FALSE(item->Update(0.25f));
    EXPECT_NEAR(item->GetSoundInstance()->GetVolume(), 0.251f + 0.375f, 1e-5f);
}

TEST_F(ParticleItemTest, SoundLoopedChoosesLoopingByItsExactText)
{
    // Two exact texts loop, "true" and "random"; other letter case, "false" and an empty text play
    // the sound once. The definition passes the text on unchanged, so this choice is made when the
    // sound is started.
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"random", true}, {"false", false}, {"TRUE", false}, {"", false}};
    for (const auto& [looped, loops] : cases)
    {
        SCOPED_TRACE(looped);
        ParticleItem* item = LoadOne(std::string("Sound = \"Hum.wav\" SoundLooped = \"") + looped + "\"");
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->GetSoundInstance(), nullptr);
        EXPECT_EQ((item->GetSoundInstance()->GetFlags() & SoundInstance::kLoop) != 0, loops);
    }
}

TEST_F(ParticleItemTest, ASoundInPartsPlaysAsASequence)
{
    // The difference is Sound2 alone: a second part is enough to make the sound a sequence, while
    // a single file stays a plain sound.
    ASSERT_TRUE(LoadParticles("Plain { Sound = \"Hum.wav\" } Parts { Sound = \"Pop.wav\" Sound2 = \"Hum.wav\" }"));
    ParticleItem* plain = Create("Plain");
    ParticleItem* parts = Create("Parts");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(parts, nullptr);
    ASSERT_NE(plain->GetSoundInstance(), nullptr);
    ASSERT_NE(parts->GetSoundInstance(), nullptr);
    EXPECT_FALSE(plain->GetSoundInstance()->GetSound()->IsSequence());
    EXPECT_TRUE(parts->GetSoundInstance()->GetSound()->IsSequence());
}

TEST_F(ParticleItemTest, SoundsArePannedByTheirSideOfTheScreenOrTheCamera)
{
    struct Case
    {
        const char* label;
        const char* before; // keys before the sound's
        const char* after;
        float x;
        float pan;
    };
    // On the screen the pan is the distance from the centre in half widths, times the rate: (600 -
    // 400) / 400 x 0.5 = 0.25. In the world it is the sideways distance from the eye times the
    // rate: 5 x 0.1 = 0.5, while -40 x 0.1 = -4 is clamped to -1.
    const Case cases[] = {
        {"2D right of centre", "2D = true", "", 600.0f, 0.25f},
        {"2D at the left edge", "2D = true", "", 0.0f, -0.5f},
        {"3D right of the eye", "", "", 5.0f, 0.5f},
        {"3D far left, clamped", "", "", -40.0f, -1.0f},
        {"without auto-pan", "", "SoundAutoPan = false", 5.0f, 0.0f},
    };
    sounds->SetSound2DPanRate(0.5f);
    sounds->SetSound3DPanRate(0.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // 2D has to stand before the sound keys and SoundAutoPan after them, because keys are read
        // in a fixed order; hence the two separate strings.
        ParticleItem* item = LoadOne(std::string(c.before) + " Sound = \"Hum.wav\" SoundLooped = \"true\" " + c.after);
        ASSERT_NE(item, nullptr);
        // The sound is already playing by now, so the update has to pan it anew from the moved
        // position.
        item->SetPositionXYZ(c.x, 0.0f, 0.0f);
        item->Update(0.1f);
        ASSERT_NE(item->GetSoundInstance(), nullptr);
        EXPECT_FLOAT_EQ(item->GetSoundInstance()->GetPan(), c.pan);
    }
}

// ---------------------------------------------------------------- meshes and clearing

TEST_F(ParticleItemTest, AMeshParticleOwnsItsMeshAndLetsGoOfItBeforeDeletingIt)
{
    ASSERT_TRUE(Load("Meshes { Skinned } Particles { Figure { Alpha = 128 Mesh = \"Skinned\" "
                     "MeshAnimationLooped = true } }"));
    ParticleItem* item = Create("Figure");
    ASSERT_NE(item, nullptr);
    auto* mesh = dynamic_cast<MeshItem*>(item->GetVisual());
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsAttachedAsVisual());
    EXPECT_TRUE(mesh->IsAttached());
    // The mesh is the particle's own and does not count among the world's items.
    EXPECT_EQ(world->GetItemCount(), 1);
    DrawRecorded(*item, 3);
    // The particle's alpha of 128 reaches the mesh and moves it to list 3, one of the sorted
    // lists.
    EXPECT_EQ(mesh->GetFirstDrawList(), 3); // not opaque
    item->ClearDefinition();
    EXPECT_EQ(item->GetVisual(), nullptr);
    // Without a definition there is nothing left to render, although the item itself is still in
    // the world.
    EXPECT_FALSE(item->IsRendering());
    // Given again, it makes a new one.
    ASSERT_TRUE(item->SetDefinition(world->FindParticleDefinition(String("Figure"))));
    item->Update(0.01f);
    EXPECT_NE(item->GetVisual(), nullptr);
    // Removed while it owns its second mesh, so deleting an item that was not cleared first is
    // covered too.
    world->RemoveItem(item);
    EXPECT_EQ(world->GetItemCount(), 0);
}

TEST_F(ParticleItemTest, ClearingDropsTheSoundSpriteTextAndSubParticles)
{
    // One particle with a text, a texture animation, a looping sound and two sub-particles, so a
    // single ClearDefinition has to let go of them all.
    ASSERT_TRUE(Load("TextureAnimations { Anim { Texture = \"Spark\" Frames { Count = 1 ( 0 , 0 ) x ( 32 , 32 ) } } }"
                     " Fonts { Sans { Family = \"Sans\" } } Particles { Sub { } P { Text = \"Hello\" Font = \"Sans\" "
                     "TexAnimation = \"Anim\" Sound = \"Hum.wav\" SoundLooped = \"true\" "
                     "SubParticles { Sub , Sub } } }"));
    ParticleItem* item = Create("P");
    ASSERT_NE(item, nullptr);
    // Makes the quad, so that there is something to drop.
    item->Update(0.01f);
    ASSERT_NE(item->GetQuad(), nullptr);
    ASSERT_EQ(soundDevice->GetPlayingCount(), 1);
    item->ClearDefinition();
    EXPECT_EQ(item->GetQuad(), nullptr);
    EXPECT_EQ(item->GetSoundInstance(), nullptr);
    EXPECT_EQ(item->GetFont(), nullptr);
    EXPECT_TRUE(item->GetSubParticles().IsEmpty());
    EXPECT_TRUE(item->GetSubEmitters().IsEmpty());
    // As in the music test, the device is moved on before counting. The sound loops, so a count of
    // 0 means that clearing stopped it.
    soundDevice->StepMs(10);
    EXPECT_EQ(soundDevice->GetPlayingCount(), 0);
}

// ---------------------------------------------------------------- recording

TEST_F(ParticleItemTest, ParticlesMadeWhileRecordingAreRemovedAndTheOthersStay)
{
    // An endless emitter with an interval equal to the step, which gives one new spark per update.
    ASSERT_TRUE(Load("Particles { Spark { } Source { Emitters { E } } } ExplosionsAndEmitters { E { Count = 0 "
                     "Interval = 0.1 Particles { Spark } } }"));
    ParticleItem* source = Create("Source");
    ASSERT_NE(source, nullptr);
    // The whole world is updated here and not just the item, so the source is stepped the way it
    // is in play.
    world->Update(0.1f);
    ASSERT_EQ(CountItemsOf("Spark"), 1);
    // Marks the point from which new particles count as recorded; the spark and the source made
    // before it are to survive.
    world->RecordParticles();
    world->Update(0.1f);
    world->Update(0.1f);
    EXPECT_EQ(CountItemsOf("Spark"), 3);
    // Takes away the two sparks of the last two updates: 3 - 2 leaves the one from before the
    // recording.
    world->RemoveNewParticles();
    EXPECT_EQ(CountItemsOf("Spark"), 1);
    EXPECT_EQ(CountItemsOf("Source"), 1);
}

} // namespace
