#pragma once

#include "webdav/Client.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Music {

// The listed files whose DELETE the watch answered with a failure. Such an
// answer proves nothing: the watch may have carried the delete out all the
// same. A listing of their folders taken after the deletes decides: a file
// it shows is still held, outside any playlist; one it does not show is
// gone once its own request answers 404 too. A file whose folder cannot be
// listed, or whose own request fails, stays counted, so that its room stays
// reserved, and in doubt until the next reading settles it.
class RefusedDeletes {
public:
    void add(const WebDav::ObjectInfo& file);
    bool empty() const { return files_.empty(); }

    // Lists each folder once, and asks for each file its listing leaves
    // out. A lost link ends it and is answered; any other failure leaves
    // the file in doubt.
    WebDav::Result<> settle(WebDav::Client& client);

    // The bytes of the files the watch still holds, or may hold: those not
    // yet settled count too.
    uint64_t heldBytes() const;
    // The same files by path, with their listed lengths.
    std::map<std::string, uint64_t> heldFiles() const;
    // The files that no listing settled.
    std::set<std::string> inDoubt() const;
    // The bytes of the files a listing showed gone: the watch carried their
    // delete out all the same.
    uint64_t goneBytes() const { return goneBytes_; }

private:
    struct File {
        WebDav::Path path;
        uint64_t bytes = 0;
    };

    // A file the listing of its folder left out: gone, held or in doubt as
    // its own request answers. A lost link is answered, the file unsettled.
    WebDav::Result<> settleLeftOut(WebDav::Client& client, const File& file);

    std::vector<File> files_;
    // By path: the files a listing showed still there, or that none could
    // settle.
    std::map<std::string, uint64_t> held_;
    uint64_t goneBytes_ = 0;
    std::set<std::string> inDoubt_;
};

}  // namespace Music
