/*
 * Shows playlists in a scroll area that moves by whole rows, and handles clicks on their check
 * buttons, the spinner of the running operation and a one-time hint. setInfo() takes a snapshot,
 * whose items give each row its status, and setRows() asks for missing art. Painting does more
 * than draw: drawRow() records where buttons were drawn, moves the spinner and updates the hint.
 * Thus placeHint() and refreshPlaylist() depend on what earlier paints recorded in
 * checkButtonRects_.
 */
#include "music/ui/playlists/MVPlaylistsTable.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVArtworksProvider.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/base/MVSyncCheckButton.h"
#include "music/ui/kit/MVTooltipGeometry.h"
#include "music/ui/playlists/MVPlaylistRowGeometry.h"
#include "music/ui/playlists/MVPlaylistRowPainter.h"
#include "platform/ui/ScreenMetrics.h"
#include "settings/MVMusicSettings.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/format.hpp>

namespace {

constexpr unsigned HintTitle = 171;
constexpr unsigned HintText = 172;

double scale() {
    return platform::ui::getScreenScale();
}

// The hint's second line with the watch's name as the format's argument.
QString hintText(const std::string& watchName) {
    const std::string pattern = MVMusicStrings::loadString(HintText);
    // boost::format throws when the pattern is malformed or has no place for the argument; the
    // text is then shown as it was loaded, without the name.
    try {
        return QString::fromStdString((boost::format(pattern) % watchName).str());
    } catch (const boost::io::format_error&) {
        return QString::fromStdString(pattern);
    }
}

}  // namespace

MVPlaylistsTable::MVPlaylistsTable(const MV::Clock& clock, MVArtworksProvider* artworksProvider,
                                   std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager,
                                   MVMusicSettings& musicSettings, QWidget* parent)
    : QAbstractScrollArea(parent),
      clock_(clock),
      artworksProvider_(artworksProvider),
      internalPlaylistsManager_(std::move(internalPlaylistsManager)),
      musicSettings_(musicSettings),
      hint_(clock, this) {
    // Art callbacks hold this window weakly instead of the table, so one that outlives the table
    // finds nothing to post to.
    messages_ = std::make_shared<platform::ui::MessageWindow>(this, [this](unsigned code, uintptr_t, intptr_t) {
        if (code == ArtworkMessage)
            viewport()->update();
    });
    setObjectName("MVPlaylistsTable");
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    const double s = scale();
    const MVFontHelper& fonts = MVFontHelper::instance();
    hint_.setFont(fonts.font(MVFontHelper::Semibold, false, 15 * s));
    hint_.setTipColors(0xFFFFFF, 0x000000);
    hint_.setMargins(QMargins(18, 7, 18, 7));
    hint_.setDelayTimes(50, 50, 32767);
    hint_.closeBox = true;
    hint_.placement = MVTooltipGeometry::Above;
    hint_.alignment = MVTooltipGeometry::NearRight;
    hint_.delegate = this;
    hint_.secondaryFont = fonts.font(MVFontHelper::Regular, false, 13 * s);
    hint_.activate(true);
    // Registered with an empty rectangle, since no row exists yet; placeHint() supplies the real
    // one.
    hint_.addTool(viewport(), HintTool, QRect(), QString::fromStdString(MVMusicStrings::loadString(HintTitle)));
    setWatchName(std::string());
}

MVPlaylistsTable::~MVPlaylistsTable() {
    // The hint is a member and outlives this body, so it is detached before the table's parts go.
    hint_.delegate = nullptr;
}

void MVPlaylistsTable::setWatchName(const std::string& name) {
    // An empty name is replaced by the word \"watch\", which the constructor uses until the real
    // name is known.
    hint_.setSecondaryText(viewport(), HintTool, hintText(name.empty() ? "watch" : name));
}

int MVPlaylistsTable::rowHeight() const {
    return MVPlaylistRowGeometry::rowHeight(scale());
}

// The scroll bar counts rows, not pixels, so its value is the index of the first row shown.
int MVPlaylistsTable::topIndex() const {
    return verticalScrollBar()->value();
}

void MVPlaylistsTable::setTopIndex(int index) {
    verticalScrollBar()->setValue(index);
}

// In viewport coordinates, so rows above the top one get a negative top: with rows of 111 pixels
// and top index 2, row 0 is at -222 and row 3 at 111. An index out of range gives an empty
// rectangle.
QRect MVPlaylistsTable::itemRect(int row) const {
    if (row < 0 || row >= count())
        return QRect();
    return QRect(0, (row - topIndex()) * rowHeight(), viewport()->width(), rowHeight());
}

int MVPlaylistsTable::itemFromPoint(const QPoint& point) const {
    if (point.y() < 0 || !viewport()->rect().contains(point))
        return -1;
    // With rows of 111 pixels and top index 2, y = 250 gives 2 + 2 = row 4. The space below the
    // last row gives -1.
    const int row = topIndex() + point.y() / rowHeight();
    return row < count() ? row : -1;
}

QRect MVPlaylistsTable::recordedCheckButton(const std::string& identity) const {
    const auto found = checkButtonRects_.find(identity);
    return found == checkButtonRects_.end() ? QRect() : found->second;
}

MVProgressIndicator* MVPlaylistsTable::syncIndicator() const {
    return syncIndicators_.empty() ? nullptr : syncIndicators_.begin()->second.get();
}

std::shared_ptr<MVShownPlaylistItem> MVPlaylistsTable::itemFor(
    const std::shared_ptr<MVUniversalPlaylist>& playlist) const {
    return info_ && playlist ? info_->itemForIdentity(playlist->identity()) : nullptr;
}

// A null snapshot removes the spinner and leaves the old rows in place, but itemFor() then finds
// no item for them.
void MVPlaylistsTable::setInfo(const std::shared_ptr<MVShownPlaylists>& info) {
    info_ = info;
    updateSyncIndicator();
    if (info_)
        setRows(info_->playlists());
}

void MVPlaylistsTable::setRows(const std::vector<std::shared_ptr<MVUniversalPlaylist>>& rows) {
    // Recorded rectangles belong to the old order of rows; kept, they could place the hint or a
    // repaint at another playlist's button.
    checkButtonRects_.clear();
    const bool sameCount = rows.size() == rows_.size();
    // Read before the range changes, because a smaller range moves the value. Setting it again
    // afterwards keeps the position as far as the new range allows.
    const int top = topIndex();
    rows_ = rows;
    if (!sameCount) {
        updateScrollRange();
        setTopIndex(top);
    }
    viewport()->update();
    for (const std::shared_ptr<MVUniversalPlaylist>& playlist : rows_)
        requestArtwork(playlist);
}

void MVPlaylistsTable::requestArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!artworksProvider_ || !playlist)
        return;
    const std::shared_ptr<MVArtworkInfo> artwork = artworksProvider_->artworkInfoForPlaylist(playlist);
    // Only art marked as needing a load is requested, so handing in the same rows again doesn't
    // repeat finished work.
    if (!artwork || !artwork->needsLoading)
        return;
    std::weak_ptr<platform::ui::MessageWindow> window = messages_;
    artworksProvider_->requestArtwork(playlist, [window](const std::shared_ptr<MVArtworkInfo>& loaded) {
        // A load that brought no images changes nothing on screen, so no repaint is asked for.
        if (!loaded || loaded->images().empty())
            return;
        if (const std::shared_ptr<platform::ui::MessageWindow> target = window.lock())
            target->postMessage(ArtworkMessage, 0, 0);
    });
}

void MVPlaylistsTable::updateScrollRange() {
    // Counts whole rows only: 600 pixels with rows of 111 give 5, so 12 rows get the range 0 to 7.
    // The lower bounds of 1 prevent a division by zero and an empty page step.
    const int visible = std::max(1, viewport()->height() / std::max(1, rowHeight()));
    verticalScrollBar()->setRange(0, std::max(0, count() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void MVPlaylistsTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void MVPlaylistsTable::scrollContentsBy(int, int) {
    // The spinner's visibility depends on the top index, so it is worked out again at each scroll.
    updateSyncIndicator();
    viewport()->update();
}

void MVPlaylistsTable::refreshPlaylist(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist)
        return;
    for (const std::shared_ptr<MVUniversalPlaylist>& row : rows_) {
        // Identities are compared without regard to case, but the rectangle is looked up under the
        // row's own spelling, the one drawRow() records.
        if (row && boost::algorithm::iequals(row->identity(), playlist->identity())) {
            viewport()->repaint(recordedCheckButton(row->identity()));
            return;
        }
    }
}

void MVPlaylistsTable::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Qt paints into a back buffer, so the art is not erased on screen
    // before it is drawn again.
    painter.fillRect(event->rect(), Qt::white);
    // Starts at the top row and stops at the first one below the viewport, so the cost depends on
    // the rows in view and not on the length of the list.
    for (int row = topIndex(); row < count(); ++row) {
        const QRect rect = itemRect(row);
        if (rect.top() >= viewport()->height())
            break;
        if (rect.intersects(event->rect()))
            drawRow(painter, row);
    }
}

void MVPlaylistsTable::drawRow(QPainter& painter, int row) {
    const std::shared_ptr<MVUniversalPlaylist>& playlist = rows_[static_cast<size_t>(row)];
    if (!playlist)
        return;
    MVPlaylistRowPainter::Row shown;
    shown.playlist = playlist;
    shown.item = itemFor(playlist);
    if (artworksProvider_) {
        if (const std::shared_ptr<MVArtworkInfo> artwork = artworksProvider_->artworkInfoForPlaylist(playlist))
            shown.images = artwork->images();
        shown.placeholder = MVArtworksProvider::placeholderImage();
    }
    const QRect rect = itemRect(row);
    const double s = scale();
    const QRect drawn = MVPlaylistRowPainter::draw(painter, rect, shown, s);
    // Only a button that was really drawn is recorded; placeHint() treats a missing entry as a row
    // not painted yet and computes the place itself.
    if (!drawn.isEmpty())
        checkButtonRects_[playlist->identity()] = drawn;
    if (shown.item)
        placeIndicator(playlist->identity(), MVPlaylistRowGeometry::checkButton(rect, s), shown.item->syncStatus());
    // Done after the button is recorded, so the hint can point at it in the same paint.
    updateHintVisibility();
}

// Moves the spinner along with its row, as part of painting it. Rows without a spinner are left at
// once, and an empty place keeps the spinner where it was.
void MVPlaylistsTable::placeIndicator(const std::string& identity, const QRect& button, int status) {
    const auto found = syncIndicators_.find(identity);
    if (found == syncIndicators_.end())
        return;
    const QRect place = MVSyncCheckButton::spinnerRect(button, status, scale());
    if (!place.isEmpty())
        found->second->setGeometry(place);
}

// Keeps at most one spinner, for the operation now running, and destroys it when there is none.
void MVPlaylistsTable::updateSyncIndicator() {
    const std::string operation = info_ ? info_->currentOperationIdentity() : std::string();
    if (operation.empty()) {
        syncIndicators_.clear();
        return;
    }
    bool visible = true;
    const std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists = info_->playlists();
    for (size_t i = 0; i < playlists.size(); ++i) {
        if (playlists[i] && boost::algorithm::iequals(playlists[i]->identity(), operation)) {
            // A row above the top one isn't painted, so placeIndicator() wouldn't move its spinner
            // away; it is hidden instead. With top index 3, an operation on row 1 hides it. An
            // operation missing from the list stays visible.
            visible = static_cast<int>(i) >= topIndex();
            break;
        }
    }
    std::unique_ptr<MVProgressIndicator> kept;
    for (auto& entry : syncIndicators_) {
        // Moved out before the map is cleared, so the same widget goes on and its animation
        // doesn't start over with each new snapshot.
        if (boost::algorithm::iequals(entry.first, operation))
            kept = std::move(entry.second);
    }
    syncIndicators_.clear();
    if (!kept) {
        kept = std::make_unique<MVProgressIndicator>(clock_, viewport());
        kept->setObjectName("PlaylistIndicator");
        kept->loadAnimation("Spinner.gif");
        kept->startAnimating();
    }
    kept->setVisible(visible);
    syncIndicators_[operation] = std::move(kept);
}

// Any state other than 0 counts as busy; without a manager nothing does.
bool MVPlaylistsTable::isBusy(const std::string& identity) const {
    return internalPlaylistsManager_ && internalPlaylistsManager_->playlistState(identity) != 0;
}

void MVPlaylistsTable::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = itemFromPoint(point);
    if (row < 0 || row >= count() || !rows_[static_cast<size_t>(row)]) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::shared_ptr<MVUniversalPlaylist>& playlist = rows_[static_cast<size_t>(row)];
    // Computed from the geometry and not taken from the records, so the area works whether or not
    // a button was painted there.
    const QRect button = MVPlaylistRowGeometry::checkButton(itemRect(row), scale());
    if (button.contains(point)) {
        const std::shared_ptr<MVShownPlaylistItem> item = itemFor(playlist);
        const std::function<void()> action = item ? item->toggleAction(item->syncStatus()) : nullptr;
        // The press is swallowed even without an action or while the playlist is busy, so a click
        // on the button never selects the row.
        if (action && !isBusy(playlist->identity())) {
            dismissHint();
            // Called last: playlist refers into rows_, which setRows() replaces, so it must not be
            // read once the action has run.
            action();
        }
        event->accept();
        return;
    }
    // Hides the hint without marking it as shown; only dismissHint() does that, so a later paint
    // may bring it back.
    hint_.trackActivate(viewport(), HintTool, false);
    currentRow_ = row;
    viewport()->update();
    if (selectionChanged)
        selectionChanged(row);
    event->accept();
}

void MVPlaylistsTable::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!focused_) {
        focused_ = true;
        // The repaint runs drawRow(), and through it updateHintVisibility(), which shows the hint
        // only while focused_ is set. The flag must therefore change first.
        viewport()->repaint();
    }
}

void MVPlaylistsTable::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (focused_) {
        focused_ = false;
        viewport()->repaint();
    }
    // Needed as well as the repaint, which reaches the hint only if at least one row is painted.
    hint_.trackActivate(viewport(), HintTool, false);
}

void MVPlaylistsTable::dismissHint() {
    // The flag in memory stops the hint for this run and the written value keeps it; the test
    // avoids writing again on each button press.
    if (!musicSettings_.playlistsHintShown) {
        musicSettings_.playlistsHintShown = true;
        musicSettings_.writeDword(MVMusicSettings::IsPlaylistsHintShownValue, 1);
    }
    hint_.trackActivate(viewport(), HintTool, false);
}

void MVPlaylistsTable::tooltipCloseClicked(MVTooltipCtrl*) {
    dismissHint();
}

// Looks for the first row whose button is worth pointing at and sets hintRect_, which stays empty
// if there is none. Rows with nothing to sync or being deleted are passed over.
void MVPlaylistsTable::placeHint() {
    if (musicSettings_.playlistsHintShown || !focused_ || count() == 0)
        return;
    QRect target;
    for (int row = 0; row < count(); ++row) {
        const std::shared_ptr<MVUniversalPlaylist>& playlist = rows_[static_cast<size_t>(row)];
        const std::shared_ptr<MVShownPlaylistItem> item = itemFor(playlist);
        if (item && (item->syncStatus() == MVPlaylistSyncStatusNothingToSync ||
                     item->syncStatus() == MVPlaylistSyncStatusDeleting))
            continue;
        const QRect rowRect = itemRect(row);
        // The first suitable row has been scrolled off the top. The search ends with no target, so
        // the hint disappears instead of jumping to another row.
        if (!rowRect.isEmpty() && rowRect.top() < 0)
            break;
        const auto recorded = playlist ? checkButtonRects_.find(playlist->identity()) : checkButtonRects_.end();
        if (recorded == checkButtonRects_.end()) {
            target = MVPlaylistRowGeometry::checkButton(rowRect, scale());
            break;
        }
        if (!recorded->second.isEmpty()) {
            target = recorded->second;
            break;
        }
    }
    hintRect_ = target;
    if (target.isEmpty())
        return;
    // Cuts about a third off the bottom of the tool's rectangle: top 40 and height 50 give 40 + 50
    // - 17.5 = 72 after truncation, a height of 32.
    const int bottom = static_cast<int>(target.top() + target.height() - 0.35 * target.height());
    hintRect_ = QRect(target.left(), target.top(), target.width(), bottom - target.top());
    hint_.setToolRect(viewport(), HintTool, hintRect_);
}

// Runs for each painted row, so it switches the hint only when its state has to change. hintRect_
// may be left from an earlier call when placeHint() isn't run, hence the test of both.
void MVPlaylistsTable::updateHintVisibility() {
    const bool show = !musicSettings_.playlistsHintShown && focused_ && count() > 0;
    if (show)
        placeHint();
    const bool showing = hint_.currentTool() != nullptr;
    if (show && !hintRect_.isEmpty()) {
        if (!showing)
            hint_.trackActivate(viewport(), HintTool, true);
    } else if (showing) {
        hint_.trackActivate(viewport(), HintTool, false);
    }
}
