/*
 * Drives the options dialog with simulated mouse and key events and checks the widgets, the stored
 * settings and the traffic with a fake sync service. Widgets are found by object names that are
 * mostly numbers, and the dialog's validators take the same numbers. A typical test seeds
 * Settings, calls open() so that the dialog loads those values, edits, then leaves through "1" for
 * OK, or "2" or Escape for cancel. Seeding has to come before open(), which replaces the previous
 * dialog. The service tests also wait for the answer that enables check box 1017 before they rely
 * on its state.
 */
#include "settings/ui/OptionsDialog.h"

#include "messages/LogSettingsMessage.pb.h"
#include "settings/RegionalSettings.h"
#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>
#include <string>
#include <vector>

namespace {

// Selects the log settings channel when the fake service is asked for its connections or received
// messages.
constexpr int LogSettingsRole = 1;

// The variable is preloaded with the fallback, so an absent value comes back as 0xFFFFFFFF and
// cannot be mistaken for a stored 0.
uint32_t storedDword(const char* name, uint32_t fallback = 0xFFFFFFFF) {
    uint32_t value = fallback;
    Settings::instance().readRegistryDWORD(name, value);
    return value;
}

// The marker keeps an absent string distinct from one stored as empty.
std::string storedString(const char* name) {
    std::string value = "<absent>";
    Settings::instance().readRegistryString(name, value);
    return value;
}

// Owns the dialog under test and records its callbacks in the order they fire. open() does not
// clear events_, so a test that opens several dialogs collects the events of all of them.
class OptionsDialogTest : public testing::Test {
protected:
    // Qt widgets need an application object before the first one is constructed.
    static void SetUpTestSuite() { testsupport::ensureApplication(); }

    // Fixes the language before any dialog is built, since the text checks compare English
    // strings.
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }

    // Opens the dialog on what the store holds at that moment; as the
    // application does, the previous one goes first.
    void open() {
        dialog_.reset();
        dialog_ = std::make_unique<OptionsDialog>();
        dialog_->appliedCallback = [this] { events_.push_back("applied"); };
        dialog_->closedCallback = [this] { events_.push_back("closed"); };
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    // The lookup matches name and type together. Asking for a base class works too, which lets
    // click() serve check boxes, radio buttons and push buttons alike.
    template <typename Widget>
    Widget* control(const char* id) {
        Widget* widget = dialog_->findChild<Widget*>(id);
        EXPECT_TRUE(widget) << id;
        return widget;
    }

    void click(const char* id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // Clears the field by selecting all and pressing Delete, so an empty text works as well: no
    // key follows and the field stays empty.
    void retype(const char* id, const QString& text) {
        auto* field = control<QLineEdit>(id);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // Key by key where the test keyboard knows the letters, so that the
        // field's own limits apply; otherwise as one key event.
        bool ascii = true;
        // One character outside ASCII sends the whole text as a single event: "bücher.example"
        // goes that way, while "12a34567" is typed key by key.
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
    }
    bool okEnabled() { return control<QPushButton>("1")->isEnabled(); }

    // Box 1017 stays disabled until the service has answered, so its enabled state marks the
    // arrival. Events are processed on each poll because the dialog takes the answer in through
    // the event loop. A timeout fails the test but ends just this helper, not the calling test.
    void waitForKeepLogsAnswer() {
        ASSERT_TRUE(testsupport::waitFor([&] {
            QCoreApplication::processEvents();
            return control<QCheckBox>("1017")->isEnabled();
        }));
    }

    std::unique_ptr<OptionsDialog> dialog_;
    std::vector<std::string> events_;
};

TEST_F(OptionsDialogTest, ShowsTheTextsAndDefaultsOfAnEmptyStore) {
    open();
    EXPECT_EQ("Options", dialog_->windowTitle());
    EXPECT_EQ("Settings", control<QGroupBox>("settingsGroup")->title());
    EXPECT_EQ("Service Proxy Settings", control<QGroupBox>("serviceProxyGroup")->title());
    EXPECT_EQ("UI Proxy Settings", control<QGroupBox>("webViewProxyGroup")->title());
    EXPECT_EQ("Show icon in system tray", control<QCheckBox>("1000")->text());
    EXPECT_EQ("Keep sync log for 5 days", control<QCheckBox>("1017")->text());
    // In these pairs the first id belongs to the service proxy and the second to the web view
    // proxy. None, automatic and custom are 1018, 1027 and 1019 for the service, and 1023, 1028
    // and 1022 for the web view; they are stored as modes 0, 1 and 2.
    for (const char* id : {"1018", "1023"})
        EXPECT_EQ("Do not use a proxy server", control<QRadioButton>(id)->text());
    for (const char* id : {"1027", "1028"})
        EXPECT_EQ("Automatically detect proxy server", control<QRadioButton>(id)->text());
    for (const char* id : {"1019", "1022"})
        EXPECT_EQ("Use the following proxy server:", control<QRadioButton>(id)->text());
    for (const char* id : {"1024", "1026"})
        EXPECT_EQ("Host:", control<QLabel>(id)->text());
    for (const char* id : {"1025", "1030"})
        EXPECT_EQ("Port:", control<QLabel>(id)->text());
    EXPECT_EQ("&OK", control<QPushButton>("1")->text());
    EXPECT_TRUE(control<QPushButton>("1")->isDefault());
    EXPECT_EQ("&Cancel", control<QPushButton>("2")->text());

    // Without a sync service the keep-logs box stays disabled and clear.
    EXPECT_TRUE(control<QCheckBox>("1000")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("1017")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>("1017")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("1018")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("1023")->isChecked());
    EXPECT_EQ("8080", control<QLineEdit>("1021")->text());
    EXPECT_EQ("80", control<QLineEdit>("1031")->text());
    // The first four ids are the service group's labels and fields, the last four the web view
    // group's. They are disabled because neither group is set to custom.
    for (const char* id : {"1024", "1020", "1025", "1021", "1026", "1029", "1030", "1031"})
        EXPECT_FALSE(control<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(okEnabled());

    // Direct children only: a widget's geometry is relative to its parent, so deeper ones could
    // not be compared with the dialog's own rectangle.
    for (QWidget* child : dialog_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog_->rect().contains(child->geometry())) << child->objectName().toStdString();

    const QString folder = MOVARO_SCREENSHOT_DIR;
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog_->grab().save(folder + "/OptionsDialog.png"));
}

TEST_F(OptionsDialogTest, ReadsTheStoredValuesAndEnablesOnlyTheCustomGroup) {
    Settings& settings = Settings::instance();
    settings.writeRegistryDWORD(Settings::TrayIconVisibleValue, 0);
    settings.writeRegistryDWORD(Settings::ProxyModeValue, 2);
    settings.writeRegistryString(Settings::CustomProxyURLValue, "proxy.example");
    settings.writeRegistryDWORD(Settings::CustomProxyPortValue, 3128);
    settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, 7);
    open();

    EXPECT_FALSE(control<QCheckBox>("1000")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("1019")->isChecked());
    EXPECT_EQ("proxy.example", control<QLineEdit>("1020")->text());
    EXPECT_EQ("3128", control<QLineEdit>("1021")->text());
    for (const char* id : {"1024", "1020", "1025", "1021"})
        EXPECT_TRUE(control<QWidget>(id)->isEnabled()) << id;
    // A mode outside 0 to 2 reads as none.
    EXPECT_TRUE(control<QRadioButton>("1023")->isChecked());
    EXPECT_FALSE(control<QWidget>("1029")->isEnabled());

    // Choosing custom moves the focus to the host field.
    click("1022");
    EXPECT_TRUE(control<QWidget>("1029")->isEnabled());
    EXPECT_TRUE(control<QWidget>("1029")->hasFocus());
}

TEST_F(OptionsDialogTest, ValidatesTheHostAsTyped) {
    // The table pins down what the dialog accepts, which is not the same as a well-formed host
    // name: a space or an added ":8080" passes, while an underscore or a slash does not.
    struct Case {
        const char* host;
        bool valid;
    } cases[] = {
        {"proxy-1.example.com", true}, {"192.168.0.1", true}, {"proxy.example:8080", true},
        {"bücher.example", true},      {"my proxy", true},    {"", false},
        {"proxy_1.example", false},    {"proxy/path", false}, {"proxy;rm", false},
        {"user@proxy", false},         {"[::1]", false},      {"a\\b", false},
    };
    open();
    struct Group {
        const char* customButton;
        const char* hostField;
    };
    for (const Group& group : {Group{"1019", "1020"}, Group{"1022", "1029"}}) {
        const char* hostField = group.hostField;
        click(group.customButton);
        for (const Case& c : cases) {
            retype(hostField, QString::fromUtf8(c.host));
            // The validator takes the field's number, so "1020" is passed as 1020.
            EXPECT_EQ(c.valid, dialog_->isValidProxyHost(QString(hostField).toInt())) << c.host;
            EXPECT_EQ(c.valid, okEnabled()) << hostField << " " << c.host;
        }
        // The last case leaves an invalid host behind. This group stays on custom, so without a
        // valid host it would keep OK disabled while the other group is tested.
        retype(hostField, "proxy.example");
        EXPECT_TRUE(okEnabled());
    }
}

TEST_F(OptionsDialogTest, PortsTakeAtMostFiveDigitsAndAnEmptyOneBlocksOk) {
    open();
    click("1019");
    retype("1020", "proxy.example");
    retype("1021", "12a34567");
    // The letter is dropped and typing stops counting after five digits, so "12a34567" leaves
    // "12345".
    EXPECT_EQ("12345", control<QLineEdit>("1021")->text());
    EXPECT_TRUE(okEnabled());
    retype("1021", "");
    EXPECT_FALSE(okEnabled());
    retype("1021", "3128");
    EXPECT_TRUE(okEnabled());
}

TEST_F(OptionsDialogTest, PortsAbove65535AreRefused) {
    open();
    click("1022");
    retype("1029", "proxy.example");
    // The value decides, not just the length: 65536 and 99999 fit the five-digit field but exceed
    // the largest port, 65535, while "08080" passes despite its leading zero.
    struct Case {
        const char* port;
        bool valid;
    } cases[] = {{"1", true}, {"65535", true}, {"65536", false}, {"99999", false}, {"08080", true}};
    for (const Case& c : cases) {
        retype("1031", c.port);
        EXPECT_EQ(c.valid, dialog_->isValidProxyPort(1031)) << c.port;
        EXPECT_EQ(c.valid, okEnabled()) << c.port;
    }
}

TEST_F(OptionsDialogTest, AStoredPortTooLongForTheFieldIsKeptWhenUntouched) {
    Settings& settings = Settings::instance();
    settings.writeRegistryDWORD(Settings::ProxyModeValue, 2);
    settings.writeRegistryString(Settings::CustomProxyURLValue, "service.example");
    // Both stored ports have more digits than a field can show; the web view's 123456 appears as
    // 12345. Writing the shown text back on OK would change the stored number and report a changed
    // proxy, so an untouched field must leave its stored value as it is.
    settings.writeRegistryDWORD(Settings::CustomProxyPortValue, 1234567);
    settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, 2);
    settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "proxy.example");
    settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, 123456);
    open();
    EXPECT_EQ("12345", control<QLineEdit>("1031")->text());
    click("1");
    EXPECT_FALSE(dialog_->webViewProxyChanged);
    EXPECT_EQ(123456u, storedDword(Settings::CustomProxyPortWebViewValue));
    EXPECT_EQ(1234567u, storedDword(Settings::CustomProxyPortValue));
}

TEST_F(OptionsDialogTest, LeavingCustomReenablesOkAndWritesTheFieldsAsTheyStand) {
    Settings::instance().writeRegistryDWORD(Settings::ProxyModeWebViewValue, 2);
    Settings::instance().writeRegistryString(Settings::CustomProxyURLWebViewValue, "proxy.example");
    open();
    // The web view group starts on custom with a valid host, so the state of OK here depends on
    // the service group alone.
    click("1019");
    retype("1020", "bad_host");
    EXPECT_FALSE(okEnabled());
    // A bad host blocks OK only while its group is on custom. Choosing automatic lifts the block
    // without clearing the text, which is why "bad_host" is found in the store below.
    click("1027");
    EXPECT_TRUE(okEnabled());

    // A cleared port of a group that then leaves custom is written as 0.
    retype("1029", "bad/host");
    retype("1031", "");
    EXPECT_FALSE(okEnabled());
    click("1023");
    EXPECT_TRUE(okEnabled());

    click("1");
    EXPECT_FALSE(dialog_->isVisible());
    // Applied is reported before closed; a cancelled dialog reports closed alone.
    EXPECT_EQ((std::vector<std::string>{"applied", "closed"}), events_);
    EXPECT_EQ(1u, storedDword(Settings::ProxyModeValue));
    EXPECT_EQ("bad_host", storedString(Settings::CustomProxyURLValue));
    EXPECT_EQ(8080u, storedDword(Settings::CustomProxyPortValue));
    EXPECT_EQ(0u, storedDword(Settings::ProxyModeWebViewValue));
    EXPECT_EQ("bad/host", storedString(Settings::CustomProxyURLWebViewValue));
    EXPECT_EQ(0u, storedDword(Settings::CustomProxyPortWebViewValue));
    // The tray box was not touched, yet OK stores its default state.
    EXPECT_EQ(1u, storedDword(Settings::TrayIconVisibleValue));
    // The web view mode went from 2 to 0, which counts as a change whatever the fields hold.
    EXPECT_TRUE(dialog_->webViewProxyChanged);
}

TEST_F(OptionsDialogTest, TellsWhetherTheWebViewProxyChanged) {
    // A null button, host or port leaves that control alone. Against the seeded "proxy.example"
    // and 3128, the host "PROXY.Example" counts as equal because letter case is ignored, while
    // port 3129 counts as a change.
    struct Case {
        const char* name;
        uint32_t storedMode;
        const char* button;
        const char* host;
        const char* port;
        bool changed;
    } cases[] = {
        {"nothing touched", 2, nullptr, nullptr, nullptr, false},
        {"only the letter case of the host", 2, nullptr, "PROXY.Example", nullptr, false},
        {"the port", 2, nullptr, nullptr, "3129", true},
        {"the host", 2, nullptr, "other.example", nullptr, true},
        {"the mode", 2, "1028", nullptr, nullptr, true},
        {"automatic kept, fields edited", 1, nullptr, "other.example", "1", false},
    };
    for (const Case& c : cases) {
        Settings& settings = Settings::instance();
        // Seeded anew for each case, because the OK of the case before may have overwritten these
        // values.
        settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, c.storedMode);
        settings.writeRegistryString(Settings::CustomProxyURLWebViewValue, "proxy.example");
        settings.writeRegistryDWORD(Settings::CustomProxyPortWebViewValue, 3128);
        open();
        if (c.button)
            click(c.button);
        if (c.host)
            retype("1029", c.host);
        if (c.port)
            retype("1031", c.port);
        click("1");
        // OK hides the dialog but does not destroy it, so the flag can still be read here.
        EXPECT_EQ(c.changed, dialog_->webViewProxyChanged) << c.name;
    }
}

TEST_F(OptionsDialogTest, CancelWritesNothing) {
    open();
    click("1000");
    click("1019");
    retype("1020", "proxy.example");
    // Escape rejects a QDialog, so this covers cancelling without the button.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ((std::vector<std::string>{"closed"}), events_);
    EXPECT_EQ("<absent>", storedString(Settings::CustomProxyURLValue));
    // The fallback shows that the value is still absent, not merely unchanged at some default.
    EXPECT_EQ(0xFFFFFFFFu, storedDword(Settings::ProxyModeValue));
    EXPECT_EQ(0xFFFFFFFFu, storedDword(Settings::TrayIconVisibleValue));
}

// Adds a fake sync service listening on the pipe name that Settings supplies. Its choice is set to
// keep logs before it starts, so the first answer a dialog can get is already true.
class OptionsDialogServiceTest : public OptionsDialogTest {
protected:
    void SetUp() override {
        OptionsDialogTest::SetUp();
        service_ = std::make_unique<testpeers::FakeSyncService>(Settings::instance().getPipeName());
        service_->setKeepLogs(true);
        ASSERT_TRUE(service_->start());
    }
    // The dialog has to go first, while the service is still there. Left to the destructors the
    // order would be reversed, since service_ belongs to the derived class and is destroyed before
    // the base class's dialog_.
    void TearDown() override {
        dialog_.reset();
        service_.reset();
    }

    std::unique_ptr<testpeers::FakeSyncService> service_;
};

TEST_F(OptionsDialogServiceTest, ShowsTheServicesAnswerAndSendsTheChoiceOnOk) {
    open();
    waitForKeepLogsAnswer();
    EXPECT_TRUE(control<QCheckBox>("1017")->isChecked());

    // Both boxes start checked, so these clicks clear them: the service should end with false and
    // the tray setting with 0.
    click("1017");
    click("1000");
    click("1");
    // The choice travels over the connection, so the service may learn of it some time after the
    // click returns.
    ASSERT_TRUE(testsupport::waitFor([&] { return !service_->keepLogs(); }));
    EXPECT_EQ(0u, storedDword(Settings::TrayIconVisibleValue));
    // The channel stays open after OK.
    EXPECT_EQ(1, service_->openConnections(LogSettingsRole));
}

// The dialog is built directly instead of through open(), whose wait for the window handles events
// and could let the answer in.
TEST_F(OptionsDialogServiceTest, OkBeforeTheAnswerLeavesTheServicesChoiceAlone) {
    // No events are handled between opening and OK, so the answer cannot
    // have reached the dialog.
    dialog_ = std::make_unique<OptionsDialog>();
    ASSERT_FALSE(control<QCheckBox>("1017")->isEnabled());
    // Called directly because a simulated click would involve event handling.
    dialog_->accept();

    // One more query on the same connection: once the service has it, it has
    // everything the dialog sent before.
    Settings::instance().requestLogSettings();
    std::vector<TavrinoMessages::LogSettingsMessage::LogSettingsCommand> commands;
    ASSERT_TRUE(testsupport::waitFor([&] {
        // received() is read in full on each poll, so the list is rebuilt to avoid counting the
        // same message twice.
        commands.clear();
        for (const std::string& bytes : service_->received(LogSettingsRole)) {
            TavrinoMessages::LogSettingsMessage message;
            if (message.ParseFromString(bytes))
                commands.push_back(message.command());
        }
        return commands.size() >= 2;
    }));
    // One query comes from the dialog and one from the request above. A choice sent by OK would
    // have arrived between them, so either this count or the check of each command would fail.
    EXPECT_EQ(2u, commands.size());
    for (auto command : commands)
        EXPECT_EQ(TavrinoMessages::LogSettingsMessage::Query, command);
    EXPECT_TRUE(service_->keepLogs());
}

TEST_F(OptionsDialogServiceTest, CancelAfterTheAnswerDiscardsTheChoiceAndClosesTheChannel) {
    open();
    waitForKeepLogsAnswer();
    click("1017");
    click("2");
    EXPECT_EQ((std::vector<std::string>{"closed"}), events_);
    ASSERT_TRUE(testsupport::waitFor([&] { return service_->openConnections(LogSettingsRole) == 0; }));
    // Checked after the connection has ended, so that a choice sent by mistake would have had time
    // to arrive.
    EXPECT_TRUE(service_->keepLogs());
    // The locally held answer goes away with the channel, so nothing is left to report.
    EXPECT_EQ(std::nullopt, Settings::instance().getKeepLogs());
}

// Covers the reverse of the order in open(), which destroys the old dialog first. Here both exist
// for a moment, and the old one's destruction must not close the channel that the new one has just
// set up.
TEST_F(OptionsDialogServiceTest, ANewDialogMadeBeforeTheOldOneGoesKeepsItsChannel) {
    open();
    waitForKeepLogsAnswer();
    // As the application replaces its dialog: the new one first, then the old one goes.
    auto previous = std::move(dialog_);
    dialog_ = std::make_unique<OptionsDialog>();
    previous.reset();
    // The new dialog starts with its own disabled box, so it has to receive an answer of its own.
    waitForKeepLogsAnswer();
    EXPECT_TRUE(control<QCheckBox>("1017")->isChecked());
    // The store still holds the new dialog's channel, and the service sees
    // the old one end in its own time.
    EXPECT_NE(std::nullopt, Settings::instance().getKeepLogs());
    // The service may count two connections until it notices the end of the old one, hence the
    // wait for exactly one.
    EXPECT_TRUE(testsupport::waitFor([&] { return service_->openConnections(LogSettingsRole) == 1; }));
}

TEST_F(OptionsDialogServiceTest, TheChannelsEndChangesNothingAndADroppedDialogClosesIt) {
    open();
    waitForKeepLogsAnswer();
    service_->dropConnections();
    // The count reaching 0 is the service's view; events are processed meanwhile so that the
    // dialog's side can notice the end too.
    ASSERT_TRUE(testsupport::waitFor([&] {
        QCoreApplication::processEvents();
        return service_->openConnections(LogSettingsRole) == 0;
    }));
    // One more pass, so that a notice still queued for the dialog is handled before the box is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(control<QCheckBox>("1017")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>("1017")->isChecked());

    // A new dialog's channel replaces the old; dropping the dialog ends it,
    // since it was the channel's only listener.
    dialog_.reset();
    open();
    waitForKeepLogsAnswer();
    // The dialog is destroyed without OK or Cancel, so the channel has to end through its
    // destruction alone.
    dialog_.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return service_->openConnections(LogSettingsRole) == 0; }));
}

}  // namespace
