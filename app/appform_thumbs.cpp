/*
 * Loads the form's thumbnail settings from the ini file; SettingsIni must be set before
 * LoadThumbnailState runs.
 */
#include "app/appform.h"

#include "app/appglobals.h"
#include "app/settingsini.h"

void TAppForm::LoadThumbnailState()
{
    VideoNo = SettingsIni->ReadInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), 0);
    // Kept as text, unlike VideoNo; a missing key gives "128".
    ThumbnailSize = SettingsIni->ReadString(QStringLiteral("Settings"),
                                            QStringLiteral("ThumbnailSize"), QStringLiteral("128"));
}

void TAppForm::StartThumbnailWorker(bool onlySelected)
{
    Q_UNUSED(onlySelected);
}

void TAppForm::ChangeThumbnailSize1Click() {}

void TAppForm::ChangeThumbnailTime1Click() {}
