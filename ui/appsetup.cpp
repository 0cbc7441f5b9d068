#include "ui/appsetup.h"

#include <QApplication>
#include <QIcon>

#include "thumbs/exitpolicy.h"

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Clipvane"));
    QApplication::setDesktopFileName(QStringLiteral("example.meridale.Clipvane"));
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/clipvane-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    // Closing the window ends the program as Exit does: it waits for no worker, tool, check or
    // teardown.
    EndProgramOnQuit();
}
