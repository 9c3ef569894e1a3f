#pragma once
// The game's content records, read from the common level's keys: the hero's
// accessories by equipment slot, the magics, the monsters and the level hints.

#include "common/String.h"

// Where an accessory sits on the hero; kSlotNone is a record never read.
using EquipmentSlot = int;
constexpr EquipmentSlot kSlotHair = 0;
constexpr EquipmentSlot kSlotOutfit = 1;
constexpr EquipmentSlot kSlotGloves = 2;
constexpr EquipmentSlot kSlotBoots = 3;
constexpr EquipmentSlot kSlotWeapon = 4;
constexpr EquipmentSlot kSlotShield = 5;
constexpr EquipmentSlot kSlotHelmet = 6;
constexpr EquipmentSlot kSlotRing = 7;
constexpr EquipmentSlot kSlotAmulet = 8;
constexpr EquipmentSlot kSlotNone = 9;

// An unknown name gives Hair.
EquipmentSlot EquipmentSlotFromName(const String& name);
// The empty text outside 0 to 8.
const char* EquipmentSlotName(EquipmentSlot slot);

// Fire, ice and poison ratings, added to a wearer or held by a monster.
struct ElementValues
{
    int fireAttack = 0;
    int fireDefence = 0;
    int iceAttack = 0;
    int iceDefence = 0;
    int poisonAttack = 0;
    int poisonDefence = 0;
};

struct HeroAccessory
{
    EquipmentSlot slot = kSlotNone;
    int id = -1;
    String name;
    int level = 1;
    ElementValues elements;
    int plusHealth = 0;
    int plusAttack = 0;
    int plusShield = 0;
    int plusMana = 0;
    int magic = -1;
    int price = 0;
    String mesh;
    String frame;
    String texture;
    String frame2;
    String texture2;
    bool noHair = false;
};

struct Magic
{
    String name;
    int id = 0;
    int manaCost = 0;
    String animation;
    String effect;
    String attackEffect;
    float hitTime = 0.0f;
    bool freeze = false;
    int health = 0;
    int damage = 0;
    int fireDamage = 0;
    int iceDamage = 0;
    int poisonDamage = 0;
    bool superShield = false;
    bool superAttack = false;
    bool keepTurn = false;
};

struct Monster
{
    String name;
    String definitionName;
    String texture;
    int level = 0;
    int health = 100;
    int attack = 100;
    int shield = 100;
    ElementValues elements;
};

// 32767 marks a position that was not given.
constexpr float kHintPositionUnset = 32767.0f;

struct HintRecord
{
    String text;
    String form;
    float formX = kHintPositionUnset;
    float formY = kHintPositionUnset;
    float arrowX = kHintPositionUnset;
    float arrowY = kHintPositionUnset;
    String arrowParticle;
};

class PropertySet;

// The six "<prefix>FireAttack" ... "<prefix>PoisonDefense" keys (0 when missing), the
// prefix a key format with "%i" for `index`.
void ReadElementValues(ElementValues& out, const PropertySet& set, const char* prefix, int index);

// Hint `number` of a level set ("Hint%dText" and its siblings); whether its text was there.
bool ReadHintRecord(HintRecord& out, const PropertySet& level, int number);
