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
    // Closing or Exit must not wait for workers stuck on a tool or on a main-thread step.
    EndProgramOnQuitIfThumbnailsBusy();
}
