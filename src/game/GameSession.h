// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"
#include "game/GameError.h"
#include "game/PictureFile.h"
#include "game/Progression.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

class SaveStore;

// The look of the character's name as the window shows it. Between saves it
// lives in the window; a save copies it into the state.
struct NameStyle {
    std::int32_t red = 0;   // each channel 0..255
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::int32_t points = 0;
};

// The answers of the creation panel, as typed.
struct CharacterAnswers {
    QString name;
    QString characterClass;
    QString race;
    QString guild;
};

// What the start-up load leaves for the window to show.
struct LoadOutcome {
    // The name's colour and size: only when the numbers file was read whole.
    std::optional<NameStyle> nameStyle;
    // The name's text: only when the texts file was read whole.
    bool nameLoaded = false;
    // The name's left edge, with the name: the loaded one, or the new
    // character's 0 when there was no numbers file. Unknown when the numbers
    // file ended before it.
    std::optional<std::int32_t> nameLeft;
    // The first error met; what was read before it is kept.
    std::optional<IoError> error;
};

// One run of the game: the character, the experience bar's pending step, the
// save files and the flows that change them. The window turns events into
// these calls and shows what they return; failures come back as IoError.
class GameSession {
public:
    // The random source must outlive the session.
    GameSession(std::unique_ptr<SaveStore> store, RandomSource &random);
    ~GameSession();
    GameSession(const GameSession &) = delete;
    GameSession &operator=(const GameSession &) = delete;

    const CharacterState &state() const { return m_state; }
    const PendingStep &pendingStep() const { return m_pendingStep; }
    // A character is still to be made: there was no numbers file at the start.
    bool newGamePending() const { return m_newGame; }
    // The saved game has been read (saving before that would overwrite it
    // with a new character).
    bool loaded() const { return m_loaded; }

    // Starts from a new character, then reads what the save files hold. When
    // nothing failed, a missing numbers file means a character is to be made.
    // Never throws: the outcome carries the error.
    LoadOutcome load();
    // The optional picture of the character, beside the save files; the
    // window decodes it.
    PictureFile readPicture() const;
    // The experience bar's first step, from the loaded experience.
    void fillPendingStep();

    // `count` seconds of progression (at least one), with the experience bar
    // standing at `barPosition`: the ticks due at once run here in one go.
    TickRun runTicks(std::int64_t count, std::int32_t barPosition);

    // The full save: the name's look and left edge, then both files.
    void save(const NameStyle &style, std::int32_t nameLeft);
    // The new character's texts (each cut to 255 bytes), written with the
    // name's look; the left edge is written as held. Afterwards the game plays.
    void confirmCharacter(const CharacterAnswers &answers, const NameStyle &style);
    // The guild's new name, cut to 255 bytes; the next save stores it.
    void renameGuild(const QString &guild);

private:
    void applyStyle(const NameStyle &style);

    std::unique_ptr<SaveStore> m_store;
    RandomSource &m_random;
    CharacterState m_state;
    PendingStep m_pendingStep;
    bool m_newGame = false;
    bool m_loaded = false;
};

} // namespace velmora::game
