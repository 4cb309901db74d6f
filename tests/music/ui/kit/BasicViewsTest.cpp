/*
 * Tests the small building blocks of the music screens. Views are rendered into images and judged
 * by single pixels or by the rows their text covers. Overlay, edit field and drop target get
 * synthetic mouse, key and drag events, and recording delegates or the widget's own state show the
 * outcome. The last test loads images by resource name.
 */
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVColoredView.h"
#include "music/ui/kit/MVDropTarget.h"
#include "music/ui/kit/MVEditCtrl.h"
#include "music/ui/kit/MVGradientView.h"
#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVOverlayView.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "tests/support/MusicKitTestSupport.h"
#include "uikit/MVFontHelper.h"

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <cstdlib>

using namespace kittest;

namespace {

class BasicViewsTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, as no widget may be made without an
    // application object.
    static void SetUpTestSuite() { application(); }
};

// Compares channel by channel, alpha included, to allow for rounding. With the default tolerance a
// blue of 0x24 passes for 0x22, while 0x25 does not.
bool near(QRgb actual, QRgb expected, int tolerance = 2) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

// The first and last rows that hold a pixel unlike the top-left one.
std::pair<int, int> inkRows(const QImage& image) {
    // The corner pixel stands for the background, so the text must not reach it. An image of one
    // colour gives {-1, -1}.
    const QRgb background = image.pixel(0, 0);
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                // One differing pixel is enough to count the row; the scan goes on with the next
                // row, so last ends up at the lowest one.
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(BasicViewsTest, ColouredAndGradientViewsFillTheirRectangle) {
    MVColoredView coloured;
    coloured.resize(40, 20);
    coloured.color = 0xFF00B0B9;
    EXPECT_EQ(0xFF00B0B9, pixel(render(coloured, "MVColoredView"), 20, 10));
    // A translucent colour is written as it is, not blended.
    coloured.color = 0x7F2D2E32;
    QImage clear(40, 20, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // With DrawChildren alone, Qt does not paint the window background first, so the pixel read
    // below comes from the view's own painting.
    coloured.render(&clear, QPoint(), QRegion(), QWidget::DrawChildren);
    // Premultiplied storage loses a little: red 0x2D is 45, stored as 45 * 127 / 255 = 22, and
    // comes back as 22 * 255 / 127 = 44. That is why the comparison goes through near().
    const QRgb translucent = clear.convertToFormat(QImage::Format_ARGB32).pixel(20, 10);
    EXPECT_TRUE(near(translucent, 0x7F2D2E32)) << std::hex << translucent;

    MVGradientView downwards(0xFF033346, 0xFF011822, MVGradientView::TopToBottom);
    downwards.resize(30, 100);
    QImage image = render(downwards, "MVGradientView");
    EXPECT_TRUE(near(image.pixel(15, 0), 0xFF033346));
    EXPECT_TRUE(near(image.pixel(15, 99), 0xFF011822, 3));
    // Two pixels at the ends of one row must match, so the colour changes with the height alone.
    // The second gradient is checked the same way along a column.
    EXPECT_EQ(image.pixel(0, 50), image.pixel(29, 50));

    MVGradientView across(0xFF000000, 0xFFFFFFFF, MVGradientView::LeftToRight);
    across.resize(100, 10);
    image = render(across);
    EXPECT_LT(qRed(image.pixel(5, 5)), qRed(image.pixel(95, 5)));
    EXPECT_EQ(image.pixel(50, 0), image.pixel(50, 9));
}

TEST_F(BasicViewsTest, LabelLaysItsTextOutByStyle) {
    QWidget parent;
    parent.resize(120, 80);
    parent.setStyleSheet("background: #334C57");
    MVLabelView label(&parent);
    label.resize(120, 80);
    label.backgroundColor = 0x00FFFFFF;
    label.textColor = 0;
    label.setFont(MVFontHelper::instance().font(1, false, 13));
    label.setText("several words that need more than one line here");
    const int lineHeight = QFontMetrics(label.font()).height();

    // Ink that starts within the first line height means the text begins at the top; ink that
    // spans more than one line height means it was wrapped.
    auto [wrappedTop, wrappedBottom] = inkRows(render(label, "MVLabelView_wrapped"));
    EXPECT_LT(wrappedTop, lineHeight);
    EXPECT_GT(wrappedBottom - wrappedTop, lineHeight) << "words break onto further lines";

    label.setStaticStyle(MVTextFlags::StaticCenterImage);
    auto [top, bottom] = inkRows(render(label, "MVLabelView_centred"));
    EXPECT_LT(bottom - top, lineHeight) << "one line";
    // The label is 80 high, so its middle is 40. Ink from row 34 to row 47 would give 40.5; the
    // margin of 4 is there because letters do not fill their line evenly.
    EXPECT_NEAR((top + bottom) / 2.0, 40, 4) << "vertically centred";

    // Without a background colour the label paints nothing of its own.
    label.backgroundColor = MVUIColors::NoColor;
    label.setText("");
    // The label covers the whole parent, so the parent's own colour can show in the middle only if
    // the label leaves it alone. The text is emptied first so that no letter lies on that pixel.
    EXPECT_TRUE(near(render(parent).pixel(60, 40), 0xFF334C57));
}

TEST_F(BasicViewsTest, FitToTextTakesTheTextsExtent) {
    QWidget parent;
    MVLabelView label(&parent);
    label.setGeometry(15, 7, 300, 40);
    label.setFont(MVFontHelper::instance().font(4, false, 13));
    label.setText("Watch disconnected");
    const QFontMetrics metrics(label.font());
    const QRect fitted = MVViewUtils::fitToText(&label);
    // The top-left corner stays at (15, 7), while the old 300 by 40 gives way to the text's width
    // and the height of one line.
    EXPECT_EQ(QRect(15, 7, MVViewUtils::textWidth(label.font(), "Watch disconnected"), metrics.height()), fitted);
    EXPECT_GE(MVViewUtils::textWidth(label.font(), "Watch disconnected"),
              metrics.horizontalAdvance("Watch disconnected"));
    // The rectangle is applied to the label as well as returned.
    EXPECT_EQ(fitted, label.geometry());
    EXPECT_EQ(QRect(), MVViewUtils::fitToText(nullptr));
}

class RecordingOverlayDelegate : public MVOverlayViewDelegate {
public:
    void overlayClicked(MVOverlayView* overlay) override {
        clicked = overlay;
        // Noted during the call, because afterwards the overlay is hidden either way and the order
        // could no longer be seen. The field starts as true, so a false can only come from here.
        visibleWhenTold = overlay->isVisible();
    }
    MVOverlayView* clicked = nullptr;
    bool visibleWhenTold = true;
};

TEST_F(BasicViewsTest, AClickHidesTheOverlayThenTellsTheDelegate) {
    MVOverlayView overlay;
    overlay.resize(50, 50);
    overlay.show();
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(overlay.isVisible()) << "hidden without a delegate too";

    RecordingOverlayDelegate delegate;
    overlay.delegate = &delegate;
    overlay.show();
    QTest::mouseClick(&overlay, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(overlay.isVisible()) << "only the left button counts";
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(&overlay, delegate.clicked);
    EXPECT_FALSE(delegate.visibleWhenTold);
}

TEST_F(BasicViewsTest, ReturnAndEscapeEndEditing) {
    QWidget window;
    // The window needs a focus policy of its own to be able to take the focus when the edit field
    // gives it up.
    window.setFocusPolicy(Qt::StrongFocus);
    MVEditCtrl edit(&window);
    window.show();
    window.activateWindow();
    // hasFocus() is true only in the active window, so the checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The three keys all move the focus away and keep the text. The modified flag is the one
    // difference: Escape clears it, Return and Enter leave it set.
    struct Case {
        Qt::Key key;
        bool modifiedAfter;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}};
    for (const Case& c : cases) {
        edit.clear();
        edit.setFocus();
        ASSERT_TRUE(edit.hasFocus());
        QTest::keyClicks(&edit, "Road Trip");
        ASSERT_TRUE(edit.isModified());
        QTest::keyClick(&edit, c.key);
        EXPECT_TRUE(window.hasFocus()) << c.key;
        EXPECT_EQ(c.modifiedAfter, edit.isModified()) << c.key;
        EXPECT_EQ("Road Trip", edit.text()) << c.key;
    }
}

class RecordingDropDelegate : public MVDropTargetDelegate {
public:
    int dragEnter(MVDropTarget*, const std::vector<std::string>& files, int, const QPoint& point) override {
        entered = files;
        enterPoint = point;
        // Answers differently from dragOver() on purpose of the test: entering offers a copy and
        // is accepted, moving offers nothing and is refused.
        return DropEffectCopy;
    }
    int dragOver(MVDropTarget*, const std::vector<std::string>&, int, const QPoint&) override {
        ++overs;
        return DropEffectNone;
    }
    bool drop(MVDropTarget*, const std::vector<std::string>& files, int effect, const QPoint&) override {
        dropped = files;
        dropEffect = effect;
        return true;
    }
    void dragLeave(MVDropTarget*) override { ++leaves; }

    std::vector<std::string> entered;
    std::vector<std::string> dropped;
    QPoint enterPoint;
    int dropEffect = -1;
    int overs = 0;
    int leaves = 0;
};

TEST_F(BasicViewsTest, DroppedFilesReachTheDelegateAsUtf8PathsInOrder) {
    QWidget window;
    window.resize(100, 100);
    MVDropTarget target;
    RecordingDropDelegate delegate;
    target.delegate = &delegate;
    target.registerTarget(&window);
    EXPECT_TRUE(window.acceptDrops());

    QMimeData data;
    // Four URLs go in and three paths come out: the web address is no local file and is left out.
    // b.mp3 stays ahead of a.wma, so the order is that of the drag and not sorted, and the
    // accented names must arrive as UTF-8.
    data.setUrls({QUrl::fromLocalFile("/music/b.mp3"), QUrl::fromLocalFile(QString::fromUtf8("/music/Café/ä.m4a")),
                  QUrl("https://example.invalid/x.mp3"), QUrl::fromLocalFile("/music/a.wma")});
    const std::vector<std::string> expected = {"/music/b.mp3", "/music/Café/ä.m4a", "/music/a.wma"};

    // The drag events keep just a pointer to the data, so data has to live as long as they are in
    // use.
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_EQ(expected, delegate.entered);
    EXPECT_EQ(QPoint(5, 6), delegate.enterPoint);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(Qt::CopyAction, enter.dropAction());

    QDragMoveEvent move(QPoint(7, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_EQ(1, delegate.overs);
    EXPECT_FALSE(move.isAccepted()) << "no effect refuses the drop here";

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&window, &leave);
    EXPECT_EQ(1, delegate.leaves);

    // The leave ended the first drag, so a new enter comes before the drop. No move is sent this
    // time, so the refusal from dragOver() plays no part.
    QDragEnterEvent again(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    QDropEvent drop(QPointF(7, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_EQ(expected, delegate.dropped);
    EXPECT_EQ(DropEffectCopy, delegate.dropEffect);

    // No data at all gives an empty list.
    EXPECT_TRUE(MVDropTarget::droppedFiles(nullptr).empty());
}

TEST_F(BasicViewsTest, ResourceImagesByNameIgnoringCase) {
    // One object is used for all the loads, so a later load has to replace what an earlier one
    // left behind, also when it fails.
    CGdiPlusBitmapResource image;
    EXPECT_TRUE(image.load("Close.png", CGdiPlusBitmapResource::PngType));
    ASSERT_NE(nullptr, image.bitmap());
    EXPECT_FALSE(image.bitmap()->isNull());
    EXPECT_FALSE(image.bytes().isEmpty());
    EXPECT_TRUE(image.load("CLOSE.PNG", CGdiPlusBitmapResource::PngType));
    EXPECT_TRUE(image.load("TransferComplete.png", CGdiPlusBitmapResource::PngType));
    EXPECT_TRUE(image.load("Spinner.gif", CGdiPlusBitmapResource::RawDataType));

    EXPECT_FALSE(image.load("Missing.png", CGdiPlusBitmapResource::PngType));
    EXPECT_EQ(nullptr, image.bitmap()) << "a failed load leaves the object empty";
    EXPECT_TRUE(image.bytes().isEmpty());
    // The same name loaded as PngType above. A resource is found by name and type together, so the
    // wrong type fails like a missing name.
    EXPECT_FALSE(image.load("Close.png", CGdiPlusBitmapResource::RawDataType));
}

}  // namespace
