#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include <cstddef>
#include <set>
#include <string>

namespace librarycheck {

// What one library knows of the watch's files beside a listing: the
// playlist files it read whole, those it wrote itself before the listing,
// and those the master it read whole names. A listing that leaves out a
// playlist file so known (or the folder of one) is a lie the library can
// tell from the truth; only a listing that leaves out what it has no other
// word of excuses what it then does.
class Evidence {
public:
    explicit Evidence(bool foldCase = false) : foldCase_(foldCase) {}

    // The folders whose listings in the phase left out a child the library
    // had no other evidence of. The phase's reads and writes become the
    // library's evidence for its later phases.
    std::set<std::string> misListedWithout(const PhaseRecord& phase);
    // The playlist folders a listing left out, or left the playlist file of
    // out, where the library had the evidence to tell.
    const std::set<std::string>& toldApart() const { return toldApart_; }

private:
    std::string spelt(std::string path) const;
    // Whether the phase reads the file whole after the listing at this
    // index before the library writes or deletes it: that read shows the
    // file the listing left out. One after a write of its own reads back
    // the library's copy, made on the listing's word, and shows nothing of
    // what the listing left out.
    bool readAsListed(const PhaseRecord& phase, size_t listing, const std::string& file) const;

    bool foldCase_;
    std::set<std::string> known_;
    std::set<std::string> toldApart_;
};

}  // namespace librarycheck
