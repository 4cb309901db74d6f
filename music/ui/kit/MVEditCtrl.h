#pragma once

#include <QtWidgets/QLineEdit>

// An edit box that ends editing on Return or Escape by handing the keyboard
// focus to its parent. Escape also clears the modified flag, so that an owner
// that checks it when the focus leaves sees no change; the typed text stays.
class MVEditCtrl : public QLineEdit {
public:
    explicit MVEditCtrl(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True when the key ended editing.
    bool endEditing(int key);
};
