// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace velmora::ui {

QTranslator *installQtTranslation(const QLocale &locale)
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Tries each of the locale's languages in turn (for the system's: LANGUAGE,
    // then LC_ALL, LC_MESSAGES, LANG), e.g. qtbase_ru_RU.qm, then qtbase_ru.qm.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

} // namespace velmora::ui
