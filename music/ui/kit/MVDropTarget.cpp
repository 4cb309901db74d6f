/*
 * Watches a window's drag events as a Qt event filter and turns them into delegate calls with file
 * paths and positions. Entering and moving are answered with the effect the delegate returns, a
 * drop with its yes or no. These drag events stop here, while other events go on to the window.
 */
#include "music/ui/kit/MVDropTarget.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QWidget>

namespace {

// Reduces a set of bits to one action, copy before move before link: 3, copy and move together,
// gives CopyAction, and 0 gives IgnoreAction.
Qt::DropAction actionFor(int effect) {
    if (effect & DropEffectCopy)
        return Qt::CopyAction;
    if (effect & DropEffectMove)
        return Qt::MoveAction;
    if (effect & DropEffectLink)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Qt actions with no effect bit of their own, such as TargetMoveAction, come out as none.
int effectFor(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return DropEffectCopy;
    case Qt::MoveAction:
        return DropEffectMove;
    case Qt::LinkAction:
        return DropEffectLink;
    default:
        return DropEffectNone;
    }
}

int keyState(const QDropEvent* event) {
    // Qt keeps the modifiers in high bits and the common buttons in low ones, so both fit in one
    // number: Ctrl with the left button is 0x04000001.
    return static_cast<int>(event->modifiers()) | static_cast<int>(event->buttons());
}

}  // namespace

void MVDropTarget::registerTarget(QWidget* window) {
    // Without this Qt would not send the window the drag events that the filter waits for.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

std::vector<std::string> MVDropTarget::droppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

bool MVDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Qt's drag-enter event derives from its drag-move event, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        int effect = DropEffectNone;
        if (delegate) {
            const std::vector<std::string> files = droppedFiles(drag->mimeData());
            const QPoint point = drag->position().toPoint();
            effect = event->type() == QEvent::DragEnter ? delegate->dragEnter(this, files, keyState(drag), point)
                                                        : delegate->dragOver(this, files, keyState(drag), point);
        }
        // Without a delegate the effect is still none here, so the drag is refused.
        const Qt::DropAction action = actionFor(effect);
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            // The chosen action is set and then accepted with accept(); acceptProposedAction()
            // would put the source's proposed action back in its place.
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        bool accepted = true;
        if (delegate)
            accepted = delegate->drop(this, droppedFiles(drop->mimeData()), effectFor(drop->dropAction()),
                                      drop->position().toPoint());
        if (accepted)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    case QEvent::DragLeave:
        if (delegate)
            delegate->dragLeave(this);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
