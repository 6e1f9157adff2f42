#include "application.h"
#include "taboutbox.h"
#include "tcolour.h"
#include "tmainframe.h"

int main(int argc, char **argv)
{
    OrvaneApplication app(argc, argv);
    TMainFrame MainFrame;
    MainFrame.createDocWindow();
    TAboutBox AboutBox([&MainFrame] { MainFrame.setFrameEnabled(true); });
    MainFrame.setAboutBox(&AboutBox);
    TColour Colour(&MainFrame, [&MainFrame](const QString &code) { MainFrame.deliverColourCode(code); });
    MainFrame.setColourMixer(&Colour);
    QObject::connect(&MainFrame, &TMainFrame::frameClosed, &app, &QCoreApplication::quit);
    MainFrame.show();
    return app.exec();
}
