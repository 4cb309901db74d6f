/*
 * Builds the region dialog in fixed pixel geometry, fills its box from the shared Languages object
 * and preselects the default region. The constructor creates and places the widgets, then
 * regionDialogInit adds the data. OK hands the chosen display name back to the same Languages
 * object, which keeps the started process for the caller to wait on.
 */
#include "setup/RegionDialog.h"

#include "settings/LanguageHelper.h"
#include "setup/Languages.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace {

// The layout is written in dialog units of an 8-point dialog font at 96 DPI:
// a horizontal unit is 6/4 pixels, a vertical one 13/8.
int dluX(int units) {
    // Multiplying first keeps the fraction until the division drops it: 43 units give 258 / 4 = 64
    // pixels, where 43 * (6 / 4) would give 43.
    return units * 6 / 4;
}

int dluY(int units) {
    return units * 13 / 8;
}

QRect dluRect(int x, int y, int width, int height) {
    return QRect(dluX(x), dluY(y), dluX(width), dluY(height));
}

}  // namespace

RegionDialog::RegionDialog(Languages& languages, QWidget* parent)
    : QDialog(parent),
      languages_(languages),
      iconLabel_(new QLabel(this)),
      promptLabel_(new QLabel(QStringLiteral("Please select a region."), this)),
      regionBox_(new QComboBox(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Installed Region"));
    setFixedSize(dluX(192), dluY(79));

    iconLabel_->setGeometry(dluRect(10, 10, 20, 20));
    promptLabel_->setGeometry(dluRect(44, 10, 141, 21));
    promptLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    promptLabel_->setWordWrap(true);
    // The height comes from the box's own size hint, so that it suits the style and font in use;
    // only position and width are in dialog units.
    regionBox_->setGeometry(QRect(dluX(43), dluY(38), dluX(142), regionBox_->sizeHint().height()));
    okButton_->setGeometry(dluRect(75, 58, 50, 14));
    okButton_->setDefault(true);
    cancelButton_->setGeometry(dluRect(135, 58, 50, 14));

    connect(okButton_, &QPushButton::clicked, this, [this] { regionDialogOk(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    regionDialogInit();
}

void RegionDialog::regionDialogInit() {
    // The program's own icon, on the window and beside the prompt.
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);
    iconLabel_->setPixmap(icon.pixmap(dluX(20), dluY(20)));

    for (const auto& region : languages_.regions())
        regionBox_->addItem(QString::fromStdWString(region.displayName));

    // The first entry that begins with the default region's name, in any case.
    const QString defaultName = QString::fromStdWString(languages_.getDefaultRegionName());
    // Adding to an empty combo box makes the first entry current. Clearing that leaves the box
    // without a choice when no entry matches.
    regionBox_->setCurrentIndex(-1);
    for (int i = 0; i < regionBox_->count(); ++i) {
        if (regionBox_->itemText(i).startsWith(defaultName, Qt::CaseInsensitive)) {
            regionBox_->setCurrentIndex(i);
            break;
        }
    }

    // The language follows the preselected region only; picking another one later does not apply
    // it again.
    if (regionBox_->currentIndex() >= 0)
        LanguageHelper::ApplyThreadUILanguage(languages_.GetLanguageId(regionBox_->currentText().toStdWString()));
}

void RegionDialog::regionDialogOk() {
    if (regionBox_->currentIndex() >= 0)
        languages_.launchMsiexec(regionBox_->currentText().toStdWString());
    // Closing comes after the launch because setupMain asks for the installer process as soon as
    // exec() returns.
    accept();
}
