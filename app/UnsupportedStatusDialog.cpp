#include "app/UnsupportedStatusDialog.h"

#include "uikit/DialogUnits.h"
#include "uikit/UIStrings.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Texts of the dialog in the string tables.
enum UnsupportedTextId : unsigned {
    UnsupportedCaptionText = 6140,
    UnsupportedOkText = 6141,
    CheckForUpdatesText = 6142,
};

}  // namespace

UnsupportedStatusDialog::UnsupportedStatusDialog(const std::wstring& message, const std::wstring& updateButtonText,
                                                 QWidget* parent)
    : QDialog(parent), message_(message), updateButtonText_(updateButtonText) {
    setObjectName("185");
    setWindowTitle(UIStrings::text(UnsupportedCaptionText));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    const DialogUnits units(font());

    auto* ok = new QPushButton(UIStrings::text(UnsupportedOkText), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(units.rect(212, 76, 50, 14));
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName("1045");
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel_->setWordWrap(true);
    messageLabel_->setGeometry(units.rect(7, 38, 255, 29));
    updateButton_ = new QPushButton(UIStrings::text(CheckForUpdatesText), this);
    updateButton_->setObjectName("1046");
    updateButton_->setGeometry(units.rect(7, 76, 105, 14));
    setFixedSize(units.size(269, 97));

    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(updateButton_, &QPushButton::clicked, this, [this] {
        if (checkForUpdatesCallback)
            checkForUpdatesCallback();
        done(IDOK);
    });
    OnInitDialog();
}

void UnsupportedStatusDialog::OnInitDialog() {
    const QString message = QString::fromStdWString(message_);
    messageLabel_->setText(message);
    setWindowTitle(message);
    if (!updateButtonText_.empty())
        updateButton_->setText(QString::fromStdWString(updateButtonText_));
}

void UnsupportedStatusDialog::reject() {
    done(IDCANCEL);
}
