/*
 * Asks for credentials and keeps the answers in members that outlive the showing. Each showing
 * loads the stored name and password into the fields, and readFields() copies the fields back when
 * the user accepts. The getters read the members, not the widgets, so they do not reflect typing
 * in progress. Cancelling skips the copy, so the name and password from before remain.
 */
#include "uikit/ProxyAuthDailog.h"

#include "uikit/DialogUnits.h"
#include "uikit/UIStrings.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Texts of the dialog in the string tables.
enum ProxyAuthTextId : unsigned {
    CaptionText = 6120,
    HeadingText = 6121,
    LoginText = 6122,
    PasswordText = 6123,
    RememberText = 6124,
    DoNotAskAgainText = 6125,
    OkText = 6126,
    CancelText = 6127,
};

}  // namespace

ProxyAuthDailog::ProxyAuthDailog(QWidget* parent) : QDialog(parent) {
    setObjectName("171");
    setWindowTitle(UIStrings::text(CaptionText));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // Everything below is placed in units of the dialog's font at construction.
    const DialogUnits units(font());

    auto* heading = new QLabel(UIStrings::text(HeadingText), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(units.rect(7, 7, 196, 8));
    auto* login = new QLabel(UIStrings::text(LoginText), this);
    login->setGeometry(units.rect(7, 25, 196, 8));
    userNameField_ = new QLineEdit(this);
    userNameField_->setObjectName("1004");
    userNameField_->setGeometry(units.rect(7, 35, 196, 14));
    auto* password = new QLabel(UIStrings::text(PasswordText), this);
    password->setGeometry(units.rect(7, 57, 196, 8));
    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName("1005");
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setGeometry(units.rect(7, 67, 196, 14));
    rememberBox_ = new QCheckBox(UIStrings::text(RememberText), this);
    rememberBox_->setObjectName("1006");
    rememberBox_->setGeometry(units.rect(7, 85, 196, 10));

    auto* doNotAsk = new QPushButton(UIStrings::text(DoNotAskAgainText), this);
    doNotAsk->setObjectName("1007");
    doNotAsk->setGeometry(units.rect(20, 102, 63, 14));
    okButton_ = new QPushButton(UIStrings::text(OkText), this);
    okButton_->setObjectName("1");
    // Enter in a text field presses this button; with no default set, Qt would pick one of the
    // dialog's buttons itself.
    okButton_->setDefault(true);
    okButton_->setGeometry(units.rect(93, 102, 50, 14));
    auto* cancel = new QPushButton(UIStrings::text(CancelText), this);
    cancel->setObjectName("2");
    cancel->setGeometry(units.rect(153, 102, 50, 14));
    // Controls end at unit 203 across and 116 down, which leaves a margin of 7 on both sides.
    setFixedSize(units.size(210, 123));

    connect(okButton_, &QPushButton::clicked, this, [this] {
        // Read before done(), which emits the dialog's finished signal, so that a handler already
        // finds the new answers.
        readFields();
        done(IDOK);
    });
    connect(doNotAsk, &QPushButton::clicked, this, [this] {
        // The result is IDOK here too, so the caller tells the two buttons apart by
        // doNotAskAgain().
        doNotAskAgain_ = true;
        readFields();
        done(IDOK);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void ProxyAuthDailog::OnInitDialog() {
    // Both choices start afresh at each showing, while the name and password carry over from the
    // last accepted one. After a cancel, rememberCredentials() is therefore true and
    // doNotAskAgain() false, whatever was chosen earlier.
    rememberCredentials_ = true;
    doNotAskAgain_ = false;
    userNameField_->setText(QString::fromStdWString(userName_));
    passwordField_->setText(QString::fromStdWString(password_));
    rememberBox_->setChecked(rememberCredentials_);
    okButton_->setFocus();
    activateWindow();
    raise();
}

void ProxyAuthDailog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Skipped for shows caused by the window system: restoring a minimised prompt would otherwise
    // overwrite what the user has typed.
    if (!event->spontaneous())
        OnInitDialog();
}

void ProxyAuthDailog::readFields() {
    // Taken exactly as typed: nothing is trimmed and empty fields are accepted.
    userName_ = userNameField_->text().toStdWString();
    password_ = passwordField_->text().toStdWString();
    rememberCredentials_ = rememberBox_->isChecked();
}

void ProxyAuthDailog::reject() {
    // QDialog's own version would return 0, which is neither of the two documented answers.
    done(IDCANCEL);
}
