#pragma once

#include <QtWidgets/QHeaderView>

// The tracks list's column header: white, grey titles on one line, and a
// thin line under every column but the first and the last.
class MVTracksTableHeader : public QHeaderView {
public:
    explicit MVTracksTableHeader(QWidget* parent = nullptr);

    // Whether the column gets the line under it.
    static bool hasBottomLine(int column, int columnCount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
