/*
 * Lists the files under a folder, searches them on several threads and hands over each file's
 * matches. runSiteSearch() drives it: a Walker collects the files, then threads draw them one by
 * one from a shared counter, take the text from disk or from an open document's snapshot, and
 * findHits() turns byte matches into lines, columns and excerpts. What gets skipped is tallied in
 * WalkCounts, one per thread while searching. The pattern exists in two byte forms, and a text has
 * to be searched with the one for its encoding.
 */
#include "sitesearch.h"

#include "textreplace.h"
#include "workers.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <set>
#include <string_view>
#include <unistd.h>
#include <utility>

QStringList WalkOptions::defaultInclude()
{
    return {QStringLiteral("*.htm"), QStringLiteral("*.html"), QStringLiteral("*.css"), QStringLiteral("*.js"),
            QStringLiteral("*.svg"), QStringLiteral("*.xml"), QStringLiteral("*.txt")};
}

QStringList WalkOptions::patternsOf(const QString &text)
{
    // A run of blanks and commas counts as one separator, so "*.htm, *.css" gives two patterns.
    // Empty text gives an empty list, which as an include list takes in every name.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

WalkCounts &WalkCounts::operator+=(const WalkCounts &other)
{
    files += other.files;
    unreadableFolders += other.unreadableFolders;
    unreadableFiles += other.unreadableFiles;
    binaryFiles += other.binaryFiles;
    largeFiles += other.largeFiles;
    linksOutside += other.linksOutside;
    return *this;
}

namespace {

// Patterns split by what they are compared with: those without a "/" against the bare name, the
// others against the path under the root. The split is made once, so that matches() need not look
// for the slash for each file.
struct Patterns {
    std::vector<std::string> names;
    std::vector<std::string> paths;

    explicit Patterns(const QStringList &patterns)
    {
        for (const QString &pattern : patterns)
            (pattern.contains(u'/') ? paths : names).push_back(QFile::encodeName(pattern).toStdString());
    }
    bool isEmpty() const { return names.empty() && paths.empty(); }
    bool matches(const std::string &name, const std::string &relative) const
    {
        for (const std::string &pattern : names) {
            if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
                return true;
        }
        for (const std::string &pattern : paths) {
            if (fnmatch(pattern.c_str(), relative.c_str(), FNM_CASEFOLD) == 0)
                return true;
        }
        return false;
    }
};

// One walk of one folder. Regular files and folders are taken first and links are put aside in
// links_; followLinks() works through those at the end. The set seen_ runs through both phases and
// is what keeps a file or folder from being taken twice.
class Walker {
public:
    Walker(const WalkOptions &options, WalkCounts &counts, const JobControl *control)
        : include_(options.include), exclude_(options.exclude), counts_(counts), control_(control)
    {
    }

    // Meant for one call per Walker, as the file list is moved out at the end and seen_ is not
    // emptied.
    std::vector<WalkedFile> walk(const QString &root)
    {
        const std::string native = QFile::encodeName(root).toStdString();
        char *real = realpath(native.c_str(), nullptr);
        struct stat info {};
        // A root that is missing or no folder counts as one unreadable folder and gives an empty
        // list. The resolved path comes from malloc, so it is freed on both ways out.
        if (!real || stat(real, &info) != 0 || !S_ISDIR(info.st_mode)) {
            free(real);
            ++counts_.unreadableFolders;
            return {};
        }
        rootReal_ = real;
        free(real);
        rootDisplay_ = root;
        // The root itself goes in first, so that a link inside it that leads back to it does not
        // start the walk over.
        seen_.insert({quint64(info.st_dev), quint64(info.st_ino)});
        walkFolder(native, std::string(), quint64(info.st_dev));
        followLinks();
        return std::move(files_);
    }

private:
    struct Entry {
        std::string name;
        unsigned char type = DT_UNKNOWN;
        ino_t inode = 0;
    };

    bool stopped() const { return control_ && control_->stopRequested(); }

    // Whether a link's target lies inside the folder.
    bool leadsInside(const std::string &path) const
    {
        char *real = realpath(path.c_str(), nullptr);
        if (!real)
            return false;
        const std::string_view target(real);
        // The prefix alone is not enough. With the root "/srv/site", "/srv/site2/a" starts the
        // same but has "2" where a "/" must follow, so it is outside, while "/srv/site/a" is
        // inside. A root of "/" already ends in the slash, hence the extra case.
        const bool inside = target == rootReal_ ||
                            (target.size() > rootReal_.size() && target.compare(0, rootReal_.size(), rootReal_) == 0 &&
                             (rootReal_.back() == '/' || target[rootReal_.size()] == '/'));
        free(real);
        return inside;
    }

    // Takes the files of one folder, then goes into its subfolders. `relative` is the path under
    // the root, empty for the root itself; `device` is the device of this folder, used for entries
    // whose listing gives only an inode.
    void walkFolder(const std::string &path, const std::string &relative, quint64 device)
    {
        DIR *dir = opendir(path.c_str());
        if (!dir) {
            ++counts_.unreadableFolders;
            return;
        }
        // The whole listing is read and the folder closed before going deeper, so a deep tree does
        // not hold one open descriptor per level.
        std::vector<Entry> entries;
        while (const dirent *entry = readdir(dir)) {
            // Hidden names, "." and ".." among them.
            if (entry->d_name[0] == '.')
                continue;
            entries.push_back({entry->d_name, entry->d_type, entry->d_ino});
        }
        closedir(dir);
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

        struct Folder {
            std::string path;
            std::string relative;
            quint64 device;
        };
        // Subfolders wait here until the loop over the entries is done, which puts a folder's own
        // files before those below it.
        std::vector<Folder> folders;
        for (const Entry &entry : entries) {
            if (stopped())
                return;
            const std::string entryPath = path + '/' + entry.name;
            const std::string entryRelative = relative.empty() ? entry.name : relative + '/' + entry.name;
            if (entry.type == DT_LNK) {
                // Taken after everything reached without links, so that a
                // file is known by its own path rather than a link's.
                if (leadsInside(entryPath))
                    links_.push_back({entryPath, entryRelative, entry.name});
                else
                    ++counts_.linksOutside;
                continue;
            }
            unsigned char type = entry.type;
            quint64 entryDevice = device;
            // The listing's inode together with the folder's device identifies a regular file
            // without a stat for each one.
            quint64 inode = quint64(entry.inode);
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (stat(entryPath.c_str(), &info) != 0) {
                    ++counts_.unreadableFiles;
                    continue;
                }
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                entryDevice = quint64(info.st_dev);
                inode = quint64(info.st_ino);
            }
            if (type == DT_DIR) {
                // Only the exclude patterns apply to folders. An include list such as "*.htm"
                // would otherwise shut out nearly every folder, and the files in it.
                if (!exclude_.matches(entry.name, entryRelative))
                    folders.push_back({entryPath, entryRelative, entryDevice});
                continue;
            }
            if (type == DT_REG)
                takeFile(entry.name, entryPath, entryRelative, entryDevice, inode);
        }
        for (const Folder &folder : folders) {
            if (stopped())
                return;
            // A folder's own device and inode, which a mount point changes.
            struct stat info {};
            if (stat(folder.path.c_str(), &info) != 0) {
                ++counts_.unreadableFolders;
                continue;
            }
            // Already walked by another path, so its files are in the list or were turned down
            // there.
            if (!seen_.insert({quint64(info.st_dev), quint64(info.st_ino)}).second)
                continue;
            walkFolder(folder.path, folder.relative, quint64(info.st_dev));
        }
    }

    // Adds a file if the patterns let it through and it is not in the list yet. An exclude pattern
    // wins over an include one: with "*.htm" included and "old*" excluded, "old.htm" is left out.
    void takeFile(const std::string &name, const std::string &path, const std::string &relative, quint64 device,
                  quint64 inode)
    {
        if ((!include_.isEmpty() && !include_.matches(name, relative)) || exclude_.matches(name, relative))
            return;
        // Entered only after the patterns have passed. A hard link with an excluded name thus
        // leaves the file free to be taken later under a name that is let in.
        if (!seen_.insert({device, inode}).second)
            return;
        // The shown path starts with the root as the caller gave it, while `path` keeps the native
        // bytes for opening, which need not survive a round trip through QString.
        files_.push_back(
            {rootDisplay_ + u'/' + QFile::decodeName(QByteArray::fromStdString(relative)), path, device, inode});
    }

    // The links leading inside the folder, which walking the folders they
    // lead to may add to.
    void followLinks()
    {
        // Goes by index and asks for the size each time round, because walkFolder() below can
        // append to links_ and move its storage.
        for (std::size_t i = 0; i < links_.size() && !stopped(); ++i) {
            // A copy for the same reason: a reference would dangle once the vector grows during
            // the walk.
            const Link link = links_[i];
            struct stat info {};
            if (stat(link.path.c_str(), &info) != 0) {
                ++counts_.linksOutside;
                continue;
            }
            // The patterns see the link's own name and path, not the target's. For a folder the
            // exclude test stands before the insert, so that an excluded link does not mark its
            // target as seen and hide it from another link.
            if (S_ISREG(info.st_mode)) {
                takeFile(link.name, link.path, link.relative, quint64(info.st_dev), quint64(info.st_ino));
            } else if (S_ISDIR(info.st_mode) && !exclude_.matches(link.name, link.relative) &&
                       seen_.insert({quint64(info.st_dev), quint64(info.st_ino)}).second) {
                walkFolder(link.path, link.relative, quint64(info.st_dev));
            }
        }
    }

    struct Link {
        std::string path;
        std::string relative;
        std::string name;
    };

    Patterns include_;
    Patterns exclude_;
    std::vector<Link> links_;
    WalkCounts &counts_;
    const JobControl *control_;
    // The root with its links resolved, which leadsInside() compares resolved targets with;
    // rootDisplay_ is the root as given, for the paths shown.
    std::string rootReal_;
    QString rootDisplay_;
    // Device and inode of the folders entered and the files taken, in one set for both.
    std::set<std::pair<quint64, quint64>> seen_;
    std::vector<WalkedFile> files_;
};

// Characters in `bytes` (UTF-8 or single-byte).
qsizetype characterCount(QByteArrayView bytes, Encoding encoding)
{
    // A single-byte text has one character for each byte, so nothing needs counting.
    if (encoding == Encoding::SingleByte)
        return bytes.size();
    qsizetype count = 0;
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the ones that start
    // a character. "é" is C3 A9: C3 counts, A9 does not, which makes one.
    for (const char byte : bytes)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// The start of the character at or before `position`.
qsizetype characterStartAt(QByteArrayView text, qsizetype position, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
            --position;
    }
    return position;
}

// How much of a long line the results show around its match.
constexpr qsizetype kShownBefore = 80;
constexpr qsizetype kShownAfter = 240;

} // namespace

std::vector<WalkedFile> walkFolder(const QString &root, const WalkOptions &options, WalkCounts &counts,
                                   const JobControl *control)
{
    return Walker(options, counts, control).walk(root);
}

// The pattern and the replacement are encoded twice because a character beyond ASCII has different
// bytes in the two forms. Both are made up front, so the searching threads share one SiteSearch
// and only read it.
SiteSearch::SiteSearch(const SiteQuery &query)
    : query_(query), utf8_(encodeForTextBuffer(query.pattern, Encoding::Utf8), Encoding::Utf8, query.options),
      singleByte_(encodeForTextBuffer(query.pattern, Encoding::SingleByte), Encoding::SingleByte, query.options),
      utf8Replacement_(encodeForTextBuffer(query.replacement, Encoding::Utf8)),
      singleByteReplacement_(encodeForTextBuffer(query.replacement, Encoding::SingleByte))
{
}

QString SiteSearch::replacementOf(QByteArrayView text, const TextMatch &match, Encoding encoding) const
{
    // For plain text the replacement stands as typed, so a "\1" in it stays those two characters.
    if (!forEncoding(encoding).isRegularExpression())
        return query_.replacement;
    // The groups are cut from the text's own bytes, so the template must be in the same encoding;
    // the result is decoded once it is put together.
    const QByteArray made =
        expandReplacement(encoding == Encoding::Utf8 ? utf8Replacement_ : singleByteReplacement_, text,
                          forEncoding(encoding).groups(text, match, 9));
    return decodeToText(made.constData(), made.size(), encoding);
}

quint64 bytesDigest(QByteArrayView bytes)
{
    // std::hash promises equal results for equal input only within one run of the program, so this
    // value is for comparing in memory and not for storing.
    return quint64(std::hash<std::string_view>()(std::string_view(bytes.data(), std::size_t(bytes.size()))));
}

FileBytes readFileBytes(const std::string &nativePath, qint64 sizeLimit)
{
    FileBytes file;
    // Not blocking: a FIFO put in a file's place must not hold up the search.
    FileDescriptor fd(open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Asked of the open descriptor, not of the path, so that type, size and identity belong to the
    // very file the bytes come from, even if the path is given another file meanwhile.
    struct stat info {};
    if (!fd.isOpen() || fstat(fd.get(), &info) != 0) {
        file.error = errno;
        file.status = file.error == ENOENT ? FileBytes::Status::Missing : FileBytes::Status::Unreadable;
        return file;
    }
    // Here `error` stays 0, since no call has failed.
    if (!S_ISREG(info.st_mode)) {
        file.status = FileBytes::Status::Unreadable;
        return file;
    }
    // Tested before the buffer is allocated, so a huge file costs no memory. A file of exactly the
    // limit is still read.
    if (info.st_size > sizeLimit) {
        file.status = FileBytes::Status::TooLarge;
        return file;
    }
    file.bytes = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
    if (!readExactly(fd.get(), file.bytes.data(), file.bytes.size(), 0)) {
        file.error = errno;
        // No half-filled buffer is handed on after a failed read.
        file.bytes.clear();
        file.status = FileBytes::Status::Unreadable;
        return file;
    }
    file.identity = identityOf(info);
    file.status = FileBytes::Status::Read;
    return file;
}

bool isBinary(QByteArrayView bytes)
{
    // UTF-16 text counts as binary too, since its ASCII characters each carry a zero byte.
    return std::memchr(bytes.data(), 0, std::size_t(bytes.size())) != nullptr;
}

// Each call adds one to exactly one counter: large, unreadable, binary or searched. A file that
// has vanished since the walk counts as unreadable.
ReadText readSiteFile(const std::string &nativePath, qint64 sizeLimit, WalkCounts &counts)
{
    ReadText text;
    FileBytes file = readFileBytes(nativePath, sizeLimit);
    if (file.status == FileBytes::Status::TooLarge) {
        ++counts.largeFiles;
        return text;
    }
    if (file.status != FileBytes::Status::Read) {
        ++counts.unreadableFiles;
        return text;
    }
    if (isBinary(file.bytes)) {
        ++counts.binaryFiles;
        return text;
    }
    text.identity = file.identity;
    // Has to come before load(), which is given the bytes by move.
    text.digest = bytesDigest(file.bytes);
    text.buffer = std::make_unique<TextBuffer>();
    text.buffer->load(std::move(file.bytes));
    text.read = true;
    ++counts.files;
    return text;
}

// Walks the matches from front to back and keeps the current line number as it goes, so that the
// newlines before a match are not counted again for the next one.
std::vector<SiteHit> findHits(const TextSearch &search, QByteArrayView text, Encoding encoding,
                              const JobControl *control, qsizetype most)
{
    std::vector<SiteHit> hits;
    if (!search.isUsable())
        return hits;
    // Handed into the search itself, so that a slow pattern on a long text can be given up before
    // it finds anything.
    const TextSearch::GoOn goOn = [control](qsizetype) { return !control || !control->stopRequested(); };
    qsizetype line = 1;
    qsizetype counted = 0;  // lines are counted up to here
    qsizetype lineStart = 0;
    qsizetype from = 0;
    // `from` may equal the text's size, which gives a pattern that can match nothing a try at the
    // very end, and an empty text one try.
    while (from <= text.size() && qsizetype(hits.size()) < most) {
        const std::optional<TextMatch> match = search.findForward(text, from, text.size() + 1, goOn);
        if (!match)
            break;
        const char *data = text.data();
        for (const char *at = data + counted;;) {
            const void *next = std::memchr(at, '\n', std::size_t(data + match->start - at));
            if (!next)
                break;
            ++line;
            at = static_cast<const char *>(next) + 1;
            lineStart = at - data;
        }
        counted = match->start;
        const void *breakAt = std::memchr(data + match->start, '\n', std::size_t(text.size() - match->start));
        const qsizetype lineEnd = breakAt ? static_cast<const char *>(breakAt) - data : text.size();

        SiteHit hit;
        hit.match = *match;
        hit.line = line;
        hit.column = characterCount(text.sliced(lineStart, match->start - lineStart), encoding) + 1;
        const qsizetype shownFrom = characterStartAt(text, std::max(lineStart, match->start - kShownBefore), encoding);
        // A match may run over several lines; only its part on the first one is shown and marked,
        // while hit.match keeps the whole.
        const qsizetype markEnd = std::min(match->end, lineEnd);
        const qsizetype shownTo = std::min(lineEnd, markEnd + kShownAfter);
        // At the line's end there is nothing to step back from, and on the last line the byte
        // there would lie past the text.
        const qsizetype shownEnd = shownTo < lineEnd ? characterStartAt(text, shownTo, encoding) : shownTo;
        const QString before = decodeToText(data + shownFrom, match->start - shownFrom, encoding);
        const QString marked = decodeToText(data + match->start, markEnd - match->start, encoding);
        // In malformed UTF-8 a long run of continuation bytes can take shownEnd back before the
        // mark's end; the max() keeps the length from going negative.
        const QString after = decodeToText(data + markEnd, std::max<qsizetype>(0, shownEnd - markEnd), encoding);
        hit.lineText = before + marked + after;
        // Taken from the decoded pieces, as byte offsets would not fit a QString once a character
        // has more than one byte.
        hit.markStart = before.size();
        hit.markLength = marked.size();
        hits.push_back(std::move(hit));
        from = search.after(text, *match);
    }
    // A stop may have cut the search short, and a partial list must not pass for the file's
    // matches.
    if (control && control->stopRequested())
        hits.clear();
    return hits;
}

SiteSearchOutcome runSiteSearch(const SiteSearchJob &job, JobControl &control,
                                const std::function<void(SiteFileHits &&)> &found,
                                const std::function<void(qsizetype)> &walked)
{
    SiteSearchOutcome outcome;
    const SiteSearch search(job.query);
    const std::vector<WalkedFile> files = walkFolder(job.root, job.walk, outcome.counts, &control);
    outcome.filesToSearch = qsizetype(files.size());
    if (walked)
        walked(outcome.filesToSearch);
    if (!search.isUsable() || control.stopRequested()) {
        outcome.stopped = control.stopRequested();
        return outcome;
    }

    // The threads draw indexes from `next`, so each file goes to one thread and a slow file holds
    // up only the thread that has it.
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> matched{0};
    std::atomic<qsizetype> matches{0};
    std::atomic<bool> full{false};
    // `found` hears one file at a time, whichever thread found it.
    std::mutex foundMutex;
    const auto goOn = [&] { return !control.stopRequested() && !full; };
    const unsigned threads = job.threads ? job.threads : workerCount(8);
    // One tally per thread, so that counting needs no lock; they are added up after the threads
    // are through.
    std::vector<WalkCounts> counts(threads);
    runOnThreads(threads, [&](unsigned thread) {
        for (qsizetype i = next++; i < qsizetype(files.size()) && goOn(); i = next++) {
            const WalkedFile &file = files[std::size_t(i)];
            SiteFileHits result;
            result.path = file.path;
            // An open document is known by device and inode, not by name, so it is found even when
            // the editor opened it by another path.
            const auto open = std::find_if(job.openTexts.begin(), job.openTexts.end(), [&](const OpenText &text) {
                return text.identity.exists() && text.identity.device == file.device && text.identity.inode == file.inode;
            });
            // Declared outside the branches because `text` may be a view into its buffer and is
            // used until the replacements are made.
            ReadText read;
            QByteArrayView text;
            if (open != job.openTexts.end()) {
                result.openPath = open->path;
                if (job.replacing)
                    result.snapshot = open->snapshot;
                result.encoding = open->encoding;
                text = open->snapshot.text;
                ++counts[thread].files;
            } else {
                read = readSiteFile(file.nativePath, job.walk.sizeLimit, counts[thread]);
                if (read.read) {
                    result.identity = read.identity;
                    result.digest = read.digest;
                    result.encoding = read.buffer->encoding();
                    text = read.buffer->gathered();
                }
            }
            if (open != job.openTexts.end() || read.read) {
                // The room is as of now; other threads may use it up meanwhile, so it is settled
                // again below.
                result.hits = findHits(search.forEncoding(result.encoding), text, result.encoding, &control,
                                       std::max<qsizetype>(0, job.mostHits - matches));
                if (job.replacing) {
                    for (SiteHit &hit : result.hits)
                        hit.replacementText = search.replacementOf(text, hit.match, result.encoding);
                }
                if (!result.hits.empty() && goOn()) {
                    // Taken only as far as the room left.
                    const qsizetype before = matches.fetch_add(qsizetype(result.hits.size()));
                    const qsizetype room = std::max<qsizetype>(0, job.mostHits - before);
                    if (qsizetype(result.hits.size()) >= room) {
                        result.hits.resize(std::size_t(room));
                        full = true;
                    }
                    if (!result.hits.empty()) {
                        ++matched;
                        const std::lock_guard<std::mutex> lock(foundMutex);
                        found(std::move(result));
                    }
                }
            }
            control.reportProgress(++done);
        }
    });
    for (const WalkCounts &each : counts)
        outcome.counts += each;
    outcome.filesMatched = matched;
    outcome.matches = std::min(qsizetype(matches), job.mostHits);
    outcome.full = full;
    outcome.stopped = control.stopRequested();
    return outcome;
}
