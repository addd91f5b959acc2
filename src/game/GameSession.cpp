// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/GameSession.h"

#include "game/Cp1251.h"
#include "game/SaveStore.h"

namespace velmora::game {

GameSession::GameSession(std::unique_ptr<SaveStore> store, RandomSource &random)
    : m_store(std::move(store)), m_random(random)
{
}

GameSession::~GameSession() = default;

LoadOutcome GameSession::load()
{
    m_state = newCharacter();
    m_newGame = false;
    const LoadReport report = m_store->load(m_state);
    m_loaded = true;

    LoadOutcome out;
    if (report.numbers.complete)
        out.nameStyle = NameStyle{m_state.NameRed & 0xFF, m_state.NameGreen & 0xFF, m_state.NameBlue & 0xFF,
                                  m_state.NameFontSize};
    if (report.texts.complete) {
        out.nameLoaded = true;
        if (!report.numbers.exists || report.numbers.recordsRead > NameLeftRecord)
            out.nameLeft = m_state.NameLeft;
    }
    out.error = report.error;
    if (!out.error)
        m_newGame = !m_store->numbersFileExists();
    return out;
}

PictureFile GameSession::readPicture() const
{
    return m_store->readPicture();
}

void GameSession::fillPendingStep()
{
    m_pendingStep = startupFill(m_state);
}

TickRun GameSession::runTicks(std::int64_t count, std::int32_t barPosition)
{
    return game::runTicks(m_state, m_pendingStep, m_random, count, barPosition);
}

void GameSession::applyStyle(const NameStyle &style)
{
    m_state.NameRed = style.red;
    m_state.NameGreen = style.green;
    m_state.NameBlue = style.blue;
    m_state.NameFontSize = style.points;
}

void GameSession::save(const NameStyle &style, std::int32_t nameLeft)
{
    applyStyle(style);
    m_state.NameLeft = nameLeft;
    // The numbers first: they hold the progress, which changes at every save,
    // and so are saved even while the texts file cannot be written.
    m_store->writeNumbersFile(m_state);
    m_store->writeTextsFile(m_state);
}

void GameSession::confirmCharacter(const CharacterAnswers &answers, const NameStyle &style)
{
    m_state.Name = toShortText(answers.name);
    m_state.CharacterClass = toShortText(answers.characterClass);
    m_state.Race = toShortText(answers.race);
    m_state.Guild = toShortText(answers.guild);
    // The texts first: the numbers file is what says a character was made, so
    // a confirmation that fails leaves none where there was none, and the next
    // start still asks for the character.
    m_store->writeTextsFile(m_state);
    applyStyle(style);
    m_store->writeNumbersFile(m_state);
    m_newGame = false;
}

void GameSession::renameGuild(const QString &guild)
{
    m_state.Guild = toShortText(guild);
}

} // namespace velmora::game
