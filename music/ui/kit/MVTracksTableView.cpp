/*
 * Keeps a track table free of selections and on a white ground while its balloon tooltip follows
 * the mouse. Mouse events pass through viewportEvent, which relays them to the tooltip before the
 * table, or withholds a press from both. Every call of setModel ends by installing a fresh
 * selection model that ignores selecting.
 */
#include "music/ui/kit/MVTracksTableView.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

namespace {

// Refuses every selection, made by the mouse, the keyboard or the program.
class RefusingSelectionModel : public QItemSelectionModel {
public:
    explicit RefusingSelectionModel(QAbstractItemModel* model, QObject* parent)
        : QItemSelectionModel(model, parent) {}

    // Both overloads do nothing because a selection can arrive as one index or as a whole range;
    // the current index can still move.
    void select(const QModelIndex&, QItemSelectionModel::SelectionFlags) override {}
    void select(const QItemSelection&, QItemSelectionModel::SelectionFlags) override {}
};

}  // namespace

MVTracksTableView::MVTracksTableView(const MV::Clock& clock, QWidget* parent)
    : QTableView(parent), header_(this), tooltip_(clock, this) {
    setHorizontalHeader(&header_);
    setSelectionMode(QAbstractItemView::NoSelection);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    viewport()->setAutoFillBackground(true);
    // Without tracking, Qt sends moves only while a button is held, and the tooltip would miss
    // plain hovering.
    viewport()->setMouseTracking(true);
    // Rows are drawn anew at once while scrolling.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->repaint(); });
}

void MVTracksTableView::setModel(QAbstractItemModel* model) {
    // The view leaves replaced selection models to their owner.
    QPointer<QItemSelectionModel> previous = selectionModel();
    QTableView::setModel(model);
    QPointer<QItemSelectionModel> created = selectionModel();
    setSelectionModel(new RefusingSelectionModel(model, this));
    // If the same model is set again, both pointers name one object; calling deleteLater twice on
    // it is allowed.
    for (QItemSelectionModel* replaced : {previous.data(), created.data()}) {
        if (replaced)
            replaced->deleteLater();
    }
}

bool MVTracksTableView::swallowsPress(const MVTooltipCtrl::Tool* currentTool) {
    return currentTool && currentTool->id != 0;
}

bool MVTracksTableView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Returning true ends the event before relayEvent and the table's handlers: with tool id 3
        // showing the press stops here, with id 0 or no tool it goes on.
        if (swallowsPress(tooltip_.currentTool())) {
            event->accept();
            return true;
        }
        tooltip_.relayEvent(viewport(), event);
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        tooltip_.relayEvent(viewport(), event);
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void MVTracksTableView::wheelEvent(QWheelEvent* event) {
    QTableView::wheelEvent(event);
    viewport()->repaint();
}

void MVTracksTableView::paintEvent(QPaintEvent* event) {
    // The temporary painter ends with this statement, so the base class can open its own painter
    // on the viewport.
    QPainter(viewport()).fillRect(viewport()->rect(), Qt::white);
    QTableView::paintEvent(event);
}
