#pragma once
// The game's item classes by their "ClassName": "FighterItem", "HeroItem",
// "LevelItem" and "KVParticleItem".

// Registers them with the item factory. It also runs from a static
// initialiser; callers name it so the linker keeps that initialiser.
void RegisterGameItemClasses();
