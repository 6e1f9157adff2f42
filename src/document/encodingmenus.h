#pragma once

#include <QObject>

class Editor;
class QMenu;
class TDocWindow;

// The "Encoding" submenu at the end of "&Text", also offered by a click on
// the encoding in the status bar: "Reopen with encoding" and "Save with
// encoding" (UTF-8 with or without a BOM), and the line breaks of the next
// save, which a click on them in the status bar offers alone.
class EncodingMenus : public QObject {
    Q_OBJECT
public:
    EncodingMenus(TDocWindow &window, Editor *editor);

    QMenu *encodingMenu() const { return encoding_; }
    QMenu *lineBreaksMenu() const { return lineBreaks_; }

private:
    // Marks the encoding and the line breaks in use; reopening needs a file.
    void refresh();

    TDocWindow &window_;
    Editor *editor_;
    QMenu *encoding_;
    QMenu *reopen_;
    QMenu *save_;
    QMenu *lineBreaks_;
};
