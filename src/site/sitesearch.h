#pragma once

#include "backgroundwork.h"
#include "posixfile.h"
#include "textbuffer.h"
#include "textsearch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Which files of a folder a search in files reads. Names are matched as
// shell patterns, in any case; a pattern with a "/" is matched against the
// path under the folder instead. An exclude pattern that matches a folder
// leaves out all of it.
struct WalkOptions {
    QStringList include = defaultInclude();
    QStringList exclude;
    // Larger files are left out, and counted.
    qint64 sizeLimit = kDefaultSizeLimit;

    static constexpr qint64 kDefaultSizeLimit = 32 * 1024 * 1024;
    static QStringList defaultInclude();
    // "*.htm *.html, *.css" as its patterns: split at spaces and commas.
    static QStringList patternsOf(const QString &text);
};

// A file the walk found, with the path it was reached by under the folder.
struct WalkedFile {
    QString path;
    std::string nativePath;
    quint64 device = 0;
    quint64 inode = 0;
};

// What the walk and the search left out, for the summary.
struct WalkCounts {
    qsizetype files = 0;              // files searched
    qsizetype unreadableFolders = 0;
    qsizetype unreadableFiles = 0;
    qsizetype binaryFiles = 0;        // files holding a NUL byte
    qsizetype largeFiles = 0;         // over the size limit
    qsizetype linksOutside = 0;       // symbolic links leading out of the folder, or nowhere
    WalkCounts &operator+=(const WalkCounts &other);
};

// The files under `root` that `options` take in, in a stable order (each
// folder's names sorted, files before its subfolders). Hidden names (".git"
// among them) are left out. A symbolic link is followed only where it leads
// to something inside the folder, and after everything reached without
// links; a file or folder reached twice (through links, hard links or a loop
// of them) is taken once, by the first path, so that no replace rewrites
// one twice or a file outside the folder.
std::vector<WalkedFile> walkFolder(const QString &root, const WalkOptions &options, WalkCounts &counts,
                                   const JobControl *control = nullptr);

// What a search in files looks for: the pattern as typed, and how.
struct SiteQuery {
    QString pattern;
    SearchOptions options;
    // For a replace: what each match becomes (\0-\9 for a regular
    // expression's groups, as the find bar reads them).
    QString replacement;
};

// The pattern in each of the two forms a text is held in.
class SiteSearch {
public:
    explicit SiteSearch(const SiteQuery &query);
    const TextSearch &forEncoding(Encoding encoding) const
    {
        return encoding == Encoding::Utf8 ? utf8_ : singleByte_;
    }
    // Why the pattern cannot be used, or empty.
    QString error() const { return utf8_.error(); }
    bool isUsable() const { return utf8_.isUsable(); }
    const SiteQuery &query() const { return query_; }
    // What replaces `match` of `text`, as characters.
    QString replacementOf(QByteArrayView text, const TextMatch &match, Encoding encoding) const;

private:
    SiteQuery query_;
    TextSearch utf8_;
    TextSearch singleByte_;
    QByteArray utf8Replacement_;
    QByteArray singleByteReplacement_;
};

// The most matches a search in files lists (and a replace makes): a pattern
// that matches everywhere must not fill the memory with its lines.
constexpr qsizetype kMostSiteHits = 500000;

// A match as the results show it.
struct SiteHit {
    TextMatch match;           // bytes of the text as the editor holds it
    qsizetype line = 1;        // from 1
    qsizetype column = 1;      // from 1, in characters
    QString lineText;          // the line, cut around the match when long
    qsizetype markStart = 0;   // the match within lineText, in UTF-16 units
    qsizetype markLength = 0;
    QString replacementText;   // for a replace: what the match becomes
};

// The matches of one file, in order.
struct SiteFileHits {
    QString path;
    // The open document searched instead of the file: its name there.
    QString openPath;
    // The file as it was read (none for an open document), and a digest of
    // its bytes: a replace checks both before it writes.
    FileIdentity identity;
    quint64 digest = 0;
    // The text searched, in its encoding, for an open document; a replace
    // there goes ahead only while the document still holds it.
    TextBuffer::Snapshot snapshot;
    Encoding encoding = Encoding::Utf8;
    std::vector<SiteHit> hits;
};

// An open document a search in files reads instead of its file.
struct OpenText {
    QString path;
    FileIdentity identity;  // of its file, to know it in the walk
    TextBuffer::Snapshot snapshot;
    Encoding encoding = Encoding::Utf8;
};

// A file's bytes as they are on disk, unless it is not there, not a
// regular file, unreadable (`error` says why) or larger than the limit.
struct FileBytes {
    enum class Status { Read, Missing, Unreadable, TooLarge };
    Status status = Status::Unreadable;
    QByteArray bytes;
    FileIdentity identity;
    int error = 0;
};
FileBytes readFileBytes(const std::string &nativePath, qint64 sizeLimit);
// Whether the bytes hold a NUL: a file that is no text.
bool isBinary(QByteArrayView bytes);

// The file's bytes as the editor reads them, unless the file is left out:
// not a regular file, unreadable, binary or over the limit (then counted and
// none is given).
struct ReadText {
    bool read = false;
    FileIdentity identity;
    quint64 digest = 0;
    std::unique_ptr<TextBuffer> buffer;
};
ReadText readSiteFile(const std::string &nativePath, qint64 sizeLimit, WalkCounts &counts);

// The matches of `search` in `text`, with lines and columns, up to `most`
// of them; none when the control asks to stop.
std::vector<SiteHit> findHits(const TextSearch &search, QByteArrayView text, Encoding encoding,
                              const JobControl *control = nullptr, qsizetype most = kMostSiteHits);

// The digest a replace compares the bytes it reads with.
quint64 bytesDigest(QByteArrayView bytes);

// A search in files, run on several threads: walks the folder, then searches
// each file (or the open document holding it). `found` hears each file with
// matches, one at a time, on one of the searching threads, in no fixed order.
struct SiteSearchJob {
    QString root;
    WalkOptions walk;
    SiteQuery query;
    std::vector<OpenText> openTexts;
    // Each hit is given its replacement, and an open document's result the
    // text it was found in.
    bool replacing = false;
    qsizetype mostHits = kMostSiteHits;
    unsigned threads = 0;  // 0: as many as the machine has, up to 8
};
struct SiteSearchOutcome {
    WalkCounts counts;
    qsizetype filesToSearch = 0;
    qsizetype filesMatched = 0;
    qsizetype matches = 0;
    bool stopped = false;
    // The search ended at `mostHits` matches.
    bool full = false;
};
// `walked`, when given, hears how many files there are to search once the
// walk is done.
SiteSearchOutcome runSiteSearch(const SiteSearchJob &job, JobControl &control,
                                const std::function<void(SiteFileHits &&)> &found,
                                const std::function<void(qsizetype)> &walked = {});
