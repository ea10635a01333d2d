// How much text a single-line field shows without scrolling, and the largest font size at
// which texts fit their fields whole.
#ifndef CONSOLE_UI_TEXT_ROOM_H
#define CONSOLE_UI_TEXT_ROOM_H

#include <QLineEdit>
#include <QString>

#include <initializer_list>
#include <utility>

// Pixels of text the field shows from its left edge without scrolling.
int TextRoom(const QLineEdit& field);

// The largest pixel size from largest down to smallest at which each text, in its field's
// font family and weight, fits that field; smallest when none does.
int FittingPixelSize(std::initializer_list<std::pair<const QLineEdit*, QString>> texts,
                     int largest, int smallest);

#endif
