#include "tagclosing.h"
#include "typeover.h"

#include <QByteArray>

#include <string>

#include <gtest/gtest.h>

namespace {

// Text with a '|' where the caret is, just after the keys typed.
struct Marked {
    explicit Marked(const QByteArray &marked) : caret(marked.indexOf('|')), text(QByteArray(marked).remove(caret, 1))
    {
        window.bytes = text;
    }
    qsizetype caret;
    QByteArray text;
    MarkupWindow window;
};

struct Case {
    const char *text;
    const char *added;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.text;
}

class CloseOnGreaterThan : public testing::TestWithParam<Case> {};

TEST_P(CloseOnGreaterThan, AddsTheEndTagOnlyAfterAStartTag)
{
    const Marked marked(GetParam().text);
    EXPECT_EQ(endTagAfterTypedClose(marked.window, marked.caret), QByteArray(GetParam().added));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseOnGreaterThan, testing::Values(
    Case{"<div>|", "</div>"},
    Case{"<DIV>|", "</DIV>"},
    Case{"<my-widget>|", "</my-widget>"},
    Case{"<p class=\"a\">|", "</p>"},
    Case{"<div\r\n  class=x>|", "</div>"},
    Case{"<a title=\"1>2\">|", "</a>"},
    Case{"<a title='<b>'>|", "</a>"},
    Case{"<script>|", "</script>"},
    Case{"<html><body><p>|", "</p>"},
    Case{"<div>|</divx>", "</div>"},
    // Void elements, "/>", end tags, and a '>' that is not markup.
    Case{"<br>|", ""},
    Case{"<IMG src=x>|", ""},
    Case{"<input type=text>|", ""},
    Case{"<div/>|", ""},
    Case{"<circle r=\"1\" />|", ""},
    Case{"</div>|", ""},
    Case{"<!-- <div>|", ""},
    Case{"<!-- a --><div>|", "</div>"},
    Case{"<![CDATA[<b>|", ""},
    Case{"<script>if (a<b>|", ""},
    Case{"<style>p > a<b>|", ""},
    Case{"<a title=\"x>|", ""},
    Case{"<a title=x>|", "</a>"},
    Case{"a > b>|", ""},
    Case{"<!DOCTYPE html>|", ""},
    Case{"<?xml version=\"1.0\"?>|", ""},
    // The end tag is already there.
    Case{"<div>|</div>", ""},
    Case{"<div>|</DIV >", ""},
    Case{"<li>|</li>", ""}));

class CompleteEndTag : public testing::TestWithParam<Case> {};

TEST_P(CompleteEndTag, NamesTheInnermostOpenElement)
{
    const Marked marked(GetParam().text);
    EXPECT_EQ(endTagCompletion(marked.window, marked.caret), QByteArray(GetParam().added));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompleteEndTag, testing::Values(
    Case{"<div>text</|", "div>"},
    Case{"<Section><h1>a</h1></|", "Section>"},
    Case{"<div><br><img/><input></|", "div>"},
    Case{"<div><script>x</script></|", "div>"},
    Case{"<ul><li>a<ul><li>b</ul></|", "li>"},
    // End tags a browser implies: a later start tag closed these.
    Case{"<div><p>a<p>b</|", "p>"},
    Case{"<div><p>a<p>b</p></|", "div>"},
    Case{"<ul><li>a<li>b</li></|", "ul>"},
    Case{"<ul><li><div>a<li>b</li></|", "ul>"},
    Case{"<dl><dt>a<dd>b</dd></|", "dl>"},
    Case{"<select><option>a<option>b</option></|", "select>"},
    Case{"<table><tr><td>a<td>b</tr></|", "table>"},
    Case{"<table><tr><td>a<tr><td>b</td></tr></|", "table>"},
    Case{"<p><span>a<div>b</div></|", ""},
    Case{"<div><span>a<p>b</p></|", "span>"},
    Case{"<p><object><div>b</div></object></|", "p>"},
    Case{"<h1>a<h2>b</h2></|", ""},
    // Scripts and styles end only with their own end tag.
    Case{"<script>var a = 1;</|", "script>"},
    Case{"<SCRIPT>if (a < b) x = '<div>';</|", "SCRIPT>"},
    Case{"<style>p{}</|", "style>"},
    // Not the start of an end tag, nothing open, or the end tag is there.
    Case{"<!-- <div></|", ""},
    Case{"<div title=\"</|", ""},
    Case{"text</|", ""},
    Case{"<div></|</div>", ""},
    Case{"<div></|div>", ""},
    Case{"<div></|DIV>", ""},
    Case{"<div><|", ""}));

TEST(CompleteEndTag, ReadsFromTheStateWhereItsBytesStart)
{
    // The bytes read start inside a comment, and inside a script.
    for (const auto &[prefix, rest, added] : {std::tuple{"<!-- ", "<div></", ""}, std::tuple{"<script>a=1;", "</", "script>"},
                                              std::tuple{"<div>", "<p></", "p>"}}) {
        HtmlLexer lexer;
        lexer.feed(prefix, qsizetype(std::strlen(prefix)), 0, nullptr);
        const qsizetype offset = qsizetype(std::strlen(prefix));
        const MarkupWindow window{QByteArrayView(rest), offset, lexer.state()};
        EXPECT_EQ(endTagCompletion(window, offset + window.bytes.size()), QByteArray(added)) << prefix << rest;
    }
}

// Types `keys` one at a time as the document window does: what the help adds
// goes in after the key, and keys that match what it added are typed over.
QByteArray typeByHand(const QByteArray &keys)
{
    QByteArray text;
    qsizetype caret = 0;
    TypeOver typeOver;
    for (const char key : keys) {
        const TypeOver::Typed typed = typeOver.type(caret, key);
        caret -= typed.remove;
        text.replace(caret, typed.remove, typed.text);
        if (typed.remove > 0 || !typed.text.isEmpty())
            typeOver.edited(caret, typed.remove, typed.text.size());
        caret += typed.text.size() + typed.move;
        if (typed.text.isEmpty())
            continue;
        const MarkupWindow window{text, 0, {}};
        const bool closed = key == '>';
        const QByteArray added = closed ? endTagAfterTypedClose(window, caret) : key == '/' ? endTagCompletion(window, caret) : QByteArray();
        if (added.isEmpty())
            continue;
        text.insert(caret, added);
        typeOver.edited(caret, 0, added.size());
        typeOver.added(caret, added, closed ? TypeOver::Caret::Before : TypeOver::Caret::After);
        if (!closed)
            caret += added.size();
    }
    return text.left(caret) + '|' + text.mid(caret);
}

TEST(TypeOver, MarkupTypedInFullComesOutAsTyped)
{
    const struct {
        const char *keys;
        const char *text;
    } cases[] = {
        {"<p>text</p>", "<p>text</p>|"},
        {"<div><p>a</p></div>", "<div><p>a</p></div>|"},
        {"<ul><li>one</li><li>two</li></ul>", "<ul><li>one</li><li>two</li></ul>|"},
        {"<b>x<", "<b>x<|</b>"},
        {"<b>x</", "<b>x</|b>"},
        {"<b>x</b", "<b>x</b|>"},
        {"<b></", "<b></|b>"},
        {"<b>", "<b>|</b>"},
        {"<b>x", "<b>x|</b>"},
        // A key that is not what the help added ends typing over.
        {"<b>x</i>", "<b>x</i>|b>"},
        {"<div><p", "<div><p|</div>"},
        {"<b>x<i>y</", "<b>x<i>y</|i></b>"},
        {"<p>text</", "<p>text</|p>"},
        {"<br>a", "<br>a|"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typeByHand(c.keys), QByteArray(c.text)) << c.keys;
}

TEST(TypeOver, AnEditInsideWhatWasAddedEndsIt)
{
    TypeOver typeOver;
    typeOver.added(3, "</b>", TypeOver::Caret::Before);
    typeOver.edited(1, 0, 2); // before it: it moves along
    typeOver.edited(5, 0, 2); // typed in front of it
    EXPECT_EQ(typeOver.type(7, '<').text, "<");
    typeOver.edited(7, 0, 1);
    EXPECT_EQ(typeOver.type(8, '/').remove, 1);
    typeOver.edited(7, 1, 0);
    EXPECT_EQ(typeOver.type(9, 'b').move, 1);
    typeOver.edited(9, 1, 0); // its own 'b'
    EXPECT_FALSE(typeOver.isActive());

    typeOver.added(3, "</b>", TypeOver::Caret::Before);
    typeOver.edited(8, 0, 1); // after it
    EXPECT_EQ(typeOver.type(3, '<').text, "<");
    EXPECT_EQ(typeOver.type(9, '/').text, "/") << "the caret moved away";
    EXPECT_FALSE(typeOver.isActive());

    typeOver.added(3, "b>", TypeOver::Caret::After);
    EXPECT_EQ(typeOver.type(4, 'b').text, "b") << "the caret moved away";
    EXPECT_FALSE(typeOver.isActive());
}

} // namespace
