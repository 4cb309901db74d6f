/*
 * Runs a pop-up as a blocking call: exec places the widget, shows it and spins a local event loop
 * until the widget is hidden. A click or Esc goes through choose, which stores the id and hides
 * the menu; hideEvent then ends the loop, so a hide that bypasses choose ends exec too. Painting
 * and hit testing both take their rectangles from itemRect and therefore agree. setItems has to
 * run before exec, because the width it sets decides the menu's position.
 */
#include "music/ui/settings/MVMusicPopoverMenu.h"

#include "music/context/texts/MVUIColors.h"

#include <QtCore/QEventLoop>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

MVMusicPopoverMenu::MVMusicPopoverMenu() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    // Closing must not delete the widget: MVMusicPopoverSettings holds it as a plain member.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

MVMusicPopoverMenu::~MVMusicPopoverMenu() = default;

void MVMusicPopoverMenu::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    int width = 0;
    int height = 0;
    for (const Item& item : items_) {
        width = std::max(width, item.size.width());
        height += item.size.height();
    }
    // Items of 180x30, 200x50 and 180x30 give a 200x110 menu; an empty list gives 0x0.
    resize(width, height);
}

// The index must be valid. The rectangle takes the menu's width, not the item's, so a narrow item
// is still filled and clickable from edge to edge.
QRect MVMusicPopoverMenu::itemRect(int index) const {
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += items_[i].size.height();
    return QRect(0, top, width(), items_[index].size.height());
}

int MVMusicPopoverMenu::exec(const QPoint& topRight) {
    // Without this reset, a hide that bypasses choose would return the previous choice.
    chosen_ = 0;
    move(topRight.x() - width(), topRight.y());
    QEventLoop loop;
    loop_ = &loop;
    show();
    activateWindow();
    loop.exec();
    // The loop dies with this call, and a later hideEvent must not reach it.
    loop_ = nullptr;
    return chosen_;
}

void MVMusicPopoverMenu::choose(int id) {
    // Stored before hiding, because hiding ends the loop and exec then returns this value.
    chosen_ = id;
    hide();
}

void MVMusicPopoverMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const Item& item = items_[i];
        const QRect rect = itemRect(i);
        painter.fillRect(rect, MVUIColors::fromColorRef(item.background));
        painter.setFont(item.font);
        painter.setPen(MVUIColors::fromColorRef(item.textColor));
        if (!item.framed) {
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, item.text);
            continue;
        }
        // The text's own rectangle, centred in the item.
        QRect textRect = painter.fontMetrics().boundingRect(rect, Qt::AlignCenter, item.text);
        textRect.moveCenter(rect.center());
        painter.drawText(textRect, Qt::AlignCenter, item.text);
        const QRect frame = rect.adjusted(1, 1, -1, -1);
        painter.setPen(MVUIColors::fromColorRef(MVUIColors::colorRefFromHex("0xC0C0C0")));
        painter.drawLine(frame.left(), frame.top(), frame.right(), frame.top());
        painter.drawLine(frame.left(), frame.bottom(), frame.right(), frame.bottom());
    }
}

void MVMusicPopoverMenu::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // A popup grabs the mouse, so a release outside it also arrives here, with a point beyond its
    // rectangle.
    if (!rect().contains(point)) {
        choose(0);
        return;
    }
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        if (itemRect(i).contains(point)) {
            choose(items_[i].id);
            return;
        }
    }
}

void MVMusicPopoverMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        choose(0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MVMusicPopoverMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loop_)
        loop_->quit();
}
