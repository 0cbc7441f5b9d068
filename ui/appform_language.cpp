#include "ui/appform.h"

#include "lang/language.h"

// The running program keeps its language; the next start loads this file instead of following
// the UI language (an empty name goes back to following it).
void TAppForm::SetLanguageFile(const QString &fileName)
{
    StoreLanguageFile(fileName);
}
