#include "application.h"
#include "commandline.h"
#include "recovery.h"
#include "sessionstart.h"
#include "taboutbox.h"
#include "tcolour.h"
#include "tmainframe.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // Read before any window exists, so that --help works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const CommandLine commandLine = parseCommandLine(arguments, QDir::currentPath());
    if (commandLine.action == CommandLine::Action::Exit) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
        return commandLine.exitCode;
    }

    // A file-size limit (ulimit -f) must fail a save with its error box, not
    // kill the program and every window's unsaved text with it.
    std::signal(SIGXFSZ, SIG_IGN);

    OrvaneApplication app(argc, argv);
    TMainFrame MainFrame;
    // Files named on the command line take the start-up window's place, and
    // so does the last session when the user asked for it back.
    Session session;
    if (commandLine.files.isEmpty() && sessionReopensAtStart())
        session = readSession();
    if (commandLine.files.isEmpty() && session.documents.empty())
        MainFrame.createDocWindow();
    TAboutBox AboutBox(&MainFrame, [&MainFrame] { MainFrame.setFrameEnabled(true); });
    MainFrame.setAboutBox(&AboutBox);
    TColour Colour(&MainFrame, [&MainFrame](const QString &code) { MainFrame.deliverColourCode(code); });
    MainFrame.setColourMixer(&Colour);
    QObject::connect(&MainFrame, &TMainFrame::frameClosed, &app, &QCoreApplication::quit);
    restoreFrame(MainFrame, session);
    MainFrame.show();
    repairInterruptedSavesAtStart();
    offerRecovery(MainFrame);
    MainFrame.openFiles(commandLine.files);
    // After the recovery: a document it brought back keeps its text.
    if (!session.documents.empty() || !session.folder.isEmpty())
        reopenSession(MainFrame, session);
    return app.exec();
}
