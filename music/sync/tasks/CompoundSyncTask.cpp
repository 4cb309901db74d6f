#include "music/sync/tasks/CompoundSyncTask.h"

#include "music/sync/tasks/UploadAudioDataTask.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <utility>

namespace Music {

namespace {

// Calls visit with every upload among the entry's tasks, at any depth.
template <typename Visit>
void forEachUpload(const MV::CompoundTask::Entry& entry, const Visit& visit) {
    if (const auto upload = std::dynamic_pointer_cast<UploadAudioDataTask>(entry.task)) {
        visit(*upload);
    } else if (const auto compound = std::dynamic_pointer_cast<CompoundSyncTask>(entry.task)) {
        if (compound->inner()) {
            for (const MV::CompoundTask::Entry& inner : compound->inner()->entries())
                forEachUpload(inner, visit);
        }
    }
}

// The most bytes the encodings started ahead hold until their turns.
struct Held {
    uint64_t memory = 0;
    uint64_t disk = 0;

    Held& operator+=(const Held& more) {
        memory += more.memory;
        disk += more.disk;
        return *this;
    }
    bool within(const Held& most) const { return memory <= most.memory && disk <= most.disk; }
};

Held heldBy(const MV::CompoundTask::Entry& entry) {
    Held held;
    forEachUpload(entry, [&held](const UploadAudioDataTask& upload) {
        held += Held{upload.bytesHeldAhead(), upload.bytesSpilledAhead()};
    });
    return held;
}

// How many encodings of the entry's uploads are still making bytes.
size_t encodingsIn(const MV::CompoundTask::Entry& entry) {
    size_t count = 0;
    forEachUpload(entry, [&count](const UploadAudioDataTask& upload) { count += upload.encoding() ? 1 : 0; });
    return count;
}

size_t uploadsIn(const MV::CompoundTask::Entry& entry) {
    size_t count = 0;
    forEachUpload(entry, [&count](const UploadAudioDataTask&) { ++count; });
    return count;
}

}  // namespace

// Keeps the encodings ahead of the running entry going. The run moves it on
// at each entry's start, and each encoding it started tops it up from its own
// thread once it stops making bytes, so that no core waits for the next
// upload to start before it gets work.
class CompoundSyncTask::InnerTask::LookAhead : public std::enable_shared_from_this<LookAhead> {
public:
    explicit LookAhead(const std::vector<Entry>& entries) : entries_(entries) {}

    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }

    // After it, no encoding starts another; the caller then discards what
    // was prepared.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

    void startedAt(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = index;
        topUp();
    }

    void encodingStopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        topUp();
    }

private:
    void topUp() {
        if (!open_)
            return;
        const std::weak_ptr<LookAhead> weak = weak_from_this();
        const std::function<void()> idle = [weak] {
            if (const std::shared_ptr<LookAhead> lookAhead = weak.lock())
                lookAhead->encodingStopped();
        };
        // The running entry's uploads are encoded from here as well, so that
        // the end of their encoding tops the others up as theirs does.
        preparedEnd_ = std::max(preparedEnd_, current_);
        Window window;
        for (size_t index = current_; index < preparedEnd_; ++index)
            window.count(entries_[index], index > current_);
        const size_t end = std::min(entries_.size(), current_ + 1 + mostEntriesAhead);
        for (; preparedEnd_ < end && window.running < window.most(); ++preparedEnd_) {
            const Entry& entry = entries_[preparedEnd_];
            Held more = window.held;
            more += heldBy(entry);
            // The next entry is prepared however much it holds.
            if (preparedEnd_ > current_ + 1 && !more.within({mostBytesHeldAhead, mostBytesSpilledAhead}))
                break;
            forEachUpload(entry, [&idle](UploadAudioDataTask& upload) { upload.prepare(idle); });
            window.count(entry, preparedEnd_ > current_);
        }
    }

    // The encodings from the running entry on. The upload's next track, the
    // first entry with uploads, is what the upload waits on while it is
    // encoded: that encoding keeps a core to itself, and the others share
    // the rest.
    struct Window {
        size_t running = 0;  // the others that make bytes
        // What the entries after the running one hold in memory, and what
        // the running one and those after it hold on disk.
        Held held;
        bool nextFound = false;
        bool nextEncoding = false;

        void count(const Entry& entry, bool ahead) {
            const size_t encodings = encodingsIn(entry);
            if (!nextFound && uploadsIn(entry) > 0) {
                nextFound = true;
                nextEncoding = encodings > 0;
            } else {
                running += encodings;
            }
            const Held more = heldBy(entry);
            held.memory += ahead ? more.memory : 0;
            held.disk += more.disk;
        }
        size_t most() const { return nextEncoding ? mostEncodingsBesideTheNext() : mostEncodingsAtOnce(); }
    };

    const std::vector<Entry>& entries_;
    std::mutex mutex_;
    // Guarded by mutex_.
    bool open_ = false;
    size_t current_ = 0;
    // The entries before this one were prepared.
    size_t preparedEnd_ = 0;
};

size_t CompoundSyncTask::mostEncodingsAtOnce() {
    // One more than the cores, so that a core whose encoding just ended
    // finds another that already runs while the replacement starts.
    static const size_t most = platform::SystemInfo::processorsAvailable() + 1;
    return most;
}

size_t CompoundSyncTask::mostEncodingsBesideTheNext() {
    static const size_t most = std::max<size_t>(1, platform::SystemInfo::processorsAvailable() - 1);
    return most;
}

CompoundSyncTask::CompoundSyncTask(std::shared_ptr<InnerTask> inner)
    : SyncTask(inner ? inner->progress().total : 0), inner_(std::move(inner)) {}

std::optional<int> CompoundSyncTask::error() const {
    if (!inner_ || !inner_->failedTask())
        return std::nullopt;
    return inner_->failedTask()->error();
}

CompoundSyncTask::Status CompoundSyncTask::run(const MV::ProgressCallback& progress) {
    if (!inner_)
        return Status::Success;
    inner_->owner_ = std::static_pointer_cast<CompoundSyncTask>(shared_from_this());
    inner_->lookAhead_->open();
    const Status status = inner_->perform(progress);
    inner_->lookAhead_->close();
    inner_->owner_.reset();
    // What no turn took over is stopped, all of it before the first join:
    // an encoding may take a while to notice (an analysis between two checks
    // of its cancellation), and those waits overlap instead of adding up.
    for (const MV::CompoundTask::Entry& entry : inner_->entries())
        forEachUpload(entry, [](UploadAudioDataTask& upload) { upload.stopPreparation(); });
    for (const MV::CompoundTask::Entry& entry : inner_->entries())
        forEachUpload(entry, [](UploadAudioDataTask& upload) { upload.discardPreparation(); });
    return status;
}

std::shared_ptr<CompoundSyncTask::InnerTask> CompoundSyncTask::InnerTask::create(const std::vector<Entry>& entries) {
    std::vector<Entry> kept;
    for (const Entry& entry : entries) {
        if (entry.task)
            kept.push_back(entry);
    }
    return std::shared_ptr<InnerTask>(new InnerTask(std::move(kept)));
}

CompoundSyncTask::InnerTask::InnerTask(std::vector<Entry> entries)
    : MV::CompoundTask(std::move(entries)), lookAhead_(std::make_shared<LookAhead>(this->entries())) {}

void CompoundSyncTask::InnerTask::taskFailed(const Entry& entry) {
    failedTask_ = std::dynamic_pointer_cast<SyncTask>(entry.task);
}

void CompoundSyncTask::InnerTask::taskStarted(const Entry& entry) {
    lookAhead_->startedAt(static_cast<size_t>(&entry - entries().data()));
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskStarted(entry);
}

void CompoundSyncTask::InnerTask::taskFinished(const Entry& entry) {
    if (const std::shared_ptr<CompoundSyncTask> owner = owner_.lock())
        owner->taskFinished(entry);
}

}  // namespace Music
