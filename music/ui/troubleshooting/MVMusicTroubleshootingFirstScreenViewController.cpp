/*
 * Shows the first connection tip together with the name of the computer's current Wi-Fi network.
 * The constructor sets up three labels and starts a repeating timer; each tick, and each showing
 * of the page, leads to updateNetworkName, which asks the wifi module. The destructor must stop
 * the timer before it releases the module, because a tick uses it. The base class does the common
 * layout and then calls layoutPageControls for the labels added here.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingFirstScreenViewController.h"

#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"

const MVMusicTroubleshootingScreenViewController::Content MVMusicTroubleshootingFirstScreenViewController::PageContent{
    1, "Verify Your Watch's Wi-Fi Network",
    "Did you set up your watch on the same network you are on now? If not,\nmake sure your computer is connected to "
    "the same network as your watch. ",
    "TROUBLESHOOTING_WATCHES_WIFI.png", "TROUBLESHOOTING_WATCHES_WIFI_2X.png"};

MVMusicTroubleshootingFirstScreenViewController::MVMusicTroubleshootingFirstScreenViewController(
    MVMusicScreenContext* context, QWidget* parent)
    : MVMusicTroubleshootingScreenViewController(context, PageContent, parent),
      wifi(MVWiFiNetworkName::systemModule()),
      networkCaption_(this, OneLine),
      networkName_(this, OneLine),
      helpLink_(this, OneLine),
      window_(this, {}, [this](uintptr_t timerId) { onTimer(timerId); }) {
    setUpLabel(networkCaption_, "Your computer is currently connected to:", "#454F5E", false);
    setUpLabel(networkName_, "Static", "#7143CB", false);
    setUpLabel(helpLink_, u8" FAQ - How to manage your watch\u2019s Wi-Fi network ", "#00B0B9", true);
    helpLink_.clicked = [this] { openHelpArticle(HelpArticleString); };
    // The id is kept only if the timer started. Otherwise it stays 0, the destructor has nothing
    // to stop, and the name is refreshed only when the page shows.
    if (!networkTimer_ && window_.setTimer(NetworkTimerId, NetworkTimerIntervalMs))
        networkTimer_ = NetworkTimerId;
}

MVMusicTroubleshootingFirstScreenViewController::~MVMusicTroubleshootingFirstScreenViewController() {
    if (networkTimer_)
        window_.killTimer(networkTimer_);
    networkTimer_ = 0;
    // The module's functions can be replaced from outside, so this one may be unset.
    if (wifi.freeAllResources)
        wifi.freeAllResources();
    context_ = nullptr;
}

void MVMusicTroubleshootingFirstScreenViewController::onTimer(uintptr_t timerId) {
    if (timerId == networkTimer_)
        updateNetworkName();
}

void MVMusicTroubleshootingFirstScreenViewController::updateNetworkName() {
    const std::optional<std::string> name = MVWiFiNetworkName::find(wifi);
    // Without a name the old text stays in the label, which is hidden just below, so it is not
    // seen.
    if (name)
        networkName_.setText(QString::fromUtf8(name->data(), static_cast<int>(name->size())));
    networkCaption_.setVisible(name.has_value());
    networkName_.setVisible(name.has_value());
}

void MVMusicTroubleshootingFirstScreenViewController::showEvent(QShowEvent* event) {
    MVMusicTroubleshootingScreenViewController::showEvent(event);
    updateNetworkName();
}

void MVMusicTroubleshootingFirstScreenViewController::layoutPageControls(int width, int height, double s) {
    const int lineHeight = static_cast<int>(20 * s);
    const int lineY = static_cast<int>(0.845 * height);
    const int a = MVViewUtils::textWidth(networkCaption_.font(), networkCaption_.text());
    // The caption sits 40 units left of centre to leave room for the name. With width 800, scale 1
    // and a caption 240 wide it starts at 400 - 120 - 40 = 240, and the name at 240 + 240 + 2 =
    // 482.
    networkCaption_.setGeometry(width / 2 - a / 2 - static_cast<int>(40 * s), lineY, a, lineHeight);
    const int nameX = networkCaption_.x() + a + static_cast<int>(2 * s);
    // The name's label reaches to the right edge, so a new name from a timer tick needs no new
    // layout.
    networkName_.setGeometry(nameX, lineY, width - nameX, lineHeight);
    const int linkWidth = MVViewUtils::textWidth(helpLink_.font(), helpLink_.text());
    helpLink_.setGeometry(width / 2 - linkWidth / 2, static_cast<int>(0.911 * height), linkWidth, lineHeight);
}
