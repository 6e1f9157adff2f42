/*
 * Runs SpellingDictionaries against the real Enchant library and the dictionaries installed on the
 * machine, so en_US has to be present. A dictionary loads in the background once its language is
 * asked for, and the tests wait for it through the fixture before they rely on verdicts. They
 * cover how a language is matched to a dictionary, the checking of words and suggestions, the
 * personal list and the messages about missing dictionaries. The configuration folder is shared by
 * the suite, so a word added in one test stays in the personal list until the suite ends.
 */
#include "spelling.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = SpellingDictionaries::Status;
using Verdict = SpellingDictionaries::Verdict;

// Enchant keeps its personal word lists under $XDG_CONFIG_HOME/enchant: a
// folder of the test's own, set before Enchant first looks.
class Spelling : public testing::Test {
protected:
    // Runs once before the suite's first test, so no dictionary is created before the variable is
    // set.
    static void SetUpTestSuite()
    {
        config_ = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder on disk, with the word lists written to it.
        delete config_;
        config_ = nullptr;
    }

    // Asking for the status is what starts the load, and the wait keeps the event loop running so
    // that the result can arrive. After ten seconds it gives Loading, which makes the caller's
    // comparison fail instead of hanging the test.
    static Status loaded(SpellingDictionaries &dictionaries, const QByteArray &lang)
    {
        const bool done = QTest::qWaitFor([&] { return dictionaries.status(lang) != Status::Loading; }, 10000);
        return done ? dictionaries.status(lang) : Status::Loading;
    }

    // Takes the dictionary's name, such as "en_US", not the page's lang. A list that was never
    // written reads as empty.
    static QString personalList(const char *tag)
    {
        QFile file(config_->filePath(QStringLiteral("enchant/%1.dic").arg(QLatin1String(tag))));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QTemporaryDir *config_;
};

QTemporaryDir *Spelling::config_ = nullptr;

// A lang= as pages write it, and the dictionary it is spelled with (the
// machine has hunspell's en_US); the desktop's language stands in for none.
TEST_F(Spelling, FindsTheDictionaryOfALanguage)
{
    // Case, '-' or '_' and spaces around the name make no difference. A language that is named but
    // has no dictionary stays without one: "xx" is not replaced by the desktop's en_US. Another
    // region does fall back within its language, so en-GB gets en_US even on a German desktop.
    const struct {
        const char *desktop;
        const char *lang;
        const char *dictionary; // empty: none
    } rows[] = {
        {"en_US", "en", "en_US"},
        {"en_US", "en-US", "en_US"},
        {"en_US", "EN-us", "en_US"},
        {"en_US", " en_US ", "en_US"},
        {"de_DE", "en-GB", "en_US"}, // no en_GB here: the same language
        {"en_US", "", "en_US"},
        {"en_US.UTF-8", "", "en_US"},
        {"C", "", ""},
        {"en_US", "xx", ""},
        {"en_US", "de", ""},
        // What a page writes is no path to a file.
        {"en_US", "../en_US", ""},
        {"en_US", "en_US/../../x", "en_US"},
        {"en_US", "/usr/share/hunspell/en_US", ""},
        {"en_US", "e", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.desktop) + " / " + row.lang);
        // A new object for each row, so that no row finds a dictionary loaded by an earlier one.
        SpellingDictionaries dictionaries{QString::fromLatin1(row.desktop)};
        EXPECT_EQ(loaded(dictionaries, row.lang), *row.dictionary ? Status::Ready : Status::Missing);
        EXPECT_EQ(dictionaries.dictionaryOf(row.lang).toStdString(), std::string(row.dictionary));
    }
}

TEST_F(Spelling, ChecksWordsAndSuggests)
{
    SpellingDictionaries dictionaries{QStringLiteral("en_US")};
    // A word can't be judged before the load ends. Unknown keeps it apart from Wrong, so correct
    // words are not reported in the meantime.
    EXPECT_EQ(dictionaries.check("en", QStringLiteral("hello")), Verdict::Unknown) << "not loaded yet";
    ASSERT_EQ(loaded(dictionaries, "en"), Status::Ready);
    const struct {
        const char *word;
        Verdict verdict;
    } rows[] = {
        {"hello", Verdict::Right}, {"helo", Verdict::Wrong},     {"Paris", Verdict::Right},
        {"don't", Verdict::Right}, {"it’s", Verdict::Right},     {"colour", Verdict::Wrong},
        {"Hello", Verdict::Right}, {"wrld", Verdict::Wrong},     {"wörld", Verdict::Wrong},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(dictionaries.check("en", QString::fromUtf8(row.word)), row.verdict);
        // The second question can be answered from the verdict that was kept, which has to agree
        // with the first.
        EXPECT_EQ(dictionaries.check("en", QString::fromUtf8(row.word)), row.verdict) << "as kept";
    }
    const QStringList suggested = dictionaries.suggestions("en", QStringLiteral("wrld"));
    EXPECT_TRUE(suggested.contains(QStringLiteral("world"))) << suggested.join(u' ').toStdString();
    EXPECT_LE(suggested.size(), 5);
    EXPECT_EQ(dictionaries.suggestions("en", QStringLiteral("wrld"), 2).size(), 2);
    EXPECT_TRUE(dictionaries.suggestions("xx", QStringLiteral("wrld")).isEmpty());
}

// "Add to dictionary" writes Enchant's personal list, which a later run
// reads; "Ignore" lasts for this run only.
TEST_F(Spelling, AddsToThePersonalListAndIgnoresForTheRun)
{
    {
        SpellingDictionaries dictionaries{QStringLiteral("en_US")};
        ASSERT_EQ(loaded(dictionaries, "en"), Status::Ready);
        ASSERT_EQ(loaded(dictionaries, ""), Status::Ready);
        // Created after both loads, so only the two edits below are counted.
        QSignalSpy changed(&dictionaries, &SpellingDictionaries::changed);
        // These questions leave Wrong verdicts behind, so the later checks also show that adding
        // or ignoring a word replaces an answer already given.
        ASSERT_EQ(dictionaries.check("en", QStringLiteral("Orvanex")), Verdict::Wrong);
        ASSERT_EQ(dictionaries.check("", QStringLiteral("Orvanex")), Verdict::Wrong);
        ASSERT_EQ(dictionaries.check("en", QStringLiteral("zyxxyq")), Verdict::Wrong);
        dictionaries.addToDictionary("en", QStringLiteral("Orvanex"));
        dictionaries.ignore("en", QStringLiteral("zyxxyq"));
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(dictionaries.check("en", QStringLiteral("Orvanex")), Verdict::Right);
        EXPECT_EQ(dictionaries.check("", QStringLiteral("Orvanex")), Verdict::Right) << "the same dictionary";
        EXPECT_EQ(dictionaries.check("en", QStringLiteral("zyxxyq")), Verdict::Right);
        EXPECT_TRUE(personalList("en_US").contains(QStringLiteral("Orvanex")));
        EXPECT_FALSE(personalList("en_US").contains(QStringLiteral("zyxxyq")));
    }
    // The first object is gone by now, so this one knows only what was written to disk: the added
    // word is right, and the ignored one is wrong again.
    SpellingDictionaries later{QStringLiteral("en_US")};
    ASSERT_EQ(loaded(later, "en"), Status::Ready);
    EXPECT_EQ(later.check("en", QStringLiteral("Orvanex")), Verdict::Right);
    EXPECT_EQ(later.check("en", QStringLiteral("zyxxyq")), Verdict::Wrong);
}

// A language without a dictionary is said once, however often it is asked
// for.
TEST_F(Spelling, NotesAMissingDictionaryOnce)
{
    SpellingDictionaries dictionaries{QStringLiteral("C")};
    QSignalSpy noted(&dictionaries, &SpellingDictionaries::noted);
    ASSERT_EQ(loaded(dictionaries, ""), Status::Missing);
    ASSERT_EQ(loaded(dictionaries, "fr"), Status::Missing);
    for (int i = 0; i < 3; ++i) {
        dictionaries.status("");
        dictionaries.status("fr");
    }
    // Lets queued signals arrive before they are counted, so a repeated note would show up here
    // too.
    QCoreApplication::processEvents();
    ASSERT_EQ(noted.count(), 2);
    // The empty lang has a message of its own that names the desktop's setting; a lang from the
    // page is quoted instead. The order is that of the first requests.
    EXPECT_EQ(noted[0][0].toString().toStdString(), "Spelling is off: no dictionary for the desktop's language (C)");
    EXPECT_EQ(noted[1][0].toString().toStdString(), "No dictionary for \"fr\": its words are not checked");
    EXPECT_EQ(dictionaries.check("fr", QStringLiteral("bonjour")), Verdict::Unknown);
}

} // namespace
