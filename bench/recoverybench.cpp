// Recovering many documents after a crash: how long until every window holds
// its text, and the longest the frame goes without the event loop turning
// (a window that cannot paint). Journals as a dead program leaves them, each
// round in a folder of its own; figures are medians.
//
//   orvane-recoverybench [--rounds N] [--documents N] [--kib N]
//
// Defaults: 5 rounds of 200 documents of 4 KiB. Runs on the platform Qt is
// given (QT_QPA_PLATFORM); scripts/run-bench's Xvfb gives the real one.
#include "benchsupport.h"
#include "scriptedprompts.h"
#include "recovery.h"
#include "textfile.h"
#include "tmainframe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void leaveJournals(int documents, int kib)
{
    QDir().mkpath(recoveryFolderPath());
    QByteArray page;
    while (page.size() < kib * 1024)
        page += "<p>The quick brown fox jumps over the lazy dog.</p>\n";
    page.truncate(kib * 1024);
    for (int i = 0; i < documents; ++i) {
        const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/recovered-page-" + QByteArray::number(i) + ".htm";
        QFile journal(recoveryFolderPath() + QStringLiteral("/journal-%1.orvane").arg(i, 5, 10, QChar(u'0')));
        journal.open(QIODevice::WriteOnly);
        journal.write("orvane-html journal 1\npid 0000000001\nboot " + QByteArray(36, '-') + "\npath "
                      + QByteArray::number(path.size()) + '\n' + path
                      + "\nencoding single-byte windows-1252\nbreaks lf\nfile none\nbase "
                      + QByteArray::number(page.size()) + '\n' + page);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    int documents = 200;
    int kib = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--documents") == 0)
            documents = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--kib") == 0)
            kib = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    // The tests' scripted answers: Recover, each round.
    ScriptedPrompts prompts;
    std::vector<double> totals, stalls;
    for (int round = 0; round < rounds; ++round) {
        const QTemporaryDir state;
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        leaveJournals(documents, kib);
        prompts.recoverAnswers = {RecoverAnswer::Recover};
        auto *frame = new TMainFrame;
        frame->show();
        EventLoopStalls meter;
        offerRecovery(*frame);
        const qint64 total = meter.elapsed();
        stalls.push_back(double(meter.stop()));
        totals.push_back(double(total));
        // Gone without a question: the journals go with their windows.
        delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const QString &error : prompts.errors)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    std::printf("%d documents of %d KiB, %d rounds: all recovered in %.0f ms, longest without an event-loop turn "
                "%.0f ms (medians)\n",
                documents, kib, rounds, median(totals), median(stalls));
    return 0;
}
