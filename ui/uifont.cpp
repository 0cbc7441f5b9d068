/*
 * Copies the application font, then applies pixel size, weight and underline.
 */
#include "ui/uifont.h"

#include <QApplication>

QFont PixelFont(int pixels, bool bold, bool underline)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}
