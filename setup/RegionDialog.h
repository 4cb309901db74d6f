#pragma once

#include <QtWidgets/QDialog>

class Languages;
class QComboBox;
class QLabel;
class QPushButton;

// "Installed Region": asks which region to install for and starts the
// installer for it on OK. The dialog ends with Accepted after OK (also when
// no region was selected and nothing was started) and Rejected on Cancel or
// close.
class RegionDialog : public QDialog {
public:
    explicit RegionDialog(Languages& languages, QWidget* parent = nullptr);

    QComboBox* regionBox() const { return regionBox_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void regionDialogInit();
    void regionDialogOk();

    Languages& languages_;
    QLabel* iconLabel_;
    QLabel* promptLabel_;
    QComboBox* regionBox_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};
