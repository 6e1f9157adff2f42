#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>

#include <functional>

class QUrl;
class QWidget;

// What the editor and the preview plugin agree on. The editor links none of
// the web engine: it loads the plugin, which makes panes, when the first pane
// opens. Only plain types and callbacks cross between them, so that nothing
// of the editor's (its singletons, its error box) is copied into the plugin.

// The page a pane shows, asked for whenever the pane loads it, so it is the
// text as it is then, saved or not.
struct PreviewPage {
    // The stored text: the document's own bytes, in `charset`.
    QByteArray bytes;
    QByteArray charset;
};

// What a pane asks of the window it is in.
struct PreviewHost {
    std::function<PreviewPage()> page;
    // The absolute path of the document's file; empty for a document with no
    // name, whose relative addresses then reach nothing.
    std::function<QString()> documentPath;
    // A link the user followed in the page, to open outside the pane.
    std::function<void(const QUrl &)> openLink;
};

// An element of the page: the `ordinal`th start tag named `name` (lower case),
// counted from 0 in the order of the source.
struct PreviewElement {
    QByteArray name;
    qsizetype ordinal = 0;

    bool operator==(const PreviewElement &other) const { return name == other.name && ordinal == other.ordinal; }
    bool operator!=(const PreviewElement &other) const { return !(*this == other); }
};

class LivePreviewPane {
public:
    virtual ~LivePreviewPane() = default;
    // The pane's widget; deleting it deletes the pane.
    virtual QWidget *widget() = 0;
    // Loads the page again from the host, keeping the scroll position.
    virtual void refresh() = 0;
    // Scrolls the element into view, if the page has it.
    virtual void showElement(const PreviewElement &element) = 0;
};

class LivePreviewFactory {
public:
    virtual ~LivePreviewFactory() = default;
    virtual LivePreviewPane *createPane(PreviewHost host, QWidget *parent) = 0;
};

#define LivePreviewFactory_iid "example.orvane.HtmlEditor.LivePreviewFactory/1"
Q_DECLARE_INTERFACE(LivePreviewFactory, LivePreviewFactory_iid)
