/*
 * Turns the argument list into a CommandLine value and leaves printing and exiting to the caller.
 * A parse mistake is dealt with first, then help, then version; files are collected when none of
 * these applies.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

constexpr char kProgram[] = "orvane-html";

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane HTML Editor: edit the HTML source of web pages."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("HTML files to open, each in its own window."),
                                 QStringLiteral("[FILE...]"));

    CommandLine result;
    // parse() reports a mistake by returning false, whereas process() would print and end the
    // program itself.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Exit;
        result.exitCode = 2;
        // Both %1 take the program's name. Filling the places in one call keeps a percent sign in
        // the error text from being read as another place.
        result.error = QStringLiteral("%1: %2 Try '%1 --help'.\n").arg(QLatin1String(kProgram), parser.errorText());
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Exit;
        QString text = parser.helpText();
        // The usage line names the program however it was started.
        const qsizetype lineEnd = text.indexOf(u'\n');
        text.replace(0, lineEnd, QStringLiteral("Usage: %1 [options] [FILE...]").arg(QLatin1String(kProgram)));
        result.output = text;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Exit;
        result.output = QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram), QStringLiteral(ORVANE_VERSION));
        return result;
    }
    const QDir base(workingDirectory);
    // An absolute name ignores the base; "../a.html" from /home/u/site becomes /home/u/a.html.
    for (const QString &file : parser.positionalArguments())
        result.files.append(QDir::cleanPath(base.absoluteFilePath(file)));
    return result;
}
