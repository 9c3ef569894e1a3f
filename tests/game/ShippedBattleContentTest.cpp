// The battle's content as the build ships it: the common level's records,
// the fighters made by the shipped World on the shipped meshes with every
// texture the game lays on them, their animation graph, the first chapter and
// the battle forms with the controls the game looks up.

#include "FighterTestUtil.h"
#include "common/PropertySet.h"
#include "common/directx/MeshCache.h"
#include "engine/GameDef.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "game/GameClasses.h"
#include "tests/SkipOrFail.h"
#include "tests/common/MemoryStream.h"
#include "tests/game/ShippedContentUtil.h"
#include "tests/game/ShippedFormsUtil.h"
#include "tests/game/ShippedWorldFixture.h"
#include "tests/media/PictureTestUtil.h"
#include "tests/world/DefTestUtil.h"
#include "tests/world/ParticleTestUtil.h"
#include "world/MeshItem.h"
#include "world/MeshItemDef.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using shipped_test::ProgramFolder;

// Appended to a body part's name to give its texture files: the plain picture first, then the four
// numbered skins.
const char* const kSkinSuffixes[] = {".dds", "_skin1.dds", "_skin2.dds", "_skin3.dds", "_skin4.dds"};

using shipped_test::HasTexture;

// Adds nothing to the base fixture, which supplies the shipped world, the item and magic tables,
// the level records and the host that records what fighters report. It gives these tests a suite
// name of their own.
class ShippedBattleContentTest : public shipped_test::ShippedWorldFixture
{
};

TEST_F(ShippedBattleContentTest, TheCommonLevelGivesEverySlotADefaultTheGiftAndTwoMagics)
{
    // Only these five slots are required to have a default item.
    static const EquipmentSlot kSlots[] = {kSlotHair, kSlotOutfit, kSlotGloves, kSlotBoots, kSlotWeapon};
    for (EquipmentSlot slot : kSlots)
    {
        const HeroAccessory* item = tables.GetDefaultItem(slot);
        ASSERT_NE(item, nullptr) << slot;
        EXPECT_EQ(item->slot, slot);
        EXPECT_GE(item->id, 0);
    }
    const HeroAccessory* gift = tables.FindAccessory(String("HeroAccessory158"));
    ASSERT_NE(gift, nullptr);
    EXPECT_GE(gift->id, 158);
    // The gift must carry a magic that exists, not just any item id.
    EXPECT_NE(tables.FindMagic(gift->magic), nullptr);
    for (const Array<String>* choices : {&tables.GetNewHeroHair(), &tables.GetNewHeroOutfits()})
    {
        ASSERT_EQ(choices->GetCount(), 3);
        for (const String& name : *choices)
            EXPECT_NE(tables.FindAccessory(name), nullptr) << name.c_str();
    }
    EXPECT_GE(tables.GetMagicCount(), 2);
    int forSale = 0;
    // Ids may have gaps, so every number in the range is tried and the missing ones are skipped.
    // An item with an id of 300 or more would go unchecked, so the bound must grow with the table.
    for (int id = 0; id < 300; ++id)
        if (const HeroAccessory* item = tables.FindAccessoryById(id))
        {
            forSale += item->price > 0 ? 1 : 0;
            // A negative number means the item carries no magic, so there is nothing to look up.
            if (item->magic >= 0)
            {
                EXPECT_NE(tables.FindMagic(item->magic), nullptr) << item->name.c_str();
            }
            // A text equal to its own key counts as missing, so an item without a written name
            // fails here.
            EXPECT_NE(shipped.GetString(item->name), WString(item->name.c_str())) << item->name.c_str();
        }
    EXPECT_GE(forSale, 3);
    // A slot's icon asks for the magic's three pictures; ids start at 1 so that
    // every magic shows.
    for (int id = 0; id < 100; ++id)
        if (tables.FindMagic(id) != nullptr)
        {
            EXPECT_GE(id, 1);
            for (int state = 1; state <= 3; ++state)
                EXPECT_TRUE(HasTexture("MagicIcon" + std::to_string(id) + "_" + std::to_string(state) + ".dds"))
                    << id << " " << state;
        }
}

// The skin's textures and every item's are laid on eagerly: one missing would
// end the game the moment the hero changes skin or puts the item on.
TEST_F(ShippedBattleContentTest, TheHeroWearsEverySkinAndEveryAccessory)
{
    for (int part = 0; part < HeroItem::kBodyPartCount; ++part)
        for (const char* suffix : kSkinSuffixes)
            EXPECT_TRUE(HasTexture(std::string(HeroItem::GetBodyPart(part)) + suffix))
                << HeroItem::GetBodyPart(part) << suffix;

    // LoadErrorOf gives the text of a load failure, and an empty one means that everything loaded.
    // The hero is assigned inside the lambda, so it stays null when making it fails, which the
    // next assertion stops on.
    HeroItem* hero = nullptr;
    EXPECT_EQ(def_test::LoadErrorOf([&] { hero = dynamic_cast<HeroItem*>(Make(String("Hero"))); }), "");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetBody(), nullptr);
    EXPECT_NE(hero->GetBody()->GetMeshItem(), nullptr);
    EXPECT_TRUE(hero->GetBody()->HasNode(String("Shadow")));
    EXPECT_TRUE(hero->GetBody()->HasNode(String("RightHand")));
    EXPECT_EQ(hero->GetEquipmentString().IsEmpty(), false);
    // Every item is put on again under each skin, so a texture that only one combination of skin
    // and item needs is asked for as well.
    for (int skin = 0; skin < HeroItem::kSkinCount; ++skin)
    {
        EXPECT_EQ(def_test::LoadErrorOf([&] { hero->SetSkin(skin); }), "") << skin;
        for (int id = 0; id < 300; ++id)
            if (HeroAccessory* item = tables.FindAccessoryById(id))
            {
                SCOPED_TRACE(item->name.c_str());
                // A frame the item names is one of the mesh's, else it shows nothing.
                for (const String* frame : {&item->frame, &item->frame2})
                    EXPECT_TRUE(frame->IsEmpty() || hero->GetBody()->HasNode(*frame)) << frame->c_str();
                // The fixture's inventory has no form to lay it out, so it holds
                // nothing: the slot is emptied first rather than taken back.
                EXPECT_TRUE(hero->UnequipSlot(item->slot, false, false));
                // Two checks in one: the inner one that the hero accepts the item, the outer one
                // that no texture or mesh failed to load on the way.
                EXPECT_EQ(def_test::LoadErrorOf([&] { EXPECT_TRUE(hero->Equip(item, true)); }), "");
            }
    }
}

TEST_F(ShippedBattleContentTest, TheFirstChapterIsTwoMonstersOnTheShippedMeshesTheLastOneTheBoss)
{
    const std::vector<const Monster*> monsters = ChapterMonsters("Chapter1");
    // Stops the test on any other count, since the lines below index both entries.
    ASSERT_EQ(monsters.size(), 2u);
    ASSERT_NE(monsters[0], nullptr);
    ASSERT_NE(monsters[1], nullptr);
    // The hero has to exist before the loop, because each opponent is set up against it.
    auto* hero = dynamic_cast<HeroItem*>(Make(String("Hero")));
    ASSERT_NE(hero, nullptr);
    // Both comparisons are strict: the second monster must be higher in level and in health, not
    // merely equal.
    EXPECT_LT(monsters[0]->level, monsters[1]->level);
    EXPECT_LT(monsters[0]->health, monsters[1]->health);
    for (const Monster* monster : monsters)
    {
        SCOPED_TRACE(monster->name.c_str());
        EXPECT_NE(shipped.GetString(monster->name), WString(monster->name.c_str()));
        EXPECT_TRUE(HasTexture(monster->texture.c_str()));
        FighterItem* fighter = nullptr;
        ASSERT_EQ(def_test::LoadErrorOf([&] { fighter = Make(monster->definitionName); }), "");
        ASSERT_NE(fighter, nullptr);
        // A fighter without a body gives null here too, so either gap ends in the assertion below
        // instead of a crash.
        MeshItem* visual = fighter->GetBody() != nullptr ? fighter->GetBody()->GetMeshItem() : nullptr;
        ASSERT_NE(visual, nullptr);
        ASSERT_NE(visual->GetMeshFile(), nullptr);
        // The skin and the three shadows the battle lays on a new opponent.
        EXPECT_EQ(def_test::LoadErrorOf(
                      [&]
                      {
                          visual->SetTextureOverride(String(), monster->texture);
                          // Each shadow frame takes the picture that bears its own name:
                          // MonsterShadow2 gets MonsterShadow2.dds.
                          for (const char* shadow : {"MonsterShadow", "MonsterShadow2", "MonsterShadow3"})
                              visual->SetTextureOverride(String(shadow), String(shadow) + ".dds");
                      }),
                  "");
        EXPECT_TRUE(visual->FindNode(String("Shadow"))->transparent);
        // The last argument is true only for the chapter's last monster, the boss.
        fighter->SetupOpponent(*monster, hero, monster == monsters.back());
        EXPECT_EQ(fighter->GetLevel(), monster->level);
        // Setting up the opponent must leave it at full health, and the next check rules out a
        // monster that starts with none.
        EXPECT_EQ(fighter->GetHealth(), fighter->GetMaxHealth());
        EXPECT_GT(fighter->GetHealth(), 0);
        EXPECT_EQ(fighter->IsHero(), false);
        // Taken out of the shared world before the next monster is made.
        shipped.RemoveItem(fighter);
    }
}

// Each fighter mesh holds every animation the battle plays, chained so that
// an attack runs jump, blows and jump back, each blow landing inside its
// animation, and a death that holds with the victory form's delay.
TEST_F(ShippedBattleContentTest, EveryFighterMeshChainsTheBattlesAnimations)
{
    std::vector<std::pair<std::string, std::string>> meshNames; // object, its mesh
    for (const char* object : {"Hero", "Monster1", "Monster2", "Monster3", "Monster4", "Monster5"})
    {
        // The mesh name is read from the object's own definition, so the checks below follow the
        // mesh a fighter really uses, even if the shipped data assigns another one. Only the first
        // mesh entry counts.
        auto* def = dynamic_cast<ObjectItemDef*>(shipped.FindDefinition(WorldDefType::Object, String(object)));
        ASSERT_NE(def, nullptr) << object;
        ASSERT_FALSE(def->meshes.IsEmpty());
        meshNames.push_back({object, def->meshes[0].meshName.c_str()});
    }
    // These are lookup keys and must match the mesh definitions letter for letter, so their
    // spelling can't be changed here alone.
    static const char* const kAnimations[] = {
        "Stand",         "Pose",         "Run",           "RunBack",   "StandBack",       "RunForward",
        "AttackJump",    "AttackHit",    "AttackHitDouble", "AttackHitTripple", "AttackHit2", "AttackJumpBack",
        "FallBack",      "Die",          "SuperShildStart", "SuperShild", "Magic1",         "Magic2"};
    // Copies the followers into standard strings so that they can be searched and compared by
    // value.
    auto next = [](const MeshAnimationDef& a)
    {
        std::vector<std::string> names;
        for (const String& n : a.nextAnimations)
            names.push_back(n.c_str());
        return names;
    };
    auto has = [](const std::vector<std::string>& list, const char* name)
    { return std::find(list.begin(), list.end(), name) != list.end(); };
    for (const auto& [object, meshName] : meshNames)
    {
        SCOPED_TRACE(meshName);
        const MeshItemDef* mesh = shipped.FindMeshDefinition(String(meshName.c_str()));
        ASSERT_NE(mesh, nullptr);
        for (const char* name : kAnimations)
            EXPECT_NE(mesh->animations.Find(String(name)), nullptr) << name;
        // The definition tells which animations exist and how they chain, but lengths and whether
        // the mesh file holds them can only be learned from a live body that plays them.
        FighterItem* fighter = Make(String(object.c_str()));
        ASSERT_NE(fighter, nullptr);
        FighterBody& body = *fighter->GetBody();
        for (const char* name : kAnimations)
        {
            SCOPED_TRACE(name);
            // A missing animation was already reported by the loop above, so it is skipped here
            // and the others still get checked.
            const MeshAnimationDef* a = mesh->animations.Find(String(name));
            if (a == nullptr)
                continue;
            const std::vector<std::string> following = next(*a);
            // Die is the one animation with nothing after it, which is what lets a death hold at
            // its end. Any other one without a follower would leave the fighter stuck in it.
            EXPECT_EQ(following.empty(), std::string(name) == "Die");
            body.PlayAnimation(String(name));
            // Stops here when the body did not take up the animation, since the length read next
            // would belong to another one.
            ASSERT_EQ(body.GetAnimationName(), name) << "the mesh file lacks it";
            const float length = body.GetAnimationLength();
            EXPECT_GT(length, 0.0f);
            const std::string n = name;
            // Searching at position 0 only makes this a prefix test. It matches AttackHit,
            // AttackHitDouble, AttackHitTripple and AttackHit2, so AttackHit2 must also list
            // itself as a follower.
            if (n.rfind("AttackHit", 0) == 0)
            {
                EXPECT_TRUE(has(following, "AttackJumpBack"));
                EXPECT_TRUE(has(following, "AttackHit2"));
                String hit;
                ASSERT_TRUE(body.GetUserProp(String(name), "HitTime", hit));
                // Unreadable text converts to 0, so this check catches a malformed time as well as
                // one at the very start.
                EXPECT_GT(std::atof(hit.c_str()), 0.0);
                EXPECT_LT(std::atof(hit.c_str()), length);
                String second;
                // The second blow must be present on the double and triple animations and absent
                // on the other two. Where it exists, the order is 0, HitTime, HitTime2, end of the
                // animation; a blow at or past the end might never land.
                const bool blows = n == "AttackHitDouble" || n == "AttackHitTripple";
                EXPECT_EQ(body.GetUserProp(String(name), "HitTime2", second), blows);
                if (blows)
                {
                    EXPECT_GT(std::atof(second.c_str()), std::atof(hit.c_str()));
                    EXPECT_LT(std::atof(second.c_str()), length);
                }
            }
        }
        // Stand is where a fighter waits between actions, so it must lead to each action started
        // from rest. It lists itself too, so that waiting can go on.
        const std::vector<std::string> stand = next(*mesh->animations.Find(String("Stand")));
        for (const char* from : {"AttackJump", "FallBack", "Run", "RunBack", "Die", "SuperShildStart", "Stand"})
            EXPECT_TRUE(has(stand, from)) << from;
        // The jump must be able to lead to all three blows, because the length of the queued
        // attack decides which one follows.
        const std::vector<std::string> jump = next(*mesh->animations.Find(String("AttackJump")));
        for (const char* blow : {"AttackHit", "AttackHitDouble", "AttackHitTripple"})
            EXPECT_TRUE(has(jump, blow)) << blow;
        String delay;
        // Read from the animation's own properties, so each mesh can set its own pause before the
        // victory form.
        ASSERT_TRUE(body.GetUserProp(String("Die"), "VictoryFormDelay", delay));
        EXPECT_GT(std::atof(delay.c_str()), 0.0);
        // Without an advance along z the run would play on the spot and never bring the fighter
        // forward.
        EXPECT_NE(mesh->animations.Find(String("Run"))->positionAdvance.z, 0.0f);
        shipped.RemoveItem(fighter);
    }
}

// The hero is placed one run distance behind its spot, facing the opponent,
// and its "Run" carries it there in one cycle, then it stands.
TEST_F(ShippedBattleContentTest, TheHerosRunCarriesItOneRunDistanceToItsSpot)
{
    // The setting is stored as text and converts to 0 when it is unreadable. The assertion below
    // then stops the test, as a distance of 0 would let the position checks pass without any
    // movement.
    const float runDistance = float(std::atof(common->Get("RunDistance").c_str()));
    ASSERT_GT(runDistance, 0.0f);
    auto* hero = dynamic_cast<HeroItem*>(Make(String("Hero")));
    ASSERT_NE(hero, nullptr);
    // Starts one run distance to the left on the x axis, turned a quarter circle so that the run's
    // advance along z carries the hero along x. The fourth argument is the fast start, off here so
    // that the whole cycle is run.
    hero->MoveTo(-runDistance, -3.14159265f / 2, true, false, false);
    ASSERT_EQ(hero->GetAnimationName(), "Run");
    const float length = hero->GetBody()->GetAnimationLength();
    // Steps of a hundredth of a second, going 0.05 s past the cycle's end so that the change to
    // Stand has surely happened despite rounding in the summed time.
    for (float t = 0.0f; t < length + 0.05f; t += 0.01f)
        hero->Update(0.01f);
    EXPECT_EQ(hero->GetAnimationName(), "Stand");
    // The hero may miss its spot by 5% of the distance, so a run of 10 could end between -0.5 and
    // 0.5. Sideways it may hardly drift at all.
    EXPECT_NEAR(hero->GetPosition().x, 0.0f, runDistance * 0.05f);
    EXPECT_NEAR(hero->GetPosition().z, 0.0f, 1e-3f);
}

// A fresh chapter's hero starts its run 0.95 s in: it must still be running
// then, or the board starts before the first battle's tutorial can deal it.
TEST_F(ShippedBattleContentTest, TheHeroIsStillRunningAfterTheFreshChaptersFastStart)
{
    const float runDistance = float(std::atof(common->Get("RunDistance").c_str()));
    auto* hero = dynamic_cast<HeroItem*>(Make(String("Hero")));
    ASSERT_NE(hero, nullptr);
    // The same move as in the test above, but with the fast start switched on.
    hero->MoveTo(-runDistance, -3.14159265f / 2, true, true, false);
    EXPECT_TRUE(hero->IsRunning());
    // Capped at 300 steps, or 3 seconds, so a run that never ends fails on the name check below
    // instead of hanging the test.
    for (int i = 0; i < 300 && hero->IsRunning(); ++i)
        hero->Update(0.01f);
    // Skipping the start of the run must not shorten the way: the hero still has to arrive at the
    // same spot.
    EXPECT_EQ(hero->GetAnimationName(), "Stand");
    EXPECT_NEAR(hero->GetPosition().x, 0.0f, runDistance * 0.05f);
}

// A queued run of swords plays the jump, the blow animation its length asks
// for, its hits, the jump back and the stand, on every fighter mesh.
TEST_F(ShippedBattleContentTest, AQueuedAttackPlaysJumpBlowsAndJumpBack)
{
    struct Case
    {
        int length;
        const char* blow;
        size_t hits;
    };
    // Runs of three, four and five swords pick the single, double and triple blow. The triple one
    // still lands only two hits, in line with the meshes, which are checked for a HitTime and a
    // HitTime2 only.
    const Case cases[] = {{3, "AttackHit", 1}, {4, "AttackHitDouble", 2}, {5, "AttackHitTripple", 2}};
    for (const char* object : {"Hero", "Monster1", "Monster2"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(object) + " " + c.blow);
            FighterItem* fighter = Make(String(object));
            ASSERT_NE(fighter, nullptr);
            // The host is shared by all cases, so the hits of the one before are cleared, or the
            // count below would include them.
            host.hits.clear();
            host.queue = {{c.length, 2}};
            // Starts with the current animation and then records changes only, so a Stand that
            // repeats while the fighter waits appears once. The 600 steps cover 6 seconds, enough
            // for the attack and the return to rest.
            std::vector<std::string> played{fighter->GetAnimationName().c_str()};
            for (int i = 0; i < 600; ++i)
            {
                fighter->Update(0.01f);
                if (played.back() != fighter->GetAnimationName().c_str())
                    played.push_back(fighter->GetAnimationName().c_str());
            }
            const std::vector<std::string> expected = {"Stand", "AttackJump", c.blow, "AttackJumpBack", "Stand"};
            // Comparing the whole sequence also catches an extra animation, a skipped one or a
            // second attack.
            EXPECT_EQ(played, expected);
            EXPECT_EQ(host.hits.size(), c.hits);
            shipped.RemoveItem(fighter);
        }
}

// A blow taken falls back and stands again; a death holds at its end and
// hands the fallen opponent to the game after the victory form's delay; each
// magic is cast with its own animation and takes effect once.
TEST_F(ShippedBattleContentTest, FallBackDeathAndCastsPlayOnTheMonsters)
{
    for (const char* object : {"Monster1", "Monster2"})
    {
        SCOPED_TRACE(object);
        FighterItem* fighter = Make(String(object));
        ASSERT_NE(fighter, nullptr);
        fighter->SetDisplayName(WString(u"Goblin")); // an opponent, not the hero
        // Time is fed in small steps, as in a game, because one big step could jump over a blow or
        // a change of animation.
        auto run = [&](float seconds)
        {
            for (float t = 0.0f; t < seconds; t += 0.01f)
                fighter->Update(0.01f);
        };
        // A request shows in the animation only after an update, so one short step comes between
        // asking and checking.
        fighter->RequestFallBack();
        fighter->Update(0.01f);
        EXPECT_EQ(fighter->GetAnimationName(), "FallBack");
        run(2.0f);
        EXPECT_EQ(fighter->GetAnimationName(), "Stand");
        for (int id : {1, 2})
        {
            // The host's list is not cleared between casts, so the count is compared with its size
            // before this one. Exactly one more entry after 3 seconds shows that the magic took
            // effect, and did not do so again on later updates.
            const size_t before = host.magicsApplied.size();
            fighter->RequestMagic(tables.FindMagic(id));
            fighter->Update(0.01f);
            EXPECT_EQ(fighter->GetAnimationName(), tables.FindMagic(id)->animation.c_str()) << id;
            run(3.0f);
            EXPECT_EQ(host.magicsApplied.size(), before + 1) << id;
            EXPECT_EQ(fighter->GetAnimationName(), "Stand") << id;
        }
        // Cleared for each monster, or the first one's death would satisfy the checks for the
        // second.
        host.deathEffects.clear();
        host.opponentFallen = 0;
        fighter->RequestDie();
        fighter->Update(0.01f);
        EXPECT_EQ(fighter->GetAnimationName(), "Die");
        // The death effect belongs to the start of the animation, so it must be there after a
        // single step, and just once.
        ASSERT_EQ(host.deathEffects.size(), 1u);
        run(3.0f);
        EXPECT_EQ(fighter->GetAnimationName(), "Die");
        // Only a minimum is asked for, so a fighter that reports its fall again while the death is
        // held passes too.
        EXPECT_GE(host.opponentFallen, 1);
        shipped.RemoveItem(fighter);
    }
}

// The effects the battle and its magics create by name, and the chapter's
// music with the sound it plays.
TEST_F(ShippedBattleContentTest, TheBattlesEffectsAndMusicAreDefined)
{
    // Gives null both for an unknown name and for a definition of another type, so the assertion
    // below covers both.
    auto particle = [&](const String& name)
    { return dynamic_cast<ParticleItemDef*>(shipped.FindDefinition(WorldDefType::Particle, name)); };
    std::vector<String> names = {String("HitPoints"), String("MusicGameplay"), String("MusicVictory"),
                                 String("MusicDefeat"), String("MusicWinning"), String("MusicLosing"),
                                 String("SfxLevelUp"), String("Sfx2DLevelUp"), String("Sfx2DKeepTurn"),
                                 String("Background"), String("CreditsBackground")};
    // A magic must name an animation, but its two effects are optional; those it does name join
    // the list and are checked like the rest.
    for (int id = 0; id < 100; ++id)
        if (const Magic* magic = tables.FindMagic(id))
        {
            EXPECT_NE(magic->animation, String());
            for (const String* effect : {&magic->effect, &magic->attackEffect})
                if (!effect->IsEmpty())
                    names.push_back(*effect);
        }
    // The chapter's music comes from its level record, so the test follows the name the data
    // gives.
    names.push_back(levels.Find(String("Chapter1"))->Get("Music"));
    for (const String& name : names)
    {
        SCOPED_TRACE(name.c_str());
        const ParticleItemDef* def = particle(name);
        ASSERT_NE(def, nullptr);
        // The hit number stands over the defender in the world; the others are the screen's.
        EXPECT_EQ(def->is2D, name != String("HitPoints"));
        // An effect may be silent. One that names a sound does so without folder or extension, and
        // the file must lie under Sounds as an .ogg.
        if (!def->sound.IsEmpty())
        {
            EXPECT_TRUE(fs::exists(ProgramFolder() / "Sounds" / (std::string(def->sound.c_str()) + ".ogg")));
        }
    }
    // The hit number is written as text, so its definition needs a font.
    EXPECT_FALSE(particle(String("HitPoints"))->font.IsEmpty());
    // The 3D scene is drawn in the band the background gives: the whole screen.
    EXPECT_GT(particle(String("Background"))->Track(ParticleTrack::SizeY).GetValue(), 0.0f);
}

TEST_F(ShippedBattleContentTest, TheBattlesTextsAreWritten)
{
    for (const char* key :
         {"CHAPTER_1", "LEVEL_1", "START_QUEST", "DIALOG_1", "HINT1", "HINT2", "HINT3", "HINT4", "HINT5", "HINT6",
          "HINT7", "HINT8", "HINT9", "HINT10", "HINT11", "HINT12", "HINT14", "HINT29", "HINT30", "HINT31", "HINT39",
          "TTIP_NEXT_LEVEL_XP_1", "MAGIC", "HEALTH_1", "FIRE_ATTACK_1", "ICE_ATTACK_1", "POISON_ATTACK_1"})
    {
        const WString text = shipped.GetString(String(key));
        // Two different failures: a text left blank, and a key without an entry, which comes back
        // as the key itself.
        EXPECT_FALSE(text.IsEmpty()) << key;
        EXPECT_NE(text, WString(key)) << key;
    }
}

// ---- the forms

class ShippedBattleFormsTest : public shipped_test::ShippedFormsTest
{
  protected:
    // Gives the name of the action a control triggers, so a test can check what a button does
    // without pressing it.
    std::string Action(const char* form, const char* control) { return shipped.Action(form, control); }

    // Form name to control name to control. Indexing it with an unknown form adds an empty one, so
    // a test that must tell a missing form from a missing control asks for the count first.
    std::map<std::string, std::map<std::string, const Control*>>& forms = shipped.forms;
};

TEST_F(ShippedBattleFormsTest, TheBattleHudHoldsBothPanelsTheMagicSlotsAndTheTurnAnchors)
{
    ASSERT_EQ(forms.count("HUD_1"), 1u);
    const auto& hud = forms["HUD_1"];
    for (const char* name :
         {"ChapterText", "HeroName", "HeroLevel", "HeroLife", "HeroLifeNum", "HeroGold", "HeroXP", "HeroMana",
          "HeroManaNum", "HeroSuperAttack", "HeroSuperShield", "HeroTurn", "OpponentName", "OpponentLevel",
          "OpponentLife", "OpponentGold", "OpponentXP", "OpponentShield", "OpponentAttack", "OpponentTurn",
          "HeroPic", "OpponentPic", "Level1Progress", "Level1ProgressBk"})
        EXPECT_EQ(hud.count(name), 1u) << name;
    // Each slot needs three controls: for slot 1 these are HeroMagic1, HeroMagic1Mana and
    // HeroMagic1Disabled. The slot's action has the same name as its control.
    for (int slot = 1; slot <= 4; ++slot)
    {
        const std::string magic = "HeroMagic" + std::to_string(slot);
        EXPECT_EQ(Action("HUD_1", magic.c_str()), magic);
        EXPECT_EQ(hud.count(magic + "Mana"), 1u);
        EXPECT_EQ(hud.count(magic + "Disabled"), 1u);
    }
}

TEST_F(ShippedBattleFormsTest, TheResultFormsCountUpSixNumbersAndLeadOnOrHome)
{
    for (const char* form : {"Victory", "BossVictory", "Defeat"})
    {
        SCOPED_TRACE(form);
        ASSERT_EQ(forms.count(form), 1u);
        for (const char* number : {"XP_N", "Gold_N", "BonusXP_N", "BonusGold_N", "TotalXP_N", "TotalGold_N"})
        {
            // The iterator is checked before use, because a missing number would otherwise be
            // dereferenced on the next check.
            auto found = forms[form].find(number);
            ASSERT_NE(found, forms[form].end()) << number;
            EXPECT_FALSE(found->second->IsVisible()) << number; // revealed one by one
        }
        // All three result forms, defeat included, must offer both ways out.
        EXPECT_EQ(Action(form, "Continue"), "Continue");
        EXPECT_EQ(Action(form, "MainMenu"), "MainMenu");
        EXPECT_EQ(forms[form].count("SHOP1"), 1u);
    }
    // Asked of the plain victory form only, since it is the one that announces the next monster.
    for (const char* name : {"BossMonsterText", "BossMonsterText2", "NEXT_MONSTER"})
        EXPECT_EQ(forms["Victory"].count(name), 1u) << name;
    for (const char* hint : {"HintForm1", "HintForm2"})
    {
        // A missing hint form shows up here as a count of 0, because indexing the map gives an
        // empty form.
        EXPECT_EQ(forms[hint].count("HintText"), 1u) << hint;
        EXPECT_EQ(Action(hint, "HintContinue"), "HintContinue") << hint;
    }
    EXPECT_EQ(Action("StoryChapter1", "PlayQuest"), "PlayQuest");
}

} // namespace
