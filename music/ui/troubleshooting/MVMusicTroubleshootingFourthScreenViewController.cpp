/*
 * Supplies the texts and pictures of the fourth connection tip; the base class builds and lays out
 * the whole page from them.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingFourthScreenViewController.h"

// The number must stay within PageCount, as the base shows it as "4 of 4".
const MVMusicTroubleshootingScreenViewController::Content MVMusicTroubleshootingFourthScreenViewController::PageContent{
    4, "Still in Transfer Mode?",
    "Make sure your watch is still in Transfer Mode. If not, tap the Transfer\nMusic button again.",
    "TROUBLESHOOTING_STILL_READY.png", "TROUBLESHOOTING_STILL_READY_2X.png"};

MVMusicTroubleshootingFourthScreenViewController::MVMusicTroubleshootingFourthScreenViewController(
    MVMusicScreenContext* context, QWidget* parent)
    : MVMusicTroubleshootingScreenViewController(context, PageContent, parent) {}
