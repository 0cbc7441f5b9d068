#pragma once

#include <QString>

// The keys of settings.ini, all in the section "Settings". A copy of the program changes only
// the keys it means to change (UpdateSettingsKeys), so keys that another copy wrote survive.
namespace SettingsKeys {
inline const QString Section = QStringLiteral("Settings");

inline const QString VideoNo = QStringLiteral("VideoNo");
inline const QString ThumbnailSize = QStringLiteral("ThumbnailSize");

// The browser's habits, written when they change.
inline const QString LastFolder = QStringLiteral("LastFolder");
inline const QString WindowLeft = QStringLiteral("WindowLeft");
inline const QString WindowTop = QStringLiteral("WindowTop");
inline const QString WindowWidth = QStringLiteral("WindowWidth");
inline const QString WindowHeight = QStringLiteral("WindowHeight");
inline const QString WindowMaximized = QStringLiteral("WindowMaximized"); // 1 or 0
inline const QString MultiThreading = QStringLiteral("MultiThreading");   // 1 or 0
inline const QString SortBy = QStringLiteral("SortBy");           // Name, Modified, Size or Type
inline const QString SortReverse = QStringLiteral("SortReverse"); // 1 or 0
inline const QString ShowHidden = QStringLiteral("ShowHidden");   // 1 or 0
// The list's cell size in pixels; the zoom keeps it.
inline const QString Zoom = QStringLiteral("Zoom");
// Whether moving the mouse across a video's picture shows its frames; 1 or 0.
inline const QString HoverScrub = QStringLiteral("HoverScrub");
// How many lines the thumbnail index keeps besides the listed folder's.
inline const QString ThumbnailLimit = QStringLiteral("ThumbnailLimit");
} // namespace SettingsKeys
