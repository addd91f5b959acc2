// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLocale;
class QTranslator;

namespace velmora::ui {

// Qt's own texts (an edit's context menu, a box's buttons) in the language of
// `locale`: installs Qt's base translation for it, from where Qt keeps its
// translations (the game's own texts have theirs: GameTranslation). Returns
// the translator, owned by the application, or null when Qt has none for
// that language (Qt's texts then stay English).
QTranslator *installQtTranslation(const QLocale &locale);

} // namespace velmora::ui
