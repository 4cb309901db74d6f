/*
 * Shows one playlist's header strip and lets its name be edited in place. The name sits in a child
 * edit box, while the summary, note and check button are painted in paintEvent. Both the placing
 * of the box and the painting go through measure(), so they share one layout. Focus drives
 * renaming: gaining it opens the box for typing, losing it sends the new name to the playlists
 * manager. The stored item isn't changed here.
 */
#include "music/ui/tracks/MVPlaylistStatusInfo.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVSyncCheckButton.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "music/ui/tracks/MVPlaylistStatusLayout.h"
#include "music/ui/tracks/MVTracksRules.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

// Kept as text because both the children's style sheets and the painted background are made from
// it, so the children blend into the strip.
constexpr const char* Background = "#F6F6F6";
constexpr const char* SummaryColor = "#3fc3c3";
// A face that holds the pencil sign.
constexpr const char* SymbolFace = "DejaVu Sans";

QFont textFont(double size) {
    return MVFontHelper::instance().font(MVFontHelper::Regular, false, size * platform::ui::getScreenScale());
}

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The result of one measure() pass. It is never stored, because the texts, the status and the
// strip's size can differ by the next call.
struct MVPlaylistStatusInfo::Measured {
    QString name;
    QString summary;
    Note note;
    MVPlaylistStatusLayout::Parts parts;
};

MVPlaylistStatusInfo::MVPlaylistStatusInfo(const MV::Clock& clock, QWidget* parent)
    : QWidget(parent), spinner_(clock, this), renameButton_(this), nameEdit_(this) {
    setObjectName("MVPlaylistStatusInfo");
    const double s = platform::ui::getScreenScale();
    spinner_.loadAnimation("Spinner.gif");
    spinner_.backgroundColor = MVUIColors::argbFromHex(Background);
    spinner_.setObjectName("PlaylistStatusInfoIndicator");
    spinner_.hide();

    renameButton_.setText(QString(QChar(0x270E)));
    renameButton_.setAutoRaise(true);
    // Without focus of its own, the pencil can be clicked during typing without the edit box
    // losing focus, which would run endRename().
    renameButton_.setFocusPolicy(Qt::NoFocus);
    QFont symbol(SymbolFace);
    symbol.setPixelSize(static_cast<int>(32 * s));
    renameButton_.setFont(symbol);
    renameButton_.setStyleSheet(QStringLiteral("QToolButton { border: none; background: %1; color: black; }")
                                    .arg(Background));
    renameButton_.hide();
    connect(&renameButton_, &QToolButton::clicked, this, [this] { beginRename(); });

    nameEdit_.setFrame(false);
    nameEdit_.setReadOnly(true);
    nameEdit_.setFont(textFont(23));
    nameEdit_.setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(Background));
    // The filter turns the box's FocusIn and FocusOut into beginRename() and endRename(), so
    // clicking the name works like clicking the pencil.
    nameEdit_.installEventFilter(this);
}

MVPlaylistStatusInfo::~MVPlaylistStatusInfo() {
    // The edit box loses its focus as it goes; that is no rename.
    nameEdit_.removeEventFilter(this);
}

void MVPlaylistStatusInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The children take their places once the strip has its size.
    renameButton_.setGeometry(MVPlaylistStatusLayout::pencil(rect(), platform::ui::getScreenScale()));
    // The fitted name width depends on the strip's width, so with a playlist shown the whole
    // placement is run again for the new size.
    if (!playlistItem_ || !playlistItem_->playlist())
        nameEdit_.setGeometry(MVPlaylistStatusLayout::initialNameBox(rect()));
    else
        setPlaylistItem(playlistItem_);
}

uint32_t MVPlaylistStatusInfo::backgroundColor() {
    return MVUIColors::colorRefFromHex(Background);
}

bool MVPlaylistStatusInfo::isInternalPlaylist() const {
    return playlistItem_ && MVTracksRules::isEditable(playlistItem_->playlist());
}

// The status is asked for on each call, so the answer can change while the same item stays shown.
bool MVPlaylistStatusInfo::canRename() const {
    return isInternalPlaylist() && MVTracksRules::isOnlyOnComputer(playlistItem_->syncStatus());
}

// Untransferred songs take precedence: the item's own note code is read only when that text is
// empty. With neither, the text stays empty and the colour 0, so callers test the text.
MVPlaylistStatusInfo::Note MVPlaylistStatusInfo::noteOf(const MVShownPlaylistItem& item) {
    Note note;
    note.text = MVMusicStrings::songsNotTransferred(item.playlist());
    if (!note.text.empty()) {
        note.color = MVUIColors::pink();
        return note;
    }
    const MVPlaylistNote code = item.note();
    if (code == MVPlaylistNoteNone)
        return note;
    note.text = MVMusicStrings::playlistNote(code);
    note.color = code == MVPlaylistNoteNotFound  ? MVUIColors::purple()
                 : code == MVPlaylistNoteUpdated ? MVUIColors::darkPurple()
                                                 : MVUIColors::pink();
    return note;
}

// The item must have a playlist, which both callers check first. It must also be the stored item,
// because canRename() reads playlistItem_ and not the argument.
MVPlaylistStatusInfo::Measured MVPlaylistStatusInfo::measure(const MVShownPlaylistItem& item) const {
    Measured measured;
    const std::shared_ptr<MVUniversalPlaylist> playlist = item.playlist();
    measured.name = qText(playlist->name());
    measured.summary = qText(MVMusicStrings::playlistSummary(playlist));
    measured.note = noteOf(item);
    const QFont nameFont = textFont(23);
    const QFont small = textFont(17);
    const QSize name(MVViewUtils::textWidth(nameFont, measured.name), QFontMetrics(nameFont).height());
    // A width of 0 tells the layout that there is no note, so no room is kept for its text.
    const int noteWidth = measured.note.text.empty() ? 0 : MVViewUtils::textWidth(small, qText(measured.note.text));
    measured.parts = MVPlaylistStatusLayout::layout(rect(), platform::ui::getScreenScale(), canRename(), name,
                                                    MVViewUtils::textWidth(small, measured.summary), noteWidth);
    return measured;
}

void MVPlaylistStatusInfo::setPlaylistItem(const std::shared_ptr<MVShownPlaylistItem>& item) {
    // Stored before anything else, since the repaint, canRename() and through it measure() all
    // read this field.
    playlistItem_ = item;
    repaint();
    if (!item || !item->playlist())
        return;
    const Measured measured = measure(*item);
    nameEdit_.setText(measured.name);
    // Setting the text leaves the cursor at its end; moving it to the front makes a name too long
    // for the box show its beginning.
    nameEdit_.setCursorPosition(0);
    // Only the other branch touches the read-only state, so a box open for typing isn't closed
    // while the playlist can still be renamed.
    if (canRename()) {
        nameEdit_.setGeometry(measured.parts.nameBox);
        renameButton_.show();
    } else {
        renameButton_.hide();
        nameEdit_.setReadOnly(true);
        nameEdit_.setGeometry(measured.parts.nameBox);
    }
}

// Reached from the pencil and from FocusIn. After a pencil click, setFocus() raises FocusIn and
// leads here a second time, which is harmless because the box already has the focus.
void MVPlaylistStatusInfo::beginRename() {
    if (!canRename())
        return;
    nameEdit_.setReadOnly(false);
    nameEdit_.setFocus(Qt::OtherFocusReason);
}

void MVPlaylistStatusInfo::endRename() {
    const std::string text = nameEdit_.text().toStdString();
    if (playlistItem_ && playlistItem_->playlist()) {
        const std::shared_ptr<MVUniversalPlaylist> playlist = playlistItem_->playlist();
        // The modified flag is set by typing and cleared by setText(), so merely visiting the box
        // renames nothing. A box emptied by the user takes the other branch: clearing "Road"
        // brings "Road" back.
        if (!text.empty() && nameEdit_.isModified()) {
            if (internalPlaylistsManager)
                internalPlaylistsManager->renamePlaylist(playlist->identity(), text);
        } else {
            nameEdit_.setText(qText(playlist->name()));
        }
    }
    // Clears the mark of this edit, or the next visit without typing would send the same name
    // again.
    nameEdit_.setModified(false);
    nameEdit_.setReadOnly(true);
}

bool MVPlaylistStatusInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &nameEdit_) {
        if (event->type() == QEvent::FocusIn)
            beginRename();
        else if (event->type() == QEvent::FocusOut)
            endRename();
    }
    // The base returns false, so the box still gets the focus event and handles its cursor itself.
    return QWidget::eventFilter(watched, event);
}

void MVPlaylistStatusInfo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), MVUIColors::fromColorRef(backgroundColor()));
    if (!playlistItem_ || !playlistItem_->playlist())
        return;
    const double s = platform::ui::getScreenScale();
    // Only the summary and the note depend on the manager; the background and the check button are
    // drawn without it.
    if (internalPlaylistsManager) {
        const Measured measured = measure(*playlistItem_);
        painter.setFont(textFont(17));
        painter.setPen(MVUIColors::fromColorRef(MVUIColors::colorRefFromHex(SummaryColor)));
        MVTextFlags::draw(painter, measured.parts.summary, measured.summary,
                          MVTextFlags::SingleLine | MVTextFlags::VCenter | MVTextFlags::EndEllipsis |
                              MVTextFlags::PathEllipsis | MVTextFlags::WordEllipsis);
        if (!measured.note.text.empty()) {
            painter.setPen(MVUIColors::fromColorRef(measured.note.color));
            MVTextFlags::draw(painter, measured.parts.note, qText(measured.note.text),
                              MVTextFlags::SingleLine | MVTextFlags::VCenter | MVTextFlags::Right);
        }
    }
    const MVPlaylistSyncStatusCode status = playlistItem_->syncStatus();
    const QRect button = MVSyncCheckButton::rect(width(), height() / 2, s);
    // The spinner is placed, started and stopped from painting alone, so a changed status reaches
    // it with the next repaint.
    placeSpinner(button, status);
    MVSyncCheckButton::draw(painter, button, status);
}

// An empty rectangle means that this status has no spinner. It is then stopped as well as hidden,
// so that it doesn't keep animating unseen.
void MVPlaylistStatusInfo::placeSpinner(const QRect& button, int status) {
    const QRect place = MVSyncCheckButton::spinnerRect(button, status, platform::ui::getScreenScale());
    if (place.isEmpty()) {
        spinner_.hide();
        spinner_.stopAnimating();
        return;
    }
    spinner_.setGeometry(place);
    spinner_.show();
    spinner_.startAnimating();
}

void MVPlaylistStatusInfo::mousePressEvent(QMouseEvent* event) {
    if (playlistItem_) {
        const MVPlaylistSyncStatusCode status = playlistItem_->syncStatus();
        const std::function<void()> action = playlistItem_->toggleAction(status);
        // Must be computed exactly as in paintEvent(), or clicks would miss the button as drawn.
        // An empty action means the click does nothing.
        const QRect button = MVSyncCheckButton::rect(width(), height() / 2, platform::ui::getScreenScale());
        if (button.contains(event->pos()) && action)
            action();
    }
    QWidget::mousePressEvent(event);
}
