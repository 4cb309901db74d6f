#pragma once

#include "music/ui/settings/MVMusicPopoverMenu.h"

#include <memory>
#include <string>

class MVMusicScreenContext;

// The menu behind the gear button of the music screens: "Advanced Settings",
// a line naming the signed-in user, and "Log Out".
class MVMusicPopoverSettings {
public:
    enum ItemId : int { Dismissed = 0, AdvancedSettings = 1, UserInfo = 2, LogOut = 3 };

    // The menu with its three items; the caller owns it.
    static std::unique_ptr<MVMusicPopoverSettings> create(MVMusicScreenContext* context);

    // Tells the usage events that the menu was viewed, then shows it with its
    // top-right corner at the screen point (the bottom-right corner of the
    // gear button) and waits: the item chosen, 0 when dismissed.
    int show(QWidget* owner, const QPoint& screenPoint);

    // "Logged in as" and the user's name, which is only ever an argument of
    // the text, never the text itself.
    static std::string userText(const std::string& format, const std::string& userName);
    // The size of an item whose text takes textSize.
    static QSize itemSize(int id, double scale, const QSize& textSize);

    MVMusicPopoverMenu& menu() { return menu_; }

private:
    explicit MVMusicPopoverSettings(MVMusicScreenContext* context);

    MVMusicScreenContext* context_;
    std::string advancedSettingsText_;
    std::string userText_;
    std::string logOutText_;
    MVMusicPopoverMenu menu_;
};
