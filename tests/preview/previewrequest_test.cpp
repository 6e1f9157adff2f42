/*
 * Builds a small site in a temporary folder and checks how answerPreviewRequest sorts an address
 * into the page itself, a file to serve, a missing file or a refusal. Addresses are first resolved
 * against previewPageUrl, so dot segments and absolute references take effect before the
 * document's path decides the answer. The last test needs no files: it checks how linkTarget turns
 * a link in the pane into a file address or an outside one.
 */
#include "previewrequest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Kind = PreviewAnswer::Kind;

// A site: the page in site/, a style sheet and an image beside and below it,
// a secret beside the site, and links that lead in and out of it.
class PreviewRequests : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test looks at a half-built
    // site.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("site/img"));
        QDir(root.path()).mkpath(QStringLiteral("site/sub dir"));
        // The name begins with "site", so a check that compared paths as bare string prefixes
        // would take sitemap/x.css for a file of site/.
        QDir(root.path()).mkpath(QStringLiteral("sitemap"));
        writeBytes(at("site/index.htm"), "<p>on disk</p>");
        writeBytes(at("site/style.css"), "p{}");
        writeBytes(at("site/img/a.png"), "png");
        // Spaces in both the folder and the file name make the lookup depend on decoding %20
        // first.
        writeBytes(at("site/sub dir/b c.js"), "js");
        writeBytes(at("secret.txt"), "secret");
        writeBytes(at("sitemap/x.css"), "x");
        // The first argument is the target, the second the link. The four links cover a file
        // outside the site, a file inside it, a target that is never created, and a whole folder
        // outside.
        ASSERT_TRUE(QFile::link(at("secret.txt"), at("site/out.txt")));
        ASSERT_TRUE(QFile::link(at("site/style.css"), at("site/in.css")));
        ASSERT_TRUE(QFile::link(at("gone.txt"), at("site/dangling.txt")));
        ASSERT_TRUE(QFile::link(at("sitemap"), at("site/map")));
    }

    QString at(const QString &relative) const { return root.filePath(relative); }
    QUrl pageUrl() const { return previewPageUrl(at("site/index.htm")); }
    // The address the page's reference resolves to, as the engine resolves it.
    QUrl reference(const QString &relative) const { return pageUrl().resolved(QUrl(relative)); }

    QTemporaryDir root;
};

// A name that does not exist inside the tree is NotFound, while a link with no target is Refused.
// Folders are refused as well, with or without the final slash.
TEST_F(PreviewRequests, ServeThePageAndTheFilesOfItsFolderTreeOnly)
{
    const struct {
        const char *reference;
        Kind kind;
        const char *file; // relative to the root, for a file served
        const char *mimeType;
    } cases[] = {
        {"index.htm", Kind::Page, "", "text/html"},
        {"index.htm#part", Kind::Page, "", "text/html"},
        {"index.htm?x=1", Kind::Page, "", "text/html"},
        {"style.css", Kind::File, "site/style.css", "text/css"},
        {"img/a.png", Kind::File, "site/img/a.png", "image/png"},
        {"sub%20dir/b%20c.js", Kind::File, "site/sub dir/b c.js", "application/javascript"},
        {"in.css", Kind::File, "site/style.css", "text/css"},
        {"./img/../style.css", Kind::File, "site/style.css", "text/css"},
        {"missing.css", Kind::NotFound, "", ""},
        {"img/missing.png", Kind::NotFound, "", ""},
        {"../secret.txt", Kind::Refused, "", ""},
        {"%2e%2e/secret.txt", Kind::Refused, "", ""},
        {"img/%2e%2e/%2e%2e/secret.txt", Kind::Refused, "", ""},
        {"out.txt", Kind::Refused, "", ""},
        {"dangling.txt", Kind::Refused, "", ""},
        {"map/x.css", Kind::Refused, "", ""},
        {"../sitemap/x.css", Kind::Refused, "", ""},
        {"img", Kind::Refused, "", ""},
        {"img/", Kind::Refused, "", ""},
        {"/etc/passwd", Kind::Refused, "", ""},
        {"//page/etc/passwd", Kind::Refused, "", ""},
        {"//other/etc/passwd", Kind::Refused, "", ""},
        {"file:///etc/passwd", Kind::Refused, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        const PreviewAnswer answer = answerPreviewRequest(reference(QString::fromUtf8(c.reference)), at("site/index.htm"));
        EXPECT_EQ(answer.kind, c.kind);
        // The expected path is canonical, so in.css must come back as site/style.css, and a
        // temporary folder that itself lies behind a link still compares equal.
        if (c.kind == Kind::File)
            EXPECT_EQ(answer.filePath, QFileInfo(at(QString::fromUtf8(c.file))).canonicalFilePath());
        else
            EXPECT_TRUE(answer.filePath.isEmpty());
        if (c.kind == Kind::File || c.kind == Kind::Page)
            EXPECT_EQ(answer.mimeType, QByteArray(c.mimeType));
    }
}

// Without a path there is no folder to serve from, so even style.css is Refused rather than
// NotFound.
TEST_F(PreviewRequests, AnUntitledDocumentHasOnlyItsPage)
{
    const QUrl page = previewPageUrl(QString());
    EXPECT_EQ(answerPreviewRequest(page, QString()).kind, Kind::Page);
    for (const char *relative : {"style.css", "img/a.png", "/etc/passwd", "../secret.txt"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(answerPreviewRequest(page.resolved(QUrl(QString::fromUtf8(relative))), QString()).kind, Kind::Refused);
    }
    // A file in the root beside where the untitled page stands.
    EXPECT_EQ(answerPreviewRequest(page.resolved(QUrl(at("site/style.css"))), QString()).kind, Kind::Refused);
}

TEST_F(PreviewRequests, ThePageIsTheOneOfTheDocumentAsked)
{
    // Another document's page is just a file of this one's tree, or nothing.
    EXPECT_EQ(answerPreviewRequest(pageUrl(), at("site/img/other.htm")).kind, Kind::Refused);
    // The same address changes its answer with the document: for site/other.htm it is a
    // neighbouring file and served, for site/img/other.htm it lies above the folder. Neither
    // document exists on disk, so the answer cannot depend on that.
    EXPECT_EQ(answerPreviewRequest(pageUrl(), at("site/other.htm")).kind, Kind::File);
    EXPECT_EQ(answerPreviewRequest(previewPageUrl(QString()), at("site/index.htm")).kind, Kind::Refused);
}

// Relative links become file addresses that keep their encoding and fragment, as in a%20b.htm#x.
// Web and mail addresses pass through unchanged, the latter even without a document path.
TEST(PreviewLinks, LinksLeaveThePaneAsTheirFilesOrAddresses)
{
    const QString document = QStringLiteral("/home/u/site/index.htm");
    const QUrl page = previewPageUrl(document);
    const struct {
        QUrl link;
        const char *documentPath;
        const char *target;
    } cases[] = {
        {page.resolved(QUrl(QStringLiteral("other.htm"))), "/home/u/site/index.htm", "file:///home/u/site/other.htm"},
        {page.resolved(QUrl(QStringLiteral("a%20b.htm#x"))), "/home/u/site/index.htm", "file:///home/u/site/a%20b.htm#x"},
        {QUrl(QStringLiteral("https://example.org/a?b=1#c")), "/home/u/site/index.htm", "https://example.org/a?b=1#c"},
        {QUrl(QStringLiteral("mailto:a@example.org")), "", "mailto:a@example.org"},
        {previewPageUrl(QString()).resolved(QUrl(QStringLiteral("other.htm"))), "", ""},
        {QUrl(QStringLiteral("orvane-preview://other/x.htm")), "/home/u/site/index.htm", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toString().toStdString());
        EXPECT_EQ(linkTarget(c.link, QString::fromUtf8(c.documentPath)), QUrl(QString::fromUtf8(c.target)));
    }
}

} // namespace
