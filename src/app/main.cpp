#include "application.h"
#include "tmainframe.h"

int main(int argc, char **argv)
{
    OrvaneApplication app(argc, argv);
    TMainFrame MainFrame;
    MainFrame.createDocWindow();
    QObject::connect(&MainFrame, &TMainFrame::frameClosed, &app, &QCoreApplication::quit);
    MainFrame.show();
    return app.exec();
}
