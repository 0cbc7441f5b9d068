#pragma once

// The application object's names, icon and end, set once it exists and before any window is
// made. No display name is set: Qt would append it to every window's title ("ERROR — Clipvane"),
// while each window names itself in full.
void SetUpApplication();
