// A copy of the program's start that lists one folder, waits for the run's elapsed time, checks
// that every video of the folder shows a picture, and ends. Run by test_thumbs_faults, twice at
// once over one data folder. Arguments: program folder, folder to list, "parallel" or
// "sequential". Exit code 0 when every video has its picture.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    SetProgramFilePath(QStringLiteral(CLIPVANE_EXECUTABLE));
    ServerHost = QStringLiteral("127.0.0.1:9");
    EndProgramOnQuitIfThumbnailsBusy();

    TAppForm form;
    form.EnableMultiThreading1->setChecked(qstrcmp(argv[3], "parallel") == 0);
    form.Edit1->setText(QString::fromLocal8Bit(argv[2]));
    form.Button1Click();

    int result = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.StatusPanelText(3).startsWith(QStringLiteral("Elapsed Time: ")) ||
            ThumbnailWorkBusy())
            return;
        poll.stop();
        result = 0;
        for (int row = 0; row < form.Items->count(); ++row)
            if (form.Items->item(row).state != PictureState::Pictured)
                result = 3;
        app.quit();
    });
    poll.start(20);
    app.exec();
    return result;
}
