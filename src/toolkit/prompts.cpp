/*
 * Asks the user questions through modal Qt dialogs and gives each answer back as a plain value.
 * Callers reach it through Prompts::instance(), which hands out the installed implementation or
 * else the desktop one here. The desktop methods build their dialog on the stack, block in its
 * event loop and read the answer once it has closed. The open and save questions share one routine
 * that also remembers the chosen filter, and the message boxes share one that keeps their text
 * from being read as markup.
 */
#include "prompts.h"

#include "application.h"
#include "messages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// A file name such as "a<b>c.htm" must not be read as markup.
void showPlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A "Confirm" box with "&Yes" and `refuse`, which is its default and its
// Escape: true only for Yes.
bool confirmed(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &refuse,
               QMessageBox::ButtonRole refuseRole)
{
    QMessageBox box(icon, QStringLiteral("Confirm"), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(refuse, refuseRole);
    // Enter and Esc both land on the refusal, so a key pressed by habit never confirms.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    showPlainText(box);
    return box.clickedButton() == yes;
}

// The order matters: the first entry is preselected while no filter is remembered.
QStringList fileFilters()
{
    return {QString::fromUtf16(kHypertextFilter), QString::fromUtf16(kAllFilesFilter)};
}

// Refuses a file we could not write, and stays open so another name can be
// chosen.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        // A folder goes on to the base class, which deals with it itself; only a single file name
        // is tested for writing.
        if (files.size() == 1 && !QFileInfo(files.first()).isDir() && !isWritableSaveTarget(files.first())) {
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("%1\nThis file is read-only.\nChoose another file name.")
                                .arg(QFileInfo(files.first()).fileName()),
                            QMessageBox::Ok, this);
            showPlainText(box);
            // Returning without the base class's accept() is what keeps the dialog open.
            return;
        }
        QFileDialog::accept();
    }
};

// Runs a dialog the caller has already set up for opening or saving. The filter is remembered only
// when a file is accepted; cancelling leaves `memory` as it was.
std::optional<QString> runFileDialog(QFileDialog &dialog, FileDialogMemory &memory)
{
    // Our own dialog, so that the save dialog can refuse read-only files; the
    // filters show by name only, as "Hypertext Document" and "All files".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(fileFilters());
    dialog.selectNameFilter(memory.selectedFilter.isEmpty() ? fileFilters().first() : memory.selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // With the details hidden the dialog names the filter without its
    // "(...)" part, which selectNameFilter does not match: keep the whole one.
    const QString chosen = dialog.selectedNameFilter();
    // The " (" makes the whole name count: a chosen "Text" would match "Text (*.txt)" but not
    // "Text files (*.txt)".
    for (const QString &filter : fileFilters()) {
        if (filter == chosen || filter.startsWith(chosen + QLatin1String(" (")))
            memory.selectedFilter = filter;
    }
    return dialog.selectedFiles().first();
}

// The documents to recover in a list that scrolls, so that the question and
// its buttons fit on the screen however many there are.
class RecoverDialog : public QDialog {
public:
    RecoverDialog(QWidget *parent, const QStringList &documents) : QDialog(parent)
    {
        setWindowTitle(QString::fromUtf16(kApplicationTitle));
        // The widgets are made without a parent; once their layouts hang under the one installed
        // on the dialog, the dialog owns and deletes them.
        auto *icon = new QLabel;
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
        auto *question = new QLabel(Messages::recoverDocuments(int(documents.size())));
        question->setObjectName(QStringLiteral("question"));
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("documents"));
        list->addItems(documents);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setTextElideMode(Qt::ElideMiddle);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Rows for up to a few documents; more scroll.
        const int rows = std::min<int>(int(documents.size()), kRowsShown);
        // Row height times rows, plus the frame at top and bottom and 2 pixels to spare. Twelve
        // documents at 18 pixels a row with a 1-pixel frame show 8 rows: 18 * 8 + 2 + 2 = 148
        // pixels.
        list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 2);
        auto *buttons = new QDialogButtonBox;
        recover_ = buttons->addButton(QStringLiteral("&Recover"), QDialogButtonBox::AcceptRole);
        discard_ = buttons->addButton(QStringLiteral("&Discard"), QDialogButtonBox::DestructiveRole);
        recover_->setDefault(true);
        connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
            // Esc closes the dialog without coming through here, so the answer keeps its initial
            // value. A click sets the answer before accept() ends exec().
            answer_ = button == recover_ ? RecoverAnswer::Recover : RecoverAnswer::Discard;
            accept();
        });

        auto *text = new QVBoxLayout;
        text->addWidget(question);
        text->addWidget(list);
        auto *top = new QHBoxLayout;
        top->addWidget(icon, 0, Qt::AlignTop);
        top->addLayout(text, 1);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(buttons);
        // Wide enough for a usual path, never wider than the screen.
        const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // Half the widest entry is added to the natural width, up to three quarters of the screen.
        // On a 1920-pixel screen, a hint of 400 with a 600-pixel path gives 700; with a 2400-pixel
        // path the sum of 1600 is cut to 1440, and the list elides the middle.
        resize(std::min(sizeHint().width() + list->sizeHintForColumn(0) / 2, screen.width() * 3 / 4), sizeHint().height());
        setMaximumSize(screen.size());
        // Puts the keyboard on Recover rather than in the list.
        recover_->setFocus();
    }

    // Closed without an answer (Esc): later.
    RecoverAnswer answer() const { return answer_; }

private:
    static constexpr int kRowsShown = 8;
    QPushButton *recover_ = nullptr;
    QPushButton *discard_ = nullptr;
    RecoverAnswer answer_ = RecoverAnswer::Later;
};

class DesktopPrompts : public Prompts {
public:
    std::optional<QString> askOpenFile(QWidget *parent, FileDialogMemory &memory) override
    {
        QFileDialog dialog(parent, QStringLiteral("Open"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile also accepts a typed name with no file behind it, so the path returned need not
        // exist.
        dialog.setFileMode(QFileDialog::AnyFile);
        return runFileDialog(dialog, memory);
    }

    std::optional<QString> askOpenFolder(QWidget *parent) override
    {
        QFileDialog dialog(parent, QStringLiteral("Open folder"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> askSaveFile(QWidget *parent, const QString &proposed, FileDialogMemory &memory) override
    {
        // This subclass brings the read-only check; it takes effect because runFileDialog turns
        // the native dialog off.
        SaveDialog dialog(parent, QStringLiteral("Save As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing writable file is accepted here without a question about overwriting.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Added only to a name without a suffix: "page" becomes "page.htm", while "page.html"
        // stays.
        dialog.setDefaultSuffix(QStringLiteral("htm"));
        dialog.selectFile(proposed);
        return runFileDialog(dialog, memory);
    }

    SaveAnswer askSaveChanges(QWidget *parent, const QString &fileName) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), Messages::saveChanges(fileName),
                        QMessageBox::NoButton, parent);
        QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(cancel);
        showPlainText(box);
        if (box.clickedButton() == yes)
            return SaveAnswer::Yes;
        if (box.clickedButton() == no)
            return SaveAnswer::No;
        // Anything but a click on Yes or No counts as Cancel, Esc included.
        return SaveAnswer::Cancel;
    }

    RecoverAnswer askRecover(QWidget *parent, const QStringList &documents) override
    {
        RecoverDialog dialog(parent, documents);
        dialog.exec();
        return dialog.answer();
    }

    // The second argument is not used; `question` is shown as it comes, so it has to be complete
    // in itself.
    SaveAnyway askSaveAnyway(QWidget *parent, const QString &, const QString &question) override
    {
        return confirmed(parent, QMessageBox::Warning, question, QStringLiteral("&No"), QMessageBox::NoRole)
            ? SaveAnyway::Yes
            : SaveAnyway::No;
    }

    bool askReopenDiscarding(QWidget *parent, const QString &fileName) override
    {
        return confirmed(parent, QMessageBox::Warning,
                         QStringLiteral("Reopening %1 in another encoding loses your changes. Reopen?").arg(fileName),
                         QStringLiteral("&No"), QMessageBox::NoRole);
    }

    bool askWriteReferences(QWidget *parent, qsizetype count, const QString &encoding) override
    {
        // The count goes in first because a number cannot bring in a place marker of its own, so
        // the second arg() finds only the %2 written here.
        return confirmed(parent, QMessageBox::Question,
                         QStringLiteral("%1 characters cannot be written in %2. Write them as numeric character "
                                        "references?")
                             .arg(count)
                             .arg(encoding),
                         QStringLiteral("Cancel"), QMessageBox::RejectRole);
    }

    std::optional<QString> askTagName(QWidget *parent) override
    {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("Wrap in tag"), QStringLiteral("&Element:"),
                                                   QLineEdit::Normal, QString(), &ok);
        // Cancel gives nullopt, but OK on an empty field gives an empty string, which the caller
        // has to tell apart.
        return ok ? std::optional<QString>(name) : std::nullopt;
    }

    void showError(const QString &text, const QString &reason) override
    {
        // No parent is passed in, so the box belongs to whichever window of the program is active;
        // with none it stands alone.
        QMessageBox box(QMessageBox::Critical, QString::fromUtf16(kApplicationTitle), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        if (!reason.isEmpty()) {
            // The reason sits in a label of its own, which the box's text format does not reach.
            // setInformativeText creates that label, so the lookup by Qt's object name has to come
            // after it.
            box.setInformativeText(reason);
            if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
                label->setTextFormat(Qt::PlainText);
        }
        showPlainText(box);
    }
};

// Not owned; null means the desktop prompts are in use.
Prompts *installed = nullptr;

} // namespace

bool isWritableSaveTarget(const QString &path)
{
    const QFileInfo info(path);
    // An existing file is judged by its own permission, a new one by its folder: for an absent
    // "/srv/site/new.htm", "/srv/site" must be writable. A folder that does not exist gives false.
    return info.exists() ? info.isWritable() : QFileInfo(info.absolutePath()).isWritable();
}

Prompts &Prompts::instance()
{
    static DesktopPrompts desktop;
    // Looked up at every call, so an install takes effect from the next question on; a reference
    // kept from before still names the old object.
    return installed ? *installed : desktop;
}

void Prompts::install(Prompts *prompts)
{
    // Only the pointer is kept: the object must outlive its use here, and passing null brings the
    // desktop prompts back.
    installed = prompts;
}
