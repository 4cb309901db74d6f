/*
 * Builds a troubleshooting page that is nothing but content: page number, title, text and the two
 * sizes of its picture go to the base class, and no controls are added.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingThirdScreenViewController.h"

const MVMusicTroubleshootingScreenViewController::Content MVMusicTroubleshootingThirdScreenViewController::PageContent{
    3, "Turn Bluetooth Off",
    "Bluetooth on your phone or computer may interfere with\nthe transfer process.",
    "TROUBLESHOOTING_BT_OFF.png", "TROUBLESHOOTING_BT_OFF_2X.png"};

MVMusicTroubleshootingThirdScreenViewController::MVMusicTroubleshootingThirdScreenViewController(
    MVMusicScreenContext* context, QWidget* parent)
    : MVMusicTroubleshootingScreenViewController(context, PageContent, parent) {}
