/*
 * Kills the program in the middle of typing and checks what a second start can bring back. A round
 * writes the page, types one text and waits, lets a separate process type a second text, and kills
 * the program at a random moment. Both starts share one temporary state folder, so the journal
 * left by the first is there for the second. One test judges the page saved after recovery; the
 * other replays the journals in this process and saves nothing. A round must leave no journal
 * behind, because the next one expects an exact number of them.
 */
#include "journal.h"
#include "testsupport.h"
#include "textfile.h"
#include "x11session.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Every character is ASCII, so toLatin1() gives one byte for each and lengths can be compared with
// file sizes. There are no angle brackets, so no tag is typed that the editor would close by
// itself.
QString randomText(QRandomGenerator &random, int length)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ");
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(letters.at(int(random.bounded(quint32(letters.size())))));
    return text;
}

// The program is killed while the user types; started again, it offers the
// text back, and what it recovers holds everything typed more than a second
// before the kill and nothing that was not typed. ORVANE_CRASH_ROUNDS sets
// how many times (a few by default; the by-hand run asks for 100).
TEST(CrashOnX11, KilledWhileTypingRecoversTheText)
{
    const int rounds
        = qEnvironmentVariableIsSet("ORVANE_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("ORVANE_CRASH_ROUNDS") : 3;
    const quint32 seed = qEnvironmentVariableIsSet("ORVANE_CRASH_SEED")
        ? quint32(qEnvironmentVariableIntValue("ORVANE_CRASH_SEED"))
        : QRandomGenerator::global()->generate();
    // Texts and pauses are all drawn from this one generator, in a fixed order: a draw added or
    // moved changes every later round of the same seed.
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    QTemporaryDir state;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    const QString page = dir.filePath(QStringLiteral("page.htm"));
    const QString recovery = state.path() + QStringLiteral("/orvane-html/recovery");
    int recovered = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1, seed %2").arg(round).arg(seed).toStdString());
        // The round number makes the page differ from round to round, so text left from an earlier
        // round cannot pass for this one's.
        const QByteArray original = "<p>" + QByteArray::number(round) + "</p>\n";
        writeBytes(page, original);
        // 5 to 24 characters, never none: the wait for the saved page below relies on a recovered
        // page differing from the original.
        const QString before = randomText(random, 5 + int(random.bounded(20)));
        const QString during = randomText(random, 10 + int(random.bounded(30)));
        {
            X11Session session(dir.path(), {page}, environment);
            ASSERT_TRUE(session.started());
            session.type(before);
            // Longer than the journal may take, then more keys while it dies.
            QThread::msleep(1500);
            // A process of its own, since start() returns at once and the kill can fall between
            // two keys. At 20 ms a key, 10 to 39 characters take roughly 0.2 to 0.8 s, and the
            // kill comes 0 to 599 ms after the start: before the first key, among them or after
            // the last.
            QProcess typing;
            typing.start(QStringLiteral("xdotool"),
                { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), during });
            QThread::msleep(random.bounded(600));
            session.kill();
            // xdotool must be done before the next session starts, or its remaining keys could
            // land in the new window.
            typing.waitForFinished();
        }
        ASSERT_EQ(QDir(recovery).entryList({QStringLiteral("journal-*")}, QDir::Files).size(), 1);

        // No file is named here, so the page can only come back through its journal.
        X11Session again(dir.path(), {}, environment);
        ASSERT_TRUE(again.started());
        ASSERT_TRUE(again.acceptErrorBox());  // "Recover" is the default
        ASSERT_FALSE(again.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[page\\.htm\\*\\]$")).isEmpty());
        EXPECT_EQ(readBytes(page), original);  // nothing written before the user saves
        again.focus(again.frameWindow());
        again.keys(QStringLiteral("ctrl+s"));
        ASSERT_TRUE(waitUntil([&] { return readBytes(page) != original; }));
        const QByteArray saved = readBytes(page);
        // The caret was at the start of the page, so the typed text stands before the original;
        // only with that ending in place does cutting by length leave the typed part.
        ASSERT_TRUE(saved.endsWith(original)) << saved.toStdString();
        const QByteArray typed = saved.left(saved.size() - original.size());
        // Bounded from both sides: with "abc12" typed before and "xyz" during, "abc12x" passes,
        // "abc1" has lost settled text, and "abc12z" holds something never typed in that order.
        EXPECT_TRUE(typed.startsWith(before.toLatin1()) && (before + during).toLatin1().startsWith(typed))
            << "typed before: " << before.toStdString() << ", during: " << during.toStdString()
            << ", recovered: " << typed.toStdString();
        // Saved: the journal is gone.
        EXPECT_TRUE(waitUntil(
            [&] { return QDir(recovery).entryList({ QStringLiteral("journal-*") }, QDir::Files).isEmpty(); }));
        if (!::testing::Test::HasFailure())
            ++recovered;
    }
    std::printf("recovered %d of %d rounds (seed %u)\n", recovered, rounds, seed);
}

// The same with two documents, one of 100 MB, both typed in: the journal of
// the large one begins from its file, copied while the user types.
// ORVANE_CRASH_LARGE_ROUNDS sets how many times (once by default).
TEST(CrashOnX11, KilledWhileTypingInALargeDocumentRecoversBoth)
{
    const int rounds = qEnvironmentVariableIsSet("ORVANE_CRASH_LARGE_ROUNDS")
        ? qEnvironmentVariableIntValue("ORVANE_CRASH_LARGE_ROUNDS")
        : 1;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QTemporaryDir dir;
    QTemporaryDir state;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    // This process calls orphanJournals() itself, so it needs the state folder in its own
    // environment as well as in the program's.
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QString small = dir.filePath(QStringLiteral("small.htm"));
    const QString large = dir.filePath(QStringLiteral("large.htm"));
    QByteArray line = "<p>a line of the large document</p>\n";
    QByteArray largeBytes;
    largeBytes.reserve(100 << 20);
    // Stops at the last whole line within 100,000,000 bytes: 2,777,777 lines of 36 bytes,
    // 99,999,972 in all. The 104,857,600 bytes reserved hold that without growing.
    while (largeBytes.size() + line.size() <= 100 * 1000 * 1000)
        largeBytes.append(line);
    writeBytes(large, largeBytes);
    int recovered = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        writeBytes(small, "<p>small</p>\n");
        const QString intoLarge = randomText(random, 5 + int(random.bounded(20)));
        const QString intoSmall = randomText(random, 5 + int(random.bounded(20)));
        const QString during = randomText(random, 10 + int(random.bounded(30)));
        {
            // The file named last gets the active window, so typing begins in the large one and
            // ctrl+F6 leads to the small one.
            X11Session session(dir.path(), {small, large}, environment);
            ASSERT_TRUE(session.started());
            ASSERT_FALSE(session.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[large\\.htm\\]$")).isEmpty());
            session.type(intoLarge);
            session.keys(QStringLiteral("ctrl+F6"));
            ASSERT_FALSE(session.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[small\\.htm\\]$")).isEmpty());
            session.type(intoSmall);
            QThread::msleep(1500);
            QProcess typing;
            typing.start(QStringLiteral("xdotool"),
                { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), during });
            QThread::msleep(random.bounded(600));
            session.kill();
            typing.waitForFinished();
        }
        {
            // What the next start offers back, read as it reads it.
            std::vector<OrphanJournal> found = orphanJournals();
            ASSERT_EQ(found.size(), 2u);
            // The journals may come in either order, so the path decides which checks apply.
            for (OrphanJournal &orphan : found) {
                ASSERT_EQ(orphan.replay(largestOpenableFile()).status, ReplayStatus::Replayed);
                if (orphan.info.path == large) {
                    // The large document had its last key well before the kill, so its length must
                    // match exactly; the later keys went to the small one.
                    EXPECT_EQ(orphan.fileBytes.size(), largeBytes.size() + intoLarge.size());
                    EXPECT_TRUE(orphan.fileBytes.startsWith(intoLarge.toLatin1()) && orphan.fileBytes.endsWith(line));
                } else {
                    ASSERT_EQ(orphan.info.path, small);
                    // 13 is the length of "<p>small</p>" with its line feed; what stands before it
                    // was typed.
                    const QByteArray typed = orphan.fileBytes.left(orphan.fileBytes.size() - 13);
                    EXPECT_TRUE(orphan.fileBytes.endsWith("<p>small</p>\n") && typed.startsWith(intoSmall.toLatin1())
                                && (intoSmall + during).toLatin1().startsWith(typed))
                        << typed.toStdString();
                }
            }
        }
        X11Session again(dir.path(), {}, environment);
        ASSERT_TRUE(again.started());
        ASSERT_TRUE(again.acceptErrorBox());
        // Recovered as modified documents; neither file was written.
        EXPECT_FALSE(
            again.waitForWindowMatching(QStringLiteral("^Orvane HTML  - \\[(large|small)\\.htm\\*\\]$")).isEmpty());
        EXPECT_EQ(readBytes(small), "<p>small</p>\n");
        // The size is enough to tell: the recovered text is at least 5 bytes longer than the file.
        EXPECT_EQ(QFileInfo(large).size(), largeBytes.size());
        again.kill();
        // Nothing was saved, so the journals are removed by hand once the program is dead; left
        // there, they would add to the two the next round expects.
        for (OrphanJournal &orphan : orphanJournals())
            orphan.discard();
        if (!::testing::Test::HasFailure())
            ++recovered;
    }
    qputenv("XDG_STATE_HOME", previousState);
    std::printf("recovered both documents in %d of %d rounds\n", recovered, rounds);
}

} // namespace
