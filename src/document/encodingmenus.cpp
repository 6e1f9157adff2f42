/*
 * Builds the encoding menu and its three submenus once, in the constructor, and afterwards only
 * updates marks and whether reopening is enabled. Choosing an item calls the window to reopen or
 * save, or the editor to change the line breaks. No current state is kept here: refresh reads it
 * from the window and the editor each time a menu with marks is about to show.
 */
#include "encodingmenus.h"

#include "editor.h"
#include "encodings.h"
#include "tdocwindow.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// What a save item writes: an encoding, with a BOM or not.
struct SaveChoice {
    QByteArray name;
    bool bom = false;
    QString caption;
};

std::vector<SaveChoice> saveChoices()
{
    std::vector<SaveChoice> choices{
        {kUtf8Name, false, QStringLiteral("UTF-8")},
        {kUtf8Name, true, QStringLiteral("UTF-8 with BOM")},
        // UTF-16 without a BOM would not be known again when opened.
        {"UTF-16LE", true, QStringLiteral("UTF-16LE with BOM")},
        {"UTF-16BE", true, QStringLiteral("UTF-16BE with BOM")},
    };
    for (const QByteArray &name : offeredEncodings()) {
        // The UTF-8 and UTF-16 forms are listed above with their BOM settled; an offered UTF-16LE
        // let through here would appear again without one.
        if (name != kUtf8Name && !name.startsWith("UTF-16"))
            choices.push_back({name, false, displayName(name)});
    }
    return choices;
}

} // namespace

EncodingMenus::EncodingMenus(TDocWindow &window, Editor *editor)
    : QObject(&window)
    , window_(window)
    , editor_(editor)
    , encoding_(new QMenu(QStringLiteral("&Encoding"), &window))
    , reopen_(new QMenu(QStringLiteral("&Reopen with encoding"), &window))
    , save_(new QMenu(QStringLiteral("&Save with encoding"), &window))
    , lineBreaks_(new QMenu(QStringLiteral("&Line breaks"), &window))
{
    encoding_->setObjectName(QStringLiteral("Encoding"));
    reopen_->setObjectName(QStringLiteral("ReopenWithEncoding"));
    save_->setObjectName(QStringLiteral("SaveWithEncoding"));
    lineBreaks_->setObjectName(QStringLiteral("LineBreaks"));
    auto *reopenGroup = new QActionGroup(this);
    for (const QByteArray &name : offeredEncodings()) {
        QAction *action = reopen_->addAction(displayName(name));
        action->setData(name);
        action->setCheckable(true);
        reopenGroup->addAction(action);
        // setChecked in refresh emits toggled but not triggered, so moving the mark does not
        // reopen the file.
        connect(action, &QAction::triggered, this, [this, name] { window_.reopenWithEncoding(name); });
    }
    for (const SaveChoice &choice : saveChoices()) {
        QAction *action = save_->addAction(choice.caption);
        connect(action, &QAction::triggered, this,
                [this, choice] { window_.saveWithEncoding(choice.name, choice.bom); });
    }
    auto *breaksGroup = new QActionGroup(this);
    for (const auto &[breaks, caption] : {std::pair{LineBreaks::Lf, QStringLiteral("LF")},
                                          std::pair{LineBreaks::CrLf, QStringLiteral("CR LF")}}) {
        QAction *action = lineBreaks_->addAction(caption);
        action->setCheckable(true);
        action->setData(int(breaks));
        breaksGroup->addAction(action);
        // A structured binding cannot be captured by name before C++20, so the lambda takes a copy
        // of it.
        connect(action, &QAction::triggered, this, [this, breaks = breaks] { editor_->setLineBreaks(breaks); });
    }
    encoding_->addMenu(reopen_);
    encoding_->addMenu(save_);
    encoding_->addMenu(lineBreaks_);
    // The save menu has no marks to refresh. The line breaks menu is connected itself because it
    // can also pop up without its parent.
    for (QMenu *menu : {encoding_, reopen_, lineBreaks_})
        connect(menu, &QMenu::aboutToShow, this, &EncodingMenus::refresh);
}

void EncodingMenus::refresh()
{
    reopen_->setEnabled(window_.fileName() != QString::fromUtf16(TDocWindow::kUntitled));
    // An encoding outside the offered list matches no item and leaves the menu without a mark.
    for (QAction *action : reopen_->actions())
        action->setChecked(action->data().toByteArray() == editor_->fileEncoding());
    for (QAction *action : lineBreaks_->actions())
        action->setChecked(action->data().toInt() == int(editor_->lineBreaks()));
}
