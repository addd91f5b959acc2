// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace velmora::app {

namespace {

QString helpText(const QList<QCommandLineOption> &options)
{
    QString text = QCoreApplication::translate("CommandLine",
                                               "Usage: velmora [option]\n"
                                               "Velmora, an idle role-playing game: a character made once gains\n"
                                               "experience every second and levels up while a small window shows its sheet.\n"
                                               "\n"
                                               "The game keeps the character in Save.vn and Save.vt in the folder it is\n"
                                               "started in. Started from the application menu, through velmora-launcher,\n"
                                               "that folder is $XDG_DATA_HOME/velmora, by default ~/.local/share/velmora.\n"
                                               "\n"
                                               "Options:\n");
    QStringList names;
    qsizetype width = 0;
    for (const QCommandLineOption &option : options) {
        QStringList spelt;
        for (const QString &name : option.names())
            spelt << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        names << spelt.join(QStringLiteral(", "));
        width = qMax(width, names.last().size());
    }
    for (qsizetype i = 0; i < options.size(); ++i)
        text += QStringLiteral("  ") + names[i].leftJustified(width + 2) + options[i].description()
                + QLatin1Char('\n');
    return text;
}

QString usageError(const QString &problem)
{
    return QStringLiteral("velmora: ") + problem + QLatin1Char('\n')
           + QCoreApplication::translate("CommandLine", "Try 'velmora --help' for more information.") + QLatin1Char('\n');
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("CommandLine", "show this help and exit"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QCoreApplication::translate("CommandLine", "show the version and exit"));
    QCommandLineParser parser;
    parser.addOptions({help, version});
    if (!parser.parse(arguments))
        return {CommandLineRequest::Error, usageError(parser.errorText())};
    if (!parser.positionalArguments().isEmpty()) {
        const QString argument = parser.positionalArguments().constFirst();
        return {CommandLineRequest::Error,
                usageError(QCoreApplication::translate("CommandLine", "unexpected argument '%1'").arg(argument))};
    }
    if (parser.isSet(help))
        return {CommandLineRequest::Help, helpText({help, version})};
    if (parser.isSet(version))
        return {CommandLineRequest::Version, QStringLiteral("velmora " VELMORA_VERSION "\n")};
    return {};
}

bool graphicalSessionAvailable(const QString &platforms, const QString &x11Display, const QString &waylandDisplay)
{
    const QStringList chosen = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (chosen.isEmpty())
        return !x11Display.isEmpty() || !waylandDisplay.isEmpty();
    for (const QString &entry : chosen) {
        // "xcb:option=value": the plugin's name comes before its options.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (!x11Display.isEmpty())
                return true;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (!waylandDisplay.isEmpty())
                return true;
        } else if (!name.isEmpty()) {
            return true;
        }
    }
    return false;
}

QString noGraphicalSessionMessage()
{
    return QCoreApplication::translate("CommandLine",
                                       "velmora: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                       "the game needs one for its window\n");
}

} // namespace velmora::app
