// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/creation/CharacterLists.h"

#include <algorithm>

namespace velmora::ui {

namespace {

QStringList sorted(QStringList items)
{
    std::sort(items.begin(), items.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return items;
}

} // namespace

QStringList characterClasses()
{
    return sorted({
        "Abyss Walker", "Assassin", "Atrisan", "Barbarian", "Bastard Lunatic", "Battle-Felon", "Birdrider",
        "Bishop :D", "Bladedancer", "Bounty Hunter", "Cleric :DD", "Destroyer", "Illusioner", "Knight",
        "Lowling", "Monk", "Necromancer", "Paladin", "Phantom", "Phantom Ranger", "Phantom Summoner",
        "Plain Walker", "Prophet :D", "Raider", "Ranger", "Scavenger", "Shielen Elder", "Silver Ranger",
        "Slow Poisoner", "Sorca!", "Sorcerer", "Spellhowler", "Spellsinger", "Summoner", "Swordsinger",
        "Tickle-Mimic", "Tongueblade", "Tyrant", "Warlock", "Warsmith",
    });
}

QStringList characterRaces()
{
    return sorted({
        "Crested Dwarf", "Dark Elf", "Double Hobbit", "Dung Elf", "Dwarf", "Eel Man", "Elf", "Greater Gnome",
        "Gyrognome", "Half Elf", "Half Halfing", "Half Hobbit", "Half Man", "Half Orc", "High Elf", "Hobbit",
        "Human", "Lesser Dwarf", "Low Elf", "Orc", "Panda", "Talking Pony", "Trans-Kobold", "Will o' the Wisp",
    });
}

} // namespace velmora::ui
