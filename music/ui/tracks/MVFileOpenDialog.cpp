/*
 * Supplies the picker that create hands out: a Qt dialog built afresh for each call, run modally,
 * with its selection turned into path strings.
 */
#include "music/ui/tracks/MVFileOpenDialog.h"

#include <QtWidgets/QFileDialog>

namespace {

class QtFileOpenDialog : public MVFileOpenDialog {
public:
    std::vector<std::string> chooseFiles(QWidget* owner) override {
        QFileDialog dialog(owner);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // Leaves link resolution on, so a chosen symbolic link yields its target's path.
        dialog.setOption(QFileDialog::DontResolveSymlinks, false);
        // File names differ in letter case on Linux; the pattern should not.
        dialog.setNameFilter(QStringLiteral("Audio (*.mp2 *.mp3 *.ac3 *.aac *.m4a *.wav *.wma "
                                            "*.MP2 *.MP3 *.AC3 *.AAC *.M4A *.WAV *.WMA)"));
        std::vector<std::string> paths;
        // Cancelling returns an empty list, which the tracks screen takes as nothing to add.
        if (dialog.exec() != QDialog::Accepted)
            return paths;
        for (const QString& file : dialog.selectedFiles())
            paths.push_back(file.toStdString());
        return paths;
    }
};

}  // namespace

std::unique_ptr<MVFileOpenDialog> MVFileOpenDialog::create() {
    return std::make_unique<QtFileOpenDialog>();
}
