#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

class QFont;
class QPainter;
class QWidget;

// Small measuring and drawing helpers shared by the kit's views.
class MVViewUtils {
public:
    // The width of the text in the font, whole pixels rounded up, so that a
    // window of that width shows it on one line.
    static int textWidth(const QFont& font, const QString& text);

    // The text a window shows: a button's or label's text, else its title.
    static QString windowText(const QWidget* window);

    // Resizes the window to its text in its own font and answers its new
    // rectangle in its parent's coordinates; an empty rectangle without a
    // window.
    static QRect fitToText(QWidget* window);

    // The size a rounded button needs: its text's extent, widened by its
    // height for the two half circles; empty without a window.
    static QSize roundedButtonSize(const QWidget* window);

    // Where a button's text starts: centred when it fits the rectangle,
    // else at its left or top edge.
    static QPoint buttonTextOrigin(const QRect& rect, int textWidth, int lineHeight);
    // Draws the button text white and centred, in the painter's font.
    static void drawButtonText(QPainter& painter, const QRect& rect, const QString& text);
};
