// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QLocale;
class QTranslator;

namespace velmora::ui {

// The language of the game's own texts for a desktop whose languages, in the
// user's order, are `uiLanguages` (QLocale::uiLanguages(): LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG). The texts are written in Russian, and Russian is
// what a desktop that names no language (C, POSIX, unset) gets, as it always
// has. Otherwise the first of the user's languages the game has (Russian or a
// catalogue compiled in) wins; a user who reads none of them gets English.
QString gameLanguage(const QStringList &uiLanguages);

// Installs the translation of the game's texts into gameLanguage() of
// `locale`'s languages, from the program's resources. Returns the translator,
// owned by the application, or null for Russian, which needs none.
QTranslator *installGameTranslation(const QLocale &locale);

} // namespace velmora::ui
