/*
 * Checks the reader of iTunes library exports and the playlist and track objects it builds. Small
 * helpers assemble the XML text, writeLibrary puts it on disk, load parses it into tables, and
 * playlistsOf collects what visitPlaylists then offers. A successful load fills the tables and a
 * failed one leaves the earlier contents, which several tests rely on. For syntax, text and
 * encoding, pugixml serves as the reference: the same bytes go to both readers and the results
 * must agree. The last two tests pass dictionaries straight to the create functions, without any
 * XML.
 */
#include "music/library/MVITunesLibrary.h"

#include "ITunesEntryBytes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The id appears twice, as the key of the entry and as its Track ID. The body is raw XML, so
// callers must escape their own text, except where bad markup is the point.
std::string track(const std::string& id, const std::string& body) {
    return "<key>" + id + "</key><dict><key>Track ID</key><integer>" + id + "</integer>" + body +
           "</dict>\n";
}

std::string fileTrack(const std::string& id, const std::string& extra = std::string()) {
    return track(id, "<key>Persistent ID</key><string>T" + id +
                         "</string><key>Track Type</key><string>File</string>"
                         "<key>Location</key><string>file:///music/" + id + ".mp3</string>" + extra);
}

// Items refer to tracks by Track ID, not by persistent id. An empty list leaves out the Playlist
// Items key altogether instead of writing an empty array.
std::string playlist(const std::string& id, const std::string& body, const std::vector<std::string>& items) {
    std::string text = "<dict><key>Playlist ID</key><integer>" + id + "</integer>" + body;
    if (!items.empty()) {
        text += "<key>Playlist Items</key><array>";
        for (const std::string& item : items)
            text += "<dict><key>Track ID</key><integer>" + item + "</integer></dict>";
        text += "</array>";
    }
    return text + "</dict>\n";
}

std::string persistent(const std::string& id, const std::string& name) {
    return "<key>Playlist Persistent ID</key><string>" + id + "</string><key>Name</key><string>" + name +
           "</string>";
}

// Tracks is a dict of id and entry pairs while Playlists is a plain array of dicts; the reader has
// to handle both shapes.
std::string plist(const std::string& tracks, const std::string& playlists) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Major Version</key><integer>1</integer>"
           "<key>Tracks</key><dict>\n" + tracks + "</dict>"
           "<key>Playlists</key><array>\n" + playlists + "</array></dict></plist>\n";
}

// The path is fixed, so a second call in one test replaces the file. A library loaded earlier is
// unaffected, as it has its own tables.
std::string writeLibrary(const std::string& xml) {
    const std::string path = testsupport::rootPath("lib/iTunes Music Library.xml");
    testsupport::writeFile(path, xml);
    return path;
}

std::vector<std::unique_ptr<MVITunesPlaylist>> playlistsOf(const MVITunesLibrary& library) {
    std::vector<std::unique_ptr<MVITunesPlaylist>> list;
    // The visitor receives ownership of each playlist, and returning true keeps the visit going to
    // the next one.
    library.visitPlaylists([&list](std::unique_ptr<MVITunesPlaylist> playlist) {
        list.push_back(std::move(playlist));
        return true;
    });
    return list;
}

std::vector<std::string> namesOf(const std::vector<std::unique_ptr<MVITunesPlaylist>>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back(entry->name());
    return names;
}

TEST(MVITunesLibrary, OffersUserPlaylistsWithTheirFileTracksInItemOrder) {
    // Tracks 1, 2 and 7 qualify. Track 3 is a stream, 4 and 5 are video, and 6 has an empty
    // location. The type is written both as File and as file, and either spelling must count.
    const std::string tracks =
        fileTrack("1", "<key>Name</key><string>One &amp; Only</string><key>Artist</key><string>A</string>"
                       "<key>Album</key><string>B</string><key>Total Time</key><integer>215000</integer>") +
        fileTrack("2") +
        track("3", "<key>Persistent ID</key><string>T3</string><key>Track Type</key><string>URL</string>"
                   "<key>Location</key><string>http://radio/stream</string>") +
        fileTrack("4", "<key>Has Video</key><true/>") + fileTrack("5", "<key>Movie</key><true/>") +
        track("6", "<key>Persistent ID</key><string>T6</string><key>Track Type</key><string>file</string>"
                   "<key>Location</key><string></string>") +
        track("7", "<key>Persistent ID</key><string>T7</string><key>Track Type</key><string>file</string>"
                   "<key>Location</key><string>file:///C:/Music/a%20b.mp3</string>");
    // Four of the ten are offered: 9, 10, 16 and 18. The others are the master list, a hidden one,
    // a folder, kinds 205 and 4, and one without a persistent id. Number 18 shows that a missing
    // name is no obstacle, and 16 that neither a kind of 206 nor an absent item list is.
    const std::string playlists =
        playlist("9", persistent("P9", "Nine"), {"2", "1", "404", "7", "1"}) +
        playlist("10", persistent("P10", "Ten"), {"3", "4", "5", "6"}) +
        playlist("11", persistent("PM", "Library") + "<key>Master</key><true/>", {"1"}) +
        playlist("12", persistent("PV", "Hidden") + "<key>Visible</key><false/>", {"1"}) +
        playlist("13", persistent("PF", "Folder") + "<key>Folder</key><true/>", {"1"}) +
        playlist("14", persistent("PK", "Purchased") + "<key>Distinguished Kind</key><integer>205</integer>", {"1"}) +
        playlist("15", persistent("PK4", "Music") + "<key>Distinguished Kind</key><integer>4</integer>", {"1"}) +
        playlist("16", persistent("PK6", "Voice") + "<key>Distinguished Kind</key><integer>206</integer>", {}) +
        playlist("17", "<key>Name</key><string>No id</string>", {"1"}) +
        playlist("18", "<key>Playlist Persistent ID</key><string>PN</string>", {"2"});

    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(tracks, playlists))));
    // Only the tracks that a playlist can offer are kept: 1, 2 and 7.
    EXPECT_EQ(library.tracks.size(), 3u);
    // The playlist table keeps all ten, unlike the track table: which playlists to offer is
    // decided when they are visited.
    EXPECT_EQ(library.playlists.size(), 10u);

    const auto list = playlistsOf(library);
    // Ordered by the id text: "10" comes before "9".
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Ten", "Voice", "", "Nine"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->persistentId, "P10");
    // All four items of this playlist name tracks that were not kept. It is still offered, just
    // without tracks.
    EXPECT_TRUE(list[0]->tracks().empty());
    EXPECT_EQ(list[2]->persistentId, "PN");

    const auto nine = list[3]->tracks();
    std::vector<std::string> ids;
    for (const auto& entry : nine)
        ids.push_back(entry->persistentId);
    // Item 404 names no track and is skipped without disturbing the order of the rest; the
    // repeated item 1 stays in both places.
    EXPECT_EQ(ids, (std::vector<std::string>{"T2", "T1", "T7", "T1"}));
    // Both entries for track 1 are the same object, not two equal copies.
    EXPECT_EQ(nine[1], nine[3]);
    EXPECT_EQ(nine[1]->name(), "One & Only");
    EXPECT_EQ(nine[1]->artist(), "A");
    EXPECT_EQ(nine[1]->album(), "B");
    EXPECT_EQ(nine[1]->totalTime, 215000);
    EXPECT_EQ(nine[0]->totalTime, 0);
    EXPECT_EQ(nine[0]->name(), "");
    // The location is passed on exactly as written, with %20 left undecoded.
    EXPECT_EQ(nine[2]->location(), "file:///C:/Music/a%20b.mp3");
}

// A damaged export can name one track with long texts in thousands of
// entries, in several playlists: they all share the track, so that what
// they hold stays within the file's bytes.
TEST(MVITunesLibrary, EntriesNamingOneTrackShareItWhateverTheyRepeat) {
    // The two playlists hold 2000 entries for a track whose name is 64 KiB long. One copy of the
    // name for each entry would come to 125 MiB.
    const std::vector<std::string> items(1000, "1");
    const std::string xml =
        plist(fileTrack("1", "<key>Name</key><string>" + std::string(64 * 1024, 'n') + "</string>"),
              playlist("1", persistent("P1", "One"), items) + playlist("2", persistent("P2", "Two"), items));
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(xml)));
    const auto list = playlistsOf(library);
    ASSERT_EQ(list.size(), 2u);
    itunestest::EntryBytes held;
    for (const auto& built : list) {
        EXPECT_EQ(built->tracks().size(), items.size());
        held.add(*built);
    }
    // The first entry of one playlist and the last of the other are the same object, so sharing
    // reaches across playlists.
    EXPECT_EQ(list[0]->tracks().front(), list[1]->tracks().back());
    // An item takes 52 bytes of XML, so the file is about 170 KB: 2000 items plus one name. The
    // bound leaves room for a single copy of the name, not for a third.
    EXPECT_LT(held.bytes(), xml.size());
}

// Three failures follow one good load on the same object: XML that ends inside open elements, a
// path with no file, and a directory. The counts afterwards must be those of the good load, so the
// tables may not be cleared before a new file has been read through.
TEST(MVITunesLibrary, UnreadableOrMalformedFileFailsAndKeepsTheTables) {
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1"), playlist("1", persistent("P", "L"), {"1"})))));

    const std::string broken = testsupport::rootPath("broken.xml");
    testsupport::writeFile(broken, "<plist><dict><key>Tracks</key><dict>");
    EXPECT_FALSE(library.load(broken));
    EXPECT_FALSE(library.load(testsupport::rootPath("missing.xml")));
    EXPECT_FALSE(library.load(testsupport::root()));
    EXPECT_EQ(library.tracks.size(), 1u);
    EXPECT_EQ(library.playlists.size(), 1u);
    EXPECT_EQ(playlistsOf(library).size(), 1u);
}

TEST(MVITunesLibrary, MissingSectionsOrWrongShapesGiveEmptyTables) {
    // All of these are well-formed XML, so load succeeds, but the content is not what the sections
    // call for: no sections, array and dict swapped, keys without values, a track entry introduced
    // by an integer instead of a key, and a Playlist ID given as a string.
    const std::vector<std::string> documents = {
        "<plist><dict><key>Major Version</key><integer>1</integer></dict></plist>",
        "<plist><dict><key>Tracks</key><array/><key>Playlists</key><dict/></dict></plist>",
        "<plist><dict><key>Tracks</key><dict><key>1</key></dict><key>Playlists</key></dict></plist>",
        "<plist><dict><key>Tracks</key><dict><integer>1</integer><dict><key>Persistent ID</key>"
        "<string>T</string></dict></dict><key>Playlists</key><array><dict><key>Playlist ID</key>"
        "<string>1</string></dict></array></dict></plist>",
    };
    for (const std::string& document : documents) {
        // A new library for each document, so that empty tables come from this load and are not
        // left from the one before.
        MVITunesLibrary library;
        ASSERT_TRUE(library.load(writeLibrary(document))) << document;
        EXPECT_TRUE(library.playlists.empty()) << document;
        EXPECT_TRUE(playlistsOf(library).empty()) << document;
        EXPECT_TRUE(library.tracks.empty()) << document;
    }
}

TEST(MVITunesLibrary, NamesThatSpellSectionKeysDoNotHideTheSections) {
    // Playlists and Tracks appear here as a name and an album, which are string values. Matching
    // on the text alone, without regard to element and depth, would take them for the sections.
    const std::string tracks = track("1", "<key>Persistent ID</key><string>T1</string><key>Name</key>"
                                          "<string>Playlists</string><key>Album</key><string>Tracks</string>"
                                          "<key>Track Type</key><string>File</string><key>Location</key>"
                                          "<string>file:///m/1.mp3</string>") +
                             // A track field spelled like the section, with a value of the section's shape.
                             track("2", "<key>Playlists</key><array><dict/></array>");
    const std::string playlists =
        playlist("7", "<key>Name</key><string>Playlist ID</string><key>Playlist Persistent ID</key>"
                      "<string>P7</string>",
                 {"1"});
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(tracks, playlists))));
    // Track 2, read as a track and not as the section, offers nothing.
    EXPECT_EQ(library.tracks.size(), 1u);
    const auto list = playlistsOf(library);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->persistentId, "P7");
    ASSERT_EQ(list[0]->tracks().size(), 1u);
    // The text that spells a section key must still arrive as ordinary data.
    EXPECT_EQ(list[0]->tracks()[0]->album(), "Tracks");
}

TEST(MVITunesLibrary, RepeatedPlaylistIdKeepsTheLaterPlaylistWithOnlyItsItems) {
    const std::string playlists = playlist("5", persistent("PA", "First"), {"1"}) +
                                  playlist("5", persistent("PB", "Second"), {"2"});
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1") + fileTrack("2"), playlists))));
    const auto list = playlistsOf(library);
    // Both entries carry id 5, so one playlist remains. Its items are replaced, not appended: the
    // result is T2 alone, not T1 followed by T2.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name(), "Second");
    ASSERT_EQ(list[0]->tracks().size(), 1u);
    EXPECT_EQ(list[0]->tracks()[0]->persistentId, "T2");
}

// Each array after a "Playlist Items" key is taken once, however often the
// key repeats before it.
TEST(MVITunesLibrary, RepeatedItemsKeysTakeTheirArrayOnce) {
    const std::string key = "<key>Playlist Items</key>";
    const std::string one = "<array><dict><key>Track ID</key><integer>1</integer></dict></array>";
    const std::string two = "<array><dict><key>Track ID</key><integer>2</integer></dict></array>";
    struct Case {
        std::string items;
        std::vector<std::string> expected;
    };
    // A key whose value is not an array goes on waiting for one, even past other keys, as in the
    // last case, and repeated keys wait for the same array. An array uses up the wait, so the
    // second array of the last case belongs to no key and is ignored. Arrays that each follow a
    // key of their own add up, which gives T1 twice in the third case.
    const Case cases[] = {
        {key + "<string/>" + key + "<string/>" + key + one, {"T1"}},
        {key + "<true/>" + key + "<integer>3</integer>" + key + "<dict/>" + one, {"T1"}},
        {key + one + key + one, {"T1", "T1"}},
        {key + one + key + "<string/>" + key + two, {"T1", "T2"}},
        {key + one + key + "<string/>", {"T1"}},
        {key + "<string/><key>Name</key><string>L</string>" + one + one, {"T1"}},
    };
    for (const Case& c : cases) {
        const std::string playlists = "<dict><key>Playlist ID</key><integer>1</integer>" + persistent("P", "L") +
                                      c.items + "</dict>";
        MVITunesLibrary library;
        ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1") + fileTrack("2"), playlists)))) << c.items;
        const auto list = playlistsOf(library);
        ASSERT_EQ(list.size(), 1u) << c.items;
        std::vector<std::string> ids;
        for (const auto& entry : list[0]->tracks())
            ids.push_back(entry->persistentId);
        EXPECT_EQ(ids, c.expected) << c.items;
    }
}

TEST(MVITunesLibrary, DeeplyNestedFileLoadsWithoutExhaustingTheStack) {
    // A reader that recurses once for each level would need 200000 nested calls for this document.
    const int depth = 200000;
    std::string xml = "<plist><dict><key>Junk</key>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    // The real sections come after the nested part, so they are found only if the reader climbs
    // back to exactly the level where it started.
    xml += "<key>Tracks</key><dict>" + fileTrack("1") + "</dict><key>Playlists</key><array>" +
           playlist("1", persistent("P", "L"), {"1"}) + "</array></dict></plist>";
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(xml)));
    EXPECT_EQ(playlistsOf(library).size(), 1u);
}

// The export is read as a stream now; a tree parser's verdict and texts
// are what it must still give.
TEST(MVITunesLibrary, RefusesTheDocumentsATreeParserRefusesAndKeepsItsTables) {
    const std::string good = plist(fileTrack("1"), playlist("1", persistent("P", "L"), {"1"}));
    // The list holds no expected verdicts, because the tree parser supplies them below. Cutting 9
    // characters from the good document removes exactly the closing plist tag and its newline. The
    // entries with a NUL byte state their length, 7 + 1 + 8 = 16 for the first, as a plain literal
    // would end at the NUL.
    const std::string documents[] = {
        "",
        "   \n",
        "<?xml version=\"1.0\"?>",
        "<!-- only a comment -->",
        "text only",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 9),
        "<plist><dict></plist>",
        "<plist><dict></dict></plist></plist>",
        "<plist><dict></dicts></plist>",
        "<plist></plist ",
        "<plist>< dict/></plist>",
        "<plist><1/></plist>",
        "<plist><dict/ ></plist>",
        "<plist version=1.0></plist>",
        "<plist version=\"1.0></plist>",
        "<plist version=\"1.0\"x=\"2\"></plist>",
        "<plist version></plist>",
        "<plist version = '1.0' ></plist>",
        "<plist><!- comment --></plist>",
        "<plist><!-- open comment </plist>",
        "<plist><![CDATA[open</plist>",
        "<plist><![CDAT[x]]></plist>",
        "<plist><![CDATA[a]]b]]></plist>",
        "<plist><!ELEMENT x></plist>",
        "<plist><? pi ?></plist>",
        "<plist><?pi open</plist>",
        "<plist><?xml version=\"1.0\"?></plist>",
        "<!DOCTYPE plist PUBLIC \"-//A//EN\" \"x.dtd\"><plist/>",
        "<!DOCTYPE plist [<!ENTITY a \"<>\"> <!-- > --> <?p >?> <![IGNORE[ > ]]>]><plist/>",
        "<!DOCTYPE plist [<!ENTITY a \"x>\"><plist/>",
        "<!DOCTYPE plist \"open><plist/>",
        "<plist><!DOCTYPE x></plist>",
        "<plist>a &bogus; &#; &#x; &#12 & b</plist>",
        "<plist/><second/>",
        "<plist/>trailing text",
        std::string("<plist>\0</plist>", 16),
        std::string("<plist/>\0garbage<", 17),
        "\xEF\xBB\xBF<plist/>",
        "<a:b-c.d_e\xC3\xA9></a:b-c.d_e\xC3\xA9>",
    };
    for (const std::string& document : documents) {
        pugi::xml_document tree;
        const bool treeReads = static_cast<bool>(tree.load_buffer(document.data(), document.size()));
        MVITunesLibrary library;
        // A good load comes first each time, so that a refused document has known contents to
        // leave alone: one track and one playlist.
        ASSERT_TRUE(library.load(writeLibrary(good)));
        EXPECT_EQ(library.load(writeLibrary(document)), treeReads) << document;
        // For an accepted document the agreement of the verdicts is enough here; the tables are
        // checked when it was refused.
        if (!treeReads) {
            EXPECT_EQ(library.tracks.size(), 1u) << document;
            EXPECT_EQ(playlistsOf(library).size(), 1u) << document;
        }
    }
}

// What a tree parser gives as the first text of <string>text</string>.
std::string treeText(const std::string& text) {
    const std::string xml = "<string>" + text + "</string>";
    pugi::xml_document tree;
    if (!tree.load_buffer(xml.data(), xml.size()))
        return "(refused)";
    // Takes the first text or CDATA node and ignores what follows, so a comment in the middle cuts
    // the result: a, comment, b gives just a. Elements in front are passed over, but an empty
    // CDATA section counts as the first text and gives an empty string.
    for (pugi::xml_node child = tree.first_child().first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return std::string();
}

TEST(MVITunesLibrary, ReadsTextsAsATreeParserReadsThem) {
    // Among the cases are entities that are unknown or incomplete, white space alone, mixed line
    // ends, and a zero character reference, after which the reference value ends because it is
    // read as a C string.
    const std::string texts[] = {
        "One &amp; Only &lt;&gt;&quot;&apos;",
        "a<!-- between -->b",
        "<![CDATA[x<y&amp;]]>z",
        "<![CDATA[]]>late",
        "<b/>late",
        "   \t",
        "&#233;&#xE9;&#x1D11E;&#X41;",
        "&bogus; &#; &#x; &#12 &amp &",
        "&#0;cut",
        "line\r\nend\rlast",
        "  spaced  ",
        "<?pi x?>after",
    };
    for (const std::string& text : texts) {
        // The expected name is computed from the same text, so the test states agreement with the
        // tree parser and not its own view of XML.
        const std::string expected = treeText(text);
        MVITunesLibrary library;
        ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1", "<key>Name</key><string>" + text + "</string>"),
                                                    playlist("1", persistent("P", "L"), {"1"})))))
            << text;
        const auto list = playlistsOf(library);
        ASSERT_EQ(list.size(), 1u) << text;
        ASSERT_EQ(list[0]->tracks().size(), 1u) << text;
        EXPECT_EQ(list[0]->tracks()[0]->name(), expected) << text;
    }
}

// The export in another encoding: each character of the text as the
// encoding writes it.
std::string encode(const std::string& utf8, const std::string& encoding) {
    // Works in two passes: the UTF-8 input is decoded to code points, then each is written in the
    // target encoding. The input must be valid UTF-8, as nothing here checks it.
    std::u32string codes;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        // The lead byte tells the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte, and the loop adds six bits for each
        // byte that follows. For C3 A9 the mask is 0x1F, leaving 3; shifted by six and joined with
        // 0x29 that makes 0xE9.
        char32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (utf8[i + k] & 0x3F);
        codes += code;
        i += length;
    }
    std::string out;
    const auto unit16 = [&](char32_t u) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        // Braces build a string of exactly two characters, so a zero byte is kept. Any name other
        // than UTF-16LE that gets this far is written high byte first.
        out += encoding == "UTF-16LE" ? std::string{low, high} : std::string{high, low};
    };
    for (const char32_t code : codes) {
        if (encoding == "latin1") {
            // Keeps the low byte, so Latin-1 text must stay within U+00FF.
            out += static_cast<char>(code);
        } else if (encoding == "UTF-32LE") {
            for (int shift = 0; shift < 32; shift += 8)
                out += static_cast<char>((code >> shift) & 0xFF);
        } else if (code >= 0x10000) {
            // Code points from 0x10000 up need a surrogate pair. U+1D11E less 0x10000 is 0xD11E,
            // whose upper bits give D834 and whose lower ten give DD1E.
            unit16(0xD800 + ((code - 0x10000) >> 10));
            unit16(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit16(code);
        }
    }
    return out;
}

TEST(MVITunesLibrary, ReadsTheEncodingsATreeParserReads) {
    struct Case {
        const char* encoding;
        std::string byteOrderMark;
        const char* declaration;
        const char* name;
    };
    // UTF-16BE comes without a byte order mark, so it has to be recognised from the first bytes of
    // the text. The UTF-32LE mark needs its explicit length because of the zeros; its first two
    // bytes alone are the UTF-16LE mark. The Latin-1 name leaves out the last character, which
    // that encoding cannot express.
    const Case cases[] = {
        {"UTF-16LE", "\xFF\xFE", "", "Caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"UTF-16BE", "", "", "Caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"UTF-32LE", std::string("\xFF\xFE\0\0", 4), "", "Caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"latin1", "", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // Built by hand instead of with plist, which would put a UTF-8 declaration in front.
        const std::string xml = std::string(c.declaration) + "<plist><dict><key>Tracks</key><dict>" + fileTrack("1") +
                                "</dict><key>Playlists</key><array>" + playlist("1", persistent("P", c.name), {"1"}) +
                                "</array></dict></plist>";
        MVITunesLibrary library;
        // The mark is already in bytes, so it goes in front of the encoded text and not through
        // encode.
        ASSERT_TRUE(library.load(writeLibrary(c.byteOrderMark + encode(xml, c.encoding)))) << c.encoding;
        const auto list = playlistsOf(library);
        ASSERT_EQ(list.size(), 1u) << c.encoding;
        EXPECT_EQ(list[0]->name(), c.name) << c.encoding;
        EXPECT_EQ(list[0]->tracks().size(), 1u) << c.encoding;
    }
}

// A name written in Latin-1 comes out as the tree parser decodes it, by
// the declaration's encoding as that parser reads the declaration.
TEST(MVITunesLibrary, GuessesADeclaredEncodingAsATreeParserDoes) {
    // A mebibyte of spaces, as much as the reader takes at once, pushes whatever follows it into a
    // later piece.
    const std::string pastFirstPiece(1 << 20, ' ');
    struct Case {
        std::string declaration;
        bool latin1;
    };
    // In the fourth case the text before en is 19 characters plus 1048576 - 20 spaces, 1048575 in
    // all. The e is therefore the last byte of the first piece and the n the first byte of the
    // next.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true},
        {"<?xml\tencoding = 'LATIN1' ?>", true},
        {"<?xml version=\"1.0\"" + pastFirstPiece + "encoding=\"latin1\"?>", true},
        // "en" cut by the first piece's end, and not the start of "encoding".
        {"<?xml version=\"1.0\"" + pastFirstPiece.substr(20) + "en" + pastFirstPiece + "encoding=\"latin1\"?>", false},
        {"<?xml gen=\"x\" encoding=\"latin1\"?>", false},
        {"<?xmlfoo encoding=\"latin1\"?>", false},
        {"<?xml version=\"1.0?\" encoding=\"latin1\"?>", false},
        {"<?xml encoding=\"latin1 \"?>", false},
        {"<?xml encoding=\"latin1'?>", false},
        {"<?xml encoding=\"latin-1\"?>", false},
        {"<?xml encoding=latin1?>", false},
        {"<?xml version=\"1.0\"?><!-- encoding=\"latin1\" -->", false},
    };
    const std::string latin1Name = "Caf\xE9";
    for (const Case& c : cases) {
        const std::string xml = c.declaration + "<plist><dict><key>Tracks</key><dict>" + fileTrack("1") +
                                "</dict><key>Playlists</key><array>" +
                                playlist("1", persistent("P", latin1Name), {"1"}) + "</array></dict></plist>";
        // With Latin-1 recognised, the byte E9 becomes the two UTF-8 bytes C3 A9. Otherwise it is
        // passed through as the single byte it was.
        const std::string expected = c.latin1 ? "Caf\xC3\xA9" : latin1Name;
        pugi::xml_document tree;
        // The table is first held against the tree parser itself, so a wrong entry shows up as
        // such and not as a fault of the library. Messages show 40 characters because some
        // declarations are over a mebibyte long.
        ASSERT_TRUE(tree.load_buffer(xml.data(), xml.size())) << c.declaration.substr(0, 40);
        // The file track has no Name key, so the first one in the document belongs to the
        // playlist.
        ASSERT_EQ(tree.select_node("//key[.='Name']").node().next_sibling().text().as_string(), expected)
            << c.declaration.substr(0, 40);

        MVITunesLibrary library;
        ASSERT_TRUE(library.load(writeLibrary(xml))) << c.declaration.substr(0, 40);
        const auto list = playlistsOf(library);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->name(), expected) << c.declaration.substr(0, 40);
    }
}

// The reader takes the file a mebibyte at a time: an entity, a character
// and a surrogate pair cut by the end of a piece must come out whole.
TEST(MVITunesLibrary, TextsCutByTheEndOfAReadPieceStayWhole) {
    // Has to equal the size of the reader's pieces; with another value the cuts would fall
    // elsewhere and the test would prove nothing.
    const size_t piece = 1 << 20;
    const std::string head =
        "<plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Persistent ID</key><string>T1</string>"
        "<key>Track Type</key><string>File</string><key>Location</key><string>file:///m/1.mp3</string>"
        "<key>Name</key><string>";
    // In UTF-8 this is 5 + 2 + 4 = 11 bytes, in UTF-16 it is 5 + 1 + 2 = 8 units. A cut after 2
    // splits the entity in both. In UTF-8, 6 splits the second character and 8 and 10 the last
    // one; in UTF-16, 7 falls between the two surrogates.
    const std::string name = "&amp;\xC3\xA9\xF0\x9D\x84\x9E";
    const std::string tail = "</string></dict></dict><key>Playlists</key><array>" +
                             playlist("1", persistent("P", "L"), {"1"}) + "</array></dict></plist>";
    for (const std::string encoding : {"UTF-8", "UTF-16LE"}) {
        const bool wide = encoding != "UTF-8";
        const std::string byteOrderMark = wide ? "\xFF\xFE" : "";
        // The name's first units end the first piece: a comment in front
        // pads the head to just that length.
        for (const size_t inFirstPiece : {2, 6, 7, 8, 10}) {
            // How many units must stand before the name. In UTF-16 the two bytes of the mark come
            // off first: (1048576 - 2) / 2 = 524287, less the part of the name that belongs to the
            // first piece.
            const size_t units = (piece - byteOrderMark.size()) / (wide ? 2 : 1) - inFirstPiece;
            // The 7 is the length of the comment's own delimiters, 4 + 3, so comment and head
            // together fill exactly the computed units.
            const std::string xml = "<!--" + std::string(units - head.size() - 7, 'x') + "-->" + head + name + tail;
            MVITunesLibrary library;
            ASSERT_TRUE(library.load(writeLibrary(byteOrderMark + (wide ? encode(xml, encoding) : xml))))
                << encoding << " " << inFirstPiece;
            const auto list = playlistsOf(library);
            ASSERT_EQ(list.size(), 1u);
            ASSERT_EQ(list[0]->tracks().size(), 1u);
            EXPECT_EQ(list[0]->tracks()[0]->name(), "&\xC3\xA9\xF0\x9D\x84\x9E") << encoding << " " << inFirstPiece;
        }
    }
}

struct PlaylistCase {
    const char* what;
    // Laid over a dictionary that is offered as it stands, so the verdict of a case depends on
    // these entries alone.
    MVITunesPlaylist::Dictionary extra;
    bool offered;
};

TEST(MVITunesPlaylist, FlagsAndKindsDecideWhetherAPlaylistIsOffered) {
    // A flag counts as set for true in any case shown here or for a number other than zero, signs
    // allowed, so -0 is unset. Text that is neither reads as unset, which works out differently by
    // key: Master with yes is still offered, Visible with yes is hidden. A kind that is not wholly
    // a number, like 4a, is treated as no obstacle.
    const PlaylistCase cases[] = {
        {"plain", {}, true},
        {"master 1", {{"Master", "1"}}, false},
        {"master +1", {{"Master", "+1"}}, false},
        {"master TRUE element", {{"Master", "TRUE"}}, false},
        {"master false", {{"Master", "false"}}, true},
        {"master not a flag", {{"Master", "yes"}}, true},
        {"visible true", {{"Visible", "true"}}, true},
        {"visible 0", {{"Visible", "0"}}, false},
        {"visible not a flag", {{"Visible", "yes"}}, false},
        {"folder true", {{"Folder", "true"}}, false},
        {"folder -0", {{"Folder", "-0"}}, true},
        {"kind 200", {{"Distinguished Kind", "200"}}, true},
        {"kind 204", {{"Distinguished Kind", "204"}}, true},
        {"kind 205", {{"Distinguished Kind", "205"}}, false},
        {"kind -4", {{"Distinguished Kind", "-4"}}, false},
        {"kind not a number", {{"Distinguished Kind", "4a"}}, true},
        {"empty persistent id", {{"Playlist Persistent ID", ""}}, false},
    };
    for (const PlaylistCase& c : cases) {
        MVITunesPlaylist::Dictionary dictionary{{"Playlist Persistent ID", "P"}, {"Name", "N"}};
        // Assignment replaces a key that is already there, which is how the last case empties the
        // persistent id.
        for (const auto& entry : c.extra)
            dictionary[entry.first] = entry.second;
        EXPECT_EQ(MVITunesPlaylist::create({}, dictionary, {}) != nullptr, c.offered) << c.what;
    }
    // Without a persistent id there is no playlist, even when no flag or kind speaks against it.
    EXPECT_EQ(MVITunesPlaylist::create({}, {}, {}), nullptr);
}

TEST(MVITunesTrack, TotalTimeIsADecimalNumberThatFitsOrZero) {
    // The whole text must be a number: 12abc gives 0, not 12. A value too large for an int also
    // gives 0 instead of wrapping or being clamped, while a negative one is kept.
    const std::pair<const char*, int> cases[] = {
        {"215000", 215000}, {"+5", 5}, {"-5", -5}, {"", 0}, {"12abc", 0}, {"99999999999", 0}, {"+", 0},
    };
    for (const auto& c : cases) {
        const auto created = MVITunesTrack::create({{"Persistent ID", "T"},
                                                    {"Track Type", "File"},
                                                    {"Location", "file:///m/a.mp3"},
                                                    {"Total Time", c.first}});
        // A bad time costs the track its duration, not its existence.
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->totalTime, c.second) << c.first;
    }
    // The persistent id, by contrast, is required: type and location are valid here, and still no
    // track is made.
    EXPECT_EQ(MVITunesTrack::create({{"Track Type", "File"}, {"Location", "file:///m/a.mp3"}}), nullptr);
}

}  // namespace
