#pragma once

#include "music/context/texts/MVUIColors.h"

#include <QtWidgets/QWidget>

#include <cstdint>

// A text label drawn over its parent: what lies under it shows through
// unless a background colour is set. How the text is laid out follows the
// static style it is given (MVTextFlags).
class MVLabelView : public QWidget {
public:
    explicit MVLabelView(QWidget* parent = nullptr, uint32_t staticStyle = 0);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setStaticStyle(uint32_t style);
    uint32_t staticStyle() const { return staticStyle_; }

    // COLORREF values; NoColor means no background.
    uint32_t backgroundColor = MVUIColors::NoColor;
    uint32_t textColor = 0xFFFFFF;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    uint32_t staticStyle_;
};
