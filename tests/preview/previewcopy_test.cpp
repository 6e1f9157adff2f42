/*
 * Checks previewCopy, which gives a document a base tag so that its relative links still resolve
 * against the folder it came from. Tables pair a document or a folder with the exact bytes
 * expected: where the tag goes, when it is left out, and how the folder is written as an address
 * inside an attribute.
 */
#include "previewfile.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(PreviewCopy, GetsABaseForTheDocumentsFolderAfterItsHeadTag)
{
    const QByteArray base = "<base href=\"file:///site/my%20pages/\">";
    // Without a complete head tag the base goes in front of everything. A base tag already there,
    // even one with only a target, leaves the document as it is. BytesAfterKept gives its length,
    // 6 for the tag and 3 after it, because a plain literal would end at the zero byte.
    const struct {
        const char *name;
        QByteArray document;
        QByteArray preview;
    } rows[] = {
        {"AfterHead", "<html>\r\n<head>\r\n<title>t</title>", "<html>\r\n<head>" + base + "\r\n<title>t</title>"},
        {"HeadInCapitals", "<HTML><HEAD><TITLE>", "<HTML><HEAD>" + base + "<TITLE>"},
        {"HeadWithAttributes", "<head lang=\"en\">x", "<head lang=\"en\">" + base + "x"},
        {"NoHead", "<p>text</p>", base + "<p>text</p>"},
        {"HeaderIsNoHead", "<header>x</header>", base + "<header>x</header>"},
        {"HeadNeverClosed", "<p><head", base + "<p><head"},
        {"Empty", "", base},
        {"OwnBase", "<head><base href=\"http://x.example/\">", "<head><base href=\"http://x.example/\">"},
        {"OwnBaseInCapitals", "<HEAD><BASE TARGET=_top>", "<HEAD><BASE TARGET=_top>"},
        {"BasefontIsNoBase", "<head><basefont size=3>", "<head>" + base + "<basefont size=3>"},
        {"BytesAfterKept", QByteArray("<head>\0\xff\xe9", 9), "<head>" + base + QByteArray("\0\xff\xe9", 3)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(previewCopy(row.document, QStringLiteral("/site/my pages/index.htm")), row.preview) << row.name;
}

TEST(PreviewCopy, AnUnnamedDocumentIsShownAsItIs)
{
    EXPECT_EQ(previewCopy("<head><link href=style.css>", QString()), "<head><link href=style.css>");
}

TEST(PreviewCopy, TheFolderIsAnAddressEvenWithMarkupInItsName)
{
    const struct {
        const char *folder;
        const char *href;
    } rows[] = {
        {"/a b/c", "file:///a%20b/c/"},
        {"/x\"y", "file:///x%22y/"},
        {"/a&lt;b", "file:///a&amp;lt;b/"},
        {"/<s>", "file:///%3Cs%3E/"},
        {"/caf\u00e9", "file:///caf%C3%A9/"},
    };
    for (const auto &row : rows) {
        const QString folder = QString::fromUtf8(row.folder);
        const QByteArray preview = previewCopy("<head>", folder + QStringLiteral("/page.htm"));
        EXPECT_EQ(preview, "<head><base href=\"" + QByteArray(row.href) + "\">") << row.folder;
        QByteArray href = row.href;
        href.replace("&amp;", "&");
        EXPECT_EQ(QUrl::fromEncoded(href).resolved(QUrl(QStringLiteral("style.css"))).toLocalFile(),
                  folder + QStringLiteral("/style.css"));
    }
}

} // namespace
