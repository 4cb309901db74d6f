/*
 * Shows one playlist's tracks below a status line and turns clicks, file drops and row drags into
 * calls on the internal playlists manager. Changes come back through listener callbacks, which
 * post ReloadMessage; reloadTracks then refreshes the model, the painter's state, the layout and
 * the enabled state together. shownIdentity_ is a copy kept under shownMutex_, so callbacks can
 * match a playlist id without touching playlistItem_. The viewport's event filter records the
 * pressed row, the hovered row and the drag, which clicked and finishDrag use later.
 */
#include "music/ui/tracks/MVMusicTracksController.h"

#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/tracks/MVFileOpenDialog.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

#include <boost/algorithm/string/predicate.hpp>

namespace {

constexpr const char* AddFilesText = "+ Drag and drop Music Files here";

// Cuts off the fraction instead of rounding: a 30-pixel row at scale 1.25 is 37.5 and becomes 37.
int tracksPx(double value) {
    return static_cast<int>(value);
}

double tracksScale() {
    return platform::ui::getScreenScale();
}

}  // namespace

MVMusicTracksController::MVMusicTracksController(const MV::Clock& clock, MVTracksScreenManagers& managers,
                                                 MVPlaylistAnalytics& analytics, QWidget* parent)
    : MVViewController(parent),
      fileDialog(MVFileOpenDialog::create()),
      clock_(clock),
      managers_(managers),
      internalPlaylistsManager_(managers.internalPlaylistsManager()),
      analytics_(analytics),
      statusLine_(clock, this),
      addButton_(QString::fromLatin1(AddFilesText), this),
      painter_(model_),
      list_(clock, this),
      dragImage_(this),
      messages_(this, [this](unsigned code, uintptr_t, intptr_t) {
          // Callbacks and setPlaylistItem post this message instead of rebuilding the widgets
          // themselves.
          if (code == ReloadMessage)
              reloadTracks();
      }) {
    const double s = tracksScale();
    setObjectName("MVMusicTracksController");
    setBackgroundColor(0xFFFFFF);

    addButton_.setFont(MVFontHelper::instance().font(MVFontHelper::Regular, false, 25 * s));
    addButton_.setFlat(true);
    // A click on the button must not take the keyboard focus from the list, because iconRow
    // depends on that focus.
    addButton_.setFocusPolicy(Qt::NoFocus);
    addButton_.setStyleSheet(QStringLiteral("QPushButton { background: #FFFFFF; color: #00B0B9; border: none; }"
                                            "QPushButton:disabled { color: #A1A9AD; }"));
    connect(&addButton_, &QPushButton::clicked, this, [this] { addFiles(); });

    list_.setModel(&model_);
    list_.setItemDelegate(&painter_);
    list_.setFont(MVFontHelper::instance().font(MVFontHelper::Regular, false, 15 * s));
    list_.setShowGrid(false);
    list_.setFrameShape(QFrame::NoFrame);
    list_.setWordWrap(false);
    list_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_.verticalHeader()->hide();
    list_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_.verticalHeader()->setDefaultSectionSize(tracksPx(30 * s));
    list_.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The handle columns are narrower than the style's least section width.
    list_.horizontalHeader()->setMinimumSectionSize(0);
    list_.horizontalHeader()->setFont(MVFontHelper::instance().font(MVFontHelper::Regular, false, 15 * s));
    // In a Qt scroll area the mouse events go to the viewport, not to the list itself, so the
    // filter has to sit there.
    list_.viewport()->installEventFilter(this);
    connect(&list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { clicked(index); });
    // Tooltip areas are fixed viewport rectangles, so scrolling would leave them over the wrong
    // rows. It can also bring the transferring track into view or out of it.
    connect(list_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        rebuildTooltips();
        updateTrackIndicators();
    });
    // The painter hands over the cell's rectangle and placeTrackSpinner fits the spinner into it;
    // updateTrackIndicators separately decides whether a spinner exists and is visible.
    painter_.placeSpinner = [this](const QRect& cell) { placeTrackSpinner(cell); };

    MVTooltipCtrl& tips = list_.tooltip();
    tips.setFont(MVFontHelper::instance().font(MVFontHelper::Semibold, false, 15 * s));
    tips.setTipColors(0xFFFFFF, 0x000000);
    tips.setMargins(QMargins(10, 5, 10, 5));
    tips.setDelayTimes(50, 50, 32767);
    tips.activate(true);

    dragImage_.hide();
    // The image follows the pointer and would otherwise catch the mouse events that the viewport
    // needs to continue the drag.
    dragImage_.setAttribute(Qt::WA_TransparentForMouseEvents);

    statusLine_.internalPlaylistsManager = internalPlaylistsManager_;
    dropTarget_.delegate = this;
    dropTarget_.registerTarget(this);

    // Sets all columns once. layoutColumns later resizes the inner ones and leaves the first and
    // last at these widths.
    const MVTracksRules::Widths widths = MVTracksRules::initialWidths(list_.viewport()->width(), s);
    for (int column = 0; column < MVTracksRules::ColumnCount; ++column)
        list_.horizontalHeader()->resizeSection(column, widths[static_cast<size_t>(column)]);
    list_.setFocus(Qt::OtherFocusReason);
}

MVMusicTracksController::~MVMusicTracksController() {
    // The list's parts still send events while they go.
    list_.viewport()->removeEventFilter(this);
    leaveListeners();
    dropTarget_.delegate = nullptr;
}

// Null when no item is set, so callers test the result before using it.
std::shared_ptr<MVUniversalPlaylist> MVMusicTracksController::playlist() const {
    return playlistItem_ ? playlistItem_->playlist() : nullptr;
}

MVPlaylistSyncStatusCode MVMusicTracksController::syncStatus() const {
    return playlistItem_ ? playlistItem_->syncStatus() : MVPlaylistSyncStatusNothingToSync;
}

bool MVMusicTracksController::isEditable() const {
    return MVTracksRules::isEditable(playlist());
}

// Gates deleting, moving and the column layout. Adding files follows separate rules,
// addButtonEnabled and acceptsDrop.
bool MVMusicTracksController::canEdit() const {
    return MVTracksRules::canEdit(isEditable(), activity_, syncStatus());
}

void MVMusicTracksController::setPlaylistItem(const std::shared_ptr<MVShownPlaylistItem>& item) {
    if (item == playlistItem_)
        return;
    // Leaving before the new item joins keeps this object from being registered twice. For a null
    // item it is left unregistered, since the join below is skipped.
    if (playlistItem_)
        leaveListeners();
    playlistItem_ = item;
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    {
        // The identity is in place before joining, so the first callback is already compared with
        // the new playlist.
        std::lock_guard<std::mutex> lock(shownMutex_);
        shownIdentity_ = shown ? shown->identity() : std::string();
    }
    if (item) {
        // The manager may already be working on this playlist, so the screen starts from its
        // present state and not from idle.
        if (internalPlaylistsManager_)
            activity_ = shown ? internalPlaylistsManager_->playlistState(shown->identity()) : 0;
        joinListeners();
    }
    messages_.postMessage(ReloadMessage, 0, 0);
}

void MVMusicTracksController::joinListeners() {
    managers_.addListener(this);
    if (internalPlaylistsManager_)
        internalPlaylistsManager_->addListener(this);
}

void MVMusicTracksController::leaveListeners() {
    managers_.removeListener(this);
    if (internalPlaylistsManager_)
        internalPlaylistsManager_->removeListener(this);
}

void MVMusicTracksController::selectionChanged(const std::string& identity) {
    if (isShown(identity))
        messages_.postMessage(ReloadMessage, 0, 0);
}

// The callback names no playlist, so it reloads whenever one is shown.
void MVMusicTracksController::currentErrorChanged() {
    std::lock_guard<std::mutex> lock(shownMutex_);
    if (!shownIdentity_.empty())
        messages_.postMessage(ReloadMessage, 0, 0);
}

void MVMusicTracksController::operationFinished(const Music::SyncServiceOperation& operation) {
    std::string shown;
    {
        // Copied out so that the mutex isn't held during the analytics calls.
        std::lock_guard<std::mutex> lock(shownMutex_);
        shown = shownIdentity_;
    }
    // Only a cancelled upload of the playlist on screen is reported; other finished operations
    // pass without effect.
    if (!shown.empty() && MVPlaylistAnalytics::isCancelledUploadOf(operation, shown))
        analytics_.trackTransferCancel(managers_.userId());
}

// Compares without regard to letter case. The test for an empty identity keeps an event with an
// empty id from matching while nothing is shown.
bool MVMusicTracksController::isShown(const std::string& playlistId) const {
    std::lock_guard<std::mutex> lock(shownMutex_);
    return !shownIdentity_.empty() && boost::algorithm::iequals(shownIdentity_, playlistId);
}

// Stores the state before posting, so the reload finds it in canEdit and applyActivity. Events for
// other playlists are dropped.
void MVMusicTracksController::activityChanged(const std::string& playlistId, int activity) {
    if (!isShown(playlistId))
        return;
    activity_ = activity;
    messages_.postMessage(ReloadMessage, 0, 0);
}

// A changed playlist counts as searching, which disables the screen through applyActivity until
// playlistTracksChanged sets it back to idle.
void MVMusicTracksController::playlistChanged(MVInternalPlaylistsManager* manager, std::string playlistId) {
    if (manager == internalPlaylistsManager_.get())
        activityChanged(playlistId, MVInternalPlaylistsManager::SearchingTracks);
}

void MVMusicTracksController::playlistTracksChanged(MVInternalPlaylistsManager* manager, std::string playlistId) {
    if (manager == internalPlaylistsManager_.get())
        activityChanged(playlistId, MVInternalPlaylistsManager::Idle);
}

// The order matters: the model gets the playlist before the icon row, columns and tooltips are
// worked out, since these measure or look up rows through it. applyActivity comes last so that it
// has the final say on what is enabled and can raise the busy indicator above the newly placed
// children.
void MVMusicTracksController::reloadTracks() {
    // Runs ahead of the repaint so that the spinner already exists when the painter asks for it to
    // be placed.
    updateTrackIndicators();
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    model_.setPlaylist(shown);
    painter_.state.playlistSelected = playlistItem_ && playlistItem_->isSelected();
    painter_.state.canEdit = canEdit();
    painter_.state.iconRow = iconRow();
    layoutColumns();
    list_.viewport()->repaint();
    statusLine_.setPlaylistItem(playlistItem_);
    statusLine_.repaint();
    rebuildTooltips();
    layoutChildren();
    applyActivity();
}

void MVMusicTracksController::layoutColumns() {
    QHeaderView* header = list_.horizontalHeader();
    MVTracksRules::Widths current{};
    for (int column = 0; column < MVTracksRules::ColumnCount; ++column)
        current[static_cast<size_t>(column)] = header->sectionSize(column);
    const MVTracksRules::Widths widths =
        MVTracksRules::layoutWidths(list_.viewport()->width(), tracksScale(), canEdit(), current);
    // Starts at 1 and stops before the last column, so the outer two keep their widths whatever
    // layoutWidths returns for them.
    for (int column = 1; column < MVTracksRules::ColumnCount - 1; ++column)
        header->resizeSection(column, widths[static_cast<size_t>(column)]);
}

void MVMusicTracksController::layoutChildren() {
    // The add button is as tall as the status line, and one pixel stays free above the list. With
    // a line of 60 in a height of 400, an editable playlist has its button at 60 and its list at
    // 121, 279 high; otherwise the list starts at 61 and is 339 high.
    const int h = statusLine_.height();
    if (isEditable()) {
        addButton_.setGeometry(0, h, width(), h);
        addButton_.show();
        list_.setGeometry(0, 2 * h + 1, width(), height() - (2 * h + 1));
    } else {
        addButton_.hide();
        list_.setGeometry(0, h + 1, width(), height() - (h + 1));
    }
}

void MVMusicTracksController::applyActivity() {
    if (activity_ != 0) {
        list_.setEnabled(false);
        statusLine_.setEnabled(false);
        addButton_.setEnabled(false);
        // Created at the first busy state and then reused; going idle hides and stops it but
        // doesn't destroy it.
        if (!busyIndicator_) {
            busyIndicator_ = std::make_unique<MVProgressIndicator>(clock_, this);
            busyIndicator_->setObjectName("PlaylistStatusInfoIndicator");
            busyIndicator_->loadAnimation("Spinner.gif");
        }
        // Centres a 30-pixel square: a width of 400 puts its left edge at 185.
        busyIndicator_->setGeometry((width() - 30) / 2, (height() - 30) / 2, 30, 30);
        busyIndicator_->show();
        busyIndicator_->raise();
        busyIndicator_->startAnimating();
        return;
    }
    list_.setEnabled(true);
    statusLine_.setEnabled(true);
    // Disabling a widget makes it lose the keyboard focus, so the list gets it back once it is
    // enabled again.
    list_.setFocus(Qt::OtherFocusReason);
    if (busyIndicator_) {
        busyIndicator_->hide();
        busyIndicator_->stopAnimating();
    }
    // Being idle isn't enough for the button: it also needs a playlist and a sync status that
    // permits adding.
    addButton_.setEnabled(MVTracksRules::addButtonEnabled(playlist() != nullptr, syncStatus()));
}

void MVMusicTracksController::resizeEvent(QResizeEvent* event) {
    MVViewController::resizeEvent(event);
    // The line takes 17.3 percent of the height, 69 pixels out of 400. It has to be sized first
    // because layoutChildren derives the other positions from its height.
    statusLine_.setGeometry(0, 0, width(), tracksPx(0.173 * height()));
    layoutChildren();
}

void MVMusicTracksController::focusInEvent(QFocusEvent* event) {
    MVViewController::focusInEvent(event);
    // Passes the focus on to the list, where iconRow looks for it.
    list_.setFocus(Qt::OtherFocusReason);
}

MVProgressIndicator* MVMusicTracksController::trackIndicator(const std::string& key) const {
    const auto found = trackIndicators_.find(key);
    return found == trackIndicators_.end() ? nullptr : found->second.get();
}

// Keeps at most one spinner, for the track whose key is the playlist's transfer key, and none when
// there is no transfer. The position is left to placeTrackSpinner.
void MVMusicTracksController::updateTrackIndicators() {
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    const std::string key = shown ? MVTracksRules::transferKey(*shown) : std::string();
    if (key.empty()) {
        trackIndicators_.clear();
        return;
    }
    bool visible = true;
    const std::vector<MVUniversalPlaylistTrack*> tracks = shown->tracks();
    for (size_t row = 0; row < tracks.size(); ++row) {
        if (!boost::algorithm::iequals(tracks[row]->key(), key))
            continue;
        // A row scrolled out of view isn't painted, so its spinner would not be moved and would
        // stay over another row; it is hidden instead.
        const QRect place = list_.visualRect(model_.index(static_cast<int>(row), MVTracksRules::StatusColumn));
        visible = place.isValid() && list_.viewport()->rect().intersects(place);
        break;
    }
    // The spinner for the same key is taken out before the map is cleared, so its animation runs
    // on through reloads. When the transfer moves to another track, the old spinner is destroyed
    // and a new one made.
    std::unique_ptr<MVProgressIndicator> kept;
    const auto found = trackIndicators_.find(key);
    if (found != trackIndicators_.end())
        kept = std::move(found->second);
    trackIndicators_.clear();
    if (!kept) {
        kept = std::make_unique<MVProgressIndicator>(clock_, list_.viewport());
        kept->setObjectName("TrackProgressIndicator");
        kept->loadAnimation("Spinner.gif");
        kept->startAnimating();
    }
    kept->setVisible(visible);
    trackIndicators_[key] = std::move(kept);
}

// Centres a square of 12 scaled pixels in the cell, 18 at scale 1.5. Nothing happens when no
// spinner exists for the transfer.
void MVMusicTracksController::placeTrackSpinner(const QRect& cell) {
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    MVProgressIndicator* spinner = shown ? trackIndicator(MVTracksRules::transferKey(*shown)) : nullptr;
    if (spinner)
        spinner->setGeometry(MVTracksRules::centredSquare(cell, tracksPx(12 * tracksScale())));
}

// Drops the old tools and adds new ones for the present rows, so it has to run again after a
// reload or a scroll.
void MVMusicTracksController::rebuildTooltips() {
    MVTooltipCtrl& tips = list_.tooltip();
    QWidget* owner = list_.viewport();
    for (unsigned id : tips.toolIds()) {
        if (id != 0)
            tips.delTool(owner, id);
    }
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    if (!shown)
        return;
    // Safe to dereference here: playlist returned non-null, which implies that an item is set.
    const bool selected = playlistItem_->isSelected();
    const std::vector<MVUniversalPlaylistTrack*> tracks = shown->tracks();
    for (size_t row = 0; row < tracks.size(); ++row) {
        // Ends the loop, so the track in transfer and the rows after it get no tooltip.
        if (MVTracksRules::isTransferring(*shown, *tracks[row]))
            break;
        const std::string text = MVTracksRules::tooltipText(*shown, *tracks[row], selected);
        if (text.empty())
            continue;
        const QRect cell = list_.visualRect(model_.index(static_cast<int>(row), MVTracksRules::StatusColumn));
        // Ids are the row plus one, which keeps row 0 clear of id 0, the one the removal loop
        // skips.
        tips.addTool(owner, static_cast<unsigned>(row) + 1, MVTracksRules::centredSquare(cell, tracksPx(10 * tracksScale())),
                     QString::fromStdString(text));
    }
}

void MVMusicTracksController::addFiles() {
    std::vector<std::string> paths;
    if (fileDialog) {
        // Directories are filtered out here, so a replacement dialog may return them among the
        // files.
        for (const std::string& path : fileDialog->chooseFiles(this)) {
            if (!QFileInfo(QString::fromStdString(path)).isDir())
                paths.push_back(path);
        }
    }
    // Looked up after the dialog closes: events keep running while it is open, and another
    // playlist may be on screen by then.
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    if (!paths.empty() && shown && internalPlaylistsManager_)
        internalPlaylistsManager_->addTracks(shown->identity(), paths);
    list_.setFocus(Qt::OtherFocusReason);
}

// The answer depends on the playlist and its sync status, not on the dragged files. dragOver asks
// again on each move, so a status change during the drag is noticed.
int MVMusicTracksController::dragEnter(MVDropTarget*, const std::vector<std::string>&, int, const QPoint&) {
    return MVTracksRules::acceptsDrop(isEditable(), syncStatus()) ? DropEffectLink : DropEffectNone;
}

int MVMusicTracksController::dragOver(MVDropTarget* target, const std::vector<std::string>& files, int keyState,
                                      const QPoint& point) {
    return dragEnter(target, files, keyState, point);
}

// Dropped files take the same route as picked ones, addTracks with the shown playlist's identity.
// The result is true even when there is no playlist or manager to receive them.
bool MVMusicTracksController::drop(MVDropTarget*, const std::vector<std::string>& files, int, const QPoint&) {
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    if (shown && internalPlaylistsManager_)
        internalPlaylistsManager_->addTracks(shown->identity(), files);
    return true;
}

void MVMusicTracksController::dragLeave(MVDropTarget*) {}

// The hovered row wins over the keyboard's. Without a hover it is the current row while the list
// has focus, and -1 when there is neither.
int MVMusicTracksController::iconRow() const {
    if (hoveredRow_ >= 0)
        return hoveredRow_;
    return list_.hasFocus() ? list_.currentIndex().row() : -1;
}

void MVMusicTracksController::clicked(const QModelIndex& index) {
    // The delete icon shows on one row only; a click acts only where it was
    // seen when the button went down.
    if (!canEdit() || index.column() != MVTracksRules::DeleteColumn || index.row() != pressIconRow_)
        return;
    const MVUniversalPlaylistTrack* track = model_.track(index.row());
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    if (track && shown && internalPlaylistsManager_)
        internalPlaylistsManager_->deleteTrack(track->filePath(), shown->identity());
}

// Returning true keeps the event from the list, which happens for moves and the release during a
// drag; other events continue as usual.
bool MVMusicTracksController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_.viewport() && handleViewportMouse(event))
        return true;
    return MVViewController::eventFilter(watched, event);
}

bool MVMusicTracksController::handleViewportMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Recorded before the list handles the press, because a filter runs first:
            // pressIconRow_ is for clicked, the other two for a possible drag. rowAt gives -1
            // below the last row, and that keeps a drag from starting there.
            pressIconRow_ = iconRow();
            dragRow_ = list_.rowAt(mouse->position().toPoint().y());
            pressPoint_ = mouse->position().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        if (dragging_) {
            dropPoint_ = point;
            // The image is a child of this controller, so the viewport point is mapped to its
            // coordinates. Half the height is taken off to centre the image vertically on the
            // pointer.
            dragImage_.move(list_.viewport()->mapTo(this, point) - QPoint(0, dragImage_.height() / 2));
            return true;
        }
        // A drag needs the left button held, a row under the press, editing rights and enough
        // travel. With a start distance of 10, moving 6 across and 4 down is just enough.
        if ((mouse->buttons() & Qt::LeftButton) && dragRow_ >= 0 && canEdit() &&
            (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            const QModelIndex first = model_.index(dragRow_, 0);
            const QRect row(0, list_.visualRect(first).top(), list_.viewport()->width(),
                            list_.visualRect(first).height());
            const QPixmap image = MVTracksCellPainter::createDragImage(
                model_.track(dragRow_), row, [this](int column) {
                    return list_.visualRect(model_.index(dragRow_, column));
                });
            // Without an image the drag doesn't begin, and the next move tries again.
            if (image.isNull())
                return false;
            dragging_ = true;
            dropPoint_ = point;
            dragImage_.setPixmap(image);
            dragImage_.resize(image.size());
            dragImage_.move(list_.viewport()->mapTo(this, point) - QPoint(0, image.height() / 2));
            dragImage_.show();
            dragImage_.raise();
            return true;
        }
        const int row = list_.rowAt(point.y());
        // Repaints only when the pointer enters another row, not for each pixel moved.
        if (row != hoveredRow_) {
            hoveredRow_ = row;
            painter_.state.iconRow = iconRow();
            list_.viewport()->update();
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // The list never sees this release, so a drag doesn't also count as a click on a cell.
        if (dragging_) {
            finishDrag();
            return true;
        }
        dragRow_ = -1;
        return false;
    case QEvent::Leave:
        // Clearing the hover lets the icon fall back to the current row if the list has focus.
        hoveredRow_ = -1;
        painter_.state.iconRow = iconRow();
        list_.viewport()->update();
        return false;
    default:
        return false;
    }
}

// Resets the drag state before the checks, so the early return also leaves nothing behind; the
// dragged row is copied first for the move.
void MVMusicTracksController::finishDrag() {
    dragging_ = false;
    dragImage_.hide();
    const int dragged = dragRow_;
    dragRow_ = -1;
    // Only a drop onto the list's rows moves the track.
    if (!list_.viewport()->rect().contains(dropPoint_))
        return;
    // The row is -1 when the drop lies below the last one; dropIndex turns the row, its rectangle
    // and the point into the target position, and a negative result moves nothing.
    const int row = list_.rowAt(dropPoint_.y());
    const QRect rowRect = list_.visualRect(model_.index(row, 0));
    const int index = MVTracksRules::dropIndex(row, rowRect, dropPoint_);
    const MVUniversalPlaylistTrack* track = model_.track(dragged);
    const std::shared_ptr<MVUniversalPlaylist> shown = playlist();
    // Editing rights are tested again because the activity or sync status may have changed since
    // the drag began.
    if (canEdit() && index >= 0 && track && shown && internalPlaylistsManager_)
        internalPlaylistsManager_->moveTrack(track->filePath(), index, shown->identity());
}
