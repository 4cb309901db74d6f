/*
 * Checks the message box's size arithmetic, layout, texts and answers. clientSize is first tested
 * by itself with plain numbers; then a real box is run modally and its geometry compared with the
 * same function fed by measured texts. Children are found by numeric object names, "1" being the
 * first button and "2" the second. The callbacks given to runModal act on the open box and end by
 * closing it.
 */
#include "uikit/MVMessageBox.h"

#include "platform/ui/ScreenMetrics.h"
#include "tests/support/DialogTestSupport.h"
#include "uikit/MVFontHelper.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstdlib>

namespace {

class MVMessageBoxTest : public testing::Test {
protected:
    static void SetUpTestSuite() { dialogtest::ensureApplication(); }

    // Repeats the font the box is expected to use, style 1 at 15 times the scale, so the two must
    // change together. No wrap flag is passed, so lines break just at \n.
    static QSize measured(const QString& text) {
        const QFont font = MVFontHelper::instance().font(1, false, 15 * platform::ui::getScreenScale());
        return QFontMetrics(font).boundingRect(QRect(), Qt::TextExpandTabs, text).size();
    }
};

TEST_F(MVMessageBoxTest, ClientSizeFollowsTheWiderOfTextAndButtonsAndTheTallerOfTextAndIcon) {
    struct Case {
        QSize text, ok, cancel;
        double scale;
        QSize client;
    } cases[] = {
        // The text is wider than both buttons and their gap; the icon is taller than the text.
        {{300, 20}, {20, 16}, {40, 16}, 1.0, {394, 110}},
        // The buttons and their gap are wider than the text.
        {{100, 20}, {60, 16}, {70, 16}, 1.0, {274, 110}},
        // A text taller than the icon.
        {{100, 90}, {60, 16}, {70, 16}, 1.0, {274, 136}},
        // Scaled, truncated toward zero.
        {{300, 20}, {20, 16}, {40, 16}, 1.5, {591, 165}},
        {{100, 20}, {60, 16}, {70, 17}, 1.25, {342, 137}},
    };
    // At scale 1 the first row is 10 + 64 + 10 + 300 + 10 = 394 wide and 64 + 20 + 16 + 10 = 110
    // high. In the second the padded buttons and their gap, 80 + 90 + 10 = 180, replace the 300
    // and give 274. The last row is 274 and 110 times 1.25, 342.5 and 137.5, cut to 342 and 137;
    // its height follows the 16 of the first button, not the 17 of the second.
    for (const Case& c : cases) {
        EXPECT_EQ(c.client, MVMessageBox::clientSize(c.text, c.ok, c.cancel, c.scale))
            << c.text.width() << "x" << c.text.height() << " at " << c.scale;
    }
}

TEST_F(MVMessageBoxTest, SizesItselfToItsTextsAtTheScreensResolution) {
    const double s = platform::ui::getScreenScale();
    // When the variable is set, the scale must be its value over 96, such as 120 / 96 = 1.25.
    if (const char* dpi = std::getenv("QT_FONT_DPI")) {
        ASSERT_EQ(std::atoi(dpi) / 96.0, s);
    }

    const QString text = "Exiting Movaro Lumbra will stop the current music transfer.\nAre you sure you want to exit?";
    MVMessageBox box(L"Movaro Lumbra", text.toStdWString(), L"Exit", L"Keep Open");
    const int result = dialogtest::runModal(box, [&] {
        EXPECT_EQ("Movaro Lumbra", box.windowTitle());
        auto* label = box.findChild<QLabel*>("1121");
        auto* icon = box.findChild<QLabel*>("1122");
        auto* ok = box.findChild<QPushButton*>("1");
        auto* cancel = box.findChild<QPushButton*>("2");
        ASSERT_TRUE(label && icon && ok && cancel);
        EXPECT_EQ(text, label->text());
        EXPECT_EQ("Exit", ok->text());
        EXPECT_EQ("Keep Open", cancel->text());
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_TRUE(cancel->hasFocus());
        EXPECT_FALSE(icon->pixmap().isNull());

        const QSize textSize = measured(text);
        const QSize okSize = measured("Exit");
        const QSize cancelSize = measured("Keep Open");
        const QSize client = MVMessageBox::clientSize(textSize, okSize, cancelSize, s);
        EXPECT_EQ(client, box.size());

        // Every distance and the icon follow the scale.
        const int margin = static_cast<int>(10 * s);
        EXPECT_EQ(QRect(margin, margin, static_cast<int>(64 * s), static_cast<int>(64 * s)), icon->geometry());
        // The sum 10 + 64 + 10 is scaled and cut once: at 1.25 this is 105, where parts cut
        // separately would give 12 + 80 + 12 = 104.
        EXPECT_EQ(static_cast<int>(84 * s), label->x());
        EXPECT_EQ(margin, label->y());
        // QRect::right() is x + width - 1, so the + 1 gives the edge just past the widget.
        EXPECT_EQ(client.width() - margin, label->geometry().right() + 1);
        EXPECT_EQ(textSize.height(), label->height());
        // The padding of 20 by 10 is not scaled here; the measured text already is, through its
        // font.
        EXPECT_EQ(QSize(cancelSize.width() + 20, cancelSize.height() + 10), cancel->size());
        EXPECT_EQ(QSize(okSize.width() + 20, okSize.height() + 10), ok->size());
        EXPECT_EQ(client.width() - margin, cancel->geometry().right() + 1);
        EXPECT_EQ(client.height() - margin, cancel->geometry().bottom() + 1);
        EXPECT_EQ(cancel->x() - margin, ok->geometry().right() + 1);
        EXPECT_EQ(cancel->y(), ok->y());

        dialogtest::saveScreenshot(box, "MVMessageBox");
        // Enter chooses the second button.
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(MVMessageBox::IDCANCEL, result);
}

TEST_F(MVMessageBoxTest, MoreLinesMakeItTallerOnceTheTextOutgrowsTheIcon) {
    MVMessageBox oneLine(L"Warning", L"Application will be restarted.", L"OK", L"Cancel");
    MVMessageBox twoLines(L"Warning", L"Application will be restarted\nfor the changes to take effect.", L"OK",
                          L"Cancel");
    MVMessageBox fiveLines(L"Warning", L"One\nTwo\nThree\nFour\nFive", L"OK", L"Cancel");
    // Two lines may still be lower than the icon, so equal heights are allowed; five lines must
    // add height.
    EXPECT_LE(oneLine.height(), twoLines.height());
    EXPECT_LT(twoLines.height(), fiveLines.height());
    EXPECT_LT(oneLine.width(), twoLines.width());
}

TEST_F(MVMessageBoxTest, AnswersWithTheButtonChosen) {
    struct Case {
        const char* action;
        int result;
    } cases[] = {{"1", MVMessageBox::IDOK}, {"2", MVMessageBox::IDCANCEL}, {"escape", MVMessageBox::IDCANCEL},
                 {"close", MVMessageBox::IDCANCEL}};
    for (const Case& c : cases) {
        MVMessageBox box(L"Title", L"Text", L"OK", L"Cancel");
        const int result = dialogtest::runModal(box, [&] {
            // Escape and closing the window both answer as the second button; the other actions
            // are object names of the button to click.
            const std::string action = c.action;
            if (action == "escape")
                QTest::keyClick(&box, Qt::Key_Escape);
            else if (action == "close")
                box.close();
            else
                QTest::mouseClick(box.findChild<QPushButton*>(c.action), Qt::LeftButton);
        });
        EXPECT_EQ(c.result, result) << c.action;
    }
}

}  // namespace
