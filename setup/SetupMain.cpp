/*
 * Decides between an immediate installer run and the region dialog, and stays alive until the
 * started installer ends. Both ways share one Languages object, which starts the process and hands
 * it out afterwards.
 */
#include "setup/SetupMain.h"

#include "platform/KnownFolders.h"
#include "setup/Languages.h"
#include "setup/ProductCheck.h"
#include "setup/RegionDialog.h"
#include "toolkit/TextConversion.h"

#include <QtWidgets/QApplication>

#include <memory>
#include <stdexcept>
#include <vector>

std::wstring exeDirectory() {
    const std::string path = platform::KnownFolders::executable();
    if (path.empty())
        return std::wstring();
    // Keeps the last slash: "/opt/app/Setup" gives "/opt/app/". Without a slash, npos + 1 wraps to
    // 0 and the result is empty.
    return MovaroWinToolkit::Utf8ToUtf16(path.substr(0, path.rfind('/') + 1));
}

int setupMain(const std::wstring& programFolder) {
    Languages languages(programFolder);

    if (isProductInstalled(programFolder)) {
        // Without a region list that holds the default region there is
        // nothing to install for.
        try {
            languages.launchMsiexec(languages.getDefaultRegionName());
        } catch (const std::runtime_error&) {
            return 0;
        }
        if (auto* installer = languages.installerProcess())
            installer->wait();
        return 0;
    }

    // The program's own arguments are not the toolkit's to read either.
    static int argc = 1;
    // QApplication keeps referring to argc and argv for its whole life, so they are static.
    static char name[] = "Setup";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QApplication>(argc, argv);

    RegionDialog dialog(languages);
    if (dialog.exec() == QDialog::Accepted) {
        // OK without a selected region starts nothing, so the process can be null here.
        if (auto* installer = languages.installerProcess())
            installer->wait();
    }
    return 0;
}
