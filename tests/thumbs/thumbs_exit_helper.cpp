// A copy of the program's start that lists a folder, waits until a capture tool runs, and then
// closes the window or chooses Exit while workers are busy. Run by test_thumbs_exit.
// Arguments: program folder, folder to list, "close" or "exit", "parallel" or "sequential".
#include <QApplication>
#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include "thumbs/exitpolicy.h"
#include "ui/appform.h"
#include "core/appglobals.h"

namespace {

// Lists the folder box's folder and comes back once the list shows it, each listing handing its
// videos to the thumbnail engine.
void listShown(TAppForm &form)
{
    QEventLoop shown;
    const auto connection =
        QObject::connect(&form, &TAppForm::FolderListed, &shown, &QEventLoop::quit);
    form.Button1Click();
    shown.exec();
    QObject::disconnect(connection);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const bool close = qstrcmp(argv[3], "close") == 0;
    SetProgramFolder(program);
    SetProgramFilePath(QStringLiteral(CLIPVANE_EXECUTABLE));
    ServerHost = QStringLiteral("127.0.0.1:9");
    EndProgramOnQuitIfThumbnailsBusy();

    TAppForm form;
    form.EnableMultiThreading1->setChecked(qstrcmp(argv[4], "parallel") == 0);
    form.Edit1->setText(folder);
    form.show();
    for (int i = 0; i < 5; ++i)
        listShown(form);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!QFile::exists(program + QStringLiteral("/pids")))
            return;
        poll.stop();
        // More listings keep workers busy with main-thread steps as the program ends.
        for (int i = 0; i < 3; ++i)
            listShown(form);
        if (close)
            form.close();
        else
            form.Exit1Click();
    });
    poll.start(10);
    return app.exec();
}
