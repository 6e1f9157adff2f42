#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: run, opening `files`, or print a text and
// end at once (help, version, a mistake), without needing a display.
struct CommandLine {
    enum class Action { Run, Exit };
    Action action = Action::Run;
    int exitCode = 0;
    QString output;  // for standard output
    QString error;   // for standard error
    QStringList files;  // absolute paths, in the order given
};

// `arguments` as main receives them, the program's name first; relative
// file names are taken from `workingDirectory`.
CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory);
