// The content of the screens around the battles as the build ships it: every
// effect the game names, how long each one lives, the levels of the town, the
// map, the shop, the barber, the arena and the credits, the wares with their
// pictures, the second chapter, the portraits, the scenery, and where the
// camera puts the fighters.

#include "game/LevelItem.h"
#include "tests/game/ShippedWorldFixture.h"
#include "world/MeshItem.h"
#include "world/ObjectItemDef.h"
#include "world/ParticleItemDef.h"
#include "world/TexAnimationDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using shipped_test::HasTexture;
using shipped_test::ProgramFolder;

class ShippedWorldContentTest : public shipped_test::ShippedWorldFixture
{
  protected:
    const ParticleItemDef* Particle(const std::string& name) const
    {
        return shipped.FindParticleDefinition(String(name.c_str()));
    }
    // The pixel size of a texture animation's first frame; false without one.
    bool PictureSize(const std::string& name, float& width, float& height) const
    {
        const TexAnimationDef* def = shipped.FindTextureAnimation(String(name.c_str()));
        if (def == nullptr || def->frames.IsEmpty())
            return false;
        width = std::round(def->frames[0].width * float(def->textureWidth));
        height = std::round(def->frames[0].height * float(def->textureHeight));
        return true;
    }
    std::string LevelValue(const char* level, const std::string& key) const
    {
        const PropertySet* set = levels.Find(String(level));
        return set != nullptr ? set->Get(key.c_str()).c_str() : std::string();
    }
};

// The seconds an effect's alpha takes to fall to its "MinAlpha", or a
// negative number when it stays above it for a minute.
float SecondsToFade(const ParticleItemDef& def)
{
    AnimatedValue alpha = def.alpha;
    alpha.Reset();
    for (float t = 0.0f; t < 60.0f; t += 0.02f)
    {
        if (alpha.GetValue() <= def.minAlpha)
            return t;
        alpha.Update(0.02f);
    }
    return -1.0f;
}

// Every effect the game creates by name, and the sound particles it plays.
const char* const kEffects[] = {"Sfx2DMagicDust",
                                "Sfx2DSuperAttackProgress",
                                "Sfx2DSuperAttackActivate",
                                "Sfx2DSuperShieldActivate",
                                "Sfx2DTurn",
                                "Sfx2DTurnTimer",
                                "SoundSfxTurn",
                                "Sfx2DLostTurnTimer",
                                "Sfx2DMagicIconTwinkling",
                                "Sfx2DMagicIconActivate",
                                "HintArrowR",
                                "HintArrowL",
                                "Sfx2DMapNewCity",
                                "Sfx2DActiveLevel",
                                "SfxCredits",
                                "Sfx2DIconHint",
                                "Sfx2DHUDLiveGlow",
                                "Sfx2DVictoryShopGlow",
                                "Sfx2DMagicDustVictory",
                                "Sfx2DBossVictory",
                                "Sfx2DMedal",
                                "Sfx2DMedalSide",
                                "Sfx2DGameWin",
                                "MonsterDeath",
                                "SfxBossLightning",
                                "SfxBossDarkness",
                                "SoundSfxBossDarkness",
                                "SfxBossTextStart",
                                "HitPoints",
                                "SoundHeroRun",
                                "SoundHeroRun2",
                                "SoundSuperAttack",
                                "SoundSuperShield",
                                "SoundInvMoney",
                                "MusicGameplay",
                                "MusicVictory",
                                "MusicDefeat",
                                "MusicLosing",
                                "MusicWinning",
                                "MenuMusic",
                                "TownMusic",
                                "Background",
                                "CreditsBackground"};

// Effects that mark a state until the game replaces or removes them: they
// must never end by themselves (the hero loses the turn when the turn
// indicator does).
const char* const kLasting[] = {
    "Sfx2DTurn",  "Sfx2DMagicIconTwinkling", "Sfx2DHUDLiveGlow", "HintArrowR",
    "HintArrowL", "Sfx2DActiveLevel",        "Sfx2DMedal",       "Sfx2DMedalSide"};

TEST_F(ShippedWorldContentTest, EveryEffectTheGameNamesIsDefinedWithItsPictureAndSound)
{
    std::vector<std::string> names(std::begin(kEffects), std::end(kEffects));
    for (int slot = 0; slot <= 8; ++slot)
        for (const char* cue : {"SoundInvItem%dDrag", "SoundInvItem%dDrop"})
        {
            char name[32];
            std::snprintf(name, sizeof name, cue, slot);
            names.push_back(name);
        }
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const ParticleItemDef* def = Particle(name);
        ASSERT_NE(def, nullptr);
        if (!def->texAnimation.IsEmpty())
        {
            EXPECT_NE(shipped.FindTextureAnimation(def->texAnimation), nullptr) << def->texAnimation.c_str();
        }
        if (!def->sound.IsEmpty())
        {
            EXPECT_TRUE(fs::exists(ProgramFolder() / "Sounds" / (std::string(def->sound.c_str()) + ".ogg")))
                << def->sound.c_str();
        }
        if (!def->text.IsEmpty())
        {
            EXPECT_NE(shipped.GetString(def->text), WString(def->text.c_str())) << def->text.c_str();
        }
    }
}

TEST_F(ShippedWorldContentTest, StateEffectsLastAndPassingOnesEnd)
{
    for (const char* name : kLasting)
    {
        SCOPED_TRACE(name);
        const ParticleItemDef* def = Particle(name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->lifetime, 0.0f);
        EXPECT_TRUE(def->sound.IsEmpty()); // a sound that ends would end the effect
        EXPECT_LT(SecondsToFade(*def), 0.0f);
        EXPECT_TRUE(def->emitters.IsEmpty());
    }
    for (const char* name : {"Sfx2DMagicDust", "Sfx2DSuperAttackProgress", "Sfx2DSuperAttackActivate",
                             "Sfx2DSuperShieldActivate", "Sfx2DMagicIconActivate", "Sfx2DMapNewCity",
                             "Sfx2DVictoryShopGlow", "Sfx2DBossVictory", "Sfx2DGameWin", "MonsterDeath",
                             "SfxBossLightning", "SfxBossDarkness", "SfxBossTextStart"})
    {
        SCOPED_TRACE(name);
        const ParticleItemDef* def = Particle(name);
        ASSERT_NE(def, nullptr);
        const float fade = SecondsToFade(*def);
        const bool ends = (def->lifetime > 0.0f && def->lifetime <= 5.0f) || (fade >= 0.0f && fade <= 5.0f);
        EXPECT_TRUE(ends) << "lifetime " << def->lifetime << ", fades in " << fade;
    }
}

// The levels the town's buttons, the map and the menus ask for, each with a
// music that loops.
TEST_F(ShippedWorldContentTest, TheScreensLevelsExistWithLoopingMusic)
{
    for (const char* level :
         {"MainMenu", "Map", "Shop", "Barber", "HeroInventory", "Arena", "ArenaFight", "StoryChapter1",
          "Chapter1", "StoryChapter2", "Chapter2", "Credits", "HowToPlay"})
    {
        SCOPED_TRACE(level);
        ASSERT_NE(levels.Find(String(level)), nullptr);
        const ParticleItemDef* music = Particle(LevelValue(level, "Music"));
        ASSERT_NE(music, nullptr);
        EXPECT_TRUE(music->soundIsMusic);
        EXPECT_EQ(music->soundLooped, String("true"));
    }
    EXPECT_EQ(LevelValue("HowToPlay", "Form"), "HowToPlay");
    EXPECT_EQ(LevelValue("LevelCommon", "FightDistance").empty(), false);
}

// The place hints of the four town screens: a text, the second hint form, a
// position, and an arrow that exists wherever one is placed.
TEST_F(ShippedWorldContentTest, TheTownScreensShowTheirHints)
{
    for (const char* level : {"Map", "Shop", "Barber", "HeroInventory"})
    {
        SCOPED_TRACE(level);
        int count = 0;
        for (int n = 1; n <= 9; ++n)
        {
            const std::string key = "Hint" + std::to_string(n);
            if (LevelValue(level, key + "Text").empty())
                break;
            ++count;
            EXPECT_EQ(LevelValue(level, key + "Form"), "HintForm2");
            float x = 0.0f, y = 0.0f;
            EXPECT_EQ(std::sscanf(LevelValue(level, key + "FormPos").c_str(), "%f,%f", &x, &y), 2);
            const std::string arrow = LevelValue(level, key + "ArrowPos");
            if (!arrow.empty())
            {
                EXPECT_EQ(std::sscanf(arrow.c_str(), "%f,%f", &x, &y), 2);
                EXPECT_TRUE(x >= 0 && x <= 800 && y >= 0 && y <= 600) << arrow;
                EXPECT_NE(Particle(LevelValue(level, key + "ArrowParticle")), nullptr);
            }
        }
        EXPECT_GE(count, 1);
    }
}

// Each city's shop sells known accessories with a price, each with its grid
// picture two cells wide and one to four rows tall; the frames of every grade
// and height, the magic star and the empty slots have their pictures too.
TEST_F(ShippedWorldContentTest, TheShopsWaresAndTheInventorysPicturesExist)
{
    const float cell = float(std::atoi(LevelValue("LevelCommon", "HeroAccessoryCellTexSize").c_str()));
    ASSERT_GT(cell, 0.0f);
    float w = 0.0f, h = 0.0f;
    for (int city = 1; city <= 8; ++city)
    {
        const std::string wares = LevelValue("Shop", "ShopItems" + std::to_string(city));
        ASSERT_FALSE(wares.empty()) << city;
        for (size_t start = 0; start < wares.size();)
        {
            const size_t comma = std::min(wares.find(',', start), wares.size());
            const int id = std::atoi(wares.substr(start, comma - start).c_str());
            start = comma + 1;
            const HeroAccessory* item = tables.FindAccessoryById(id);
            ASSERT_NE(item, nullptr) << city << ": " << id;
            EXPECT_GT(item->price, 0) << item->name.c_str();
            EXPECT_NE(item->slot, kSlotHair);
        }
    }
    for (int id = 0; id < 300; ++id)
        if (const HeroAccessory* item = tables.FindAccessoryById(id))
        {
            SCOPED_TRACE(item->name.c_str());
            EXPECT_NE(shipped.GetString(item->name), WString(item->name.c_str()));
            if (item->slot == kSlotHair)
                continue;
            ASSERT_TRUE(PictureSize(std::string(item->name.c_str()) + "Icon1", w, h));
            EXPECT_EQ(w, 2 * cell);
            EXPECT_TRUE(h == cell || h == 2 * cell || h == 3 * cell || h == 4 * cell) << h;
        }
    for (const char* grade : {"_1", "_2", "_3", "Red"})
        for (const char* rows : {"", "_1", "_2", "_3"})
        {
            const std::string frame = std::string("HeroAccessoryBK") + grade + rows;
            EXPECT_TRUE(PictureSize(frame, w, h)) << frame;
        }
    EXPECT_TRUE(PictureSize("HeroAccessoryBKStar", w, h));
    for (const char* slot :
         {"Hair", "Outfit", "Gloves", "Boots", "Weapon", "Shield", "Helmet", "Ring", "Amulet"})
        EXPECT_TRUE(PictureSize(std::string("HeroAccessory") + slot, w, h)) << slot;
    for (const char* frame : {"HeroAccessory", "HeroAccessory1BK", "HeroAccessory2BK", "HeroAccessory3BK"})
        EXPECT_TRUE(PictureSize(frame, w, h)) << frame;
}

// The barber of every city offers hair styles, each with its picture (a
// texture animation over a texture file of the same name) and a price.
TEST_F(ShippedWorldContentTest, TheBarbersHairStylesHavePicturesAndPrices)
{
    for (int city = 1; city <= 8; ++city)
    {
        const std::string styles = LevelValue("Barber", "BarberItems" + std::to_string(city));
        ASSERT_FALSE(styles.empty()) << city;
        int count = 0;
        for (size_t start = 0; start < styles.size(); ++count)
        {
            const size_t comma = std::min(styles.find(',', start), styles.size());
            const int id = std::atoi(styles.substr(start, comma - start).c_str());
            start = comma + 1;
            const HeroAccessory* item = tables.FindAccessoryById(id);
            ASSERT_NE(item, nullptr) << id;
            SCOPED_TRACE(item->name.c_str());
            EXPECT_EQ(item->slot, kSlotHair);
            EXPECT_GT(item->price, 0);
            const std::string icon = std::string(item->name.c_str()) + "Icon";
            EXPECT_TRUE(HasTexture(icon + ".dds"));
            float w = 0.0f, h = 0.0f;
            EXPECT_TRUE(PictureSize(icon, w, h));
        }
        EXPECT_GE(count, 2) << city;
    }
}

TEST_F(ShippedWorldContentTest, TheSecondChapterIsThreeMonstersOnTheirOwnMeshesTheLastTheStrongest)
{
    const std::vector<const Monster*> monsters = ChapterMonsters("Chapter2");
    ASSERT_EQ(monsters.size(), 3u);
    const Monster* firstBoss = ChapterMonsters("Chapter1").back();
    ASSERT_NE(firstBoss, nullptr);
    int previousLevel = firstBoss->level;
    for (const Monster* monster : monsters)
    {
        ASSERT_NE(monster, nullptr);
        SCOPED_TRACE(monster->name.c_str());
        EXPECT_GT(monster->level, previousLevel);
        previousLevel = monster->level;
        EXPECT_NE(shipped.GetString(monster->name), WString(monster->name.c_str()));
        EXPECT_TRUE(HasTexture(monster->texture.c_str()));
        FighterItem* fighter = nullptr;
        ASSERT_EQ(def_test::LoadErrorOf([&] { fighter = Make(monster->definitionName); }), "");
        ASSERT_NE(fighter, nullptr);
        ASSERT_NE(fighter->GetBody(), nullptr);
        EXPECT_TRUE(fighter->GetBody()->HasNode(String("Shadow")));
        shipped.RemoveItem(fighter);
    }
    EXPECT_GT(monsters.back()->health, monsters.front()->health);
}

// The arena and the victory forms show every chapter's monsters by their
// portraits, and one that has not been met as the unknown one.
TEST_F(ShippedWorldContentTest, EveryChaptersMonsterHasAPortrait)
{
    float w = 0.0f, h = 0.0f;
    ASSERT_TRUE(PictureSize("MonsterIconUnknown", w, h));
    const float side = w;
    for (int chapter = 1; chapter <= 8; ++chapter)
    {
        const std::string level = "Chapter" + std::to_string(chapter);
        const std::vector<const Monster*> monsters = ChapterMonsters(level.c_str());
        for (size_t m = 1; m <= monsters.size(); ++m)
        {
            const std::string icon = "MonsterIcon" + std::to_string(chapter) + "_" + std::to_string(m);
            ASSERT_TRUE(PictureSize(icon, w, h)) << icon;
            EXPECT_EQ(w, side);
            EXPECT_EQ(h, side);
        }
    }
    for (int medal = 1; medal <= 8; ++medal)
        EXPECT_TRUE(PictureSize("VictoryMedal" + std::to_string(medal), w, h)) << medal;
}

// A battle level's background is scenery: a level item whose ground is lit
// and fogged and whose painted backdrop is drawn without fog.
TEST_F(ShippedWorldContentTest, TheBattleLevelsStandOnTheirScenery)
{
    for (const char* level : {"Chapter1", "Chapter2", "ArenaFight", "Credits"})
    {
        SCOPED_TRACE(level);
        const std::string background = LevelValue(level, "Background");
        ASSERT_FALSE(background.empty());
        WorldItem* item = nullptr;
        ASSERT_EQ(def_test::LoadErrorOf(
                      [&] { item = shipped.CreateItem(WorldDefType::Object, String(background.c_str())); }),
                  "");
        auto* scenery = dynamic_cast<LevelItem*>(item);
        ASSERT_NE(scenery, nullptr);
        auto* visual = dynamic_cast<MeshItem*>(scenery->GetVisual());
        ASSERT_NE(visual, nullptr);
        const MeshNode* ground = visual->FindNode(String("Ground"));
        const MeshNode* backdrop = visual->FindNode(String("BackdropNoFog"));
        ASSERT_NE(ground, nullptr);
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(scenery->GetPassList(ground, 0), LevelItem::kOpaqueList);
        EXPECT_EQ(scenery->GetPassList(backdrop, 1), LevelItem::kNoFogList);
        EXPECT_TRUE(HasTexture(background + "Ground.dds"));
        EXPECT_TRUE(HasTexture(background + "Backdrop.dds"));
        shipped.RemoveItem(item);
    }
}

// Where the framework's camera puts a point of the battle line on the screen
// when the scene is drawn in the background's band: (x, y) in pixels.
struct Projected
{
    float x, y;
};

Projected Project(const GameSettings& camera, float bandTop, float bandHeight, float px, float py, float pz)
{
    const Vec3 eye = camera.cameraPosition, at = camera.cameraLookAt;
    float fx = at.x - eye.x, fy = at.y - eye.y, fz = at.z - eye.z;
    const float fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    // Left-handed: right = up x forward, up = forward x right.
    float rx = fz, ry = 0.0f, rz = -fx;
    const float rl = std::sqrt(rx * rx + rz * rz);
    rx /= rl, rz /= rl;
    const float ux = fy * rz - fz * ry, uy = fz * rx - fx * rz, uz = fx * ry - fy * rx;
    const float dx = px - eye.x, dy = py - eye.y, dz = pz - eye.z;
    const float depth = dx * fx + dy * fy + dz * fz;
    const float c = 1.0f / std::tan(camera.cameraFieldOfView / 2.0f);
    const float aspect = 800.0f / bandHeight;
    const float sx = (dx * rx + dy * ry + dz * rz) * c / aspect / depth;
    const float sy = (dx * ux + dy * uy + dz * uz) * c / depth;
    return {400.0f + sx * 400.0f, bandTop + bandHeight / 2.0f - sy * bandHeight / 2.0f};
}

// The two fighters, the boss half as tall again, stand whole inside the band
// the background gives, left and right of the board, below the battle HUD's
// panels.
TEST_F(ShippedWorldContentTest, TheCameraShowsBothFightersBesideTheBoardInTheBand)
{
    MemoryStream game(picture_test::ReadBytes(ProgramFolder() / "Defs" / "Game.def"));
    GameSettings camera;
    ASSERT_TRUE(camera.Read(game));
    const ParticleItemDef* band = Particle("Background");
    ASSERT_NE(band, nullptr);
    const float top = band->Track(ParticleTrack::OffsetY).GetValue();
    const float height = band->Track(ParticleTrack::SizeY).GetValue();
    ASSERT_GT(height, 0.0f);
    EXPECT_LE(top + height, 600.0f);
    const float fight = float(std::atof(LevelValue("LevelCommon", "FightDistance").c_str()));
    const float boardLeft = float(std::atof(LevelValue("LevelCommon", "FirstIconX").c_str())) -
                            float(std::atof(LevelValue("LevelCommon", "IconOffsetX").c_str())) / 2.0f;
    const float boardRight = 800.0f - boardLeft;
    // The tallest fighter: the goblin chief, half as large again, with its crown.
    constexpr float kTallest = 2.0f;
    for (float side : {-1.0f, 1.0f})
    {
        SCOPED_TRACE(side);
        const Projected feet = Project(camera, top, height, side * fight / 2.0f, 0.0f, 0.0f);
        const Projected head = Project(camera, top, height, side * fight / 2.0f, kTallest, 0.0f);
        EXPECT_GT(head.y, top);
        EXPECT_LT(feet.y, top + height);
        EXPECT_GT(head.y, top + 4.0f);
        // Half a fighter's width (about 0.6) off the board's edge.
        const Projected inner = Project(camera, top, height, side * (fight / 2.0f - 0.6f), 0.0f, 0.0f);
        if (side < 0)
            EXPECT_LT(inner.x, boardLeft);
        else
            EXPECT_GT(inner.x, boardRight);
        EXPECT_GT(feet.x, 0.0f);
        EXPECT_LT(feet.x, 800.0f);
    }
}

} // namespace
