/*
 * Runs the playlists page by turning news from the managers and new snapshots into posted
 * messages, which handle() answers by bringing the widgets up to date. The snapshot is held under
 * a mutex because setInfo() may be called on any thread. The page's visible state is recomputed
 * from the current snapshot, the managers' flags and loadedFlag rather than carried in the
 * messages; only PlaylistChanged brings a value, a row index. Clicks go the other way, straight to
 * the managers, and their effect on the page comes back through the listener methods.
 */
#include "music/ui/playlists/MVPlaylistsViewController.h"

#include "music/context/texts/MVUIColors.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/playlists/MVPlaylistsViewLayout.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <boost/algorithm/string/predicate.hpp>

namespace {

constexpr const char* RefreshImage = "Refresh.png";
constexpr const char* RefreshingImage = "CheckButtonWaitingAndInProg.png";

}  // namespace

MVPlaylistsViewController::MVPlaylistsViewController(const MV::Clock& clock, MVPlaylistsViewManagers& managers,
                                                     MVArtworksProvider* artworksProvider,
                                                     MVMusicSettings& musicSettings, MVPlaylistAnalytics& analytics,
                                                     QWidget* parent)
    : MVViewController(parent),
      managers_(managers),
      analytics_(analytics),
      topSeparator_(this),
      lowerSeparator_(this),
      table_(clock, artworksProvider, managers.internalPlaylistsManager(), musicSettings, this),
      title_(this, MVTextFlags::StaticCenterImage),
      refreshButton_(this),
      spinner_(clock, this),
      createButton_(QStringLiteral(" Create New Playlist"), this),
      noPlaylistsView_(nullptr),
      messages_(this, [this](unsigned message, uintptr_t wParam, intptr_t) { handle(message, wParam); }) {
    setObjectName("MVPlaylistsViewController");
    setBackgroundColor(0xFFFFFF);
    const double s = platform::ui::getScreenScale();
    const MVFontHelper& fonts = MVFontHelper::instance();

    refreshButton_.backgroundColor = 0xFFFFFF;
    // A click flips a checkable button by itself, so the checked state is only provisional until
    // updateRefreshState() sets it from the managers' state.
    refreshButton_.setCheckable(true);
    refreshButton_.setFocusPolicy(Qt::NoFocus);
    connect(&refreshButton_, &QAbstractButton::clicked, this, [this] { refreshClicked(); });

    CGdiPlusBitmapResource icon;
    if (icon.load("CreatePlaylistIcon.bmp", CGdiPlusBitmapResource::PngType) && icon.bitmap()) {
        createButton_.setIcon(QIcon(QPixmap::fromImage(*icon.bitmap())));
        createButton_.setIconSize(icon.bitmap()->size());
    }
    createButton_.setFont(fonts.font(MVFontHelper::Regular, false, 25 * s));
    createButton_.setFlat(true);
    createButton_.setFocusPolicy(Qt::NoFocus);
    createButton_.setStyleSheet(QStringLiteral(
        "QPushButton { background: #FFFFFF; color: #00B0B9; border: none; text-align: left; }"));
    connect(&createButton_, &QPushButton::clicked, this, [this] { createClicked(); });

    spinner_.loadAnimation("Spinner.gif");
    table_.setFocusPolicy(Qt::StrongFocus);
    title_.setText(QStringLiteral("PLAYLISTS"));
    title_.setFont(fonts.font(MVFontHelper::Regular, false, 15 * s));
    title_.textColor = MVUIColors::colorRefFromHex("#A1A9AD");
    for (MVColoredView* separator : {&topSeparator_, &lowerSeparator_}) {
        separator->color = MVUIColors::argbFromHex("#C1C1C1");
        separator->setEnabled(false);
        separator->lower();
    }
    noPlaylistsView_.delegate = this;
    noPlaylistsView_.hide();
    table_.setWatchName(managers_.watchName());
    // The row is looked up in the page's current snapshot at the moment of the click, and a row
    // beyond it yields null and tells the delegate nothing.
    table_.selectionChanged = [this](int row) {
        const std::shared_ptr<MVUniversalPlaylist> playlist = playlistAt(row);
        if (playlist && delegate)
            delegate->playlistSelected(this, playlist->identity());
    };

    // No message has been posted yet, so the first state is applied directly. The snapshot is
    // still null here, which updateEmptyState() treats as not empty, so the table shows first and
    // not the panel.
    updateRefreshState();
    updateEmptyState();
    table_.setInfo(info());
    table_.placeHint();
    table_.setFocus(Qt::OtherFocusReason);
    // Registered last, because news may arrive on another thread at once and the listener methods
    // use members that must be fully set up by then.
    managers_.addListener(this);
}

// Listening ends before anything else is torn down; the managers promise no further call once
// removeListener() returns. Of the members, messages_ is declared last and so destroyed first,
// ahead of the widgets its handler touches.
MVPlaylistsViewController::~MVPlaylistsViewController() {
    managers_.removeListener(this);
    noPlaylistsView_.delegate = nullptr;
    noPlaylistsView_.setParent(nullptr);
}

// Returns a shared copy, so a caller can go on reading its snapshot after another thread has
// replaced the one held here.
std::shared_ptr<MVShownPlaylists> MVPlaylistsViewController::info() const {
    std::lock_guard<std::mutex> lock(infoMutex_);
    return info_;
}

void MVPlaylistsViewController::setInfo(const std::shared_ptr<MVShownPlaylists>& info) {
    {
        std::lock_guard<std::mutex> lock(infoMutex_);
        // Snapshots are compared by pointer: the same object set twice posts nothing, while a new
        // object with equal content is shown again.
        if (info == info_)
            return;
        info_ = info;
    }
    // Posted after the lock is released. The message carries no snapshot; showInfo() reads the one
    // held by then, so several quick changes all end with the latest.
    post(InfoChanged);
}

bool MVPlaylistsViewController::post(Message message, uintptr_t wParam) {
    return messages_.postMessage(message, wParam, 0);
}

std::shared_ptr<MVUniversalPlaylist> MVPlaylistsViewController::playlistAt(int row) const {
    const std::shared_ptr<MVShownPlaylists> shown = info();
    if (!shown || row < 0)
        return nullptr;
    const std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists = shown->playlists();
    return row < static_cast<int>(playlists.size()) ? playlists[static_cast<size_t>(row)] : nullptr;
}

int MVPlaylistsViewController::indexOfPlaylist(const std::string& identity) const {
    const std::shared_ptr<MVShownPlaylists> shown = info();
    if (!shown || !shown->itemForIdentity(identity))
        return -1;
    // The identity is known to the snapshot, but its playlist may still not be among the rows.
    // With three rows such a playlist gives 3, which selectionChanged() accepts as non-negative
    // and playlistAt(3) turns into null. The match ignores case.
    const std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists = shown->playlists();
    for (size_t i = 0; i < playlists.size(); ++i) {
        if (playlists[i] && boost::algorithm::iequals(playlists[i]->identity(), identity))
            return static_cast<int>(i);
    }
    return static_cast<int>(playlists.size());
}

void MVPlaylistsViewController::refreshStarted() {
    post(RefreshChanged);
    analytics_.trackListSpinnerStart(managers_.userId());
}

void MVPlaylistsViewController::refreshFinished() {
    // LoadChanged has to follow the end of a refresh, because updateEmptyState() puts off showing
    // the empty panel while one is running.
    post(RefreshChanged);
    post(LoadChanged);
}

void MVPlaylistsViewController::selectionChanged(const std::string& identity, MVPlaylistSelectionSource source) {
    const int index = indexOfPlaylist(identity);
    if (index >= 0)
        post(PlaylistChanged, static_cast<uintptr_t>(index));
    // Only the user's own choice dismisses the hint. The call is queued to this object's thread,
    // since the news may come from a worker and the table is a widget.
    if (source == MVPlaylistSelectionSourceUser)
        QMetaObject::invokeMethod(this, [this] { table_.dismissHint(); }, Qt::QueuedConnection);
}

// The errors controller tells its listeners on the thread that changed the
// error: the view is repainted on its own thread, reached as every worker
// reaches it, by a posted message.
void MVPlaylistsViewController::currentErrorChanged() {
    post(ErrorChanged);
}

void MVPlaylistsViewController::handle(unsigned message, uintptr_t wParam) {
    switch (message) {
    case InfoChanged:
        showInfo();
        break;
    case RefreshChanged:
        updateRefreshState();
        break;
    case LoadChanged:
        updateEmptyState();
        break;
    case PlaylistChanged:
        table_.refreshPlaylist(playlistAt(static_cast<int>(wParam)));
        break;
    case HintChanged:
        table_.placeHint();
        break;
    case ErrorChanged:
        update();
        break;
    default:
        break;
    }
}

void MVPlaylistsViewController::showInfo() {
    updateRefreshState();
    updateEmptyState();
    table_.setInfo(info());
    table_.placeHint();
}

void MVPlaylistsViewController::updateRefreshState() {
    if (managers_.isRefreshing()) {
        spinner_.startAnimating();
        spinner_.show();
        refreshButton_.setChecked(true);
        // The button stays enabled during a refresh because the same click then cancels it.
        // Without a refresh it is enabled only while no sync runs.
        refreshButton_.setEnabled(true);
        refreshButton_.loadImages(RefreshingImage, RefreshingImage, RefreshingImage, RefreshingImage);
    } else {
        spinner_.hide();
        refreshButton_.setChecked(false);
        refreshButton_.loadImages(RefreshImage, RefreshImage, RefreshImage, RefreshImage);
        refreshButton_.setEnabled(!managers_.isSyncing());
    }
    refreshButton_.update();
}

void MVPlaylistsViewController::updateEmptyState() {
    const std::shared_ptr<MVShownPlaylists> shown = info();
    // An empty snapshot counts only once loadedFlag is set, so the panel does not appear before a
    // load has finished.
    const bool empty = loadedFlag && shown && shown->playlists().empty();
    if (empty) {
        // Leaves the page as it is while the answer may still change; refreshFinished() posts
        // LoadChanged to decide again.
        if (managers_.isRefreshing())
            return;
        // Having this page as parent is what marks the panel as in use, and resizeEvent() relies
        // on the same test. Its place is computed here because resizes that came while it was
        // detached passed it by, and show() is needed because Qt hides a widget when its parent
        // changes.
        if (noPlaylistsView_.parentWidget() != this) {
            noPlaylistsView_.setParent(this);
            noPlaylistsView_.setGeometry(
                MVPlaylistsViewLayout::page(width(), height(), platform::ui::getScreenScale()).noPlaylistsPanel);
            noPlaylistsView_.show();
        }
        table_.hide();
        return;
    }
    table_.show();
    if (noPlaylistsView_.parentWidget()) {
        noPlaylistsView_.hide();
        noPlaylistsView_.setParent(nullptr);
    }
}

void MVPlaylistsViewController::refreshClicked() {
    // The managers' state decides between cancel and start, not the button's checked state, which
    // the click has already flipped.
    if (managers_.isRefreshing()) {
        managers_.cancelRefresh();
        analytics_.trackListSpinnerCancel(managers_.userId());
    } else {
        managers_.refresh();
    }
    table_.setFocus(Qt::OtherFocusReason);
}

void MVPlaylistsViewController::createClicked() {
    table_.setFocus(Qt::OtherFocusReason);
    const std::shared_ptr<MVInternalPlaylistsManager> internal = managers_.internalPlaylistsManager();
    if (internal)
        internal->createPlaylist(internal->nextNewPlaylistName());
}

void MVPlaylistsViewController::addFolderRequested(MVNoPlaylistsViewController*) {
    managers_.showMusicSettings(this);
}

void MVPlaylistsViewController::resizeEvent(QResizeEvent* event) {
    MVViewController::resizeEvent(event);
    const MVPlaylistsViewLayout::Page page =
        MVPlaylistsViewLayout::page(width(), height(), platform::ui::getScreenScale());
    topSeparator_.setGeometry(page.topSeparator);
    title_.setGeometry(page.title);
    refreshButton_.setGeometry(page.refreshButton);
    spinner_.setGeometry(page.spinner);
    createButton_.setGeometry(page.createButton);
    lowerSeparator_.setGeometry(page.lowerSeparator);
    table_.setGeometry(page.table);
    // A detached panel is skipped, as it would be a window of its own and not part of this page.
    if (noPlaylistsView_.parentWidget() == this)
        noPlaylistsView_.setGeometry(page.noPlaylistsPanel);
}
