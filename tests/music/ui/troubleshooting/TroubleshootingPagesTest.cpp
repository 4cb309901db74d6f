/*
 * Checks the troubleshooting pages at three levels: the search for a Wi-Fi name, the layout
 * arithmetic, and live widgets driven by clicks. ScriptedWiFi stands in for the Wi-Fi module, so
 * the first page's name depends only on what a test scripts. Pages owns the four pages and answers
 * the pager's lookups by name, while the pager only borrows the page it shows. The widget tests
 * show a window and wait for its exposure before they look at visibility or click.
 */
#include "music/ui/troubleshooting/MVMusicTroubleshootingFirstScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingFourthScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingSecondScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingThirdScreenViewController.h"
#include "music/ui/troubleshooting/MVPageViewController.h"
#include "music/ui/troubleshooting/MVWiFiNetworkName.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Wi-Fi module whose adapters answer as scripted: a name, or a length or
// error code of the module's own.
struct ScriptedWiFi {
    struct Adapter {
        std::string name;
        uint32_t result;
    };

    // Kept apart from the size of adapters, so a test can script an error code as the count with
    // no adapters behind it.
    uint32_t adapterCount = 0;
    std::vector<Adapter> adapters;
    // Index and timeout of each busy check, in call order; the tests read from it which adapters
    // were asked.
    std::vector<std::pair<uint32_t, uint32_t>> busyChecks;
    int frees = 0;

    // The callbacks hold a pointer to this object, not a copy of its state. Adapters changed after
    // this call are therefore seen by a page that already has the module, and this object must
    // outlive each holder of the module.
    MVWiFiNetworkName::Module module() {
        MVWiFiNetworkName::Module result;
        result.enumerateAdapters = [this] { return adapterCount; };
        result.checkAdapterBusyStatus = [this](uint32_t index, uint32_t timeoutMs) {
            busyChecks.emplace_back(index, timeoutMs);
            return 0u;
        };
        result.getCurrentNetworkName = [this](uint32_t index, char* buffer, uint32_t size) {
            // An index past the scripted adapters throws and fails the test, so asking one adapter
            // too many cannot pass unnoticed.
            const Adapter& adapter = adapters.at(index);
            // Copies no terminating zero: the caller has to take the length from the result. The
            // copy stops at the buffer's size, even where the result reports more.
            std::memcpy(buffer, adapter.name.data(), std::min<size_t>(adapter.name.size(), size));
            return adapter.result;
        };
        result.freeAllResources = [this] {
            ++frees;
            return 0u;
        };
        return result;
    }
};

// The result is the length in bytes, as for a module call that succeeded.
ScriptedWiFi::Adapter connected(const std::string& name) {
    return {name, static_cast<uint32_t>(name.size())};
}

TEST(WiFiNetworkNameTest, TakesTheFirstAdapterThatNamesANetwork) {
    // Longer than the 260 characters expected back. The adapter reports 300, so the search must
    // limit the reported length to its buffer.
    const std::string longName(300, 'n');
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<ScriptedWiFi::Adapter> adapters;
        std::optional<std::string> expected;
        size_t adaptersAsked;
    };
    // A count of 0x70000001 has to be taken as a failure, not as a number of adapters to walk. An
    // adapter is passed over both for a length of 0 and for an error code, and the search ends at
    // the first name.
    const Case cases[] = {
        {"no adapter", 0, {}, std::nullopt, 0},
        {"the module failed", 0x70000001, {}, std::nullopt, 0},
        {"one connected adapter", 1, {connected("Home")}, std::string("Home"), 1},
        {"the first not connected", 2, {{"", 0}, connected("Office")}, std::string("Office"), 2},
        {"the first failing", 2, {{"", 0x70000005}, connected("Cafe")}, std::string("Cafe"), 2},
        {"none connected", 2, {{"", 0}, {"", 0x70000004}}, std::nullopt, 2},
        {"the second not asked", 2, {connected("First"), connected("Second")}, std::string("First"), 1},
        {"a name cut to the buffer", 1, {{longName, 300}}, std::string(260, 'n'), 1},
    };
    for (const Case& c : cases) {
        ScriptedWiFi wifi;
        wifi.adapterCount = c.count;
        wifi.adapters = c.adapters;
        EXPECT_EQ(MVWiFiNetworkName::find(wifi.module()), c.expected) << c.what;
        // Must hold before the loop below: with a count that is off, comparing the indexes one by
        // one would say little. For "the second not asked" it is 1, although two adapters are
        // there.
        ASSERT_EQ(wifi.busyChecks.size(), c.adaptersAsked) << c.what;
        for (size_t i = 0; i < wifi.busyChecks.size(); ++i)
            EXPECT_EQ(wifi.busyChecks[i], std::make_pair(static_cast<uint32_t>(i), 200u)) << c.what;
    }
}

TEST(TroubleshootingLayoutTest, PlacesThePageAtEachScale) {
    // The last two arguments are the widths of heading and counter. Each is halved in whole
    // numbers around the centre at 325: 325 - 41 / 2 - 201 / 2 = 325 - 20 - 100 = 205. The counter
    // follows 5 pixels after the heading, at 411.
    const auto layout = MVMusicTroubleshootingScreenViewController::layout(650, 400, 1.0, 201, 41);
    EXPECT_EQ(layout.picture, QRect(265, 30, 120, 120));
    EXPECT_EQ(layout.heading, QRect(325 - 20 - 100, 180, 201, 22));
    EXPECT_EQ(layout.counter, QRect(205 + 201 + 5, 180, 41, 22));
    EXPECT_EQ(layout.title, QRect(0, 230, 650, 35));
    EXPECT_EQ(layout.description, QRect(10, 280, 630, 46));

    // Halves are cut here: the centre of 975 is 487, and the title's height of 35 * 1.5 = 52.5
    // becomes 52. The title's top is 346, not 230 * 1.5 = 345, so these values cannot be had by
    // scaling the first case.
    const auto scaled = MVMusicTroubleshootingScreenViewController::layout(975, 600, 1.5, 0, 0);
    EXPECT_EQ(scaled.picture, QRect(487 - 90, 45, 180, 180));
    EXPECT_EQ(scaled.heading.y(), 45 + 45 + 180);
    EXPECT_EQ(scaled.title, QRect(0, 346, 975, 52));

    const auto& first = MVMusicTroubleshootingFirstScreenViewController::PageContent;
    EXPECT_STREQ(MVMusicTroubleshootingScreenViewController::pictureFor(first, 1.0), "TROUBLESHOOTING_WATCHES_WIFI.png");
    EXPECT_STREQ(MVMusicTroubleshootingScreenViewController::pictureFor(first, 1.5),
                 "TROUBLESHOOTING_WATCHES_WIFI_2X.png");

    // The buttons keep 10 pixels from the sides, 650 - 10 - 60 = 580, and 15 from the bottom, 367
    // - 15 - 20 = 332. The breadcrumb is centred: (650 - 28) / 2 = 311.
    const auto pager = MVPageViewController::layout(650, 367, 1.0, QSize(60, 20), QSize(50, 20));
    EXPECT_EQ(pager.next, QRect(580, 332, 60, 20));
    EXPECT_EQ(pager.back, QRect(10, 332, 50, 20));
    EXPECT_EQ(pager.breadcrumb, QRect(311, 339, 28, 4));
}

// The four pages as the initial-connection screen keeps them.
class Pages : public MVPageViewControllerDelegate {
public:
    // The map stores the addresses of this object's own members, so its entries are good only as
    // long as the object lives.
    Pages()
        : first(nullptr), second(nullptr), third(nullptr), fourth(nullptr),
          byName{{"firstScreen", &first}, {"secondScreen", &second}, {"thirdScreen", &third}, {"fourthScreen", &fourth}} {}

    // Searches by address, the reverse of pageForName; a widget that is not one of the four gives
    // an empty name.
    std::string pageName(MVPageViewController*, QWidget* page) override {
        for (const auto& entry : byName) {
            if (entry.second == page)
                return entry.first;
        }
        return std::string();
    }
    QWidget* pageForName(MVPageViewController*, const std::string& name) override {
        const auto found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }

    MVMusicTroubleshootingFirstScreenViewController first;
    MVMusicTroubleshootingSecondScreenViewController second;
    MVMusicTroubleshootingThirdScreenViewController third;
    MVMusicTroubleshootingFourthScreenViewController fourth;
    std::map<std::string, QWidget*> byName;
};

class TroubleshootingPagesTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget. That is why the tests build their
    // pages in the test body, which runs after SetUp, and not as members of the fixture.
    void SetUp() override { dialogtest::ensureApplication(); }
};

TEST_F(TroubleshootingPagesTest, PagerMovesThroughTheFourPagesAndStopsAtTheEnds) {
    // The first page frees the adapters' resources when it goes, so the
    // scripted adapters outlive the pages.
    ScriptedWiFi wifi;
    Pages pages;
    wifi.adapterCount = 1;
    wifi.adapters = {connected("HomeNetwork")};
    pages.first.wifi = wifi.module();
    // Called directly, so the name is read from the scripted adapter without waiting for the
    // page's timer.
    pages.first.updateNetworkName();
    {
        MVPageViewController pager(&pages, {"firstScreen", "secondScreen", "thirdScreen", "fourthScreen"});
        pager.resize(800, 534);
        pager.showCurrentPage();
        pager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));

        EXPECT_EQ(pager.currentPage(), &pages.first);
        EXPECT_EQ(pages.first.parentWidget(), &pager);
        // QRect's bottom() is the last row inside the rectangle, so a difference of 5 leaves four
        // free rows above the button.
        EXPECT_EQ(pages.first.geometry().bottom(), pager.nextButton().geometry().top() - 5);
        EXPECT_FALSE(pager.backButton().isVisible());
        EXPECT_TRUE(pager.nextButton().isVisible());
        EXPECT_TRUE(pager.breadcrumb().isVisible());
        EXPECT_EQ(pager.nextButton().text(), "Next");
        dialogtest::saveScreenshot(pager, "TroubleshootingPage1");

        // The hidden button cannot be clicked, so the handler is called directly to show that it
        // stops at the first page by itself.
        pager.onBack();
        EXPECT_EQ(pager.currentIndex(), 0);

        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(&pager.nextButton(), Qt::LeftButton);
        EXPECT_EQ(pager.currentIndex(), 3);
        EXPECT_EQ(pager.currentPage(), &pages.fourth);
        // A page that was left must be both detached and hidden: a visible widget without a parent
        // would be a window of its own.
        EXPECT_EQ(pages.third.parentWidget(), nullptr);
        EXPECT_FALSE(pages.third.isVisible());
        EXPECT_TRUE(pager.backButton().isVisible());
        EXPECT_EQ(pager.backButton().text(), "Back");
        EXPECT_FALSE(pager.nextButton().isVisible());
        dialogtest::saveScreenshot(pager, "TroubleshootingPage4");

        pager.onNext();
        EXPECT_EQ(pager.currentIndex(), 3);
        QTest::mouseClick(&pager.backButton(), Qt::LeftButton);
        EXPECT_EQ(pager.currentPage(), &pages.third);
        dialogtest::saveScreenshot(pager, "TroubleshootingPage3");
        // Leaves the second page as the current one, which is the page checked once the pager is
        // gone. A page still parented then would be deleted by Qt although it is a member of
        // Pages.
        pager.onBack();
        dialogtest::saveScreenshot(pager, "TroubleshootingPage2");
    }
    // The pager hands its page back when it goes: the pages are not its own.
    EXPECT_EQ(pages.second.parentWidget(), nullptr);

    // Five entries for four pages: index 4, one past the last page, still gives the fourth
    // picture.
    const char* expected[] = {"Breadcrumb_One.png", "Breadcrumb_Two.png", "Breadcrumb_Three.png",
                              "Breadcrumb_Four.png", "Breadcrumb_Four.png"};
    for (int index = 0; index < 5; ++index)
        EXPECT_STREQ(MVPageViewController::breadcrumbImage(index), expected[index]);
}

TEST_F(TroubleshootingPagesTest, OnePageHasNeitherNextNorBreadcrumb) {
    Pages pages;
    MVPageViewController pager(&pages, {"secondScreen"});
    pager.showCurrentPage();
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    EXPECT_EQ(pager.currentPage(), &pages.second);
    EXPECT_FALSE(pager.nextButton().isVisible());
    EXPECT_FALSE(pager.backButton().isVisible());
    EXPECT_FALSE(pager.breadcrumb().isVisible());
}

TEST_F(TroubleshootingPagesTest, FirstPageNamesTheNetworkOnlyWhileThereIsOne) {
    ScriptedWiFi wifi;
    {
        MVMusicTroubleshootingFirstScreenViewController page(nullptr);
        EXPECT_TRUE(page.networkTimerRunning());
        page.wifi = wifi.module();
        page.resize(800, 480);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

        // The script still has no adapters, so caption and name both have to stay hidden.
        page.updateNetworkName();
        EXPECT_FALSE(page.networkCaption().isVisible());
        EXPECT_FALSE(page.networkName().isVisible());

        wifi.adapterCount = 1;
        // The accented letter takes two bytes in UTF-8, so the reported length is 9 for 8
        // characters. Taking it as a count of characters would garble or cut the name.
        wifi.adapters = {connected("Caf\xC3\xA9 Net")};
        page.updateNetworkName();
        EXPECT_TRUE(page.networkCaption().isVisible());
        EXPECT_TRUE(page.networkName().isVisible());
        EXPECT_EQ(page.networkName().text(), QString::fromUtf8("Caf\xC3\xA9 Net"));
        // right() is the last column inside the caption; adding 1 gives the first column after it,
        // and 2 is the gap.
        EXPECT_EQ(page.networkName().x(), page.networkCaption().geometry().right() + 1 + 2);
        dialogtest::saveScreenshot(page, "TroubleshootingNetworkName");
    }
    // Going away releases the Wi-Fi module.
    EXPECT_EQ(wifi.frees, 1);
}

TEST_F(TroubleshootingPagesTest, LinksOpenTheirHelpArticles) {
    std::vector<QString> opened;
    MVMusicTroubleshootingFirstScreenViewController first(nullptr);
    MVMusicTroubleshootingSecondScreenViewController second(nullptr);
    // Replaces the opening of a link with a recorder, so no browser starts. Both pages append to
    // the same list, and its order is the order of the clicks.
    first.openUrl = [&opened](const QString& url) { opened.push_back(url); };
    second.openUrl = first.openUrl;
    // The list's type is spelled out because the two pointers have different types, from which no
    // common one would be deduced.
    for (MVMusicTroubleshootingScreenViewController* page :
         std::initializer_list<MVMusicTroubleshootingScreenViewController*>{&first, &second}) {
        page->resize(800, 480);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    }
    QTest::mouseClick(&first.helpLink(), Qt::LeftButton);
    QTest::mouseClick(&second.helpLink(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://help.movaro.com/music/wifi-networks");
    EXPECT_EQ(opened[1], "https://help.movaro.com/music/wifi-networks#supported-networks");
    EXPECT_TRUE(first.helpLink().font().underline());
    // 400 is half of the width of 800 set above, so the link is centred.
    EXPECT_EQ(second.helpLink().x(), 400 - second.helpLink().width() / 2);
}

}  // namespace
