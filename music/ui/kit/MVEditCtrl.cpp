/*
 * Makes Return, Enter and Escape end editing here instead of reaching the dialog. Accepting the
 * ShortcutOverride makes Qt deliver the key as an ordinary press, which keyPressEvent offers to
 * endEditing; keys that it declines go on to QLineEdit.
 */
#include "music/ui/kit/MVEditCtrl.h"

#include <QtGui/QKeyEvent>

MVEditCtrl::MVEditCtrl(QWidget* parent) : QLineEdit(parent) {}

bool MVEditCtrl::event(QEvent* event) {
    // Return and Escape are claimed before a dialog's default button or
    // shortcuts can take them.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void MVEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (endEditing(event->key())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool MVEditCtrl::endEditing(int key) {
    if (key == Qt::Key_Escape)
        setModified(false);
    else if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Without a parent the focus stays put, but the key still counts as handled.
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
    return true;
}
