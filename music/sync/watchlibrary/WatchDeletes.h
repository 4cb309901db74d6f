#pragma once

#include "music/sync/watchlibrary/PathRecord.h"
#include "webdav/Client.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

namespace Music {

// Every DELETE this program sends to the watch, so that each goes with the
// proof its kind needs, and none reaches where the record of paths says no
// delete may (error 1, nothing sent). What a 404 proves is the record's
// answer too (PathRecord::provenByNotFound).
class WatchDeletes {
public:
    // A file or folder a listing just showed: a 404 stands against that
    // listing, and stays a failure (error 4).
    static WebDav::Result<> listed(WebDav::Client& client, const WebDav::Path& path);
    // A folder whose listed content went: answered as the watch answered (a
    // 404 is error 5), for the removal to settle with a listing of its own.
    static WebDav::Result<> emptiedFolder(WebDav::Client& client, const WebDav::Path& folder);
    // An audio file a plan no longer keeps: a 404 counts as gone only when a
    // listing of its folder taken then shows the folder without the file;
    // otherwise it is a failure (error 4), or the listing's lost link.
    static WebDav::Result<> planned(WebDav::Client& client, const WebDav::Path& file);
    // What a failed upload may have left of its file, best effort: the
    // answer is not looked at, as the next reading settles the folder.
    static void partialUpload(WebDav::Client& client, const WebDav::Path& file);

private:
    static WebDav::Result<> send(WebDav::Client& client, const WebDav::Path& path);
    // The delete's answer, with a 404 taken as what it proves.
    static WebDav::Result<> proven(const WebDav::Result<>& deleted, PathRecord::DeleteGround ground,
                                   PathRecord::ListingAfter after = PathRecord::ListingAfter::None);
};

}  // namespace Music
