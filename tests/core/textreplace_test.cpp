// Replace-all and its compact undo step, byte for byte against a plain model:
// the walk in pieces of every small size, and the document's undo, redo and
// cancel around it.
#include "textreplace.h"
#include "textsearch.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Built from a std::string with its size, so that a "..."s literal keeps its NUL bytes; built from
// a plain char pointer, the array would end at the first of them.
QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// One replace-all without its expected result, which replacedModel() works out. The model puts the
// replacement in as it stands, so a row here must not use group references such as \1; those have
// their own test with results written by hand.
struct ReplaceRow {
    const char *name;
    QByteArray text;
    QByteArray pattern;
    SearchOptions options;
    QByteArray replacement;
};

const SearchOptions kPlain{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::PlainText};
const SearchOptions kAnyCase{Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::PlainText};
const SearchOptions kRegex{Qt::CaseSensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};

// Stored bytes: line breaks are single '\n' as the buffer keeps them.
std::vector<ReplaceRow> replaceRows()
{
    // A row has to match at least once, as the walk test asserts that before it goes on. The
    // document test runs these rows too and adds larger ones.
    return {
        {"longer", "a cat, a cat.", "cat", kPlain, "tiger"},
        {"shorter", "<b>x</b><b>y</b>", "</b>", kPlain, "/"},
        {"toNothing", "<b>x</b><b>y</b>", "<b>", kPlain, ""},
        {"atStartAndEnd", "abXabXab", "ab", kPlain, "Q"},
        {"adjacent", "aaaa", "a", kPlain, "bb"},
        {"adjacentPairs", "ababab", "ab", kPlain, "ba"},
        {"wholeText", "same", "same", kPlain, "other"},
        {"acrossLineBreaks", "one\ntwo\nthree\n", "e\nt", kPlain, "e | t"},
        {"lineBreakIn", "a,b,c", ",", kPlain, "\n"},
        {"nulBytes", bytesOf("a\0b\0\0c"s), bytesOf("\0"s), kPlain, "--"},
        {"nulInReplacement", "x.y.z", ".", kPlain, bytesOf("\0\0"s)},
        {"holdsThePattern", "a a", "a", kPlain, "aa"},
        {"caseDiffers", "Table table TABLE", "table", kAnyCase, "desk"},
        {"utf8", "h\xc3\xa9llo h\xc3\xa9llo", "\xc3\xa9", kPlain, "e"},
        {"regexVaryingLength", "<td>1</td><td>22</td><td></td>x", "<td>[0-9]*</td>", kRegex, "<td/>"},
        {"regexEmptyMatches", "ab\ncd\n\nef", "^", kRegex, "> "},
        {"regexEmptyAndNot", "xaxxbx", "x*", kRegex, "-"},
        {"regexAcrossLines", "a\nb\nc", "a\nb", kRegex, "ab"},
    };
}

// What the text is after the replacements, the obvious way.
QByteArray replacedModel(const QByteArray &text, const std::vector<TextMatch> &matches, const QByteArray &replacement)
{
    // `copied` is the end of the last match in the original text, so the matches must come in
    // order and not overlap. For "a cat, a cat." with matches 2 to 5 and 9 to 12 it puts together
    // "a ", "tiger", ", a ", "tiger" and the final ".".
    QByteArray out;
    qsizetype copied = 0;
    for (const TextMatch &match : matches) {
        out += text.mid(copied, match.start - copied) + replacement;
        copied = match.end;
    }
    return out + text.mid(copied);
}

// Runs a walk over `text` in pieces of at most `span` bytes.
QByteArray walked(ReplacementWalk &walk, QByteArray text, qsizetype span)
{
    // `text` is the caller's copy and changes in step with the walk, so a piece's position counts
    // in the text as the earlier pieces left it, not in the original.
    while (!walk.atEnd()) {
        const ReplacementWalk::Piece piece = walk.nextPiece(span);
        EXPECT_GE(piece.position, 0);
        EXPECT_LE(piece.position + piece.length, text.size());
        // The new bytes are made from a view into `text`, so this has to come before the replace
        // below changes those bytes.
        const QByteArray made = walk.make(QByteArrayView(text).sliced(piece.position, piece.length));
        // Compared only after make(): the piece that calls itself the last must be the one that
        // brings the walk to its end, and no other may.
        EXPECT_EQ(piece.last, walk.atEnd());
        text.replace(piece.position, piece.length, made);
    }
    return text;
}

// Each row goes forward and back at each span, and the result may not depend on how the walk was
// cut. The way back starts from the forward walk's own result and needs only the record and that
// text.
TEST(ReplacementWalk, EveryPieceSizeGivesTheModelAndTakesItBack)
{
    for (const ReplaceRow &row : replaceRows()) {
        SCOPED_TRACE(row.name);
        const TextSearch search(row.pattern, documentEncoding(row.text), row.options);
        // The end given is one past the size, which leaves room for an empty match that starts at
        // the very end of the text.
        const std::vector<TextMatch> matches = search.matches(row.text, 0, row.text.size() + 1);
        // A row that matched nothing would agree with the model without testing anything.
        ASSERT_FALSE(matches.empty());
        const auto record = replacementsOf(search, row.text, matches, row.replacement);
        EXPECT_EQ(record->count(), qsizetype(matches.size()));
        const QByteArray model = replacedModel(row.text, matches, row.replacement);
        // A span of 0 or 1 is shorter than most matches, yet the walk still has to move on, or the
        // loop in walked() would not end. 1000 is more than any of these texts is long.
        for (const qsizetype span : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(1000)}) {
            SCOPED_TRACE(span);
            // The middle of the text may lie inside a match. In "wholeText" it is 2, within the
            // match 0 to 4, and a position inside a match goes to the end of its replacement, here
            // 5.
            const qsizetype caret = row.text.size() / 2;
            ReplacementWalk replace(*record, ReplacementWalk::Way::Replace, record->count(), 0, caret);
            const QByteArray result = walked(replace, row.text, span);
            EXPECT_EQ(result, model);
            EXPECT_EQ(replace.caret(), record->positionAfter(caret));
            // The start of the text stays where it is even when a match begins there, as in
            // "atStartAndEnd": only what lies after a match's start is moved.
            EXPECT_EQ(replace.anchor(), 0);
            ReplacementWalk back(*record, ReplacementWalk::Way::TakeBack, record->count(), 0, 0);
            EXPECT_EQ(walked(back, result, span), row.text);

            // Cut short after some matches, and taken back from there.
            for (qsizetype limit = 0; limit <= record->count(); ++limit) {
                // The limit counts matches from the front, and the walk back is given the same
                // limit, as the text holds only that many replacements. A limit of 0 has to leave
                // the text alone both ways.
                ReplacementWalk part(*record, ReplacementWalk::Way::Replace, limit, 0, 0);
                const std::vector<TextMatch> first(matches.begin(), matches.begin() + limit);
                const QByteArray partial = walked(part, row.text, span);
                EXPECT_EQ(partial, replacedModel(row.text, first, row.replacement)) << limit;
                ReplacementWalk partBack(*record, ReplacementWalk::Way::TakeBack, limit, 0, 0);
                EXPECT_EQ(walked(partBack, partial, span), row.text) << limit;
            }
        }
    }
}

TEST(ReplacedMatches, KeepsTheHeldBytesOnceWhenAllAreTheSame)
{
    ReplacedMatches same("x");
    ReplacedMatches differing("x");
    for (int i = 0; i < 10000; ++i) {
        same.add(i * 10, "word");
        differing.add(i * 10, i % 2 ? "word" : "WORD");
    }
    // A gap of 6 takes one byte; four held bytes each are kept only when
    // they differ.
    EXPECT_LT(same.bytesHeld(), 10000 * 2);
    // One byte for the gap and four for the held word make at least 50000 bytes for 10000 matches,
    // where the record with equal words stays below 20000.
    EXPECT_GT(differing.bytesHeld(), 10000 * 5);
    qsizetype index = 0;
    // The reader gives the matches in the order they were added, with their starts added up again
    // from the gaps. Even indexes hold "WORD", odd ones "word".
    for (ReplacedMatches::Reader reader(differing); !reader.atEnd(); ++index) {
        const ReplacedMatches::Match match = reader.next();
        EXPECT_EQ(match.start, index * 10);
        EXPECT_EQ(match.held, QByteArrayView(index % 2 ? "word" : "WORD"));
    }
    // Without this a reader that ended early would pass, as the checks in the loop run only for
    // the matches it gives.
    EXPECT_EQ(index, 10000);
}

TEST(ReplacedMatches, KeepsEachReplacementOnlyWhenTheyDiffer)
{
    // Here add() is given the made bytes for each match, in place of the "x" the record was built
    // with. Even so, as long as they are all equal the cost per match must stay below two bytes.
    ReplacedMatches same("x");
    ReplacedMatches differing("x");
    for (int i = 0; i < 10000; ++i) {
        same.add(i * 10, "word", "made");
        differing.add(i * 10, "word", i % 3 ? "made" : "longer made");
    }
    EXPECT_LT(same.bytesHeld(), 10000 * 2);
    EXPECT_GT(differing.bytesHeld(), 10000 * 5);
    qsizetype index = 0;
    // The growth from all matches before the current one. The first makes 11 bytes from 4, so the
    // shift becomes 7 and the match at 10 is found at 17; that one makes 4 from 4 and leaves the
    // shift at 7.
    qsizetype shift = 0;
    for (ReplacedMatches::Reader reader(differing); !reader.atEnd(); ++index) {
        const ReplacedMatches::Match match = reader.next();
        EXPECT_EQ(match.start, index * 10);
        EXPECT_EQ(match.held, QByteArrayView("word"));
        EXPECT_EQ(match.made, QByteArrayView(index % 3 ? "made" : "longer made"));
        EXPECT_EQ(differing.positionAfter(match.start), match.start + shift);
        // One byte into a match counts as inside it and goes to the end of the made bytes: 11
        // becomes 17 + 4 = 21. The shift is added to only after both checks, since a match does
        // not move its own start.
        EXPECT_EQ(differing.positionAfter(match.start + 1), match.start + shift + match.made.size());
        shift += match.made.size() - match.held.size();
    }
    EXPECT_EQ(index, 10000);
}

TEST(TextReplace, RegularExpressionReplacementsInsertTheGroups)
{
    const SearchOptions anyCaseRegex{Qt::CaseInsensitive, WordMatch::Anywhere, PatternSyntax::RegularExpression};
    const SearchOptions wordRegex{Qt::CaseSensitive, WordMatch::WholeWords, PatternSyntax::RegularExpression};
    const struct {
        const char *name;
        QByteArray text;
        QByteArray pattern;
        SearchOptions options;
        QByteArray replacement;
        // Written out by hand, as the plain model knows no groups. With "(a)|(b)" on "ab" and
        // [\1|\2], the first match leaves group 2 empty and gives "[a|]", the second gives "[|b]".
        // Only one digit is read, so \10 is group 1 and then a "0".
        QByteArray result;
    } rows[] = {
        {"headings", R"(<h1 class="title">A</h1><h2 class="title">B</h2>)", R"(<h([1-6]) class="title">)", kRegex,
         R"(<h\1>)", "<h1>A</h1><h2>B</h2>"},
        {"wholeMatch", "a1 b2", "[a-z][0-9]", kRegex, R"([\0])", "[a1] [b2]"},
        {"groupsSwapped", "key=value; k=v", R"(([a-z]+)=([a-z]+))", kRegex, R"(\2=\1)", "value=key; v=k"},
        {"groupTwice", "ab", "(a)", kRegex, R"(\1\1)", "aab"},
        {"backslash", "x", "x", kRegex, R"(a\\b)", R"(a\b)"},
        {"backslashThenDigit", "x", "x", kRegex, R"(\\1)", R"(\1)"},
        {"groupThatTookNoPart", "ab", "(a)|(b)", kRegex, R"([\1|\2])", "[a|][|b]"},
        {"groupThatDoesNotExist", "ab", "(a)", kRegex, R"([\5])", "[]b"},
        {"otherEscapesStay", "ab", "a", kRegex, R"(\n\t\x)", R"(\n\t\xb)"},
        {"trailingBackslash", "ab", "a", kRegex, R"(-\)", R"(-\b)"},
        {"oneDigitOnly", "ab", "(a)", kRegex, R"(\10)", "a0b"},
        {"noBackslash", "aXa", "a", kRegex, "b", "bXb"},
        {"emptyGroup", "ab", "(x*)a", kRegex, R"([\1])", "[]b"},
        {"emptyMatchesAtLineStarts", "ab\ncd", "^(.)?", kRegex, R"(<\1>)", "<a>b\n<c>d"},
        {"wordBoundaryInItsPlace", "one two", R"(\b(\w+)\b)", kRegex, R"([\1])", "[one] [two]"},
        {"notAWordBoundaryInItsPlace", "ab b", R"(\B(b))", kRegex, R"([\1])", "a[b] b"},
        {"lineEndInItsPlace", "ab\nab", "(b)$", kRegex, R"(\1.)", "ab.\nab."},
        {"caseAsFound", "cat Cat", "(CAT)", anyCaseRegex, R"(<\1>)", "<cat> <Cat>"},
        {"wholeWords", "ab xab ab", "(a)b", wordRegex, R"([\1])", "[a] xab [a]"},
        {"utf8", "h\xc3\xa9llo", "h(.)", kRegex, R"(\1)", "\xc3\xa9llo"},
        {"nul", QByteArray("a\0b", 3), "a(.)b", kRegex, R"(\1\1)", QByteArray("\0\0", 2)},
        {"plainTextIsLiteral", "a1", "a", kPlain, R"(\0\1\\)", R"(\0\1\\1)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TextSearch search(row.pattern, documentEncoding(row.text), row.options);
        ASSERT_TRUE(search.isUsable()) << search.error().toStdString();
        // The callback is asked whether to go on; one that answers true throughout lets the search
        // finish, and the record is then not null.
        const auto record = findReplacements(search, row.text, row.replacement, [](qsizetype) { return true; });
        ASSERT_NE(record, nullptr);
        ReplacementWalk walk(*record, ReplacementWalk::Way::Replace, record->count(), 0, 0);
        const QByteArray result = walked(walk, row.text, 1000);
        EXPECT_EQ(result, row.result);
        ReplacementWalk back(*record, ReplacementWalk::Way::TakeBack, record->count(), 0, 0);
        // Taken back at the smallest piece size but one, though the made bytes may have another
        // length at each match.
        EXPECT_EQ(walked(back, result, 1), row.text);

        // Replace, one match: the same as its part of the replace-all.
        const std::vector<TextMatch> matches = search.matches(row.text, 0, row.text.size() + 1);
        ASSERT_FALSE(matches.empty());
        // The groups of a single match have to be found with the text around it in view. In "ab b"
        // the pattern \B(b) matches the "b" at 1 only because of the "a" before it; cut out on its
        // own, that "b" would not match.
        const auto first = replacementsOf(search, row.text, {matches.front()}, row.replacement);
        EXPECT_EQ(ReplacedMatches::Reader(*first).next().made, ReplacedMatches::Reader(*record).next().made);
    }
}

// Large enough for several pieces of the document's replace-all, with CR LF
// line breaks, NUL bytes and bytes past ASCII in the file.
QByteArray largeFile()
{
    // The number runs from 0 to 999, so matches that take it in hold differing bytes of one to
    // three digits. Each line adds 12 more bytes after it, and the loop ends at the first line
    // that reaches 3 MiB.
    QByteArray file;
    for (int i = 0; file.size() < 3 * 1024 * 1024; ++i)
        file += "<td>" + QByteArray::number(i % 1000) + bytesOf("</td>\0caf\xe9\r\n"s);
    return file;
}

TEST(TextReplace, DocumentUndoRedoAndCancelAreByteExact)
{
    std::vector<ReplaceRow> rows = replaceRows();
    rows.push_back({"largeLonger", largeFile(), "</td>", kPlain, "</td >"});
    // This row takes out a NUL from every line, so the text only gets shorter and nothing is put
    // in its place.
    rows.push_back({"largeToNothing", largeFile(), bytesOf("\0"s), kPlain, ""});
    rows.push_back({"largeRegex", largeFile(), "<td>[0-9]+", kRegex, "<td>#"});
    // The pattern begins with a single '\n' although the file has CR LF, as the search runs over
    // the stored bytes. Only lines whose number starts with 1 match, which leaves gaps of very
    // different lengths between matches.
    rows.push_back({"largeAcrossLines", largeFile(), "\n<td>1", kPlain, "\n<td>one"});
    for (const ReplaceRow &row : rows) {
        SCOPED_TRACE(row.name);
        TextDocument document;
        document.load(row.text);
        // One step to redo before, which a cancelled replace-all must keep.
        document.replace(0, 0, "<!-- -->", EditHistory::Kind::Other);
        // Leaves the document unmodified with nothing to undo and one step to redo, the state that
        // the checks after a cancel expect to find again.
        document.undo();
        const QByteArray file = document.buffer().fileBytes();
        // `file` has the line breaks the file came with, `stored` the single '\n' of the buffer.
        // Both are copies, as they are compared long after the document has changed.
        const QByteArray stored = document.gatheredBytes().toByteArray();
        // Each end lies one byte inside the text. In "wholeText" both fall within the match, and
        // positions 1 and 3 would both move to 5, so mapping them back could not tell them apart;
        // the old selection has to be kept.
        document.setSelection(1, stored.size() - 1);

        const TextSearch search(row.pattern, document.buffer().encoding(), row.options);
        const std::vector<TextMatch> matches = search.matches(stored, 0, stored.size() + 1);
        const QByteArray model = replacedModel(stored, matches, row.replacement);
        // Finds the matches again on its own instead of taking the list above, so the counts
        // compared below come from two separate calls.
        const auto record = findReplacements(search, stored, row.replacement, [](qsizetype) { return true; });
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->count(), qsizetype(matches.size()));

        // Cancelled before any piece, and after one where there are more:
        // as before, history and all.
        for (const bool onePiece : {false, true}) {
            SCOPED_TRACE(onePiece);
            // The same record is begun twice here and cancelled, then once more below and
            // finished, so replacing must leave the record as it was.
            document.beginReplacing(record);
            // Only a text above 1 MiB is sure to have pieces left after the first. A short one
            // could be done in a single call, and then there would be nothing to cancel.
            if (onePiece && stored.size() > 1024 * 1024) {
                EXPECT_FALSE(document.continueReplacing(1));
            }
            // Has to be ignored, which shows in the unchanged file bytes after the cancel.
            document.replace(0, 0, "typed", EditHistory::Kind::Typing);
            EXPECT_FALSE(document.undo()) << "no other edit while replacing";
            EXPECT_FALSE(document.redo());
            document.cancelReplacing();
            EXPECT_FALSE(document.isReplacing());
            EXPECT_EQ(document.buffer().fileBytes(), file);
            EXPECT_FALSE(document.canUndo());
            EXPECT_TRUE(document.canRedo());
            EXPECT_FALSE(document.isModified());
            EXPECT_EQ(document.selectionStart(), 1);
            EXPECT_EQ(document.selectionEnd(), stored.size() - 1);
        }

        // Made in small pieces, then undone and redone as one step.
        document.beginReplacing(record);
        // Each call does one piece and answers true once the last is done. The size passed is for
        // one call, so a short text ends at the first and a large one takes many.
        while (!document.continueReplacing(64 * 1024)) {
        }
        EXPECT_EQ(document.gatheredBytes(), model);
        // Replacements can add or remove line breaks, so the buffer's own line count has to follow
        // them: one more than the number of '\n'.
        EXPECT_EQ(document.buffer().lineCount(), model.count('\n') + 1);
        EXPECT_TRUE(document.isModified());
        // The finished replace-all is a new step and drops the one that was waiting to be redone,
        // unlike the cancelled ones above.
        EXPECT_FALSE(document.canRedo());
        // The second round starts from the text the first redo made, which shows that undo and
        // redo do not use the record up.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(document.undo());
            EXPECT_EQ(document.buffer().fileBytes(), file);
            EXPECT_EQ(document.buffer().lineCount(), stored.count('\n') + 1);
            EXPECT_EQ(document.selectionStart(), 1);
            EXPECT_FALSE(document.canUndo());
            EXPECT_FALSE(document.isModified());
            EXPECT_TRUE(document.redo());
            EXPECT_EQ(document.gatheredBytes(), model);
        }
    }
}

TEST(TextReplace, FindingStopsWhenTold)
{
    const TextSearch search("a", Encoding::SingleByte, kPlain);
    std::vector<qsizetype> asked;
    // Asked after each match with the position of its end: in "a a a" the first two end at 1 and
    // 3. The second answer is false, so the third match is not looked for, and the result is null
    // instead of a record of part of the matches.
    const auto record = findReplacements(search, "a a a", "b", [&](qsizetype at) {
        asked.push_back(at);
        return asked.size() < 2;
    });
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(asked, (std::vector<qsizetype>{1, 3}));
}

TEST(TextReplace, ReplacementsThatDifferPerMatchUndoRedoAndCancelByteExact)
{
    // Every number doubled: each match is made longer by a different amount.
    QByteArray text;
    // Written with a bare '\n' where the text has CR LF, as it is compared with the stored bytes
    // and not with the file.
    QByteArray model;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        // Up to five digits, so the growth differs: 7 becomes 7-7 and gains two bytes, 12345
        // becomes 12345-12345 and gains six.
        const QByteArray number = QByteArray::number(i % 100000);
        text += "<td>" + number + bytesOf("</td>\0caf\xe9\r\n"s);
        model += "<td>" + number + "-" + number + bytesOf("</td>\0caf\xe9\n"s);
    }
    TextDocument document;
    document.load(text);
    const QByteArray stored = document.gatheredBytes().toByteArray();
    const TextSearch search("<td>([0-9]+)</td>", document.buffer().encoding(), kRegex);
    const auto record = findReplacements(search, stored, R"(<td>\1-\1</td>)", [](qsizetype) { return true; });
    ASSERT_NE(record, nullptr);

    document.beginReplacing(record);
    // One piece is in place and more remain, so the cancel has to take back replacements of
    // unequal length at positions already moved by those before them.
    EXPECT_FALSE(document.continueReplacing(1));
    document.cancelReplacing();
    EXPECT_EQ(document.buffer().fileBytes(), text);
    EXPECT_FALSE(document.canUndo());

    document.beginReplacing(record);
    while (!document.continueReplacing(64 * 1024)) {
    }
    EXPECT_TRUE(document.gatheredBytes() == model);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(document.undo());
        EXPECT_TRUE(document.buffer().fileBytes() == text);
        EXPECT_FALSE(document.isModified());
        EXPECT_TRUE(document.redo());
        EXPECT_TRUE(document.gatheredBytes() == model);
    }
}

// Tells what a journal and a find bar hear while an undo or redo walks.
class WalkWatcher : public DocumentObserver {
public:
    // Holds a reference and takes itself off the list when destroyed, so the watcher must go
    // before its document does. The test declares it after the documents for that.
    explicit WalkWatcher(TextDocument &document) : document_(document) { document_.addObserver(this); }
    ~WalkWatcher() { document_.removeObserver(this); }
    void aboutToChange(qsizetype, qsizetype) override {}
    void changed(const DocumentChange &) override
    {
        // Between two states, the text is modified whatever the history says.
        if (document_.isReplacing())
            modifiedMidWalk = modifiedMidWalk && document_.isModified();
    }
    void reset() override {}
    void modifiedChanged(bool modified) override
    {
        told.push_back(modified);
        cleanMidWalk = cleanMidWalk || (!modified && document_.isReplacing());
    }
    void walkBegun() override { ++walksBegun; }

    int walksBegun = 0;
    // Starts true and can only turn false, while the flag below starts false and can only turn
    // true, so a single wrong moment in the middle of a walk still shows at the end.
    bool modifiedMidWalk = true;
    bool cleanMidWalk = false;
    std::vector<bool> told;

private:
    TextDocument &document_;
};

// An undo or redo of a replace-all over a long text, walked a piece at a time
// between events, ends where the same step made at once ends: the bytes, the
// selection, the history and the modified flag, told once and never clean
// before the end. A cancel finishes the walk, as the history has already moved; a
// short text is walked at once.
TEST(TextReplace, AnUndoOrRedoWalkedBetweenEventsEndsAsOneMadeAtOnce)
{
    enum class Step { Undo, Redo };
    enum class End { Continued, Cancelled };
    const struct {
        const char *name;
        Step step;
        End end;
        qsizetype size;
        bool walked;
    } rows[] = {
        {"undo, continued", Step::Undo, End::Continued, 6 * 1024 * 1024, true},
        {"undo, cancelled midway", Step::Undo, End::Cancelled, 6 * 1024 * 1024, true},
        {"redo, continued", Step::Redo, End::Continued, 6 * 1024 * 1024, true},
        {"redo, cancelled midway", Step::Redo, End::Cancelled, 6 * 1024 * 1024, true},
        {"undo of a short text", Step::Undo, End::Continued, 64 * 1024, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray text;
        for (int i = 0; text.size() < row.size; ++i)
            text += "<td>" + QByteArray::number(i % 100000) + "</td>\r\n";
        // The same steps made at once, and between events.
        TextDocument atOnce;
        // Hides the helper function walked() inside this loop; here the name is the document that
        // takes its step between events.
        TextDocument walked;
        for (TextDocument *document : {&atOnce, &walked}) {
            document->load(text);
            // Both ends lie inside the first match, "<td>0</td>" at 0 to 10, where a replacement
            // moves the selection and an undo must bring it back.
            document->setSelection(3, 9);
            const TextSearch search("<td>([0-9]+)</td>", document->buffer().encoding(), kRegex);
            const auto record = findReplacements(search, document->gatheredBytes(), R"(<td>\1-\1</td>)",
                                                 [](qsizetype) { return true; });
            document->beginReplacing(record);
            // With the largest size there is, the whole replace-all is done in one call, so both
            // documents start the step from a finished state.
            document->continueReplacing(std::numeric_limits<qsizetype>::max());
            if (row.step == Step::Redo)
                document->undo();
        }
        // Added only after the setup, so it hears nothing but the step under test.
        WalkWatcher watcher(walked);
        const auto stepOf = [&](TextDocument &document, TextDocument::Steps steps) {
            return row.step == Step::Undo ? document.undo(steps) : document.redo(steps);
        };
        ASSERT_TRUE(stepOf(atOnce, TextDocument::Steps::AtOnce));
        // True says that the step was taken up, not that it is done: for the long texts the
        // document is still replacing after this.
        ASSERT_TRUE(stepOf(walked, TextDocument::Steps::BetweenEvents));
        EXPECT_EQ(walked.isReplacing(), row.walked);
        EXPECT_EQ(watcher.walksBegun, row.walked ? 1 : 0);
        if (row.walked) {
            EXPECT_EQ(walked.walk(), row.step == Step::Undo ? TextDocument::Walk::Undoing : TextDocument::Walk::Redoing);
            // An undo is on its way to the unmodified state and a redo has just left it, yet in
            // between both must count as modified.
            EXPECT_TRUE(walked.isModified());
            EXPECT_FALSE(walked.continueReplacing(1));
            EXPECT_GT(walked.replacedSoFar(), 0);
            EXPECT_LT(walked.replacedSoFar(), walked.replacingCount());
            EXPECT_FALSE(walked.undo()) << "no other step while one walks";
            EXPECT_FALSE(walked.redo());
            walked.replace(0, 0, "typed", EditHistory::Kind::Typing);
            if (row.end == End::Cancelled) {
                // Other than a cancelled first replace-all, which goes back to the text before,
                // this one goes on to the end of the step and has to match the document that did
                // it at once.
                walked.cancelReplacing();
            } else {
                while (!walked.continueReplacing(256 * 1024)) {
                }
            }
        }
        EXPECT_FALSE(walked.isReplacing());
        EXPECT_TRUE(walked.buffer().fileBytes() == atOnce.buffer().fileBytes());
        EXPECT_EQ(walked.anchor(), atOnce.anchor());
        EXPECT_EQ(walked.caret(), atOnce.caret());
        EXPECT_EQ(walked.isModified(), atOnce.isModified());
        EXPECT_EQ(walked.canUndo(), atOnce.canUndo());
        EXPECT_EQ(walked.canRedo(), atOnce.canRedo());
        EXPECT_TRUE(watcher.modifiedMidWalk);
        EXPECT_FALSE(watcher.cleanMidWalk);
        // An undo tells once that the text is clean again, a redo once that it is modified; the
        // flags checked above make sure the undo does not say so early.
        EXPECT_EQ(watcher.told, row.step == Step::Undo ? std::vector<bool>{false} : std::vector<bool>{true});
    }
}

} // namespace
