#pragma once
// What the battle board asks of the game: its rules' answers (matches, turn
// indicator, tutorial and hint state, the opponent), the current level's
// keys, and the 2D particles that show icons, overlays, effects and sounds.
// The particle calls default to the World's items by definition kind 11 and
// the look calls (alpha, fades, numbers) to the particle class.

#include "common/String.h"

class PropertySet;
class World;
class WorldItem;

class BoardHost
{
  public:
    virtual ~BoardHost() = default;

    // ---- the game's rules
    virtual void OnMatch(int type, int length, int points) = 0;
    virtual void UpdateTurnIndicator(bool lostTurn) = 0;
    // On the opponent's turn, whether the tutorial lets it act.
    virtual bool IsTutorialTurnReady() = 0;
    // Whether the "HintAttack" hint has been shown.
    virtual bool IsAttackHintDone() = 0;
    // Offers the tutorial's match hints (may call Board::FindHintMove).
    virtual void UpdateMatchHints() = 0;
    virtual int GetOpponentLevel() = 0;
    // A queued attack will end the fight.
    virtual bool IsFightDecided() = 0;
    // A hero attack waits in the move queue.
    virtual bool IsHeroAttackQueued() = 0;
    virtual bool IsFormOpen() = 0;

    // ---- the level and the client area
    virtual const PropertySet* GetLevelSet() = 0;
    virtual int GetClientWidth() { return 800; }
    virtual int GetClientHeight() { return 600; }

    // ---- particles
    virtual World* GetWorld() = 0;
    // Where the World puts it; null when the definition is missing.
    virtual WorldItem* CreateEffect(const String& name);
    virtual WorldItem* CreateEffectAt(const String& name, float x, float y);
    virtual void MoveEffect(WorldItem* item, float x, float y);
    virtual void RemoveEffect(WorldItem* item);
    virtual void SetEffectAlpha(WorldItem* item, float alpha);
    // A linear fade of the item and the particles it carries from its current alpha.
    virtual void FadeEffect(WorldItem* item, float alphaPerSecond);
    virtual void SetEffectTextNumber(WorldItem* item, int number);
};
