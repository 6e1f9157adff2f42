/*
 * Tells whether words are spelled right in the languages of a page, using Enchant dictionaries
 * loaded as background jobs, one at a time. The first status call for a language queues it; load
 * finds a dictionary, and finished records the answer, signals it and starts the next load. Until
 * a language is ready, check answers Unknown, suggestions gives none and added words are dropped.
 * One mutex keeps loads and word calls apart, and verdicts are cached for each language so that a
 * repeated word needs neither the mutex nor Enchant.
 */
#include "spelling.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <enchant.h>

#include <algorithm>
#include <vector>

namespace {

// Verdicts kept for each language before they are all dropped.
constexpr qsizetype kMostVerdicts = 200000;

bool isAsciiLetters(const QByteArray &part)
{
    return std::all_of(part.begin(), part.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// "en-gb", "en_GB", "EN" as Enchant names dictionaries: "en_GB", "en".
// Anything else a page may write gives none: Enchant's providers make file
// names of it.
QByteArray dictionaryTag(const QByteArray &lang)
{
    QByteArray tag = lang.trimmed();
    // A locale's "en_US.UTF-8" or "de_DE@euro".
    tag = tag.split('.').value(0).split('@').value(0);
    tag.replace('-', '_');
    const QList<QByteArray> parts = tag.split('_');
    const QByteArray language = parts.value(0).toLower();
    // Only letters get through, so a lang such as "../x" gives no tag and never reaches Enchant.
    if (language.size() < 2 || language.size() > 8 || !isAsciiLetters(language))
        return {};
    // A region is two letters or three digits, after any script ("zh_Hant_TW").
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Parts that are no region are skipped and left out: "zh-Hant-TW" passes over "Hant" and
        // gives "zh_TW".
        const QByteArray &part = parts[i];
        if ((part.size() == 2 && isAsciiLetters(part)) ||
            (part.size() == 3 && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })))
            return language + '_' + part.toUpper();
    }
    return language;
}

void collectTag(const char *tag, const char *, const char *, const char *, void *found)
{
    static_cast<std::vector<QByteArray> *>(found)->push_back(tag);
}

} // namespace

SpellingDictionaries::SpellingDictionaries(QString desktopLanguage, QObject *parent)
    : QObject(parent), desktopLanguage_(desktopLanguage.isEmpty() ? QLocale::system().name() : std::move(desktopLanguage))
{
}

SpellingDictionaries::~SpellingDictionaries()
{
    // A load under way finishes first; its answer is dropped, not its
    // dictionary.
    work_.cancel();
    if (!broker_)
        return;
    // Dictionaries belong to their broker, so they are freed before it. The cancel above has to
    // come first, since a load writes both broker_ and requested_.
    for (str_enchant_dict *dict : requested_)
        enchant_broker_free_dict(broker_, dict);
    enchant_broker_free(broker_);
}

SpellingDictionaries &SpellingDictionaries::shared()
{
    // The application object owns the instance. The QPointer turns null when that deletes it, so a
    // later call makes a new one instead of using a dangling pointer.
    static QPointer<SpellingDictionaries> instance;
    if (!instance)
        instance = new SpellingDictionaries({}, QCoreApplication::instance());
    return *instance;
}

SpellingDictionaries::Status SpellingDictionaries::status(const QByteArray &lang)
{
    const auto found = languages_.constFind(lang);
    if (found != languages_.cend())
        return found->status;
    // Entered before it is loaded, so asking again while it waits finds the entry and does not
    // queue it twice.
    languages_.insert(lang, Language{});
    toLoad_.push_back(lang);
    // With a load under way nothing is started here: finished takes the next language from the
    // queue.
    if (!work_.isRunning())
        loadNext();
    return Status::Loading;
}

void SpellingDictionaries::loadNext()
{
    if (toLoad_.empty())
        return;
    const QByteArray lang = toLoad_.front();
    toLoad_.pop_front();
    work_.run([this, lang](JobControl &) { return load(lang); }, [this](Loaded loaded) { finished(std::move(loaded)); });
}

SpellingDictionaries::Loaded SpellingDictionaries::load(const QByteArray &lang)
{
    const std::lock_guard<std::mutex> hold(enchant_);
    if (!broker_)
        broker_ = enchant_broker_init();
    Loaded loaded{lang, {}, nullptr};
    if (!broker_)
        return loaded;
    const QByteArray wanted = dictionaryTag(lang.isEmpty() ? desktopLanguage_.toLatin1() : lang);
    QByteArray tag;
    // An exact match wins. An empty `lang` stands for the desktop's language, and a tag that gave
    // nothing is not looked up.
    if (!wanted.isEmpty() && enchant_broker_dict_exists(broker_, wanted.constData())) {
        tag = wanted;
    } else {
        // "en" or a region without a dictionary: one of the same language,
        // the desktop's region first.
        const QByteArray language = wanted.split('_').value(0);
        std::vector<QByteArray> tags;
        enchant_broker_list_dicts(broker_, collectTag, &tags);
        // Sorted so that the choice does not depend on the order Enchant lists them in. For
        // "en_ZA" with only "en_GB" and "en_US" there, a desktop in "en_US" gets that one, and a
        // desktop in "de_DE" gets "en_GB", the first.
        std::sort(tags.begin(), tags.end());
        const QByteArray desktop = dictionaryTag(desktopLanguage_.toLatin1());
        for (const QByteArray &candidate : tags) {
            if (language.isEmpty() || (candidate != language && !candidate.startsWith(language + '_')))
                continue;
            if (tag.isEmpty() || candidate == desktop)
                tag = candidate;
        }
    }
    if (tag.isEmpty())
        return loaded;
    loaded.dict = enchant_broker_request_dict(broker_, tag.constData());
    if (loaded.dict) {
        loaded.tag = tag;
        // Each successful request is noted, even when two languages get the same dictionary, so
        // that the destructor gives back as many as were asked for.
        requested_.push_back(loaded.dict);
    }
    return loaded;
}

void SpellingDictionaries::finished(Loaded loaded)
{
    Language &language = languages_[loaded.lang];
    language.dict = loaded.dict;
    language.tag = loaded.tag;
    language.status = loaded.dict ? Status::Ready : Status::Missing;
    if (!loaded.dict) {
        Q_EMIT noted(loaded.lang.isEmpty()
                         ? QStringLiteral("Spelling is off: no dictionary for the desktop's language (%1)").arg(desktopLanguage_)
                         : QStringLiteral("No dictionary for \"%1\": its words are not checked")
                               .arg(QString::fromUtf8(loaded.lang)));
    }
    Q_EMIT changed();
    loadNext();
}

SpellingDictionaries::Language *SpellingDictionaries::ready(const QByteArray &lang)
{
    const auto found = languages_.find(lang);
    // The pointer leads into languages_ and holds only until an entry is added there.
    return found != languages_.end() && found->status == Status::Ready ? &*found : nullptr;
}

SpellingDictionaries::Verdict SpellingDictionaries::check(const QByteArray &lang, const QString &word)
{
    Language *language = ready(lang);
    if (!language)
        return Verdict::Unknown;
    const auto known = language->verdicts.constFind(word);
    if (known != language->verdicts.cend())
        return *known ? Verdict::Right : Verdict::Wrong;
    // A dictionary loading meanwhile holds Enchant for some milliseconds:
    // the word waits for the next paint rather than the paint for it.
    std::unique_lock<std::mutex> hold(enchant_, std::try_to_lock);
    if (!hold.owns_lock())
        return Verdict::Unknown;
    const QByteArray utf8 = word.toUtf8();
    // Enchant answers 0 for a known word; any other answer, an error included, counts as wrong.
    const bool right = enchant_dict_check(language->dict, utf8.constData(), utf8.size()) == 0;
    if (language->verdicts.size() >= kMostVerdicts)
        language->verdicts.clear();
    language->verdicts.insert(word, right);
    return right ? Verdict::Right : Verdict::Wrong;
}

QStringList SpellingDictionaries::suggestions(const QByteArray &lang, const QString &word, int most)
{
    QStringList found;
    Language *language = ready(lang);
    if (!language)
        return found;
    // Waits for a load to finish, unlike check, which gives up at once.
    const std::lock_guard<std::mutex> hold(enchant_);
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char **list = enchant_dict_suggest(language->dict, utf8.constData(), utf8.size(), &count);
    for (size_t i = 0; i < count && found.size() < most; ++i)
        found << QString::fromUtf8(list[i]);
    if (list)
        enchant_dict_free_string_list(language->dict, list);
    return found;
}

void SpellingDictionaries::addToDictionary(const QByteArray &lang, const QString &word)
{
    addWord(lang, word, enchant_dict_add);
}

void SpellingDictionaries::ignore(const QByteArray &lang, const QString &word)
{
    addWord(lang, word, enchant_dict_add_to_session);
}

void SpellingDictionaries::addWord(const QByteArray &lang, const QString &word,
                                   void (*add)(str_enchant_dict *, const char *, ssize_t))
{
    Language *language = ready(lang);
    if (!language)
        return;
    {
        // The lock ends with this block, before changed() is emitted: a slot that asks for a word
        // again would otherwise meet a mutex its own thread holds.
        const std::lock_guard<std::mutex> hold(enchant_);
        const QByteArray utf8 = word.toUtf8();
        add(language->dict, utf8.constData(), utf8.size());
    }
    // Languages spelled with the same dictionary share its word lists.
    for (Language &other : languages_) {
        // Cached verdicts may now be out of date, so they go for each language on this dictionary,
        // the given one included.
        if (other.dict == language->dict)
            other.verdicts.clear();
    }
    Q_EMIT changed();
}

QByteArray SpellingDictionaries::dictionaryOf(const QByteArray &lang) const
{
    const auto found = languages_.constFind(lang);
    return found != languages_.cend() ? found->tag : QByteArray();
}
