#pragma once

#include <QDialog>

#include <functional>

class LinkImage;
class QFrame;
class QPlainTextEdit;
class QPushButton;

// The product notice with the maker's web links. One instance, created hidden
// at start-up and only hidden again, so it reappears as the user left it.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // The box stays above `owner`'s window. `formClose` runs whenever the box
    // is closed, however that happens; the frame passes the function that
    // enables it again.
    TAboutBox(QWidget *owner, std::function<void()> formClose);

    // Shows the box without blocking, centred on the screen the first time
    // and where it was left afterwards, and brings it forward.
    void showNotice();

    void ProgramIconClick();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void OKButtonClick();
    void FormClose();

private:
    void setupWindow();
    void createPanel();
    void createImages();
    void createNotice();
    void createButton();
    void createConnections();
    void centreOnScreen();
    void openAddress(const char *address);

    std::function<void()> formClose_;

    QFrame *Panel1 = nullptr;
    LinkImage *ProgramIcon = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    LinkImage *Image1 = nullptr;
    LinkImage *Image2 = nullptr;
    LinkImage *Image3 = nullptr;
    QPushButton *OKButton = nullptr;
};
