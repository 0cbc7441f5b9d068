#pragma once

#include <QFont>

// The desktop's default sans-serif font at a size in pixels, as the window designs give them.
QFont PixelFont(int pixels, bool bold = false, bool underline = false);
