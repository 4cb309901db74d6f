/*
 * Builds a modal box whose size follows from its measured texts. The constructor creates the
 * controls, then OnInitDialog() sets fonts and texts, measures them, fixes the window size and
 * centres it. layOut() places the controls from the current client area and runs again on each
 * resize. Both buttons and reject() end in done(), which supplies the value exec() returns.
 */
#include "uikit/MVMessageBox.h"

#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVApplicationIcon.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Unscaled pixels; the screen scale is applied where they are used.
constexpr int IconSize = 64;
constexpr int FontHeight = 15;

// The measured size of a text: line breaks honoured, no wrapping.
QSize measure(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(), Qt::TextExpandTabs, text).size();
}

}  // namespace

QSize MVMessageBox::clientSize(const QSize& text, const QSize& okText, const QSize& cancelText, double scale) {
    // The 50 is 20 of padding for each button plus the gap of 10 between them; the 94 is the
    // text's left edge at 84 plus a right margin of 10. At scale 1, a 200 × 40 text with button
    // texts of 20 × 15 and 40 × 15 gives max(110, 200) + 94 = 294 by max(40, 64) + 15 + 30 = 109.
    const int width = std::max(okText.width() + cancelText.width() + 50, text.width()) + 94;
    const int height = std::max(text.height(), IconSize) + okText.height() + 30;
    return QSize(static_cast<int>(width * scale), static_cast<int>(height * scale));
}

MVMessageBox::MVMessageBox(const std::wstring& title, const std::wstring& text, const std::wstring& okText,
                           const std::wstring& cancelText, QWidget* parent)
    : QDialog(parent), title_(title), text_(text), okText_(okText), cancelText_(cancelText) {
    setObjectName("103");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName("1122");
    iconLabel_->setAlignment(Qt::AlignCenter);
    textLabel_ = new QLabel(this);
    textLabel_->setObjectName("1121");
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    okButton_ = new QPushButton(this);
    okButton_->setObjectName("1");
    cancelButton_ = new QPushButton(this);
    cancelButton_->setObjectName("2");
    connect(okButton_, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    // Has to come last, because it and layOut() use all four controls.
    OnInitDialog();
}

void MVMessageBox::OnInitDialog() {
    scale_ = platform::ui::getScreenScale();
    const double s = scale_;

    const int iconSize = static_cast<int>(IconSize * s);
    iconLabel_->setPixmap(MVApplicationIcon::pixmap(IconSize).scaled(iconSize, iconSize, Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation));
    iconLabel_->setGeometry(static_cast<int>(10 * s), static_cast<int>(10 * s), iconSize, iconSize);

    // Enter and Escape both choose the second button.
    okButton_->setDefault(false);
    cancelButton_->setDefault(true);
    // Focus matters as well as the default flag: in a dialog a focused push button answers Enter
    // itself.
    cancelButton_->setFocus();

    const QFont font = MVFontHelper::instance().font(MVFontHelper::Regular, false, FontHeight * s);
    setFont(font);
    textLabel_->setFont(font);
    okButton_->setFont(font);
    cancelButton_->setFont(font);

    setWindowTitle(QString::fromStdWString(title_));
    textLabel_->setText(QString::fromStdWString(text_));
    okButton_->setText(QString::fromStdWString(okText_));
    cancelButton_->setText(QString::fromStdWString(cancelText_));

    // Measured only after fonts and texts are set, since both decide the sizes.
    const QSize text = measure(textLabel_->font(), textLabel_->text());
    const QSize ok = measure(okButton_->font(), okButton_->text());
    const QSize cancel = measure(cancelButton_->font(), cancelButton_->text());
    textLabel_->resize(text);
    okButton_->resize(ok.width() + 20, ok.height() + 10);
    cancelButton_->resize(cancel.width() + 20, cancel.height() + 10);

    const QSize client = clientSize(text, ok, cancel, s);
    setFixedSize(client);
    // Centred over the parent's top-level window, else over the primary screen's free area. With
    // neither, the box's own rectangle is used and it lands at 0, 0.
    const QRect over = parentWidget() ? parentWidget()->window()->frameGeometry()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(QPoint(), client);
    // Subtracting the box's own centre turns the target centre into a top-left corner: a 300 × 100
    // box over a 1000 × 800 area at 0, 0 goes to (499 - 149, 399 - 49) = (350, 350).
    move(over.center() - QRect(QPoint(), client).center());
    // Called directly because Qt holds back the resize event of a hidden window until it is shown.
    layOut();
}

void MVMessageBox::layOut() {
    const double s = scale_;
    const QRect client = rect();
    const int iconSize = static_cast<int>(IconSize * s);
    const int margin = static_cast<int>(10 * s);
    iconLabel_->setGeometry(client.left() + margin, margin, iconSize, iconSize);
    // 84 is the margin of 10, the icon's 64 and a gap of 10.
    const int textLeft = client.left() + static_cast<int>(84 * s);
    textLabel_->setGeometry(textLeft, margin, client.width() - textLeft - margin, textLabel_->height());
    // Right and bottom edges, as the window reports them: one past the last pixel.
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();
    // The second button is placed first because the first one is positioned from it. In a 294 ×
    // 109 client with buttons 60 and 40 wide and 25 high, they land at x = 224 and x = 174, both
    // at y = 74.
    cancelButton_->move(right - cancelButton_->width() - margin, bottom - cancelButton_->height() - margin);
    okButton_->move(cancelButton_->x() - okButton_->width() - margin, cancelButton_->y());
}

void MVMessageBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOut();
}

// QDialog comes here on Escape and on closing; its own version would end with 0, not IDCANCEL.
void MVMessageBox::reject() {
    done(IDCANCEL);
}
