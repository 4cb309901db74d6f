#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

class QEventLoop;

// A pop-up list of owner-drawn items, stacked top to bottom and as wide as
// the widest, without highlight. It runs until an item is clicked or it is
// dismissed (Esc, or a click elsewhere).
class MVMusicPopoverMenu : public QWidget {
public:
    struct Item {
        int id = 0;
        QString text;
        // COLORREF values.
        uint32_t background = 0xFFFFFF;
        uint32_t textColor = 0;
        QFont font;
        QSize size;
        // Several lines, framed by a line above and below.
        bool framed = false;
    };

    MVMusicPopoverMenu();
    ~MVMusicPopoverMenu() override;

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }
    // Where each item is drawn, in the menu's coordinates.
    QRect itemRect(int index) const;

    // Shows the menu with its top-right corner at the screen point and waits;
    // the id of the item clicked, 0 when dismissed.
    int exec(const QPoint& topRight);
    // Ends exec with the id, as a click on that item does.
    void choose(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<Item> items_;
    int chosen_ = 0;
    QEventLoop* loop_ = nullptr;
};
