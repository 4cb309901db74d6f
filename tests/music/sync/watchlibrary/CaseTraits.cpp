/*
 * Boils a library case down to a set of text labels, passing over its playlists three times and
 * then over the locked file and the faults of its world. The first pass drops a playlist that is
 * not on the watch after at most two labels, while the later passes take in every playlist.
 * Several playlists may add the same label, since the set keeps it once.
 */
#include "tests/music/sync/watchlibrary/CaseTraits.h"

#include <algorithm>

namespace librarycheck {

std::set<std::string> caseTraits(const LibraryCase& library) {
    std::set<std::string> traits;
    int invalid = 0;
    for (const PlaylistSpec& spec : library.playlists) {
        if (spec.keys.empty() && library.chosen.count(spec.identity.text))
            traits.insert("chosen without tracks");
        if (!spec.onWatch) {
            if (!spec.listed.empty())
                traits.insert("recorded uploads");
            continue;
        }
        invalid += spec.identity.isValid() ? 0 : 1;
        if (spec.duplicate)
            traits.insert("duplicates");
        if (spec.listed.size() < spec.keys.size())
            traits.insert("recorded uploads");
        // any_of is false for an empty list, so a playlist that lists nothing counts too. With
        // keys k1 and k2, only k1 listed and k1 in missingAudio, listsAFile is false and 1 < 2
        // adds the label.
        const bool listsAFile = std::any_of(spec.listed.begin(), spec.listed.end(),
                                            [&spec](const std::string& key) { return !spec.missingAudio.count(key); });
        if (!listsAFile && spec.listed.size() < spec.keys.size())
            traits.insert("no listed file beside recorded uploads " + spec.folder);
        if (library.unticked.count(spec.identity.text))
            traits.insert("unticked " + spec.folder);
        // The search does not leave out spec itself, so a duplicate with fewer listed than keys
        // gets the label on its own account, as does a playlist sharing its identity that is short
        // as well.
        for (const PlaylistSpec& other : library.playlists) {
            if (other.duplicate && other.identity.text == spec.identity.text && spec.listed.size() < spec.keys.size())
                traits.insert("copy with recorded uploads " + spec.folder);
        }
        if (!spec.missingAudio.empty())
            traits.insert("missing audio");
        if (spec.entry == PlaylistSpec::Entry::None)
            traits.insert("unnamed folder");
        else if (spec.entry != PlaylistSpec::Entry::Plain)
            traits.insert("odd master entry " + spec.folder);
    }
    for (const PlaylistSpec& spec : library.playlists) {
        if (spec.entry != PlaylistSpec::Entry::Plain && spec.entry != PlaylistSpec::Entry::None) {
            traits.insert("odd master entries");
            for (const PlaylistSpec& other : library.playlists) {
                // The label names the copy's folder, not the odd entry's. Without the validity
                // test, playlists whose invalid identities have the same text would pass for
                // copies of each other.
                if (other.folder != spec.folder && spec.identity.isValid() && other.identity.text == spec.identity.text)
                    traits.insert("copy of an odd master entry " + other.folder);
            }
        }
    }
    if (invalid > 0)
        traits.insert("invalid identity");
    if (invalid > 1)
        traits.insert("invalid identities");
    if (library.foldCase)
        traits.insert("fold case");
    if (library.masterMissing)
        traits.insert("no master");
    if (library.extraEntry)
        traits.insert("extra master entry");
    if (!library.strays.empty())
        traits.insert("strays");
    if (!library.unticked.empty())
        traits.insert("unticked");
    for (const PlaylistSpec& spec : library.playlists) {
        if (spec.otherComputer)
            traits.insert("another computer's");
        if (!spec.watchName.empty())
            traits.insert("renamed " + spec.folder);
        // Equal sizes do not prove equal keys: k1 and k3 listed against keys k1 and k2 pass the
        // size test, and only the search finds k3.
        if (spec.listed.size() > spec.keys.size() ||
            std::any_of(spec.listed.begin(), spec.listed.end(), [&spec](const std::string& key) {
                return std::find(spec.keys.begin(), spec.keys.end(), key) == spec.keys.end();
            }))
            traits.insert("removed track");
    }
    if (library.throughTheReader)
        traits.insert("through the reader");
    if (library.olderRecord)
        traits.insert("older record");
    if (library.faultyRuns > 1)
        traits.insert("second faulty run");
    if (!library.lockedFile.empty()) {
        traits.insert("locked playlist file");
        // Cut before the last slash, /personal/f2/playlist.jspf gives /personal/f2.
        traits.insert("locked playlist file " + library.lockedFile.substr(0, library.lockedFile.rfind('/')));
        if (library.world.emptiedIn)
            traits.insert("locked playlist file read empty " +
                          library.lockedFile.substr(0, library.lockedFile.rfind('/')));
    }
    const World& world = library.world;
    // Indexed by the number of the enum value, so the order must follow World::Lasting, and a new
    // value needs its text here or the lookup reads past the end.
    static const char* const kLasting[] = {"", "refused delete", "refused listing", "missing listing",
                                           "root and master 404"};
    if (world.lasting != World::Lasting::None) {
        traits.insert(std::string("lasting ") + kLasting[int(world.lasting)]);
        if (world.forGood)
            traits.insert("for good");
    }
    if (!world.unreadableBody.empty())
        traits.insert("unreadable folder");
    if (world.oddBodies)
        traits.insert("odd bodies");
    static const char* const kDamage[] = {"", "lost", "emptied", "cut", "garbled"};
    if (world.notes != World::Damage::None)
        traits.insert(std::string("notes ") + kDamage[int(world.notes)]);
    if (world.record != World::Damage::None)
        traits.insert(std::string("record ") + kDamage[int(world.record)]);
    return traits;
}

}  // namespace librarycheck
