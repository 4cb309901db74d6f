/*
 * Checks the life of a crash dump in the store: registration, state changes, archives, pruning and
 * deletion. CrashFileManager runs on a fake file layer that holds the files, records calls and
 * fails on request, so tests can assert both the resulting tree and the operations behind it. A
 * dump's state is the extension of its file name, while its side files are found by the name
 * without extension. Tests put files straight into the fake and call reload or
 * refreshDiagnosticIndex where the store must notice them. The last test covers the parsing of
 * file names, on which the rest depends.
 */
#include "diagnostics/CrashFileManager.h"

#include "diagnostics/ICrashDiagnosticLogsGenerator.h"
#include "diagnostics/ICrashLogsGenerator.h"
#include "diagnostics/IFileArchiver.h"
#include "settings/Settings.h"
#include "tests/diagnostics/FakeCrashFileIO.h"

#include <gtest/gtest.h>

#include <cstdio>

using boost::posix_time::ptime;
using boost::posix_time::seconds;

namespace {

const std::string kStore = "/store";
// Dashes separate the time, application and id in a registered name, so the id must be stored
// without its own. Left in, "1700000000-client-0f8fad5b-d9cb-..." would read back with the id
// "0f8fad5b".
const std::string kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// UTC in whole seconds, rounded down: a file stamped with now() - seconds(61) is therefore at
// least 61 seconds old, and up to one second more.
ptime now() {
    return boost::posix_time::second_clock::universal_time();
}

// Fixed times keep the order of ages independent of how fast a test runs. Text that does not parse
// makes time_from_string throw.
ptime at(const char* text) {
    return boost::posix_time::time_from_string(text);
}

class RecordingLogsGenerator : public ICrashLogsGenerator {
public:
    bool generateLogs(const std::string& targetFolder) override {
        // Recorded before the result is returned, so a call that is told to fail still shows up in
        // targets.
        targets.push_back(targetFolder);
        return succeed;
    }
    std::vector<std::string> targets;
    bool succeed = true;
};

class RecordingDiagnosticsGenerator : public ICrashDiagnosticLogsGenerator {
public:
    // Accepts the request but makes no file. The test plays the rest of the generator: it adds the
    // archive to the fake and then calls success or failure by hand.
    bool generate(const std::string& path) override {
        paths.push_back(path);
        return true;
    }
    void cancel() override {}
    // Kept public so that a test can fire the callbacks, and can see by their emptiness that the
    // store has taken them back.
    void setSuccessCallback(SuccessCallback callback) override { success = std::move(callback); }
    void setFailureCallback(FailureCallback callback) override { failure = std::move(callback); }
    std::vector<std::string> paths;
    SuccessCallback success;
    FailureCallback failure;
};

// Writes the names it was given into the archive file, through the fake.
class ListingArchiver : public IFileArchiver {
public:
    // The fixture's instance has no path and serves only as a factory; each create() returns a new
    // archiver with its own empty listing on the same fake.
    explicit ListingArchiver(FakeCrashFileIO& io, std::string path = std::string()) : io_(io), path_(std::move(path)) {}
    std::unique_ptr<IFileArchiver> create(const std::string& path) override {
        return std::make_unique<ListingArchiver>(io_, path);
    }
    bool addFile(const std::string& path) override { return add("file " + path); }
    bool addFolder(const std::string& path) override { return add("folder " + path); }
    // The only write of an archive, so every finished archive counts as one "writeFile" call. The
    // content names what was added, which lets a test compare it as plain text.
    bool close() override { return io_.writeFile(path_, listing_); }
    std::string getExtension() override { return "zip"; }

private:
    bool add(const std::string& line) {
        listing_ += line + "\n";
        return true;
    }
    FakeCrashFileIO& io_;
    std::string path_;
    std::string listing_;
};

class CrashFileManagerTest : public testing::Test {
protected:
    CrashFileManagerTest() : archiver_(io_), store_("client", kStore, &io_, &logs_, &archiver_) {
        // Runs after store_ has been constructed, so the store cannot have seen this folder while
        // it was being built.
        io_.addFolder(kStore);
    }

    // A registered dump with every side file.
    std::string addDump(const std::string& fileName, ptime created) {
        io_.addFile(kStore + "/" + fileName, "dump", created);
        // Side files hang on the name without extension: "1700000000-client-a.p" gives
        // "1700000000-client-a", hence "logs/1700000000-client-a.zip". They stay attached when a
        // state change swaps the extension. The returned name needs its extension added again to
        // make a file name.
        const std::string name = CrashDumpInfo(fileName).getName();
        for (const char* folder : {"logs", "dumps", "description"})
            io_.addFolder(kStore + "/" + folder);
        io_.addFolder(kStore + "/logs/" + name);
        io_.addFile(kStore + "/logs/" + name + "/log.txt", "log");
        io_.addFile(kStore + "/logs/" + name + ".zip", "logs zip");
        io_.addFile(kStore + "/dumps/" + name + ".dmp", "copy");
        io_.addFile(kStore + "/dumps/" + name + ".zip", "dump zip");
        io_.addFile(kStore + "/description/" + name, "text");
        return name;
    }

    std::vector<std::string> storeEntries() {
        std::vector<std::string> names;
        io_.listFolder(kStore, &names);
        return names;
    }

    // Declaration order matters: store_ receives pointers to the three members above it, so it has
    // to be constructed last and destroyed first.
    FakeCrashFileIO io_;
    RecordingLogsGenerator logs_;
    ListingArchiver archiver_;
    CrashFileManager store_;
};

}  // namespace

TEST_F(CrashFileManagerTest, ACrashIsRegisteredWithItsLogsAndText) {
    io_.addFile(kStore + "/" + kGuid + ".dmp", "raw");
    // The time in the file name is taken inside addCrashDump, so the test brackets it between two
    // readings instead of expecting one value.
    const long long before = std::stoll(CrashFileManager::currentTimeString());
    ASSERT_TRUE(store_.addCrashDump(kStore, kGuid, "ExceptionCode=0xB"));
    const long long after = std::stoll(CrashFileManager::currentTimeString());

    // The store is read again, so the values below come from the file name on disk and not from
    // anything remembered during registration.
    store_.reload();
    CrashDumpInfo pending;
    ASSERT_TRUE(store_.findFirstDump(CrashDumpState::Pending, pending));
    EXPECT_EQ("client", pending.getApplicationName());
    EXPECT_EQ("0f8fad5bd9cb469fa16570867728950e", pending.getDumpId());
    const long long seconds = std::stoll(pending.getTimeText());
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(pending.getTimeText() + "-client-0f8fad5bd9cb469fa16570867728950e.p", pending.getFileName());
    EXPECT_EQ("raw", io_.content(kStore + "/" + pending.getFileName()));
    // The raw file is moved, not copied: its content is found under the new name and the old name
    // is gone.
    EXPECT_FALSE(io_.has(kStore + "/" + kGuid + ".dmp"));
    EXPECT_EQ(std::vector<std::string>{kStore + "/" + pending.getFileName()}, io_.calls("restrictToOwner"));
    EXPECT_EQ(std::vector<std::string>{kStore + "/logs/" + pending.getName()}, logs_.targets);
    EXPECT_EQ("ExceptionCode=0xB", store_.readDescription(pending));

    CrashInfo crash;
    EXPECT_TRUE(store_.getCrashInfo(pending, crash));
    EXPECT_EQ("client", crash.applicationName);
}

TEST_F(CrashFileManagerTest, RegistrationFailures) {
    CrashDumpInfo info;
    // An empty application name becomes "undefined". The rights are restricted only after a
    // successful move, so here that call must not happen.
    EXPECT_FALSE(store_.registerDump(kStore, "missing", "", &info));
    EXPECT_EQ("undefined", info.getApplicationName()) << "the info is filled even when the move fails";
    EXPECT_TRUE(io_.calls("restrictToOwner").empty());

    io_.addFile(kStore + "/" + kGuid + ".dmp", "raw");
    // Registration goes in steps: move the dump, copy the logs, write the description. A failure
    // at the logs returns false, yet the moved dump stays in the store as Pending and is not
    // rolled back.
    logs_.succeed = false;
    EXPECT_FALSE(store_.addCrashDump(kStore, kGuid, "text")) << "the logs could not be copied";
    EXPECT_EQ(1, store_.countDumps(CrashDumpState::Pending));
    EXPECT_TRUE(io_.calls("writeFile").empty()) << "no description after a failed copy of the logs";
}

TEST_F(CrashFileManagerTest, RawDumpsLeftBehindAreRegisteredAfterAMinute) {
    // The two ages lie on either side of the one-minute limit: 30 seconds is left alone, 61 is
    // registered.
    io_.addFile(kStore + "/young-dump.dmp", "", now() - seconds(30));
    io_.addFile(kStore + "/old-dump.dmp", "", now() - seconds(61));
    EXPECT_EQ(1, store_.registerStaleDumps(10));
    store_.reload();
    CrashDumpInfo registered;
    ASSERT_TRUE(store_.findFirstDump(CrashDumpState::Pending, registered));
    EXPECT_EQ("undefined", registered.getApplicationName());
    // The dash of "old-dump" is dropped; otherwise the id would read back as just "old".
    EXPECT_EQ("olddump", registered.getDumpId());
    EXPECT_TRUE(io_.has(kStore + "/young-dump.dmp"));
    EXPECT_TRUE(logs_.targets.empty()) << "no logs for a dump of an earlier run";
}

TEST_F(CrashFileManagerTest, AtMostTheMaximumOfStaleDumpsIsRegisteredOldestNameFirst) {
    for (int i = 0; i < 12; ++i) {
        char name[32];
        // The zero padding makes name order equal to number order. All files have practically the
        // same age, so the name decides: 00 to 09 are registered, 10 and 11 stay raw.
        std::snprintf(name, sizeof(name), "/dump%02d.dmp", i);
        io_.addFile(kStore + name, "", now() - seconds(120));
    }
    EXPECT_EQ(10, store_.registerStaleDumps(10));
    store_.reload();
    EXPECT_EQ(2, store_.countDumps(CrashDumpState::Unregistered));
    EXPECT_TRUE(io_.has(kStore + "/dump10.dmp"));
    EXPECT_TRUE(io_.has(kStore + "/dump11.dmp"));
}

TEST_F(CrashFileManagerTest, TheDumpCountIsLimitedOldestFirst) {
    std::vector<std::string> oldest;
    for (int i = 0; i < 13; ++i) {
        char name[48];
        // Eight registered dumps and five raw ones, since both kinds count towards the limit. The
        // raw format uses only the first i; printf functions ignore surplus arguments.
        std::snprintf(name, sizeof(name), i < 8 ? "17000000%02d-client-id%02d.p" : "raw%02d.dmp", i, i);
        // Creation times out of name order: the age decides, not the name.
        const std::string dumpName = addDump(name, at("2024-01-05 10:00:00") + seconds((i * 7) % 13));
        // 7 and 13 share no factor, so i * 7 % 13 gives each offset from 0 to 12 exactly once: 0,
        // 7, 1, 8, 2 and so on. Offsets 0, 1 and 2 belong to i = 0, 2 and 4. Choosing by name
        // would have taken 0, 1 and 2 instead.
        if ((i * 7) % 13 < 3)
            oldest.push_back(dumpName);
    }
    // A count equal to the limit deletes nothing. With a limit of 10, 13 - 10 = 3 dumps go, and
    // the return value is the number deleted.
    EXPECT_EQ(0, store_.limitDumpCount(13));
    EXPECT_EQ(3, store_.limitDumpCount(10));
    EXPECT_EQ(10, store_.countDumps(CrashDumpState::Pending) + store_.countDumps(CrashDumpState::Unregistered));
    for (const std::string& name : oldest) {
        // tree() shows that nothing is left inside the logs folder; the next check shows that the
        // folder itself is gone.
        EXPECT_TRUE(io_.tree(kStore + "/logs/" + name).empty()) << name;
        EXPECT_FALSE(io_.has(kStore + "/logs/" + name));
        EXPECT_FALSE(io_.has(kStore + "/logs/" + name + ".zip"));
        EXPECT_FALSE(io_.has(kStore + "/dumps/" + name + ".dmp"));
        EXPECT_FALSE(io_.has(kStore + "/dumps/" + name + ".zip"));
        EXPECT_FALSE(io_.has(kStore + "/description/" + name));
    }
}

TEST_F(CrashFileManagerTest, ADumpWhoseSideFilesRemainKeepsItsFile) {
    const std::string name = addDump("1700000000-client-a.p", now());
    // A single side file refuses to go. The dump file must then be kept, because the paths of its
    // side files are derived from its name; without it the leftover description could no longer be
    // traced to a dump.
    io_.failOn("deleteFile", kStore + "/description/" + name);
    CrashDumpInfo info("1700000000-client-a.p");
    EXPECT_FALSE(store_.deleteDump(info));
    EXPECT_TRUE(io_.has(kStore + "/1700000000-client-a.p")) << "kept for a later attempt";
    EXPECT_FALSE(io_.has(kStore + "/dumps/" + name + ".zip")) << "the other side files are gone";

    CrashDumpInfo bare("1700000001-client-b.p");
    io_.addFile(kStore + "/1700000001-client-b.p", "dump");
    EXPECT_TRUE(store_.deleteDump(bare)) << "absent side files count as deleted";
}

TEST_F(CrashFileManagerTest, StateChanges) {
    io_.addFile(kStore + "/1700000000-client-a.p", "a");
    io_.addFile(kStore + "/1700000001-client-b.p", "b");
    store_.reload();
    CrashDumpInfo first;
    ASSERT_TRUE(store_.findFirstDump(CrashDumpState::Pending, first));
    // Setting the state a dump already has returns false and touches no file.
    EXPECT_FALSE(store_.setDumpState(first, CrashDumpState::Pending));
    EXPECT_TRUE(io_.calls("renameInFolder").empty());

    // The fake matches a rename by its old path. The first dump in the list fails, so the bulk
    // change has to stop before it reaches the second, and both are still Pending.
    io_.failOn("renameInFolder", kStore + "/1700000000-client-a.p");
    EXPECT_FALSE(store_.setDumpState(first, CrashDumpState::Approved));
    EXPECT_EQ(CrashDumpState::Pending, first.getState()) << "a failed rename restores the state";
    EXPECT_FALSE(store_.changeDumpsState(CrashDumpState::Pending, CrashDumpState::Approved));
    EXPECT_EQ(2, store_.countDumps(CrashDumpState::Pending)) << "the first failure stops the change";

    // Built from a file name instead of being taken from the store's list; the list must still
    // show the new state afterwards, without a reload.
    CrashDumpInfo second("1700000001-client-b.p");
    EXPECT_TRUE(store_.setDumpState(second, CrashDumpState::Approved));
    EXPECT_EQ("1700000001-client-b.a", second.getFileName());
    EXPECT_TRUE(io_.has(kStore + "/1700000001-client-b.a"));
    CrashDumpInfo listed;
    EXPECT_TRUE(store_.findFirstDump(CrashDumpState::Approved, listed)) << "the list follows the rename";
}

TEST_F(CrashFileManagerTest, ASentDumpIsPrunedRightAwayWhenNoneAreKept) {
    const std::string first = addDump("1700000000-client-a.a", now());
    const std::string second = addDump("1700000001-client-b.a", now());

    // A second manager on the same folder with untouched limits, which shows the default before
    // store_ is given its own.
    CrashFileManager keepingAll("client", kStore, &io_, &logs_, &archiver_);
    CrashDumpInfo firstInfo(first + ".a");
    EXPECT_TRUE(keepingAll.markDumpSent(firstInfo));
    EXPECT_TRUE(io_.has(kStore + "/" + first + ".s")) << "Sent dumps are kept by default";

    // Zero is the number of sent dumps to keep, so the next markDumpSent also prunes the dump that
    // the other manager left as sent. The loop below checks both.
    store_.setSentDumpLimits(0, 10);
    CrashDumpInfo secondInfo(second + ".a");
    EXPECT_TRUE(store_.markDumpSent(secondInfo));
    // The fake records the old path, here the ".a" file. The dump is thus renamed to sent first
    // and deleted afterwards, not deleted straight from Approved.
    EXPECT_EQ(kStore + "/" + second + ".a", io_.calls("renameInFolder").back()) << "marked before it is pruned";
    for (const std::string& name : {first, second}) {
        EXPECT_FALSE(io_.has(kStore + "/" + name + ".s"));
        EXPECT_FALSE(io_.has(kStore + "/dumps/" + name + ".zip"));
        EXPECT_FALSE(io_.has(kStore + "/description/" + name));
    }
    EXPECT_EQ((std::vector<std::string>{"description", "dumps", "logs"}), storeEntries());
}

TEST_F(CrashFileManagerTest, DescriptionsAndArchivesThatAreMissing) {
    CrashDumpInfo info("1700000000-client-a.p");
    EXPECT_EQ("Unknown", store_.readDescription(info));
    EXPECT_TRUE(store_.writeDescription(info, "first"));
    // The first description stands: a second write is refused and the text read back is unchanged.
    EXPECT_FALSE(store_.writeDescription(info, "second"));
    EXPECT_EQ("first", store_.readDescription(info));

    EXPECT_EQ("", store_.readCrashArchive(info)) << "no dump file";
    EXPECT_EQ("", store_.readCrashLogsArchive(info)) << "no logs";
    EXPECT_EQ("", store_.readDiagnosticArchive(info));
    CrashInfo crash;
    const ptime before = now();
    EXPECT_FALSE(store_.getCrashInfo(CrashDumpInfo("x"), crash));
    EXPECT_EQ("undefined", crash.applicationName);
    EXPECT_GE(crash.crashTime, before) << "the current time stands in";
}

TEST_F(CrashFileManagerTest, ArchivesAreMadeOnceFromTheSideFiles) {
    io_.addFile(kStore + "/1700000000-client-a.a", "dump");
    io_.addFolder(kStore + "/logs");
    io_.addFolder(kStore + "/logs/1700000000-client-a");
    CrashDumpInfo info("1700000000-client-a.a");

    // The listing is the archive's content and names what went in: the copy
    // "dumps/1700000000-client-a.dmp", made from the dump first, and not the ".a" file itself.
    EXPECT_EQ("file /store/dumps/1700000000-client-a.dmp\n", store_.readCrashArchive(info));
    EXPECT_EQ("dump", io_.content(kStore + "/dumps/1700000000-client-a.dmp"));
    // The logs folder is packed and then removed, so the second read can only be served from the
    // finished archive. That is why the number of writes stays at two.
    const std::string logs = store_.readCrashLogsArchive(info);
    EXPECT_EQ("folder /store/logs/1700000000-client-a\n", logs);
    EXPECT_FALSE(io_.has(kStore + "/logs/1700000000-client-a")) << "only the archive stays";
    EXPECT_EQ(logs, store_.readCrashLogsArchive(info));
    EXPECT_EQ(2u, io_.calls("writeFile").size()) << "the dump archive and the logs archive, each once";
}

TEST_F(CrashFileManagerTest, ADumpUsesTheOldestDiagnosticsMadeAfterIt) {
    io_.addFile(kStore + "/1700000000-client-a.p", "dump", at("2024-01-05 10:00:00"));
    io_.addFolder(kStore + "/diagnostic");
    // The dump is from 10:00:00. "older" precedes it by a second and is out; "own" at +5 beats
    // "later" at +7. By name "later" would come first, so the time must decide.
    io_.addFile(kStore + "/diagnostic/older.zip", "older", at("2024-01-05 09:59:59"));
    io_.addFile(kStore + "/diagnostic/later.zip", "later", at("2024-01-05 10:00:07"));
    io_.addFile(kStore + "/diagnostic/own.zip", "own", at("2024-01-05 10:00:05"));
    // The archives were added behind the store's back, so the index has to be rebuilt before the
    // lookup.
    store_.refreshDiagnosticIndex();
    CrashDumpInfo info("1700000000-client-a.p");
    std::string name;
    ASSERT_TRUE(store_.findDiagnosticArchive(info, name));
    EXPECT_EQ("own.zip", name);
    EXPECT_EQ("own", store_.readDiagnosticArchive(info));

    // Deleting the dump also removes diagnostics older than it. "own.zip" stays, even though the
    // dump it served is gone.
    EXPECT_TRUE(store_.deleteDump(info));
    EXPECT_FALSE(io_.has(kStore + "/diagnostic/older.zip"));
    EXPECT_TRUE(io_.has(kStore + "/diagnostic/own.zip"));
    EXPECT_TRUE(io_.has(kStore + "/diagnostic/later.zip"));
}

TEST_F(CrashFileManagerTest, MissingDiagnosticsAreRequestedFromTheGenerator) {
    RecordingDiagnosticsGenerator generator;
    int finished = 0;
    store_.setDiagnosticLogsGenerator(&generator, [&] { ++finished; });
    ASSERT_TRUE(generator.success && generator.failure);

    io_.addFolder(kStore + "/diagnostic");
    // Without dumps no request is made, and the diagnostics folder that was there is removed as
    // well.
    EXPECT_FALSE(store_.generateMissingDiagnostics()) << "an empty store needs nothing";
    EXPECT_FALSE(io_.has(kStore + "/diagnostic"));
    EXPECT_TRUE(generator.paths.empty());

    io_.addFile(kStore + "/1700000000-client-a.p", "dump", now() - seconds(10));
    const long long before = std::stoll(CrashFileManager::currentTimeString());
    EXPECT_TRUE(store_.generateMissingDiagnostics());
    ASSERT_EQ(1u, generator.paths.size());
    const std::string prefix = kStore + "/diagnostic/";
    ASSERT_EQ(prefix, generator.paths[0].substr(0, prefix.size()));
    // The requested path is the diagnostics folder plus the current time, without an extension;
    // the bracket is again a time read beforehand.
    EXPECT_GE(std::stoll(generator.paths[0].substr(prefix.size())), before);
    EXPECT_TRUE(io_.has(kStore + "/diagnostic"));

    // Made ten seconds after the dump, so it qualifies as its diagnostics. The success callback
    // has to refresh the index for the lookup below to find it, and afterwards no further request
    // is made.
    io_.addFile(generator.paths[0] + ".zip", "diagnostics", now());
    generator.success(generator.paths[0] + ".zip");
    EXPECT_EQ(1, finished);
    CrashDumpInfo info("1700000000-client-a.p");
    EXPECT_EQ("diagnostics", store_.readDiagnosticArchive(info)) << "the index was refreshed";
    EXPECT_FALSE(store_.generateMissingDiagnostics());
    EXPECT_EQ(1u, generator.paths.size());
    // Failure reports to the same finished callback as success, so whoever waits on it is released
    // either way.
    generator.failure();
    EXPECT_EQ(2, finished);

    // generator and finished are locals and die before store_, a fixture member, so the store must
    // let go of both here.
    store_.setDiagnosticLogsGenerator(nullptr, std::function<void()>());
    EXPECT_FALSE(generator.success || generator.failure) << "the store unwires the generator";
}

TEST_F(CrashFileManagerTest, SideFoldersAreNoDumps) {
    for (const char* folder : {"logs", "dumps", "description", "diagnostic"})
        io_.addFolder(kStore + "/" + folder);
    io_.addFile(kStore + "/notes.txt", "x");
    store_.reload();
    for (CrashDumpState state : {CrashDumpState::Unregistered, CrashDumpState::Pending, CrashDumpState::Approved,
                                 CrashDumpState::Sent})
        EXPECT_EQ(0, store_.countDumps(state));
    // A limit of zero would delete anything taken for a dump. Neither the side folders nor
    // "notes.txt" may be counted, and a bulk change with nothing to change still succeeds.
    EXPECT_EQ(0, store_.limitDumpCount(0));
    EXPECT_EQ(0, store_.registerStaleDumps(10));
    EXPECT_TRUE(store_.changeDumpsState(CrashDumpState::Pending, CrashDumpState::Approved));
    EXPECT_EQ((std::vector<std::string>{"description", "diagnostic", "dumps", "logs", "notes.txt"}), storeEntries());
    EXPECT_TRUE(io_.calls("renameInFolder").empty());
    EXPECT_TRUE(io_.calls("deleteFile").empty());
}

TEST_F(CrashFileManagerTest, AnEmptyStoreFolderMeansTheDefaultOneNeverTheRoot) {
    const std::string minidumps = Settings::instance().getMinidumpsPath();
    // Guards the rest of the test: an empty default would put the files below at the root, the
    // very case to be ruled out.
    ASSERT_FALSE(minidumps.empty());
    io_.addFolder(minidumps);
    io_.addFile(minidumps + "/1700000000-client-a.p", "a");

    CrashFileManager store("client", "", &io_, &logs_, &archiver_);
    EXPECT_EQ(1, store.countDumps(CrashDumpState::Pending));
    EXPECT_TRUE(store.changeDumpsState(CrashDumpState::Pending, CrashDumpState::Approved));
    EXPECT_EQ((std::vector<std::string>{minidumps + "/1700000000-client-a.p"}), io_.calls("renameInFolder"));
    // store_ shares this fake, so the loop also relies on its construction listing nothing; a
    // listing of kStore would fail here.
    for (const std::string& call : io_.calls("listFolder"))
        EXPECT_EQ(minidumps, call);
}

TEST_F(CrashFileManagerTest, AFailedListingKeepsThePreviousList) {
    io_.addFile(kStore + "/1700000000-client-a.p", "a");
    EXPECT_EQ(1, store_.countDumps(CrashDumpState::Pending));
    io_.addFile(kStore + "/1700000001-client-b.p", "b");
    // countDumps lists the folder again on each of these calls. With the listing failing it
    // answers from the previous list: 1, neither 2 for the new file nor 0.
    io_.failOn("listFolder", kStore);
    EXPECT_EQ(1, store_.countDumps(CrashDumpState::Pending));
}

TEST(CrashDumpInfoTest, ParsesStateAndParts) {
    struct Case {
        const char* fileName;
        CrashDumpState state;
        const char* name;
        const char* time;
        const char* application;
        const char* id;
    };
    // Only the last dot starts the extension, so "1-x-id.tar.s" keeps "id.tar" as its id. The name
    // is split at each dash: an empty part keeps its place, as in "a--b", and parts after the
    // third are ignored, as in the GUID. A name without a known extension has the state None.
    const Case cases[] = {
        {"1704448800-client-0f8fad5bd9cb.a", CrashDumpState::Approved, "1704448800-client-0f8fad5bd9cb", "1704448800",
         "client", "0f8fad5bd9cb"},
        {"0f8fad5b-d9cb-469f-a165-70867728950e.dmp", CrashDumpState::Unregistered,
         "0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b", "d9cb", "469f"},
        {"1-x-id.tar.s", CrashDumpState::Sent, "1-x-id.tar", "1", "x", "id.tar"},
        {"a--b.p", CrashDumpState::Pending, "a--b", "a", "", "b"},
        {"logs", CrashDumpState::None, "logs", "logs", "", ""},
        {"diagnostic", CrashDumpState::None, "diagnostic", "diagnostic", "", ""},
    };
    for (const Case& item : cases) {
        CrashDumpInfo info(item.fileName);
        EXPECT_EQ(item.state, info.getState()) << item.fileName;
        EXPECT_EQ(item.name, info.getName()) << item.fileName;
        EXPECT_EQ(item.time, info.getTimeText()) << item.fileName;
        EXPECT_EQ(item.application, info.getApplicationName()) << item.fileName;
        EXPECT_EQ(item.id, info.getDumpId()) << item.fileName;
        // The file name must come out exactly as it went in, since renames and deletions use it to
        // address the file.
        EXPECT_EQ(item.fileName, info.getFileName()) << item.fileName;
    }
}
