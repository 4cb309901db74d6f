#include "music/sync/watchlibrary/WholeUploads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Music::UploadRecord;
using Strings = std::vector<std::string>;

const std::string folder = "/personal/fa";

UploadRecord::Upload upload(const std::string& key, int64_t size, const Strings& entries,
                            const std::string& playlist = "pl-1") {
    UploadRecord::Upload sent;
    sent.path = folder + "/" + key + ".sbc";
    sent.size = size;
    sent.key = key;
    sent.sourcePaths = entries;
    sent.playlistName = "Alpha of " + playlist;
    sent.identity = Music::PlaylistIdentity("machine", playlist, "database");
    return sent;
}

// The folder's listing: each audio file at the length the watch took.
WebDav::FolderContent listing(const std::vector<std::pair<std::string, uint64_t>>& files) {
    WebDav::FolderContent content;
    content.folder = std::make_shared<WebDav::ObjectInfo>();
    content.folder->path = folder;
    content.folder->isCollection = true;
    for (const auto& [key, length] : files) {
        content.children.push_back(std::make_shared<WebDav::ObjectInfo>());
        content.children.back()->path = folder + "/" + key + ".sbc";
        content.children.back()->contentLength = length;
    }
    return content;
}

// "entry key" per item, "entry -" for an item without a track.
Strings itemsOf(const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
    Strings items;
    for (const auto& item : playlist->items)
        items.push_back(item->id.key + " " + (item->track ? item->track->key() : "-"));
    return items;
}

// One file is the track of several entries, and an entry sent again takes
// the later whole file; a cut or unlisted upload, or one of another
// playlist, lists nothing.
TEST(WholeUploadsTest, EachEntryTakesItsLastWholeUpload) {
    const Music::WholeUploads whole(
        {
            upload("other", 10, {"/m/Other.mp3"}, "pl-2"),
            upload("k1", 100, {"/m/One.mp3", "/m/One copy.mp3", "/m/One again.mp3"}),
            upload("k2", 200, {"/m/Two.mp3"}),
            upload("k3", 300, {"/m/One copy.mp3"}),
            upload("cut", 401, {"/m/One.mp3"}),
            upload("gone", 500, {"/m/Gone.mp3"}),
        },
        listing({{"other", 10}, {"k1", 100}, {"k2", 200}, {"k3", 300}, {"cut", 400}}));

    // Without a playlist file: the entries in the order of their first upload.
    const auto rebuilt = whole.place(nullptr, folder + "/playlist.jspf");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->description.name, "Alpha of pl-1");
    EXPECT_EQ(rebuilt->remotePath, folder + "/playlist.jspf");
    EXPECT_EQ(itemsOf(rebuilt),
              (Strings{"/m/One.mp3 k1", "/m/One copy.mp3 k3", "/m/One again.mp3 k1", "/m/Two.mp3 k2"}));

    // Into a playlist file: only its entries without a file on the watch.
    Music::RemotePlaylist::Builder builder;
    builder.setRemotePath(folder + "/playlist.jspf");
    Music::RemoteTrack::Builder present;
    present.setKey("k9");
    present.setPath(folder + "/k9.sbc", true);
    builder.content()->addItem("/m/One again.mp3", present.build());
    builder.content()->addItem("/m/One copy.mp3", nullptr);
    builder.content()->addItem("/m/Gone.mp3", nullptr);
    builder.content()->addItem("/m/One.mp3", nullptr);
    const auto placed = whole.place(builder.build(), folder + "/playlist.jspf");
    ASSERT_TRUE(placed);
    EXPECT_EQ(itemsOf(placed),
              (Strings{"/m/One again.mp3 k9", "/m/One copy.mp3 k3", "/m/Gone.mp3 -", "/m/One.mp3 k1"}));
}

}  // namespace
