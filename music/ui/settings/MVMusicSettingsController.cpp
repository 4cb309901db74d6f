/*
 * Fills a fixed-size dialog from the music settings during construction and writes them back in
 * save. The folder list holds display texts: an existing path stands for itself, while another
 * stored value appears under its display name, and displayNameToPath_ leads from that name back to
 * the value. initialize and addFolder add to the map, removeFolder takes from it, and save
 * translates the list through folderValues. The context is used without a null check and has to
 * outlive the dialog.
 */
#include "music/ui/settings/MVMusicSettingsController.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVWindowsLibrary.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "settings/MVMusicSettings.h"
#include "uikit/DialogUnits.h"

#include <boost/format.hpp>

#include <QtWidgets/QFileDialog>

#include <sys/stat.h>

namespace {
constexpr unsigned ManualAddressCaptionString = 185;

// This picker yields file-system paths, so parsingName stays empty; a cancelled dialog returns an
// empty folder, reported as nullopt.
std::optional<MVMusicSettingsController::PickedFolder> systemFolderPicker(QWidget* owner) {
    const QString folder = QFileDialog::getExistingDirectory(owner);
    if (folder.isEmpty())
        return std::nullopt;
    return MVMusicSettingsController::PickedFolder{folder.toStdString(), std::string()};
}

// True for a file as well as a directory, since stat only has to succeed. An empty string counts
// as missing.
bool pathExists(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}
}  // namespace

MVMusicSettingsController::MVMusicSettingsController(MVMusicScreenContext* context, QWidget* parent,
                                                     FolderPicker pickFolder, DisplayName displayName)
    : QDialog(parent),
      context_(context),
      pickFolder_(pickFolder ? std::move(pickFolder) : FolderPicker(systemFolderPicker)),
      displayName_(displayName ? std::move(displayName) : DisplayName(MVWindowsLibrary::displayName)),
      foldersGroup_("Music folders", this),
      folderList_(this),
      addButton_("+", this),
      removeButton_("-", this),
      forceManualAddress_("Force manual IP address for %s", this),
      manualAddressEdit_(this),
      normalizeVolume_("Normalize Track Volume", this),
      okButton_("OK", this),
      cancelButton_("Cancel", this) {
    setWindowTitle("Music Settings");
    const DialogUnits units(font());
    setFixedSize(units.size(316, 163));
    foldersGroup_.setGeometry(units.rect(7, 7, 302, 84));
    folderList_.setGeometry(units.rect(14, 18, 258, 66));
    addButton_.setGeometry(units.rect(278, 18, 24, 14));
    removeButton_.setGeometry(units.rect(278, 36, 24, 14));
    forceManualAddress_.setGeometry(units.rect(7, 97, 302, 10));
    manualAddressEdit_.setGeometry(units.rect(7, 110, 302, 14));
    normalizeVolume_.setGeometry(units.rect(7, 130, 200, 10));
    okButton_.setGeometry(units.rect(205, 142, 50, 14));
    cancelButton_.setGeometry(units.rect(259, 142, 50, 14));
    okButton_.setDefault(true);

    connect(&addButton_, &QPushButton::clicked, this, [this] { addFolder(); });
    connect(&removeButton_, &QPushButton::clicked, this, [this] { removeFolder(); });
    connect(&okButton_, &QPushButton::clicked, this, [this] { save(); });
    connect(&cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // clicked fires for user action but not for setChecked, which is why initialize calls
    // updateManualAddress itself.
    connect(&forceManualAddress_, &QCheckBox::clicked, this, [this] { updateManualAddress(); });
    // Comes last because it fills the widgets and calls displayName_.
    initialize();
}

// An empty model name becomes "watch", so "Force manual IP address for %s" reads "Force manual IP
// address for watch". Placeholder mismatches are tolerated instead of throwing.
std::string MVMusicSettingsController::manualAddressCaption(const std::string& format, const std::string& modelName) {
    boost::format caption(format);
    caption.exceptions(boost::io::no_error_bits);
    return (caption % (modelName.empty() ? std::string("watch") : modelName)).str();
}

void MVMusicSettingsController::initialize() {
    MVMusicSettings& settings = context_->musicSettings();
    // There is no separate flag for the box: a non-empty stored address means it was ticked.
    forceManualAddress_.setChecked(!settings.getManualDeviceAddress().empty());
    updateManualAddress();
    for (const std::string& value : settings.musicFolders()) {
        if (pathExists(value)) {
            addEntry(value);
            continue;
        }
        const std::string name = displayName_(value);
        // The mapping is recorded only when the entry was really added, so a name already listed
        // keeps the value it stands for.
        if (!name.empty() && addEntry(name))
            displayNameToPath_[name] = value;
    }
    uint32_t useReplayGain = 0;
    // Ticked only when the value can be read and equals 1; a missing value leaves the box clear.
    normalizeVolume_.setChecked(settings.readDword(MVMusicSettings::UseReplayGainValue, useReplayGain) &&
                                useReplayGain == 1);
    const std::optional<MVMusicScreenContext::Tracker> tracker = context_->currentTracker();
    forceManualAddress_.setText(QString::fromStdString(manualAddressCaption(
        MVMusicStrings::loadString(ManualAddressCaptionString), tracker ? tracker->version : std::string())));
}

// Walks to the first row that sorts after the text and inserts there. Rows equal but for case are
// passed over, so "Music" lands after "music", and an exact duplicate is met before the scan can
// stop. The result tells callers whether to record a mapping.
bool MVMusicSettingsController::addEntry(const std::string& text) {
    const QString entry = QString::fromStdString(text);
    int row = 0;
    for (; row < folderList_.count(); ++row) {
        const QString listed = folderList_.item(row)->text();
        if (listed == entry)
            return false;
        // Sorted as a list box sorts: without regard to case.
        if (QString::compare(listed, entry, Qt::CaseInsensitive) > 0)
            break;
    }
    folderList_.insertItem(row, entry);
    return true;
}

std::vector<std::string> MVMusicSettingsController::listedFolders() const {
    std::vector<std::string> entries;
    for (int row = 0; row < folderList_.count(); ++row)
        entries.push_back(folderList_.item(row)->text().toStdString());
    return entries;
}

// Texts without a mapping pass through as paths. With "Tunes" mapped to "lib:tunes", the entries
// "/home/a" and "Tunes" become "/home/a" and "lib:tunes".
std::vector<std::string> MVMusicSettingsController::folderValues(
    const std::vector<std::string>& entries, const std::map<std::string, std::string>& displayNameToPath) {
    std::vector<std::string> values;
    for (const std::string& entry : entries) {
        const auto mapped = displayNameToPath.find(entry);
        values.push_back(mapped == displayNameToPath.end() ? entry : mapped->second);
    }
    return values;
}

// A ticked box shows the stored address and allows editing. A clear box, or a ticked one with
// nothing stored, shows the current tracker's address, or nothing when there is no tracker. The
// field is overwritten on each call, so text typed but not saved is lost when the box is clicked.
void MVMusicSettingsController::updateManualAddress() {
    std::string text;
    if (forceManualAddress_.isChecked()) {
        text = context_->musicSettings().getManualDeviceAddress();
        manualAddressEdit_.setEnabled(true);
    } else {
        manualAddressEdit_.setEnabled(false);
    }
    if (text.empty()) {
        if (const std::optional<MVMusicScreenContext::Tracker> tracker = context_->currentTracker())
            text = tracker->ipAddress;
    }
    manualAddressEdit_.setText(QString::fromStdString(text));
}

void MVMusicSettingsController::addFolder() {
    const std::optional<PickedFolder> picked = pickFolder_(this);
    if (!picked)
        return;
    // A path wins over a parsing name and needs no mapping, as it is stored as shown.
    if (!picked->path.empty()) {
        addEntry(picked->path);
        return;
    }
    if (picked->parsingName.empty())
        return;
    const std::string name = displayName_(picked->parsingName);
    if (!name.empty() && addEntry(name))
        displayNameToPath_[name] = picked->parsingName;
}

void MVMusicSettingsController::removeFolder() {
    QListWidgetItem* selected = folderList_.currentItem();
    // In Qt the current item need not be selected, and a row that isn't highlighted must not be
    // removed.
    if (!selected || !selected->isSelected())
        return;
    // The text is read before the item is deleted. takeItem hands ownership to the caller, hence
    // the delete.
    displayNameToPath_.erase(selected->text().toStdString());
    delete folderList_.takeItem(folderList_.row(selected));
}

void MVMusicSettingsController::save() {
    const std::vector<std::string> folders = folderValues(listedFolders(), displayNameToPath_);
    MVMusicSettings& settings = context_->musicSettings();
    // A clear box stores an empty address, which initialize reads back as "not forced"; the
    // tracker's address shown in the disabled field is not saved.
    settings.setManualDeviceAddress(forceManualAddress_.isChecked() ? manualAddressEdit_.text().toStdString()
                                                                    : std::string());
    settings.setMusicFolders(folders);
    settings.setUseReplayGain(normalizeVolume_.isChecked());
    // Called after the setters so that the update works from the new settings.
    context_->updateDevice();
    accept();
}
