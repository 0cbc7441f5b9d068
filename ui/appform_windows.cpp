#include "ui/appform.h"

#include "ui/aboutbox.h"
#include "ui/translateform.h"

// Both windows are made anew for each use, belong to the application rather than to the main
// window, and free themselves when they close.

void TAppForm::Language1Click()
{
    auto *form = new TTranslateForm(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLanguageFile = [this](const QString &fileName) { SetLanguageFile(fileName); };
    form->exec();
}

void TAppForm::About1Click()
{
    auto *box = new TAboutBox(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}
