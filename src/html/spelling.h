#pragma once

#include "backgroundwork.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <sys/types.h>

#include <deque>
#include <mutex>
#include <vector>

struct str_enchant_broker;
struct str_enchant_dict;

// The dictionaries words are spelled with, through Enchant and the
// dictionaries installed (hunspell's, and any other Enchant knows), one per
// language a page names in a lang= (an empty one stands for the desktop's
// language). Enchant itself and each dictionary are loaded on a thread of
// their own the first time a language is asked for, so neither the start nor
// a paint waits for them; until then that language's words are not checked.
// The personal word list and the words ignored are Enchant's own.
class SpellingDictionaries : public QObject {
    Q_OBJECT
public:
    enum class Status { Loading, Ready, Missing };
    enum class Verdict { Unknown, Right, Wrong };

    // `desktopLanguage` as a locale names it ("en_US"); empty: the system's.
    explicit SpellingDictionaries(QString desktopLanguage = {}, QObject *parent = nullptr);
    ~SpellingDictionaries() override;

    // The program's own, made at the first call and going with the
    // application.
    static SpellingDictionaries &shared();

    // Starts loading the dictionary of `lang` the first time.
    Status status(const QByteArray &lang);
    // Unknown while the language's dictionary is not ready, or in use on
    // the loading thread.
    Verdict check(const QByteArray &lang, const QString &word);
    // At most `most`, best first; none while the dictionary is not ready.
    QStringList suggestions(const QByteArray &lang, const QString &word, int most = 5);
    // Into the personal word list, for good; or for this run only.
    void addToDictionary(const QByteArray &lang, const QString &word);
    void ignore(const QByteArray &lang, const QString &word);
    // The dictionary a language is spelled with ("en_US"); empty until ready.
    QByteArray dictionaryOf(const QByteArray &lang) const;

Q_SIGNALS:
    // A dictionary was loaded or found missing, or a word was added or
    // ignored: what was marked may change.
    void changed();
    // Once for each language no dictionary is found for.
    void noted(const QString &note);

private:
    struct Loaded {
        QByteArray lang;
        QByteArray tag;
        str_enchant_dict *dict = nullptr;
    };
    struct Language {
        Status status = Status::Loading;
        QByteArray tag;
        str_enchant_dict *dict = nullptr;
        QHash<QString, bool> verdicts;
    };
    void loadNext();
    void finished(Loaded loaded);
    // On the loading thread, under `enchant_`.
    Loaded load(const QByteArray &lang);
    Language *ready(const QByteArray &lang);
    // Through Enchant's `add` (to the personal list or to the session).
    void addWord(const QByteArray &lang, const QString &word, void (*add)(str_enchant_dict *, const char *, ssize_t));

    QString desktopLanguage_;
    // Held by whoever calls Enchant; the painting side only tries it.
    std::mutex enchant_;
    str_enchant_broker *broker_ = nullptr;
    // Each dictionary Enchant handed out, once per request.
    std::vector<str_enchant_dict *> requested_;
    QHash<QByteArray, Language> languages_;
    std::deque<QByteArray> toLoad_;
    BackgroundWork work_;
};
