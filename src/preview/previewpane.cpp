#include "previewpane.h"

#include "previewrequest.h"
#include "previewschemehandler.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>

PreviewWebPage::PreviewWebPage(QWebEngineProfile *profile, const PreviewHost &host, QObject *parent)
    : QWebEnginePage(profile, parent)
    , host_(host)
{
    // A link opened in a new window (target="_blank", a script's open) goes
    // to the host too; the request itself is left unanswered, so no window
    // opens.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            host_.openLink(linkTarget(request.requestedUrl(), host_.documentPath()));
    });
}

bool PreviewWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Frames inside the page load what the page asks; the page itself shows
    // only the document (and moves within it, to a fragment).
    if (!isMainFrame)
        return true;
    const QUrl page = previewPageUrl(host_.documentPath());
    if (url.adjusted(QUrl::RemoveFragment) == page
        && (type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeLinkClicked
            || type == NavigationTypeBackForward))
        return true;
    if (type == NavigationTypeLinkClicked) {
        if (const QUrl target = linkTarget(url, host_.documentPath()); !target.isEmpty())
            host_.openLink(target);
    }
    return false;
}

PreviewPane::PreviewPane(PreviewHost host, QWidget *parent)
    : QWidget(parent)
    , host_(std::move(host))
{
    setObjectName(QStringLiteral("LivePreviewPane"));
    troubleBar_ = new QWidget(this);
    troubleBar_->setObjectName(QStringLiteral("PreviewTroubleBar"));
    troubleText_ = new QLabel(troubleBar_);
    troubleText_->setObjectName(QStringLiteral("PreviewTroubleText"));
    troubleText_->setTextFormat(Qt::PlainText);
    troubleText_->setWordWrap(true);
    reloadButton_ = new QPushButton(QStringLiteral("&Reload"), troubleBar_);
    reloadButton_->setObjectName(QStringLiteral("PreviewReload"));
    auto *barLayout = new QHBoxLayout(troubleBar_);
    barLayout->addWidget(troubleText_, 1);
    barLayout->addWidget(reloadButton_);
    troubleBar_->hide();
    connect(reloadButton_, &QPushButton::clicked, this, &PreviewPane::reload);

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("PreviewView"));
    // The page has no menu of its own: the engine's would offer to navigate,
    // save and inspect.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(troubleBar_);
    layout->addWidget(view_, 1);

    answerTimer_ = new QTimer(this);
    answerTimer_->setSingleShot(true);
    connect(answerTimer_, &QTimer::timeout, this, [this] { showTrouble(Trouble::NotResponding); });

    // Off the record: nothing of the page (cache, cookies, storage) is
    // written to disk, and each pane's scheme handler serves its own window.
    profile_ = new QWebEngineProfile(this);
    handler_ = new PreviewSchemeHandler(host_, profile_);
    profile_->installUrlSchemeHandler(kPreviewScheme, handler_);
    createPage();
    load();
}

PreviewPane::~PreviewPane()
{
    // The page goes before its profile, and the profile with the handler
    // before the host they serve.
    delete view_;
    delete page_;
    delete profile_;
}

void PreviewPane::createPage()
{
    page_ = new PreviewWebPage(profile_, host_, nullptr);
    QWebEngineSettings *settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    view_->setPage(page_);
    connect(page_, &QWebEnginePage::loadFinished, this, &PreviewPane::loadFinished);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus || !loadedUrl_.isEmpty())
                    showTrouble(Trouble::Crashed);
            });
}

void PreviewPane::refresh()
{
    if (troubled_)
        return;
    if (loading_) {
        // Shown when that load is over; meanwhile the page must answer.
        refreshPending_ = true;
        checkAnswers(kAnswerLimitMs);
        return;
    }
    load();
}

void PreviewPane::load()
{
    loading_ = true;
    refreshPending_ = false;
    const QUrl url = previewPageUrl(host_.documentPath());
    // The same address again is a reload, which keeps where the page was
    // scrolled to.
    if (url == loadedUrl_) {
        page_->triggerAction(QWebEnginePage::Reload);
    } else {
        loadedUrl_ = url;
        page_->load(url);
    }
    // A big page takes a while to load: only a page that answers nothing
    // for much longer hangs.
    checkAnswers(kAnswerLimitMs + int(handler_->pageSize() * kLoadAnswerMsPerMegabyte / (1 << 20)));
}

void PreviewPane::loadFinished()
{
    loading_ = false;
    checkAnswers(kAnswerLimitMs);
    if (refreshPending_)
        load();
}

void PreviewPane::showElement(const PreviewElement &element)
{
    if (troubled_ || element == shownElement_)
        return;
    shownElement_ = element;
    // The name goes in as a JSON string, whatever it holds; the script runs
    // apart from the page's own, which cannot change what it does.
    const QByteArray name =
        QJsonDocument(QJsonArray{QString::fromLatin1(element.name)}).toJson(QJsonDocument::Compact);
    const QString script = QStringLiteral("(function(n,k){var e=document.getElementsByTagName(n[0])[k];"
                                          "if(e)e.scrollIntoView({block:'nearest'});})(%1,%2)")
                               .arg(QString::fromLatin1(name), QString::number(element.ordinal));
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    checkAnswers(kAnswerLimitMs);
}

void PreviewPane::checkAnswers(int limitMs)
{
    if (answerTimer_->isActive() && answerTimer_->remainingTime() <= limitMs)
        return;
    answerTimer_->start(limitMs);
    page_->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                         [timer = QPointer<QTimer>(answerTimer_)](const QVariant &) {
                             if (timer)
                                 timer->stop();
                         });
}

void PreviewPane::showTrouble(Trouble trouble)
{
    troubled_ = true;
    answerTimer_->stop();
    troubleText_->setText(trouble == Trouble::Crashed
                              ? QStringLiteral("The page's rendering process has stopped. The editor and the text are not affected.")
                              : QStringLiteral("The page does not respond. The editor and the text are not affected."));
    troubleBar_->show();
}

void PreviewPane::reload()
{
    troubleBar_->hide();
    troubled_ = false;
    // A page that hangs keeps its process busy: it is ended, and the page
    // made again in a new one.
    if (const qint64 pid = page_->renderProcessPid(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    // The new page takes the view over before the old one goes.
    PreviewWebPage *old = page_;
    createPage();
    delete old;
    loadedUrl_.clear();
    loading_ = false;
    shownElement_ = {};
    load();
}
