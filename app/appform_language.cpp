/*
 * Accepts a language file name and leaves the form unchanged.
 */
#include "app/appform.h"

void TAppForm::SetLanguageFile(const QString &fileName)
{
    Q_UNUSED(fileName);
}
