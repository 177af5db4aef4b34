#include <QApplication>
#include <QMainWindow>

#include "platform/L10n.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    L10n::install();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
