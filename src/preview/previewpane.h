#pragma once

#include "livepreviewpane.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

class PreviewSchemeHandler;
class QLabel;
class QPushButton;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

// The page of a pane: it loads only the document's address; a link the user
// follows goes to the host instead, so the pane never leaves the document.
class PreviewWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    PreviewWebPage(QWebEngineProfile *profile, const PreviewHost &host, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    const PreviewHost &host_;
};

// The rendered page beside the source, with a bar that says when the page's
// rendering process crashed or stopped responding, and a Reload button.
class PreviewPane : public QWidget, public LivePreviewPane {
    Q_OBJECT
public:
    PreviewPane(PreviewHost host, QWidget *parent);
    ~PreviewPane() override;

    QWidget *widget() override { return this; }
    void refresh() override;
    void showElement(const PreviewElement &element) override;

    // How long the page may take to answer before the bar says it does
    // not; while it loads, longer for each megabyte it had.
    static constexpr int kAnswerLimitMs = 5000;
    static constexpr int kLoadAnswerMsPerMegabyte = 2000;

private:
    enum class Trouble { Crashed, NotResponding };

    void createPage();
    void load();
    void loadFinished();
    // Asks the page a trivial question: no answer within `limitMs` means it
    // hangs.
    void checkAnswers(int limitMs);
    void showTrouble(Trouble trouble);
    void reload();

    PreviewHost host_;
    QWebEngineProfile *profile_ = nullptr;
    PreviewSchemeHandler *handler_ = nullptr;
    QWebEngineView *view_ = nullptr;
    PreviewWebPage *page_ = nullptr;
    QWidget *troubleBar_ = nullptr;
    QLabel *troubleText_ = nullptr;
    QPushButton *reloadButton_ = nullptr;
    QTimer *answerTimer_ = nullptr;
    QUrl loadedUrl_;
    bool loading_ = false;
    // An update came while a load ran: one more load follows it.
    bool refreshPending_ = false;
    PreviewElement shownElement_;
    bool troubled_ = false;
};
