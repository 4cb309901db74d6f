/*
 * Catches fatal signals and has a thread started in advance write a dump of the crash. The
 * constructor prepares the dump's path, two pipes and that thread before it installs handleSignal.
 * A crashing thread copies its signal details and context into the handler object, sends 'c'
 * through the request pipe and waits on the done pipe, while threadMain runs writeDump, then the
 * callback, and answers 'd'. Afterwards the previous signal actions are put back and the crash
 * takes its course. One handler at a time can be active, the one activeHandler points to.
 */
#include "platform/CrashHandler.h"

#include "platform/WriteAll.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/KnownFolders.h"

namespace platform {
namespace {

// previousActions uses the same indexes, so entry i there belongs to signal i here.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// How long a crashing thread waits for its dump before the crash goes on.
constexpr int kDumpTimeoutMs = 30000;
// Stack bytes kept below the stack pointer (the x86-64 red zone) and above it.
constexpr uintptr_t kStackBelow = 128;
constexpr uintptr_t kStackAbove = 64 * 1024;
// On a system with larger pages this still works: the chunks in writeMemory merely end more often
// than needed.
constexpr uintptr_t kPage = 4096;

// A signal handler is a static function without an object, and finds its handler through this
// pointer.
std::atomic<CrashHandler*> activeHandler{nullptr};
// Stays 0 until the first crash and is not reset after it, so the process writes one dump at most.
std::atomic<pid_t> crashingThread{0};
struct sigaction previousActions[kSignalCount];
// The alternate stack lives as long as the process: a thread may keep it
// after the handler is gone.
alignas(16) char alternateStack[64 * 1024];

// The kernel's thread number, which tgkill needs; a pthread identifier would not do.
pid_t currentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void restorePreviousActions() {
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &previousActions[i], nullptr);
}

// Makes a random UUID of version 4: the masks fix the version and variant bits, so a byte 6 of
// 0xA7 becomes 0x47 and a byte 8 of 0xF3 becomes 0xB3. The text takes 36 characters and the
// closing null.
std::string newDumpId() {
    std::random_device random;
    char id[37];
    unsigned char bytes[16];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::snprintf(id, sizeof(id), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return id;
}

// Formats into a fixed buffer: the dump is written without touching the heap,
// which the crash may have left broken.
class Line {
public:
    // Text beyond the buffer's 256 bytes is dropped without an error, here and in the number
    // methods.
    Line& text(const char* value) {
        while (*value && length_ < sizeof(buffer_))
            buffer_[length_++] = *value++;
        return *this;
    }
    // The digits come out lowest first and are copied in reverse. The loop body runs once even for
    // 0, which gives "0"; the largest 64-bit value needs 20 of the 24 places.
    Line& decimal(uint64_t value) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (count && length_ < sizeof(buffer_))
            buffer_[length_++] = digits[--count];
        return *this;
    }
    // Writes all 16 digits, so 0x1f appears as 0x000000000000001f.
    Line& hex(uint64_t value) {
        text("0x");
        for (int shift = 60; shift >= 0; shift -= 4) {
            if (length_ < sizeof(buffer_))
                buffer_[length_++] = "0123456789abcdef"[(value >> shift) & 0xF];
        }
        return *this;
    }
    bool writeTo(int fd) const { return writeAll(fd, buffer_, length_); }


private:
    char buffer_[256];
    std::size_t length_ = 0;
};

struct Register {
    const char* name;
    uint64_t value;
};

// The general registers of the crash context, and its stack pointer.
std::size_t readRegisters(const ucontext_t& context, Register* out, uintptr_t& stackPointer) {
    // The caller's array must hold 23 entries on x86-64 and 34 on AArch64.
    std::size_t count = 0;
#if defined(__x86_64__)
    // The names follow the order of the system's gregs array; a name out of place would label
    // another register's value.
    static const char* const names[] = {"r8",  "r9",  "r10", "r11", "r12",    "r13", "r14",    "r15",
                                        "rdi", "rsi", "rbp", "rbx", "rdx",    "rax", "rcx",    "rsp",
                                        "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    for (int i = 0; i < NGREG; ++i)
        out[count++] = Register{names[i], static_cast<uint64_t>(context.uc_mcontext.gregs[i])};
    stackPointer = static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    static const char* const names[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
                                        "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                                        "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30"};
    for (int i = 0; i < 31; ++i)
        out[count++] = Register{names[i], context.uc_mcontext.regs[i]};
    out[count++] = Register{"sp", context.uc_mcontext.sp};
    out[count++] = Register{"pc", context.uc_mcontext.pc};
    out[count++] = Register{"pstate", context.uc_mcontext.pstate};
    stackPointer = static_cast<uintptr_t>(context.uc_mcontext.sp);
#else
    (void)context;
    (void)out;
    // A stack pointer of 0 makes writeDump leave the stack block out.
    stackPointer = 0;
#endif
    return count;
}

// Copies memory page by page until a page cannot be read: the kernel reports
// an unmapped page as EFAULT instead of faulting. The system call is made
// directly, as a raw copy of another thread's stack, which no checked write
// would accept.
uint64_t writeMemory(int fd, uintptr_t start, uintptr_t end) {
    uint64_t total = 0;
    for (uintptr_t next = start; next < end;) {
        // Ends each chunk at a page boundary, so an unreadable page cannot spoil the readable
        // bytes before it. From 0x1f80 the first chunk runs to 0x2000, 128 bytes, and whole pages
        // follow.
        const uintptr_t chunkEnd = std::min(end, (next / kPage + 1) * kPage);
        const ssize_t written = ::syscall(SYS_write, fd, reinterpret_cast<const void*>(next), chunkEnd - next);
        if (written < 0 && errno == EINTR)
            continue;
        // An unreadable page only ends the copy; the caller learns how many bytes came before it.
        if (written <= 0)
            break;
        total += static_cast<uint64_t>(written);
        next += static_cast<uintptr_t>(written);
    }
    return total;
}

}  // namespace

CrashHandler::CrashHandler(const std::string& dumpFolder, MinidumpCallback callback)
    : dumpFolder_(dumpFolder), dumpId_(newDumpId()), callback_(std::move(callback)) {
    // Each early return leaves installed_ unset, and the destructor then releases just what was
    // acquired. The path is built now because joining strings during a crash would need the heap.
    if (dumpFolder_.empty() || !KnownFolders::createFolder(dumpFolder_))
        return;
    dumpPath_ = dumpFolder_ + "/" + dumpId_ + ".dmp";
    if (::pipe2(requestPipe_, O_CLOEXEC) != 0 || ::pipe2(donePipe_, O_CLOEXEC) != 0)
        return;
    // The first instance wins the exchange. A later one gives up here, before it starts a thread
    // or touches a signal action.
    CrashHandler* expected = nullptr;
    if (!activeHandler.compare_exchange_strong(expected, this))
        return;

    thread_ = std::thread([this] { threadMain(); });
    // handleSignal compares against threadId_ to recognise a crash of the dump thread, so the
    // number must be known before the signals are taken over.
    while (threadId_.load() == 0)
        std::this_thread::yield();

    stack_t current {};
    // An alternate stack belongs to the calling thread alone and lets the handler run there after
    // a stack overflow. One that the thread already has is left in place.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof(alternateStack);
        alternateStackSet_ = ::sigaltstack(&stack, nullptr) == 0;
    }

    struct sigaction action {};
    action.sa_sigaction = &CrashHandler::handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Holds back the other handled signals while the handler runs on that thread.
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &previousActions[i]);
    installed_ = true;
}

CrashHandler::~CrashHandler() {
    if (installed_) {
        // The signals go back to their previous actions before the object disappears, so that no
        // new crash is led to a handler being destroyed.
        restorePreviousActions();
        activeHandler.store(nullptr);
    }
    if (alternateStackSet_) {
        stack_t current {};
        // The stack is switched off only if the destroying thread is the one using this buffer and
        // is not running on it at the moment.
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == alternateStack &&
            !(current.ss_flags & SS_ONSTACK)) {
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
    }
    if (thread_.joinable()) {
        // A byte other than 'c' ends threadMain. The join has to come before the pipes are closed,
        // because the thread reads from them until then.
        const char quit = 'q';
        writeAll(requestPipe_[1], &quit, 1);
        thread_.join();
    }
    for (int fd : {requestPipe_[0], requestPipe_[1], donePipe_[0], donePipe_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool CrashHandler::isInstalled() const {
    return installed_ && activeHandler.load() == this;
}

void CrashHandler::handleSignal(int signal, siginfo_t* info, void* context) {
    CrashHandler* handler = activeHandler.load();
    const pid_t self = currentThreadId();
    // A crash of the dump thread itself, or inside this handler, goes on at once.
    if (handler && self != handler->threadId_.load()) {
        pid_t expected = 0;
        // On failure, expected receives the number already stored. If it is this thread's own, the
        // crash happened inside the handler, and both branches are passed over.
        if (crashingThread.compare_exchange_strong(expected, self)) {
            // Both copies must be complete before the request byte is sent, as the dump thread
            // reads them as soon as it arrives.
            std::memcpy(&handler->crashInfo_, info, sizeof(siginfo_t));
            std::memcpy(&handler->crashContext_, context, sizeof(ucontext_t));
            handler->crashThread_ = self;
            const char request = 'c';
            if (writeAll(handler->requestPipe_[1], &request, 1)) {
                struct pollfd done {handler->donePipe_[0], POLLIN, 0};
                // A timeout returns 0 and ends the loop too, so a stuck dump thread cannot hold
                // the crash back for good. An interrupted wait starts again with the full time.
                while (::poll(&done, 1, kDumpTimeoutMs) < 0 && errno == EINTR) {
                }
            }
        } else if (expected != self) {
            // Another thread's crash is being written; the process ends with it.
            for (;;)
                ::pause();
        }
    }
    // From here on the signal meets the action that was in force before this handler. A signal
    // sent again below stays blocked until the handler returns and is delivered then.
    restorePreviousActions();
    // A fault repeats when the handler returns; a signal that was sent is
    // sent again.
    if (info->si_code <= 0 || signal == SIGABRT)
        ::syscall(SYS_tgkill, ::getpid(), self, signal);
}

void CrashHandler::threadMain() {
    threadId_.store(currentThreadId());
    for (;;) {
        char request = 0;
        const ssize_t got = ::read(requestPipe_[0], &request, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // A closed pipe, a read error and the destructor's 'q' all end the thread here.
        if (got <= 0 || request != 'c')
            return;
        const bool written = writeDump();
        if (callback_) {
            // The callback runs on the dump thread, after a failed dump as well. An exception
            // leaving the thread function would terminate the process before the answer is sent.
            try {
                callback_(dumpFolder_, dumpId_, &crashInfo_, written);
            } catch (...) {
            }
        }
        const char done = 'd';
        writeAll(donePipe_[1], &done, 1);
    }
}

bool CrashHandler::writeDump() {
    // O_EXCL refuses a path that already exists, so an earlier file is never overwritten.
    const int fd = ::open(dumpPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, DumpMagic, std::strlen(DumpMagic));
    ok = ok && Line().text("signal ").decimal(static_cast<uint64_t>(crashInfo_.si_signo)).text("\n").writeTo(fd);
    // Codes of sent signals can be negative; the cast through 32 bits writes -6 as 4294967290 and
    // not as a 20-digit number.
    ok = ok && Line().text("code ").decimal(static_cast<uint64_t>(static_cast<uint32_t>(crashInfo_.si_code)))
                   .text("\n")
                   .writeTo(fd);
    ok = ok && Line().text("address ").hex(reinterpret_cast<uintptr_t>(crashInfo_.si_addr)).text("\n").writeTo(fd);
    ok = ok && Line().text("process ").decimal(static_cast<uint64_t>(::getpid())).text("\n").writeTo(fd);
    ok = ok && Line().text("thread ").decimal(static_cast<uint64_t>(crashThread_)).text("\n").writeTo(fd);

    // Must stay at least as large as the longest register list, which has 34 entries.
    Register registers[40];
    uintptr_t stackPointer = 0;
    const std::size_t count = readRegisters(crashContext_, registers, stackPointer);
    for (std::size_t i = 0; ok && i < count; ++i)
        ok = Line().text("register ").text(registers[i].name).text(" ").hex(registers[i].value).text("\n").writeTo(fd);

    // The stack block's length is known only once it is copied: its digits
    // are written over afterwards.
    if (ok && stackPointer > kStackBelow) {
        const uintptr_t start = stackPointer - kStackBelow;
        ok = Line().text("stack ").hex(start).text(" ").writeTo(fd);
        // Remembers where the ten placeholder digits begin. With a stack pointer of 0x7000 the
        // block starts at 0x6f80 and holds up to 128 + 65536 bytes, so a full copy is entered as
        // 0000065664.
        const off_t lengthAt = ::lseek(fd, 0, SEEK_CUR);
        ok = ok && Line().text("0000000000\n").writeTo(fd);
        const uint64_t copied = ok ? writeMemory(fd, start, stackPointer + kStackAbove) : 0;
        char digits[10];
        uint64_t value = copied;
        for (int i = 9; i >= 0; --i, value /= 10)
            digits[i] = static_cast<char>('0' + value % 10);
        // pwrite leaves the file position alone, so the newline that follows lands after the stack
        // bytes and not after the digits.
        ok = ok && lengthAt >= 0 && ::pwrite(fd, digits, sizeof(digits), lengthAt) == sizeof(digits);
        ok = ok && Line().text("\n").writeTo(fd);
    }

    ok = ok && Line().text("maps\n").writeTo(fd);
    // The memory map lets a reader assign the addresses above to the loaded modules. If it cannot
    // be opened, its section stays empty and the dump still counts as written.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(maps, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // Testing ok here also skips the copying when an earlier part of the dump failed.
            if (got <= 0 || !ok)
                break;
            ok = writeAll(fd, buffer, static_cast<std::size_t>(got));
        }
        ::close(maps);
    }
    // close stands first so that the descriptor is released even when ok is already false.
    return ::close(fd) == 0 && ok;
}

}  // namespace platform
