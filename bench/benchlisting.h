#pragma once

#include <QEventLoop>
#include <QObject>

#include "ui/appform.h"

// Lists the folder box's folder with Go and comes back once the window shows the listing: the
// window reads a folder's entries off its own thread, so Go returns before they are shown.
inline void ListShown(TAppForm &form)
{
    QEventLoop shown;
    const auto connection =
        QObject::connect(&form, &TAppForm::FolderListed, &shown, &QEventLoop::quit);
    form.Button1Click();
    shown.exec();
    QObject::disconnect(connection);
}
