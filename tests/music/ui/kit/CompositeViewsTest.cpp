/*
 * Tests the views that are built from several parts: the error panel, the tracks table with its
 * header and tooltip, and the transfer-complete view. Their static layout functions are checked
 * against worked rectangles, then the widgets are rendered, clicked and searched for pixels of an
 * expected colour. The error panel and the table take a ManualClock, so time for the spinner and
 * the tooltip moves only when a test advances it. Tests that click in the table first wait until
 * its window is exposed, because the positions come from its laid-out cells.
 */
#include "music/ui/kit/MVErrorPanel.h"
#include "music/ui/kit/MVTracksTableHeader.h"
#include "music/ui/kit/MVTracksTableView.h"
#include "music/ui/kit/MVTransferCompleteView.h"
#include "music/ui/kit/MVViewUtils.h"
#include "platform/ui/ScreenMetrics.h"
#include "settings/RegionalSettings.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MusicKitTestSupport.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QtGui/QFontMetrics>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>

using namespace kittest;
using namespace std::chrono_literals;
using testsupport::ManualClock;

namespace {

class CompositeViewsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application(); }
    // Set before a test builds its views, so texts looked up by language, and the widths measured
    // from them, do not depend on which test ran earlier.
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }
    // Belongs to the fixture and so outlives the views, which are locals of the test bodies. Each
    // test gets a new fixture and with it a fresh clock.
    ManualClock clock_;
};

TEST(MVErrorPanelLayoutTest, SpinnerAtTheRightEndAndTheLinkAfterTheMessage) {
    struct Case {
        QRect client;
        double s;
        MVErrorPanel::Layout layout;
    } cases[] = {
        // 35 pixels high: a spinner of 19 whose right edge is 15 from the
        // panel's; the link 4 pixels (the gap) after the message.
        {QRect(0, 0, 600, 35), 1.0,
         {QRect(15, 0, 200, 35), QRect(219, 9, 50, 16), QRect(566, 8, 19, 19), QRect(476, 0, 80, 35)}},
        {QRect(0, 0, 900, 52), 1.5,
         {QRect(22, 0, 200, 52), QRect(226, 18, 50, 16), QRect(848, 12, 29, 29), QRect(753, 0, 80, 52)}},
    };
    for (const Case& c : cases) {
        // The text width, gap, link size and activity width are measured pixels and are not scaled
        // again; only the margins are. At 1.5 the spinner is 52 * 0.57, cut to 29, and starts at
        // 900 - 29 - 22.5, cut to 848. The activity text ends 10 * 1.5 = 15 before it, so it
        // starts at 848 - 15 - 80 = 753.
        const MVErrorPanel::Layout placed = MVErrorPanel::layout(c.client, c.s, 200, 4, QSize(50, 16), 80);
        EXPECT_EQ(c.layout.message, placed.message) << c.s;
        EXPECT_EQ(c.layout.helpLink, placed.helpLink) << c.s;
        EXPECT_EQ(c.layout.indicator, placed.indicator) << c.s;
        EXPECT_EQ(c.layout.activity, placed.activity) << c.s;
    }
}

TEST_F(CompositeViewsTest, ErrorPanelShowsTheMessageTheLinkAndTheSpinner) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        MVErrorPanel panel(clock_);
        // The initial size is in dialog units, which depend on the panel's own font, so it is
        // converted with that font and not with the screen scale.
        EXPECT_EQ(DialogUnits(panel.font()).size(435, 35), panel.size());
        panel.resize(static_cast<int>(652 * s), panel.height());
        EXPECT_TRUE(panel.activityIndicator().isAnimating());
        panel.resize(panel.width(), static_cast<int>(35 * s));
        panel.setMessage("Watch disconnected. Make sure it is on Wi-Fi.");
        const int textWidth =
            MVViewUtils::textWidth(panel.messageLabel().font(), "Watch disconnected. Make sure it is on Wi-Fi.");
        // A space's width between the message and the link, after a new
        // message as after the layout that showing the panel runs.
        const int space = MVViewUtils::textWidth(panel.messageLabel().font(), " ");
        // With a space of zero width the position checks would pass with no gap at all.
        EXPECT_GT(space, 0);
        EXPECT_EQ(panel.messageLabel().x() + textWidth + space, panel.helpLink().x());
        const QImage image = render(panel, "MVErrorPanel_" + std::to_string(dpi));
        EXPECT_EQ(textWidth, panel.messageLabel().width());
        EXPECT_EQ(panel.messageLabel().x() + textWidth + space, panel.helpLink().x());
        const int side = static_cast<int>(panel.height() * 0.57);
        // The two halves are truncated separately. For a height of 52 and a side of 29 that gives
        // 26 - 14 = 12, where (52 - 29) / 2 would give 11.
        EXPECT_EQ(QRect(static_cast<int>(panel.width() - side - 15 * s), panel.height() / 2 - side / 2, side, side),
                  panel.activityIndicator().geometry());
        EXPECT_EQ(0xFFFDEBF0, image.pixel(2, 2));
        int turquoise = 0;
        const QRect link = panel.helpLink().geometry();
        // Smoothed text has few pixels of the exact colour, so the test is for green well above
        // red. The panel's ground has less green than red and cannot count.
        for (int x = link.left(); x <= link.right(); ++x)
            for (int y = link.top(); y <= link.bottom(); ++y)
                turquoise += qGreen(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 60 ? 1 : 0;
        EXPECT_GT(turquoise, 0) << "the link in turquoise";

        QString opened;
        // Records the address in place of whatever would open it, so the click can be checked
        // without a browser.
        panel.openUrl = [&](const QString& url) { opened = url; };
        QTest::mouseClick(&panel.helpLink(), Qt::LeftButton);
        EXPECT_EQ("https://help.movaro.com/", opened);

        panel.hideActivity();
        // isHidden reports an explicit hide. isVisible would also be false whenever the panel
        // itself is not shown, and so would prove less.
        EXPECT_TRUE(panel.activityIndicator().isHidden());
        EXPECT_TRUE(panel.activityLabel().isHidden());
        EXPECT_TRUE(panel.helpLink().isHidden());
        panel.showActivity();
        EXPECT_FALSE(panel.activityLabel().isHidden());
        EXPECT_TRUE(panel.activityIndicator().isAnimating());
    }
}

// The parent owns the model, because a view does not take ownership in setModel; the model in turn
// owns its items. The first and last columns have empty titles.
QStandardItemModel* tracksModel(QObject* parent) {
    auto* model = new QStandardItemModel(3, 4, parent);
    model->setHorizontalHeaderLabels({"", "TITLE", "ARTIST", ""});
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            model->setItem(row, column, new QStandardItem(QString("r%1c%2").arg(row).arg(column)));
    return model;
}

TEST_F(CompositeViewsTest, TracksHeaderDrawsItsLineUnderTheMiddleColumnsOnly) {
    // The rule takes a column and the column count, and leaves out the first and the last: of four
    // columns, 1 and 2 have the line.
    EXPECT_FALSE(MVTracksTableHeader::hasBottomLine(0, 4));
    EXPECT_TRUE(MVTracksTableHeader::hasBottomLine(1, 4));
    EXPECT_TRUE(MVTracksTableHeader::hasBottomLine(2, 4));
    EXPECT_FALSE(MVTracksTableHeader::hasBottomLine(3, 4));

    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        MVTracksTableView view(clock_);
        view.setModel(tracksModel(&view));
        view.header().setFont(MVFontHelper::instance().font(4, false, 11 * s));
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(static_cast<int>(30 * s));
        // Equal fixed widths let the checks below find the middle of a column by arithmetic, such
        // as 100 + 50 for the second at scale 1.
        for (int column = 0; column < 4; ++column)
            view.setColumnWidth(column, static_cast<int>(100 * s));
        view.resize(static_cast<int>(420 * s), static_cast<int>(160 * s));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        render(view, "MVTracksTableView_" + std::to_string(dpi));

        const QImage header = render(view.header(), "MVTracksTableHeader_" + std::to_string(dpi));
        const int bottom = header.height() - 1;
        const int column = static_cast<int>(100 * s);
        EXPECT_EQ(0xFFFFFFFF, header.pixel(column / 2, bottom)) << "first column";
        EXPECT_EQ(0xFFDCDCDC, header.pixel(column + column / 2, bottom)) << "second column";
        EXPECT_EQ(0xFFDCDCDC, header.pixel(2 * column + column / 2, bottom)) << "third column";
        EXPECT_EQ(0xFFFFFFFF, header.pixel(3 * column + column / 2, bottom)) << "last column";
        EXPECT_EQ(0xFFFFFFFF, header.pixel(column + column / 2, 1));
        // White and the line's grey have equal red and blue, so only tinted text passes the margin
        // of 8. The bottom row is left out as well.
        int grey = 0;
        for (int x = column; x < 2 * column; ++x)
            for (int y = 0; y < bottom; ++y)
                grey += qBlue(header.pixel(x, y)) > qRed(header.pixel(x, y)) + 8 ? 1 : 0;
        EXPECT_GT(grey, 0) << "the title in blue-grey";
    }
}

TEST_F(CompositeViewsTest, RowsCannotBeSelected) {
    MVTracksTableView view(clock_);
    view.setModel(tracksModel(&view));
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex cell = view.model()->index(1, 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
    EXPECT_FALSE(view.selectionModel()->hasSelection());
    // After the mouse, selection is tried through the selection model and through the view's own
    // call, so refusing clicks alone would not be enough.
    view.selectionModel()->select(cell, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectRow(2);
    EXPECT_FALSE(view.selectionModel()->hasSelection());

    // Qt gives the view a new selection model with each setModel, so a refusal tied to the old one
    // would be lost here.
    view.setModel(tracksModel(&view));
    view.selectAll();
    EXPECT_FALSE(view.selectionModel()->hasSelection()) << "a new model refuses it too";
}

TEST_F(CompositeViewsTest, PressesAreSwallowedWhileATooltipOfANonZeroToolShows) {
    MVTracksTableView view(clock_);
    view.setModel(tracksModel(&view));
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int presses = 0;
    QObject::connect(&view, &QAbstractItemView::pressed, [&presses] { ++presses; });
    const QPoint point = view.visualRect(view.model()->index(0, 1)).center();

    // The non-zero id goes first, then 0, at the same point and with the same text, so the id
    // alone decides whether the press reaches the table.
    for (unsigned id : {5u, 0u}) {
        view.tooltip().addTool(view.viewport(), id, QRect(point - QPoint(10, 10), QSize(20, 20)), "Not synced.");
        view.tooltip().setDelayTimes(10, 10, 32767);
        // Sent straight to the viewport, so the real cursor need not move. Advancing the clock by
        // the 10 ms delay then makes the tool current, which the assertion confirms before the
        // press.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), view.viewport()->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        clock_.advance(10ms);
        ASSERT_NE(nullptr, view.tooltip().currentTool());
        presses = 0;
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, point);
        if (id != 0) {
            EXPECT_EQ(0, presses) << "swallowed";
            EXPECT_TRUE(view.tooltip().isVisible());
        } else {
            EXPECT_EQ(1, presses) << "the normal route";
            EXPECT_FALSE(view.tooltip().isVisible()) << "and the press pops the balloon";
        }
        // After a swallowed press the balloon is still up, so it is taken down and its tool
        // removed before the next id is tried.
        view.tooltip().pop();
        view.tooltip().delTool(view.viewport(), id);
    }
    // With no current tool there is nothing to protect, and the press takes the normal route.
    EXPECT_FALSE(MVTracksTableView::swallowsPress(nullptr));
}

TEST(MVTransferCompleteLayoutTest, IconBeforeTheCentredTextSqueezedToTheHeight) {
    struct Case {
        QRect client;
        int textWidth;
        QSize image;
        double s;
        QRect imageRect;
        QRect textRect;
    } cases[] = {
        {QRect(0, 0, 400, 40), 120, QSize(26, 26), 1.0, QRect(122, 7, 26, 26), QRect(31, 0, 369, 40)},
        {QRect(0, 0, 600, 60), 180, QSize(26, 26), 1.5, QRect(189, 17, 26, 26), QRect(33, 0, 567, 60)},
        // Shorter than its icon: the icon is squeezed to the panel's height.
        {QRect(0, 0, 400, 20), 120, QSize(26, 26), 1.0, QRect(122, 0, 26, 20), QRect(31, 0, 369, 20)},
        // Without an icon the text keeps its place.
        {QRect(0, 0, 400, 40), 120, QSize(0, 0), 1.0, QRect(135, 20, 0, 0), QRect(5, 0, 395, 40)},
    };
    // The icon starts at half the space left by text and icon, less a gap of 5 times the scale:
    // (400 - 120 - 26) / 2 - 5 = 122, and at 1.5, 197 - 7.5 cut to 189. The text rectangle runs
    // from the icon's width plus that gap, 26 + 5 = 31, to the right edge. The icon's own size is
    // not scaled.
    for (const Case& c : cases) {
        EXPECT_EQ(c.imageRect, MVTransferCompleteView::imageRect(c.client, c.textWidth, c.image, c.s));
        EXPECT_EQ(c.textRect, MVTransferCompleteView::textRect(c.client, c.image.width(), c.s));
    }
}

TEST_F(CompositeViewsTest, TransferCompleteViewDrawsItsIconAndText) {
    for (int dpi : {96, 144}) {
        ScopedDpi screen(dpi);
        const double s = platform::ui::getScreenScale();
        MVTransferCompleteView view;
        view.color = 0xFF2D2E32;
        // The height stays at 20 for both resolutions, below the icon's 26, so the squeezed case
        // is the one drawn.
        view.resize(static_cast<int>(400 * s), 20);
        const QImage image = render(view, "MVTransferCompleteView_" + std::to_string(dpi));
        // Has to use the view's own font and words, since the icon's expected place is worked out
        // from this width.
        const int textWidth =
            MVViewUtils::textWidth(MVFontHelper::instance().font(1, false, 15 * s), "Transfer Complete");
        const QRect icon = MVTransferCompleteView::imageRect(view.rect(), textWidth, QSize(26, 26), s);
        EXPECT_EQ(view.height(), icon.height()) << "squeezed";
        EXPECT_EQ(0xFF00B0B9, image.pixel(icon.center().x(), icon.top() + 2)) << "the icon";
        EXPECT_EQ(0xFF2D2E32, image.pixel(2, 2)) << "the view's colour";
        int white = 0;
        // Starts to the right of the icon, so white inside the icon is not taken for text.
        for (int x = icon.right() + 1; x < view.width(); ++x)
            for (int y = 0; y < view.height(); ++y)
                white += image.pixel(x, y) == 0xFFFFFFFF ? 1 : 0;
        EXPECT_GT(white, 0) << "the words in white";

        // A widget that was never shown is not visible either, so without this the last check
        // would pass with no click.
        view.show();
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(view.isVisible()) << "a click hides it";
    }
}

}  // namespace
