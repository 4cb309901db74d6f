/*
 * Builds a static panel with a picture, a title, a hint and one button, and passes clicks on the
 * button to an optional delegate. Texts, fonts and images are set once in the constructor;
 * positions are worked out by MVPlaylistsViewLayout at each resize.
 */
#include "music/ui/playlists/MVNoPlaylistsViewController.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/playlists/MVPlaylistsViewLayout.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QPixmap>

namespace {

// Text colour of both the title and the hint, so a change here alters the two together.
constexpr uint32_t Ink = 0x322E2D;

}  // namespace

MVNoPlaylistsViewController::MVNoPlaylistsViewController(QWidget* parent)
    : MVViewController(parent),
      header_(this),
      title_(this, MVTextFlags::StaticCenter),
      text_(this, MVTextFlags::StaticCenter),
      addFolderButton_(this) {
    setObjectName("MVNoPlaylistsViewController");
    setBackgroundColor(0xFFFFFF);

    const double s = platform::ui::getScreenScale();
    const MVFontHelper& fonts = MVFontHelper::instance();
    CGdiPlusBitmapResource picture;
    // A picture that fails to load leaves the label empty; the texts and the button don't depend
    // on it.
    if (picture.load("NoPlaylistsFindHeader.bmp", CGdiPlusBitmapResource::PngType) && picture.bitmap())
        header_.setPixmap(QPixmap::fromImage(*picture.bitmap()));
    // The picture is stretched to whatever rectangle resizeEvent() gives the label, not shown at
    // its own size.
    header_.setScaledContents(true);

    title_.setText(QStringLiteral("No Playlists Found"));
    title_.setFont(fonts.font(MVFontHelper::Light, false, 25 * s));
    title_.textColor = Ink;
    text_.setText(QStringLiteral("We didn't find any playlist files in your music folder.\n"
                                 "Use the 'Add Folder' feature to find playlists on your computer."));
    text_.setFont(fonts.font(MVFontHelper::Light, false, 16 * s));
    text_.textColor = Ink;

    addFolderButton_.setText(QStringLiteral("ADD FOLDER"));
    addFolderButton_.setFont(fonts.font(MVFontHelper::Regular, false, 13 * s));
    addFolderButton_.loadImages("RoundButtonPurple.png", "RoundButtonPurpleHighlighted.png", "RoundButtonPurple.png",
                                "RoundButtonBlack.png");
    // The delegate is read at the time of the click, so it may be set, changed or cleared after
    // construction.
    connect(&addFolderButton_, &QAbstractButton::clicked, this, [this] {
        if (delegate)
            delegate->addFolderRequested(this);
    });
}

MVNoPlaylistsViewController::~MVNoPlaylistsViewController() {
    delegate = nullptr;
}

void MVNoPlaylistsViewController::resizeEvent(QResizeEvent* event) {
    MVViewController::resizeEvent(event);
    // The scale is read afresh here, while the fonts keep the scale they were given in the
    // constructor.
    const MVPlaylistsViewLayout::NoPlaylistsPanel layout =
        MVPlaylistsViewLayout::noPlaylistsPanel(width(), height(), platform::ui::getScreenScale());
    header_.setGeometry(layout.header);
    title_.setGeometry(layout.title);
    text_.setGeometry(layout.text);
    addFolderButton_.setGeometry(layout.button);
}
