/*
 * Launches a separate process for a non-empty URL; true means only that it started, not that the
 * URL opened.
 */
#include "platform/ui/ExternalOpener.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

namespace platform {
namespace ui {

bool openExternally(const std::string& url) {
    if (url.empty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{QString::fromStdString(url)});
}

}  // namespace ui
}  // namespace platform
