/*
 * Builds a three-item menu once, in the constructor, and afterwards shows it on request. The texts
 * come from the string table, userText merges the user's name into one of them, and itemSize turns
 * each measured text into an item size before the menu receives the list. show reports the view
 * and then blocks in the menu's exec, whose result it returns. The user name and the screen scale
 * are read at construction, so a later change to either needs a new object.
 */
#include "music/ui/settings/MVMusicPopoverSettings.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "platform/ui/ScreenMetrics.h"
#include "servicelink/Analytics.h"
#include "uikit/MVFontHelper.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <QtGui/QFontMetrics>

#include <algorithm>

namespace {
constexpr unsigned AdvancedSettingsString = 120;
constexpr unsigned LoggedInAsString = 121;
constexpr unsigned LogOutString = 122;
}  // namespace

std::unique_ptr<MVMusicPopoverSettings> MVMusicPopoverSettings::create(MVMusicScreenContext* context) {
    return std::unique_ptr<MVMusicPopoverSettings>(new MVMusicPopoverSettings(context));
}

MVMusicPopoverSettings::MVMusicPopoverSettings(MVMusicScreenContext* context)
    : context_(context),
      advancedSettingsText_(MVMusicStrings::loadString(AdvancedSettingsString)),
      userText_(userText(MVMusicStrings::loadString(LoggedInAsString), context ? context->userName() : std::string())),
      logOutText_(MVMusicStrings::loadString(LogOutString)) {
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();
    std::vector<MVMusicPopoverMenu::Item> items(3);
    items[0].id = AdvancedSettings;
    items[0].text = QString::fromStdString(advancedSettingsText_);
    items[0].background = MVUIColors::colorRefFromHex("0xF5F5F5");
    items[0].textColor = MVUIColors::turquoise();
    items[0].font = fonts.font(MVFontHelper::Regular, false, 15 * s);
    items[1].id = UserInfo;
    // Qt breaks lines at the line feed alone.
    items[1].text = QString::fromStdString(boost::replace_all_copy(userText_, "\r\n", "\n"));
    items[1].background = MVUIColors::colorRefFromHex("0xFFFFFF");
    items[1].textColor = MVUIColors::colorRefFromHex("0xC0C0C0");
    items[1].font = fonts.font(MVFontHelper::Regular, false, 12 * s);
    items[1].framed = true;
    items[2].id = LogOut;
    items[2].text = QString::fromStdString(logOutText_);
    items[2].background = MVUIColors::colorRefFromHex("0xF5F5F5");
    items[2].textColor = MVUIColors::pink();
    items[2].font = fonts.font(MVFontHelper::Regular, false, 15 * s);
    // Measured last, since the size depends on the final text and font; the line feed kept in the
    // user item adds to its height.
    for (MVMusicPopoverMenu::Item& item : items) {
        const QSize textSize = QFontMetrics(item.font).boundingRect(QRect(), Qt::AlignCenter, item.text).size();
        item.size = itemSize(item.id, s, textSize);
    }
    menu_.setItems(std::move(items));
}

std::string MVMusicPopoverSettings::userText(const std::string& format, const std::string& userName) {
    boost::format text(format);
    // A translated text with too few or too many placeholders must not throw: one without a
    // placeholder comes back unchanged, and the name is dropped.
    text.exceptions(boost::io::no_error_bits);
    return (text % userName).str();
}

QSize MVMusicPopoverSettings::itemSize(int id, double s, const QSize& textSize) {
    const int width = static_cast<int>(180 * s);
    if (id != UserInfo)
        return QSize(width, static_cast<int>(30 * s));
    const int margin = static_cast<int>(20 * s);
    return QSize(std::max(width, textSize.width() + margin), textSize.height() + margin);
}

int MVMusicPopoverSettings::show(QWidget*, const QPoint& screenPoint) {
    // A null context skips the event but still shows the menu; the constructor accepts null as
    // well and uses an empty user name.
    if (context_)
        context_->trackEvent("", Analytics::ActionViewed, Analytics::ViewSettingsMenu);
    return menu_.exec(screenPoint);
}
