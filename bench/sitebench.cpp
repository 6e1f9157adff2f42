// The site tools: start-up with a session of 10 documents beside the plain
// start-up (one new document), measured in turns in one run; and opening the
// folder pane on a folder of 100,000 files: the longest the frame goes
// without the event loop turning while the pane reads it, and until every
// entry is in. Figures are medians; the machine is shared, so noisy.
//
//   orvane-sitebench [--rounds N] [--files N]
//
// Runs on the platform Qt is given (QT_QPA_PLATFORM); scripts/run-bench's
// Xvfb gives the real one.
#include "benchsupport.h"
#include "foldermodel.h"
#include "folderpane.h"
#include "scriptedprompts.h"
#include "session.h"
#include "sessionstart.h"
#include "sitemenu.h"
#include "tdocwindow.h"
#include "tmainframe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// From the frame's creation to its first painted turn with its documents.
double startUp(const Session *session)
{
    QElapsedTimer clock;
    clock.start();
    auto frame = std::make_unique<TMainFrame>();
    frame->show();
    if (session)
        reopenSession(*frame, *session);
    else
        frame->createDocWindow();
    QCoreApplication::processEvents();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

struct PaneFigures {
    double stall = 0;
    double full = 0;
};

PaneFigures openPane(const QString &folder, int files)
{
    TMainFrame frame;
    frame.show();
    QCoreApplication::processEvents();
    FolderPane *pane = frame.site()->folderPane();
    FolderModel *model = pane->model();
    EventLoopStalls meter;
    frame.site()->openFolder(folder);
    const QModelIndex root = pane->tree()->rootIndex();
    while (model->rowCount(root) < files && meter.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    PaneFigures figures;
    figures.full = double(meter.elapsed());
    // The view's layout of the new rows comes after them.
    const qint64 until = meter.elapsed() + 500;
    while (meter.elapsed() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    figures.stall = double(meter.stop());
    if (model->rowCount(root) < files)
        std::fprintf(stderr, "only %d of %d entries shown\n", model->rowCount(root), files);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    int files = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
    }
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    ScriptedPrompts prompts;

    const QTemporaryDir site;
    QByteArray page;
    while (page.size() < 20 * 1024)
        page += "<p>The quick brown fox jumps over the <a href=\"lazy.html\">lazy dog</a>.</p>\n";
    Session session;
    for (int i = 0; i < 10; ++i) {
        const QString path = site.filePath(QStringLiteral("page-%1.html").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return 1;
        session.documents.push_back(SessionDocument{path, 5000, 0, WindowShow::Maximized, {}});
    }
    session.active = 9;

    startUp(nullptr);
    std::vector<double> plain, withSession;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(startUp(nullptr));
        withSession.push_back(startUp(&session));
    }
    std::printf("start-up, %d rounds side by side: one new document %.1f ms, a session of 10 documents of 20 KiB "
                "%.1f ms (medians)\n",
                rounds, median(plain), median(withSession));

    const QTemporaryDir big;
    for (int i = 0; i < files; ++i) {
        QFile file(big.filePath(QStringLiteral("page-%1.html").arg(i, 6, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    std::vector<double> stalls, fulls;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        const PaneFigures figures = openPane(big.path(), files);
        stalls.push_back(figures.stall);
        fulls.push_back(figures.full);
    }
    std::printf("folder pane on %d files, %d rounds: all shown in %.0f ms, longest without an event-loop turn %.0f ms "
                "(medians)\n",
                files, int(stalls.size()), median(fulls), median(stalls));
    for (const QString &error : prompts.errors)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return 0;
}
