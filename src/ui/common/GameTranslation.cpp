// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/GameTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace velmora::ui {

namespace {

// The language the texts are written in, and the one for a user who reads
// none the game has.
const QString Source = QStringLiteral("ru");
const QString Fallback = QStringLiteral("en");
const QString Catalogues = QStringLiteral(":/velmora/translations");

// The languages of the catalogues compiled into the program, velmora_<language>.qm.
QStringList translatedLanguages()
{
    QStringList out;
    for (const QString &file : QDir(Catalogues).entryList({QStringLiteral("velmora_*.qm")}, QDir::Files))
        out << file.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
    return out;
}

QString languageOf(const QString &name)
{
    return name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

} // namespace

QString gameLanguage(const QStringList &uiLanguages)
{
    const QStringList translated = translatedLanguages();
    bool named = false;
    for (const QString &entry : uiLanguages) {
        const QString language = languageOf(entry);
        if (language.isEmpty() || language == QLatin1String("c") || language == QLatin1String("posix"))
            continue;
        named = true;
        if (language == Source || translated.contains(language))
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
    if (!translator->load(QStringLiteral("%1/velmora_%2.qm").arg(Catalogues, language)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

} // namespace velmora::ui
