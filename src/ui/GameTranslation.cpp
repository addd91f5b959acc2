// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GameTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace velmora::ui {

namespace {

// The languages the game's texts come in: the source's, then each .qm's.
const QString Source = QStringLiteral("ru");
const QStringList Translated = {QStringLiteral("en")};
const QString Fallback = QStringLiteral("en");

QString languageOf(const QString &name)
{
    return name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

} // namespace

QString gameLanguage(const QStringList &uiLanguages)
{
    bool named = false;
    for (const QString &entry : uiLanguages) {
        const QString language = languageOf(entry);
        if (language.isEmpty() || language == QLatin1String("c") || language == QLatin1String("posix"))
            continue;
        named = true;
        if (language == Source || Translated.contains(language))
            return language;
    }
    return named ? Fallback : Source;
}

QTranslator *installGameTranslation(const QLocale &locale)
{
    const QString language = gameLanguage(locale.uiLanguages());
    if (language == Source)
        return nullptr;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Compiled into the program: there is no file to find or to lose.
    if (!translator->load(QStringLiteral(":/velmora/translations/velmora_%1.qm").arg(language)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

} // namespace velmora::ui
