/*
 * Shows an error strip whose parts are placed in two ways. A resize measures the texts and runs
 * the pure layout function over the whole panel, while a new message refits just its own label and
 * the link, since no resize event comes then. The message's width is therefore state that carries
 * over from the constructor or setMessage into each later layout. Clicks on the link arrive
 * through an event filter and leave through the replaceable openUrl.
 */
#include "music/ui/kit/MVErrorPanel.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {
// The address of the help page.
constexpr unsigned HelpUrlString = 179;
}  // namespace

MVErrorPanel::MVErrorPanel(const MV::Clock& clock, QWidget* parent)
    : QWidget(parent),
      indicator_(clock, this),
      message_(this, MVTextFlags::StaticCenterImage | MVTextFlags::StaticNoPrefix),
      activity_(this, MVTextFlags::StaticRight | MVTextFlags::StaticCenterImage | MVTextFlags::StaticNoPrefix),
      helpLink_(this, MVTextFlags::StaticNoPrefix) {
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    const double s = platform::ui::getScreenScale();
    // The size of its window template until the owner places it.
    resize(DialogUnits(font()).size(435, 35));

    // The indicator takes ARGB while the labels take COLORREF, hence the two converters. This pink
    // has to match backgroundColor(), or the spinner stands out as a square.
    indicator_.backgroundColor = MVUIColors::argbFromHex("#FDEBF0");
    indicator_.loadAnimation("Spinner.gif");

    MVFontHelper& fonts = MVFontHelper::instance();
    message_.setFont(fonts.font(MVFontHelper::Semibold, false, 13 * s));
    activity_.setFont(fonts.font(MVFontHelper::Regular, false, 13 * s));
    helpLink_.setFont(fonts.font(MVFontHelper::Semibold, false, 13 * s));
    message_.textColor = 0;
    activity_.textColor = MVUIColors::colorRefFromHex("#848484");
    helpLink_.textColor = MVUIColors::turquoise();
    message_.setText("Error description here...");
    activity_.setText("Searching...");
    helpLink_.setText("Get Help");
    helpLink_.setCursor(Qt::PointingHandCursor);
    // The label has no click signal of its own, so the panel watches its events.
    helpLink_.installEventFilter(this);

    // Layout keeps whatever width the message has, so it must fit the text before the first
    // resize.
    message_.resize(MVViewUtils::textWidth(message_.font(), message_.text()), height());
    indicator_.startAnimating();
    indicator_.show();
}

uint32_t MVErrorPanel::backgroundColor() {
    return MVUIColors::colorRefFromHex("#FDEBF0");
}

MVErrorPanel::Layout MVErrorPanel::layout(const QRect& client, double s, int messageWidth, int linkGap,
                                          const QSize& helpTextSize, int activityWidth) {
    const int top = client.y();
    const int right = client.x() + client.width();
    const int h = client.height();
    Layout result;
    result.message = QRect(static_cast<int>(15 * s), top, messageWidth, h);
    result.helpLink = QRect(result.message.x() + result.message.width() + linkGap, h / 2 - helpTextSize.height() / 2,
                            helpTextSize.width(), helpTextSize.height());
    // In a 435 by 35 client at scale 1, 35 * 0.57 = 19.95 is cut to 19. The spinner then starts at
    // x = 435 - 19 - 15 = 401 and y = 17 - 9 = 8, and the activity text ends at 391, 10 pixels
    // before it.
    const int d = static_cast<int>(h * 0.57);
    result.indicator = QRect(static_cast<int>(right - d - 15 * s), h / 2 - d / 2, d, d);
    result.activity = QRect(static_cast<int>(result.indicator.x() - activityWidth - 10 * s), top, activityWidth, h);
    return result;
}

void MVErrorPanel::setMessage(const QString& text) {
    message_.setText(text);
    const int width = MVViewUtils::textWidth(message_.font(), text);
    message_.resize(width, message_.height());
    // The same rule as in layout: the message's right edge plus the gap. The link's height on the
    // panel does not depend on the text.
    helpLink_.move(message_.x() + width + linkGap(), helpLink_.y());
}

int MVErrorPanel::linkGap() const {
    // Measured in the message's font, so the gap grows with the screen scale.
    return MVViewUtils::textWidth(message_.font(), QStringLiteral(" "));
}

void MVErrorPanel::showActivity() {
    indicator_.startAnimating();
    indicator_.show();
    activity_.show();
    helpLink_.show();
}

void MVErrorPanel::hideActivity() {
    indicator_.stopAnimating();
    indicator_.hide();
    activity_.hide();
    helpLink_.hide();
}

void MVErrorPanel::showHelpOnly() {
    // This hides the link too, so the link has to be shown after it.
    hideActivity();
    helpLink_.show();
}

void MVErrorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QFontMetrics linkMetrics(helpLink_.font());
    const QSize helpSize(MVViewUtils::textWidth(helpLink_.font(), helpLink_.text()), linkMetrics.height());
    const int activityWidth = MVViewUtils::textWidth(activity_.font(), activity_.text());
    // Text widths are measured anew here, so a changed activity text is fitted at the next resize.
    const Layout placed =
        layout(rect(), platform::ui::getScreenScale(), message_.width(), linkGap(), helpSize, activityWidth);
    message_.setGeometry(placed.message);
    helpLink_.setGeometry(placed.helpLink);
    indicator_.setGeometry(placed.indicator);
    activity_.setGeometry(placed.activity);
}

void MVErrorPanel::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), MVUIColors::fromColorRef(backgroundColor()));
}

bool MVErrorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &helpLink_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // An empty openUrl turns the click into a no-op; the release is consumed all the same.
        if (openUrl)
            openUrl(QString::fromStdString(MVMusicStrings::loadString(HelpUrlString)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
