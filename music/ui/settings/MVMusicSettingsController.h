#pragma once

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class MVMusicScreenContext;

// The "Music Settings" dialog: the music folders the local search walks, a
// watch address that overrides discovery while the music screens run, and
// "Normalize Track Volume". OK saves and has the device rebuilt; Cancel keeps
// everything as it was.
class MVMusicSettingsController : public QDialog {
public:
    // What the folder picker chose: a file-system path, or else the parsing
    // name of a location that has none (a library).
    struct PickedFolder {
        std::string path;
        std::string parsingName;
    };
    using FolderPicker = std::function<std::optional<PickedFolder>(QWidget* owner)>;
    using DisplayName = std::function<std::string(const std::string& value)>;

    // Filled from the music settings at once. Without a picker or a display
    // name, the system folder picker and the shell's display names.
    MVMusicSettingsController(MVMusicScreenContext* context, QWidget* parent = nullptr,
                              FolderPicker pickFolder = nullptr, DisplayName displayName = nullptr);

    void addFolder();
    void removeFolder();
    void save();
    void updateManualAddress();

    // The list's texts in list order.
    std::vector<std::string> listedFolders() const;
    // The folder values to store for the list's texts, in the same order.
    static std::vector<std::string> folderValues(const std::vector<std::string>& entries,
                                                 const std::map<std::string, std::string>& displayNameToPath);
    // Caption of the manual address box for the watch's model name ("" when
    // there is no watch record).
    static std::string manualAddressCaption(const std::string& format, const std::string& modelName);

    QListWidget& folderList() { return folderList_; }
    QCheckBox& forceManualAddress() { return forceManualAddress_; }
    QLineEdit& manualAddressEdit() { return manualAddressEdit_; }
    QCheckBox& normalizeVolume() { return normalizeVolume_; }
    QPushButton& addButton() { return addButton_; }
    QPushButton& removeButton() { return removeButton_; }
    QPushButton& okButton() { return okButton_; }
    QPushButton& cancelButton() { return cancelButton_; }

private:
    void initialize();
    // Adds the text unless the list holds exactly that text already; Linux
    // paths differ by letter case, so only an exact match is a duplicate.
    bool addEntry(const std::string& text);

    MVMusicScreenContext* context_;
    FolderPicker pickFolder_;
    DisplayName displayName_;
    std::map<std::string, std::string> displayNameToPath_;
    QGroupBox foldersGroup_;
    QListWidget folderList_;
    QPushButton addButton_;
    QPushButton removeButton_;
    QCheckBox forceManualAddress_;
    QLineEdit manualAddressEdit_;
    QCheckBox normalizeVolume_;
    QPushButton okButton_;
    QPushButton cancelButton_;
};
