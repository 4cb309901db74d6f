/*
 * Builds a fixed-size confirmation once and refills it at each showing. The constructor creates
 * and places the controls; showEvent() then calls OnInitDialog(), which copies the public caption
 * and text into them. The owner therefore has to set both strings before exec(), and a change made
 * while the dialog is open does not appear.
 */
#include "uikit/ProtectedModeAlertDialog.h"

#include "uikit/DialogUnits.h"
#include "uikit/MVApplicationIcon.h"
#include "uikit/UIStrings.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Texts of the dialog in the string tables.
enum AlertTextId : unsigned {
    ContinueText = 6130,
    CloseText = 6131,
};

}  // namespace

ProtectedModeAlertDialog::ProtectedModeAlertDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("183");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // Positions come from the font the dialog has now; a later font change does not move the
    // controls.
    const DialogUnits units(font());

    textLabel_ = new QLabel(this);
    textLabel_->setObjectName("1039");
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setWordWrap(true);
    textLabel_->setGeometry(units.rect(9, 11, 212, 17));
    continueButton_ = new QPushButton(UIStrings::text(ContinueText), this);
    continueButton_->setObjectName("1");
    continueButton_->setGeometry(units.rect(113, 32, 50, 14));
    auto* closeButton = new QPushButton(UIStrings::text(CloseText), this);
    closeButton->setObjectName("2");
    closeButton->setGeometry(units.rect(171, 32, 50, 14));
    // The text and the right button both end at unit 221 (9 + 212 and 171 + 50), leaving 11 units
    // on the right.
    setFixedSize(units.size(232, 57));

    connect(continueButton_, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(closeButton, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void ProtectedModeAlertDialog::OnInitDialog() {
    setWindowIcon(MVApplicationIcon::icon());
    setWindowTitle(QString::fromStdWString(alertTitle));
    textLabel_->setText(QString::fromStdWString(alertText));
    // Each showing starts as the template does: "Continue" is the default.
    continueButton_->setDefault(true);
    continueButton_->setFocus();
}

void ProtectedModeAlertDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not reset the focus.
    if (!event->spontaneous())
        OnInitDialog();
}

void ProtectedModeAlertDialog::reject() {
    // Keeps Escape and closing equal to the Close button; QDialog's own result would be 0.
    done(IDCANCEL);
}
