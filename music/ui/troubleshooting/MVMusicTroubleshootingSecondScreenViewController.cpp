/*
 * Builds one troubleshooting page from fixed content handed to the base class, and adds a link
 * whose click opens a help article by its string number. The layout override places that link.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingSecondScreenViewController.h"

#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"

const MVMusicTroubleshootingScreenViewController::Content MVMusicTroubleshootingSecondScreenViewController::PageContent{
    2, "Is Your Network Type Supported?",
    "Your watch may not connect to some networks that require you to sign in\n via a browser, such as in coffee shops "
    "or other public places.",
    "TROUBLESHOOTING_NETWORKTYPE.png", "TROUBLESHOOTING_NETWORKTYPE_2X.png"};

MVMusicTroubleshootingSecondScreenViewController::MVMusicTroubleshootingSecondScreenViewController(
    MVMusicScreenContext* context, QWidget* parent)
    : MVMusicTroubleshootingScreenViewController(context, PageContent, parent),
      helpLink_(this, OneLine) {
    setUpLabel(helpLink_, "Supported Networks", "#00B0B9", true);
    helpLink_.clicked = [this] { openHelpArticle(HelpArticleString); };
}

void MVMusicTroubleshootingSecondScreenViewController::layoutPageControls(int width, int height, double s) {
    // The link is as wide as its text and centred with whole-number halves: at width 435 with a
    // text of 121 pixels, x is 217 - 60 = 157.
    const int linkWidth = MVViewUtils::textWidth(helpLink_.font(), helpLink_.text());
    helpLink_.setGeometry(width / 2 - linkWidth / 2, static_cast<int>(0.82 * height), linkWidth,
                          static_cast<int>(20 * s));
}
