/*
 * Builds and lays out the parts the connection tip pages have in common. The constructor fills the
 * controls from a page's Content; each resize then measures the heading and counter texts, has the
 * static layout function compute the rectangles, applies them and finally calls
 * layoutPageControls, where a page places its own controls. Pages use setUpLabel for their small
 * texts and openHelpArticle for their links, which goes through the replaceable openUrl.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

MVMusicTroubleshootingScreenViewController::MVMusicTroubleshootingScreenViewController(MVMusicScreenContext* context,
                                                                                       const Content& content,
                                                                                       QWidget* parent)
    : MVViewController(parent),
      context_(context),
      heading_(this, OneLine),
      counter_(this, OneLine),
      title_(this),
      description_(this, MVTextFlags::StaticCenter | MVTextFlags::StaticNoPrefix),
      picture_(this) {
    openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    // The size is given in dialog units, so it follows the font. Qt holds back the resize event of
    // a hidden widget until it is shown, by which time the texts are set and the derived page is
    // complete.
    resize(DialogUnits(font()).size(435, 250));
    setBackgroundColor(MVUIColors::colorRefFromHex("#FFFFFF"));
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();

    heading_.setFont(fonts.font(MVFontHelper::Regular, false, 18 * s));
    heading_.textColor = MVUIColors::colorRefFromHex("#000000");
    heading_.setText("Try These Tips to Connect");
    counter_.setFont(fonts.font(MVFontHelper::Regular, false, 18 * s));
    counter_.textColor = MVUIColors::colorRefFromHex("#7143CB");
    counter_.setText(QStringLiteral("%1 of %2").arg(content.number).arg(PageCount));
    title_.setFont(fonts.font(MVFontHelper::Regular, false, 28 * s));
    title_.setAlignment(Qt::AlignCenter);
    // Keeps QLabel from guessing whether the title is rich text.
    title_.setTextFormat(Qt::PlainText);
    title_.setText(QString::fromUtf8(content.title));
    description_.setFont(fonts.font(MVFontHelper::Regular, false, 16 * s));
    description_.textColor = MVUIColors::colorRefFromHex("#2D2E32");
    description_.setText(QString::fromUtf8(content.description));

    const char* image = pictureFor(content, s);
    picture_.loadImages(image, image, image, image);
    const int p = static_cast<int>(120 * s);
    // A provisional place at the top edge; the first resize event moves the picture 30 units down.
    picture_.setGeometry(width() / 2 - p / 2, 0, p, p);
}

const char* MVMusicTroubleshootingScreenViewController::pictureFor(const Content& content, double scale) {
    // There are just two sizes: scale 1.0 takes the plain picture, while 1.25 already takes the
    // larger one.
    return scale > 1.0 ? content.picture2x : content.picture;
}

MVMusicTroubleshootingScreenViewController::Layout MVMusicTroubleshootingScreenViewController::layout(
    int width, int height, double s, int headingWidth, int counterWidth) {
    Layout result;
    const int p = static_cast<int>(120 * s);
    const int t = static_cast<int>(30 * s);
    // The picture and the heading line are placed in scaled units from the top, the title and
    // description by shares of the height. Only the latter two move when the height changes, so a
    // page much lower than the initial size would make them overlap the heading.
    result.picture = QRect(width / 2 - p / 2, t, p, p);
    const int lineY = static_cast<int>(30 * s) + t + p;
    const int lineHeight = static_cast<int>(22 * s);
    // Centres the heading and counter as a pair, leaving out the gap of 5 units. With width 600,
    // scale 1, a heading of 200 and a counter of 50, the heading starts at 300 - 25 - 100 = 175
    // and the counter at 175 + 200 + 5 = 380.
    result.heading = QRect(width / 2 - counterWidth / 2 - headingWidth / 2, lineY, headingWidth, lineHeight);
    result.counter = QRect(result.heading.x() + headingWidth + static_cast<int>(5 * s), lineY, counterWidth, lineHeight);
    result.title = QRect(0, static_cast<int>(0.577 * height), width, static_cast<int>(35 * s));
    result.description = QRect(static_cast<int>(10 * s), static_cast<int>(0.7 * height),
                               width - static_cast<int>(20 * s), static_cast<int>(46 * s));
    return result;
}

void MVMusicTroubleshootingScreenViewController::resizeEvent(QResizeEvent* event) {
    MVViewController::resizeEvent(event);
    const double s = platform::ui::getScreenScale();
    // Measured with the labels' current fonts and texts, so a later change of either takes effect
    // only at the next resize.
    const Layout placed = layout(width(), height(), s, MVViewUtils::textWidth(heading_.font(), heading_.text()),
                                 MVViewUtils::textWidth(counter_.font(), counter_.text()));
    picture_.setGeometry(placed.picture);
    heading_.setGeometry(placed.heading);
    counter_.setGeometry(placed.counter);
    title_.setGeometry(placed.title);
    description_.setGeometry(placed.description);
    // Comes last so that a page can rely on the common controls already being in place.
    layoutPageControls(width(), height(), s);
}

// Does nothing by default, for pages that add no controls.
void MVMusicTroubleshootingScreenViewController::layoutPageControls(int, int, double) {}

void MVMusicTroubleshootingScreenViewController::openHelpArticle(unsigned stringId) {
    // The address is itself a string resource, looked up at the time of the click. With openUrl
    // unset, nothing happens.
    if (openUrl)
        openUrl(QString::fromStdString(MVMusicStrings::loadString(stringId)));
}

void MVMusicTroubleshootingScreenViewController::setUpLabel(MVLabelView& label, const char* text, const char* color,
                                                            bool underline) {
    // The font has to be set before a page measures the label's text for its layout. The size of
    // 12 is multiplied by the screen scale read at this moment.
    label.setFont(MVFontHelper::instance().font(MVFontHelper::Regular, underline, 12 * platform::ui::getScreenScale()));
    label.textColor = MVUIColors::colorRefFromHex(color);
    label.setText(QString::fromUtf8(text));
}
