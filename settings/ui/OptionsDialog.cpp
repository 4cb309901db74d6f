/*
 * Shows the tray, log and proxy options and writes them back on OK. Values travel from the store
 * into members in OnInitDialog, between members and controls through DoDataExchange, and from
 * members to the store in applySettings. Four validity flags, one for each host and port field,
 * decide whether OK is enabled. The keep-logs choice takes another route: it is asked for over a
 * channel, and the answer arrives as a message to messageWindow_, handled in DefWindowProc. Until
 * then its box stays disabled.
 */
#include "settings/ui/OptionsDialog.h"

#include <cwchar>
#include <locale>
#include <regex>

#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "platform/ui/MessageWindow.h"
#include "settings/Settings.h"
#include "toolkit/TextConversion.h"
#include "uikit/UIStrings.h"

namespace {

// Texts of the dialog in the string tables.
enum TextId : unsigned {
    CaptionText = 6100,
    SettingsGroupText = 6101,
    TrayIconText = 6102,
    KeepLogsText = 6103,
    ServiceProxyGroupText = 6104,
    NoProxyText = 6105,
    AutomaticProxyText = 6106,
    CustomProxyText = 6107,
    HostText = 6108,
    PortText = 6109,
    WebViewProxyGroupText = 6110,
    OkText = 6111,
    CancelText = 6112,
};

// Control ids.
enum ControlId : int {
    TrayIconBox = 1000,
    KeepLogsBox = 1017,
    ServiceNoProxy = 1018,
    ServiceAutomaticProxy = 1027,
    ServiceCustomProxy = 1019,
    ServiceHostLabel = 1024,
    ServiceHostEdit = 1020,
    ServicePortLabel = 1025,
    ServicePortEdit = 1021,
    WebViewNoProxy = 1023,
    WebViewAutomaticProxy = 1028,
    WebViewCustomProxy = 1022,
    WebViewHostLabel = 1026,
    WebViewHostEdit = 1029,
    WebViewPortLabel = 1030,
    WebViewPortEdit = 1031,
    OkButton = 1,
    CancelButton = 2,
};

// Serves both as the index of the custom button in each radio group and as the stored mode value,
// so the button order and the stored numbers must stay in step.
constexpr int CustomProxyMode = 2;
constexpr int PortMaxLength = 5;
// Five digits hold more than a port: what lies above is refused.
constexpr long MaxPort = 65535;

// The decimal id is the control's object name, by which findChild later finds it: 1020 becomes
// "1020". Ids must therefore be unique within the dialog, and a control without its name would
// give a null pointer in edit and enableControl.
QString idName(int id) {
    return QString::number(id);
}

// Any run of characters but the 29 that cannot stand in a host name.
const std::regex& proxyHostExpression() {
    // Built once, on the first call, because compiling a regular expression is costly and the
    // check runs at each change of a host field.
    static const std::regex expression("[^`~!@#$%^&*()_+=|/'<>?;\"{},\\[\\]\\\\]+");
    return expression;
}

bool equalIgnoringCase(const std::wstring& left, const std::wstring& right) {
    // Equal lengths are settled first, so the loop can index both texts with one counter.
    if (left.size() != right.size())
        return false;
    const std::locale locale;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::tolower(left[i], locale) != std::tolower(right[i], locale))
            return false;
    }
    return true;
}

long decimal(const std::wstring& digits) {
    // Gives 0 for an empty text, and leading zeros do not count: "08080" reads as 8080.
    return std::wcstol(digits.c_str(), nullptr, 10);
}

// A port is written only when it reads as 0 or more.
void writePort(const char* valueName, const std::wstring& digits) {
    // An empty field reads as 0 and is written as 0; a text such as "-1" leaves the stored port as
    // it was.
    const long port = decimal(digits);
    if (port >= 0)
        Settings::instance().writeRegistryDWORD(valueName, static_cast<uint32_t>(port));
}

}  // namespace

// The order of steps matters: controls are created and named first, since layOut finds them by
// name; the message window comes next, since OnInitDialog hands it to the log channel;
// OnInitDialog runs last, since it fills controls that must exist by then.
OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(TemplateId));
    setWindowTitle(UIStrings::text(CaptionText));

    // The group boxes first, so that the controls drawn over them stay on top.
    auto* settingsGroup = new QGroupBox(UIStrings::text(SettingsGroupText), this);
    settingsGroup->setObjectName("settingsGroup");
    auto* serviceGroup = new QGroupBox(UIStrings::text(ServiceProxyGroupText), this);
    serviceGroup->setObjectName("serviceProxyGroup");
    auto* webViewGroup = new QGroupBox(UIStrings::text(WebViewProxyGroupText), this);
    webViewGroup->setObjectName("webViewProxyGroup");

    trayIconBox_ = new QCheckBox(UIStrings::text(TrayIconText), this);
    trayIconBox_->setObjectName(idName(TrayIconBox));
    keepLogsBox_ = new QCheckBox(UIStrings::text(KeepLogsText), this);
    keepLogsBox_->setObjectName(idName(KeepLogsBox));
    // Enabled when the service has answered. applySettings reads this state to tell a real choice
    // from an unanswered question.
    keepLogsBox_->setEnabled(false);
    // clicked follows the user's action and not setChecked, so filling the box from the members
    // does not come back here.
    connect(keepLogsBox_, &QCheckBox::clicked, this, [this] { onKeepLogsClicked(); });

    // Each proxy group: three radio buttons in mode order, then host and port.
    auto addProxyGroup = [this](QButtonGroup*& group, const int (&buttonIds)[3], int hostLabel, int hostEdit,
                                int portLabel, int portEdit) {
        // The group is passed as a reference to the pointer, so this assignment sets the dialog's
        // own member.
        group = new QButtonGroup(this);
        const unsigned texts[] = {NoProxyText, AutomaticProxyText, CustomProxyText};
        for (int mode = 0; mode < 3; ++mode) {
            auto* button = new QRadioButton(UIStrings::text(texts[mode]), this);
            button->setObjectName(idName(buttonIds[mode]));
            // The mode is the button's id in the group, so checkedId() yields the mode directly
            // and button(mode) finds the button to select.
            group->addButton(button, mode);
        }
        auto* host = new QLabel(UIStrings::text(HostText), this);
        host->setObjectName(idName(hostLabel));
        auto* hostField = new QLineEdit(this);
        hostField->setObjectName(idName(hostEdit));
        auto* port = new QLabel(UIStrings::text(PortText), this);
        port->setObjectName(idName(portLabel));
        auto* portField = new QLineEdit(this);
        portField->setObjectName(idName(portEdit));
        portField->setMaxLength(PortMaxLength);
        // Letting digits alone through keeps signs and blanks out of typed ports. Five digits
        // still allow "99999", which isValidProxyPort refuses.
        portField->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), portField));
        // The fields start disabled; OnInitDialog enables them when the stored mode is the custom
        // one.
        for (int id : {hostLabel, hostEdit, portLabel, portEdit})
            enableControl(id, false);
        // textChanged also fires when setText changes the text, so the validity flags follow
        // values filled in by the program as well as typed ones. The id is captured by value
        // because the lambda's parameters are gone when the signal comes.
        connect(hostField, &QLineEdit::textChanged, this, [this, hostEdit] { onProxyFieldChanged(hostEdit); });
        connect(portField, &QLineEdit::textChanged, this, [this, portEdit] { onProxyFieldChanged(portEdit); });
    };
    addProxyGroup(serviceProxyGroup_, {ServiceNoProxy, ServiceAutomaticProxy, ServiceCustomProxy},
                  ServiceHostLabel, ServiceHostEdit, ServicePortLabel, ServicePortEdit);
    addProxyGroup(webViewProxyGroup_, {WebViewNoProxy, WebViewAutomaticProxy, WebViewCustomProxy},
                  WebViewHostLabel, WebViewHostEdit, WebViewPortLabel, WebViewPortEdit);
    // idClicked reports clicks by the user, not setChecked, which is why OnInitDialog sets the
    // enabled state of the fields itself.
    connect(serviceProxyGroup_, &QButtonGroup::idClicked, this, [this](int mode) {
        mode == CustomProxyMode ? onServiceCustomProxy() : onServiceNoCustomProxy();
    });
    connect(webViewProxyGroup_, &QButtonGroup::idClicked, this, [this](int mode) {
        mode == CustomProxyMode ? onWebViewCustomProxy() : onWebViewNoCustomProxy();
    });

    okButton_ = new QPushButton(UIStrings::text(OkText), this);
    okButton_->setObjectName(idName(OkButton));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(UIStrings::text(CancelText), this);
    cancelButton_->setObjectName(idName(CancelButton));
    connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    layOut();

    // Must exist before OnInitDialog connects the channel, which posts its messages to this
    // window.
    messageWindow_ = std::make_unique<platform::ui::MessageWindow>(
        this, [this](unsigned code, uintptr_t wParam, intptr_t lParam) { DefWindowProc(code, wParam, lParam); });
    OnInitDialog();
}

// OnOK leaves the channel open, so it is closed here; after OnCancel the call finds no channel of
// this window and does nothing.
OptionsDialog::~OptionsDialog() {
    // The channel posts to messageWindow_, which goes with this object; a
    // channel a newer dialog opened meanwhile is that dialog's.
    Settings::instance().closeLogSettingsChannel(messageWindow_.get());
}

// Places the controls where the dialog template has them, in dialog units of
// the dialog's font.
void OptionsDialog::layOut() {
    const QFontMetrics metrics(font());
    // Average letter width, rounded: dividing the width of 52 letters by 26 gives twice the
    // average, and adding 1 before halving rounds up. A width of 390 gives 15, then 16 / 2 = 8 for
    // an average of 7.5.
    const int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = metrics.height();
    // A horizontal unit is a quarter of baseX, a vertical one an eighth of baseY. Multiplying
    // first keeps the fraction until the end: with baseX 7 and baseY 16, a 50 by 14 button becomes
    // 350 / 4 = 87 by 224 / 8 = 28 pixels.
    auto place = [&](const QString& name, int x, int y, int width, int height) {
        findChild<QWidget*>(name)->setGeometry(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
    };
    place("settingsGroup", 7, 7, 230, 56);
    place(idName(TrayIconBox), 17, 23, 95, 10);
    place(idName(KeepLogsBox), 17, 39, 123, 10);
    // The two proxy groups have the same layout, the second 98 units lower: the first box spans 73
    // to 161, the second starts at 171.
    for (int offset : {0, 98}) {
        const bool service = offset == 0;
        place(service ? "serviceProxyGroup" : "webViewProxyGroup", 7, 73 + offset, 230, 88);
        place(idName(service ? ServiceNoProxy : WebViewNoProxy), 17, 89 + offset, 100, 10);
        place(idName(service ? ServiceAutomaticProxy : WebViewAutomaticProxy), 17, 105 + offset, 125, 10);
        place(idName(service ? ServiceCustomProxy : WebViewCustomProxy), 17, 121 + offset, 117, 10);
        place(idName(service ? ServiceHostLabel : WebViewHostLabel), 28, 140 + offset, 18, 8);
        place(idName(service ? ServiceHostEdit : WebViewHostEdit), 48, 138 + offset, 103, 12);
        place(idName(service ? ServicePortLabel : WebViewPortLabel), 162, 140 + offset, 17, 8);
        place(idName(service ? ServicePortEdit : WebViewPortEdit), 181, 138 + offset, 32, 12);
    }
    place(idName(OkButton), 134, 268, 50, 14);
    place(idName(CancelButton), 187, 268, 50, 14);
    // A check box or radio button whose text needs more room grows to the right.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Push buttons keep their size: OK ends at 184 and Cancel starts at 187, so there is no
        // room to grow.
        if (qobject_cast<QPushButton*>(button))
            continue;
        const int needed = button->sizeHint().width();
        if (needed > button->width())
            button->resize(needed, button->height());
    }
    setFixedSize(245 * baseX / 4, 289 * baseY / 8);
}

QLineEdit* OptionsDialog::edit(int controlId) const {
    return findChild<QLineEdit*>(idName(controlId));
}

void OptionsDialog::enableControl(int controlId, bool enable) {
    findChild<QWidget*>(idName(controlId))->setEnabled(enable);
}

// With true, copies the controls into the members; with false, the members into the controls. It
// touches neither the store nor the channel, so callers decide when values are read or written for
// good.
void OptionsDialog::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate) {
        trayIconVisible_ = trayIconBox_->isChecked() ? 1 : 0;
        keepLogs_ = keepLogsBox_->isChecked() ? 1 : 0;
        serviceProxyMode_ = serviceProxyGroup_->checkedId();
        serviceProxyHost_ = edit(ServiceHostEdit)->text().toStdWString();
        takeEditedPort(ServicePortEdit, serviceProxyPort_);
        webViewProxyMode_ = webViewProxyGroup_->checkedId();
        webViewProxyHost_ = edit(WebViewHostEdit)->text().toStdWString();
        takeEditedPort(WebViewPortEdit, webViewProxyPort_);
        return;
    }
    trayIconBox_->setChecked(trayIconVisible_ != 0);
    keepLogsBox_->setChecked(keepLogs_ != 0);
    // button() returns null for a mode that has no button, so a stored number outside 0 to 2
    // selects nothing here.
    if (QAbstractButton* button = serviceProxyGroup_->button(serviceProxyMode_))
        button->setChecked(true);
    edit(ServiceHostEdit)->setText(QString::fromStdWString(serviceProxyHost_));
    // A stored "123456" shows as "12345". setText also clears the field's modified mark, so
    // takeEditedPort keeps the full "123456" until the user types.
    edit(ServicePortEdit)->setText(QString::fromStdWString(serviceProxyPort_).left(PortMaxLength));
    if (QAbstractButton* button = webViewProxyGroup_->button(webViewProxyMode_))
        button->setChecked(true);
    edit(WebViewHostEdit)->setText(QString::fromStdWString(webViewProxyHost_));
    edit(WebViewPortEdit)->setText(QString::fromStdWString(webViewProxyPort_).left(PortMaxLength));
}

// A stored port longer than the field shows cut; only what the user typed
// replaces the value read from the store, so that an untouched field writes
// back what it read and changes nothing.
void OptionsDialog::takeEditedPort(int controlId, std::wstring& port) const {
    if (edit(controlId)->isModified())
        port = edit(controlId)->text().toStdWString();
}

void OptionsDialog::OnInitDialog() {
    Settings& settings = Settings::instance();
    webViewProxyChanged = false;

    uint32_t trayIconVisible = 1;
    // Off only when the value can be read and is 0; a missing value or any other number counts as
    // on.
    trayIconVisible_ = settings.readRegistryDWORD(Settings::TrayIconVisibleValue, trayIconVisible) &&
                               trayIconVisible == 0
                           ? 0
                           : 1;

    // The request goes out only if the channel opened and its first message was sent. The answer
    // comes later as LogSettingsReadyMessage; without one the box stays disabled.
    if (settings.connectLogSettingsChannel(messageWindow_.get()))
        settings.requestLogSettings();

    keepLogs_ = 0;

    serviceProxyMode_ = static_cast<int>(settings.getProxyMode());
    serviceProxyHost_ = MovaroWinToolkit::Utf8ToUtf16(settings.getCustomProxyURL());
    serviceProxyPort_ = std::to_wstring(settings.getCustomProxyPort());
    webViewProxyMode_ = static_cast<int>(settings.getProxyModeWebView());
    webViewProxyHost_ = MovaroWinToolkit::Utf8ToUtf16(settings.getCustomProxyURLWebView());
    webViewProxyPort_ = std::to_wstring(settings.getCustomProxyPortWebView());

    // Fills the controls before the two calls below, because these check the text that stands in
    // the fields.
    DoDataExchange(false);
    enableServiceProxyControls(serviceProxyMode_ == CustomProxyMode);
    enableWebViewProxyControls(webViewProxyMode_ == CustomProxyMode);

    okButton_->setFocus();
    activateWindow();
    raise();
}

void OptionsDialog::onKeepLogsClicked() {
    // Only records the click in the members; nothing goes to the service until applySettings.
    DoDataExchange(true);
}

void OptionsDialog::onServiceNoCustomProxy() {
    enableServiceProxyControls(false);
}

void OptionsDialog::onServiceCustomProxy() {
    enableServiceProxyControls(true);
    // The focus is set after enabling, since a disabled field cannot take it.
    edit(ServiceHostEdit)->setFocus();
}

void OptionsDialog::onWebViewNoCustomProxy() {
    enableWebViewProxyControls(false);
}

void OptionsDialog::onWebViewCustomProxy() {
    enableWebViewProxyControls(true);
    edit(WebViewHostEdit)->setFocus();
}

void OptionsDialog::enableServiceProxyControls(bool enable) {
    for (int id : {ServiceHostLabel, ServiceHostEdit, ServicePortLabel, ServicePortEdit})
        enableControl(id, enable);
    // Disabled fields count as valid, so an empty host does not block OK while another mode is
    // chosen. Enabling them checks the text they already hold.
    serviceHostValid_ = enable ? isValidProxyHost(ServiceHostEdit) : true;
    servicePortValid_ = enable ? isValidProxyPort(ServicePortEdit) : true;
    updateOkButton();
}

void OptionsDialog::enableWebViewProxyControls(bool enable) {
    for (int id : {WebViewHostLabel, WebViewHostEdit, WebViewPortLabel, WebViewPortEdit})
        enableControl(id, enable);
    webViewHostValid_ = enable ? isValidProxyHost(WebViewHostEdit) : true;
    webViewPortValid_ = enable ? isValidProxyPort(WebViewPortEdit) : true;
    updateOkButton();
}

// Also reached from setText while the fields are disabled. In OnInitDialog the enable functions
// run afterwards and set those flags back to valid.
void OptionsDialog::onProxyFieldChanged(int controlId) {
    switch (controlId) {
    case ServiceHostEdit:
        serviceHostValid_ = isValidProxyHost(controlId);
        break;
    case ServicePortEdit:
        servicePortValid_ = isValidProxyPort(controlId);
        break;
    case WebViewHostEdit:
        webViewHostValid_ = isValidProxyHost(controlId);
        break;
    case WebViewPortEdit:
        webViewPortValid_ = isValidProxyPort(controlId);
        break;
    default:
        return;
    }
    updateOkButton();
}

void OptionsDialog::updateOkButton() {
    okButton_->setEnabled(serviceHostValid_ && servicePortValid_ && webViewHostValid_ && webViewPortValid_);
}

bool OptionsDialog::isValidProxyHost(int controlId) const {
    const std::string host = MovaroWinToolkit::Utf16ToUtf8(edit(controlId)->text().toStdWString());
    return !host.empty() && std::regex_match(host, proxyHostExpression());
}

bool OptionsDialog::isValidProxyPort(int controlId) const {
    const QString digits = edit(controlId)->text();
    // "65535" and "0" pass, "65536" and an empty field do not. At most five digits fit the field,
    // so the conversion cannot overflow.
    return !digits.isEmpty() && digits.toLong() <= MaxPort;
}

intptr_t OptionsDialog::DefWindowProc(unsigned message, uintptr_t, intptr_t) {
    if (message == Settings::LogSettingsReadyMessage) {
        // Saves what the user has entered while the answer was on its way; otherwise the refill
        // below would put the older member values back over it.
        DoDataExchange(true);
        // Without a value in the channel the box keeps its present state and stays disabled if it
        // was.
        if (std::optional<bool> keepLogs = Settings::instance().getKeepLogs()) {
            keepLogsBox_->setEnabled(true);
            keepLogs_ = *keepLogs ? 1 : 0;
        }
        DoDataExchange(false);
        DoDataExchange(true);
        return 1;
    }
    // The end of the channel changes nothing on screen.
    if (message == Settings::LogSettingsLostMessage)
        return 1;
    return 0;
}

void OptionsDialog::hasWebViewProxyChanged() {
    Settings& settings = Settings::instance();
    const int storedMode = static_cast<int>(settings.getProxyModeWebView());
    // A different mode is a change in itself. With the custom mode on both sides, the host is
    // compared without regard to case and the port as a number, so "08080" equals a stored 8080.
    // In the other modes host and port are not compared.
    if (storedMode != webViewProxyMode_) {
        webViewProxyChanged = true;
    } else if (storedMode == CustomProxyMode) {
        const std::wstring storedHost = MovaroWinToolkit::Utf8ToUtf16(settings.getCustomProxyURLWebView());
        webViewProxyChanged = !equalIgnoringCase(webViewProxyHost_, storedHost) ||
                              decimal(webViewProxyPort_) != static_cast<long>(settings.getCustomProxyPortWebView());
    } else {
        webViewProxyChanged = false;
    }
}

void OptionsDialog::applySettings() {
    Settings& settings = Settings::instance();
    DoDataExchange(true);
    // Must run before the writes below: it compares the members with the stored values, which
    // would be equal afterwards.
    hasWebViewProxyChanged();

    settings.writeRegistryDWORD(Settings::TrayIconVisibleValue, trayIconVisible_ ? 1 : 0);
    // The tray choice also drives autorun: clearing the box turns both off.
    settings.setAutorun(trayIconVisible_ != 0);
    // Until the service has answered, the box shows no choice of the user's:
    // sending it would turn the service's sync log off behind their back.
    if (keepLogsBox_->isEnabled())
        settings.setKeepLogs(keepLogs_ != 0);

    settings.writeRegistryDWORD(Settings::ProxyModeValue, static_cast<uint32_t>(serviceProxyMode_));
    settings.writeRegistryString(Settings::CustomProxyURLValue, MovaroWinToolkit::Utf16ToUtf8(serviceProxyHost_));
    writePort(Settings::CustomProxyPortValue, serviceProxyPort_);

    settings.writeRegistryDWORD(Settings::ProxyModeWebViewValue, static_cast<uint32_t>(webViewProxyMode_));
    settings.writeRegistryString(Settings::CustomProxyURLWebViewValue,
                                 MovaroWinToolkit::Utf16ToUtf8(webViewProxyHost_));
    writePort(Settings::CustomProxyPortWebViewValue, webViewProxyPort_);

    // Called last, when the store has the new values and webViewProxyChanged is set, so the
    // receiver can act on both.
    if (appliedCallback)
        appliedCallback();
}

void OptionsDialog::OnOK() {
    applySettings();
    if (closedCallback)
        closedCallback();
    // Goes to QDialog::done directly: calling accept() here would lead back into OnOK without end.
    QDialog::done(Accepted);
}

void OptionsDialog::OnCancel() {
    // Closed before the callback and done, so the dialog no longer owns a channel by then. Entries
    // in the controls are dropped, as nothing calls applySettings on this path.
    Settings::instance().closeLogSettingsChannel(messageWindow_.get());
    if (closedCallback)
        closedCallback();
    QDialog::done(Rejected);
}

void OptionsDialog::accept() {
    // Enter reaches here only through an enabled OK button.
    if (okButton_->isEnabled())
        OnOK();
}

void OptionsDialog::reject() {
    // Escape and closing the window reach QDialog's reject too, so they take the same path as the
    // Cancel button.
    OnCancel();
}
