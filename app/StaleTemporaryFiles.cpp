/*
 * Collects the paths of the files the program writes, has AtomicFile clear the leftovers of each,
 * and adds the count from the upload records, which clear their own.
 */
#include "app/StaleTemporaryFiles.h"

#include "music/library/MVInternalPlaylistStore.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "platform/AtomicFile.h"
#include "platform/AutostartEntry.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "settings/Settings.h"
#include "settings/UserStore.h"
#include "toolkit/ServiceControl.h"

#include <string>

int StaleTemporaryFiles::remove() {
    Settings& settings = Settings::instance();
    // The list is kept by hand: a further file written through AtomicFile needs its path here, or
    // its leftovers stay. Each path is asked of the class that owns the file, so a changed
    // location needs no edit.
    const std::string written[] = {
        settings.getConfigFilePath(),
        settings.getLanguageFilePath(),
        UserStore::filePath(),
        platform::Registry::hivePath(platform::Hive::CurrentUser),
        platform::Registry::hivePath(platform::Hive::LocalMachine),
        platform::AutostartEntry::path(settings.getBundleId()),
        platform::ServiceControl::pidFilePath(MovaroWinToolkit::ServiceControl::SyncServiceName),
        MVInternalPlaylistStore::instance().databasePath(),
    };
    int removed = 0;
    for (const std::string& path : written)
        removed += platform::AtomicFile::removeLeftovers(path);
    // One record of uploads a watch, named after the watch.
    return removed + Music::UploadRecord::removeLeftovers();
}
