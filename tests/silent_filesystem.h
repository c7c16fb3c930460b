// A filesystem that holds one regular file and never answers a write to it,
// as a network share that has stopped answering: served here, on /dev/fuse,
// by a thread of the test, and mounted for the test (which needs root). Like
// such a share it lets a killed program go: a write that is interrupted is
// answered then, with EINTR.
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace szamolas::testing {

// Works through two descriptors: fuse_ carries requests and replies, and stop_ only wakes the
// server thread to end it. serve() reads one request at a time and answer() replies at once,
// except to a write, which stays open until the kernel sends an interrupt for it. So a program can
// open, read and close the file, but hangs as soon as it writes.
class SilentFilesystem {
public:
    static constexpr const char* kFileName = "osztaly.csv";

    // Mounts it at `mountPoint` (an empty folder); the file holds `contents`.
    SilentFilesystem(const std::filesystem::path& mountPoint, std::string contents)
        : mountPoint_(mountPoint), contents_(std::move(contents)) {
        fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse_ < 0) throw std::runtime_error("no /dev/fuse: " + std::string(strerror(errno)));
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        // Ties the mount to the descriptor opened above. rootmode is octal, 40000 being a
        // directory.
        const std::string options =
            "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
        if (::mount("silent", mountPoint_.c_str(), "fuse.silent", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            // Kept before close() can change errno. The destructor does not run when a constructor
            // throws, so both descriptors are closed here.
            const int error = errno;
            ::close(fuse_);
            ::close(stop_);
            throw std::runtime_error("mounting a FUSE filesystem needs root: " +
                                     std::string(strerror(error)));
        }
        // Started last: serve() needs both descriptors, and a throw after this would leave a
        // running thread that nobody joins.
        server_ = std::thread([this] { serve(); });
    }
    // The order matters. The lazy unmount works even while a program has the file open, the
    // eventfd then wakes the server out of poll, and the descriptors are closed only after the
    // join, so the thread never uses a closed one.
    ~SilentFilesystem() {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(stop_, &one, sizeof one);
        server_.join();
        ::close(fuse_);  // whatever still waits on it is aborted
        ::close(stop_);
    }
    SilentFilesystem(const SilentFilesystem&) = delete;
    SilentFilesystem& operator=(const SilentFilesystem&) = delete;

    std::filesystem::path file() const { return mountPoint_ / kFileName; }
    // Writes that reached the filesystem, all of them left unanswered.
    int writesSeen() const { return writes_.load(); }

private:
    static constexpr uint64_t kRoot = FUSE_ROOT_ID;
    // Given to the kernel in the answer to FUSE_LOOKUP; later requests for the file carry it as
    // nodeid.
    static constexpr uint64_t kFile = 2;

    fuse_attr attributesOf(uint64_t node) const {
        fuse_attr attr{};
        attr.ino = node;
        attr.nlink = 1;
        attr.blksize = 4096;
        if (node == kRoot) {
            attr.mode = S_IFDIR | 0755;
        } else {
            attr.mode = S_IFREG | 0666;
            attr.size = contents_.size();
            // Counted in units of 512 bytes, rounded up: 700 bytes make 2.
            attr.blocks = (contents_.size() + 511) / 512;
        }
        return attr;
    }

    // Sends header and body in a single write, since the kernel takes each write to /dev/fuse as
    // one whole reply. len includes the header, the error goes out negated, and unique ties the
    // reply to its request.
    void reply(uint64_t unique, int error, const void* body = nullptr, size_t length = 0) {
        fuse_out_header header{};
        header.len = static_cast<uint32_t>(sizeof header + length);
        header.error = -error;
        header.unique = unique;
        std::vector<char> out(sizeof header + length);
        std::memcpy(out.data(), &header, sizeof header);
        if (length > 0) std::memcpy(out.data() + sizeof header, body, length);
        [[maybe_unused]] const ssize_t ignored = ::write(fuse_, out.data(), out.size());
    }

    // For replies that are one protocol struct. A plain int such as ENOENT goes to the overload
    // above, as a non-template wins an equal match, and so is sent as an error and not as a body.
    template <typename Body>
    void reply(uint64_t unique, const Body& body) {
        reply(unique, 0, &body, sizeof body);
    }

    void answer(const fuse_in_header& in, const char* body) {
        switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_out init{};
                init.major = FUSE_KERNEL_VERSION;
                init.minor = FUSE_KERNEL_MINOR_VERSION;
                init.max_readahead = 65536;
                // The buffer in serve() has room for this much data in one request, so raise both
                // together.
                init.max_write = 65536;
                init.time_gran = 1;
                reply(in.unique, init);
                return;
            }
            case FUSE_LOOKUP: {
                if (in.nodeid != kRoot || std::strcmp(body, kFileName) != 0) {
                    reply(in.unique, ENOENT);
                    return;
                }
                fuse_entry_out entry{};
                entry.nodeid = kFile;
                entry.attr = attributesOf(kFile);
                reply(in.unique, entry);
                return;
            }
            case FUSE_GETATTR:
            // A change such as a truncation is acknowledged but not made: the reply carries the
            // fixed attributes again.
            case FUSE_SETATTR: {
                fuse_attr_out attr{};
                attr.attr = attributesOf(in.nodeid);
                reply(in.unique, attr);
                return;
            }
            case FUSE_OPEN: {
                fuse_open_out open{};
                reply(in.unique, open);
                return;
            }
            case FUSE_READ: {
                fuse_read_in read{};
                std::memcpy(&read, body, sizeof read);
                // Keeps the read inside the contents. With 10 bytes held, offset 4 and size 4096
                // give 6 bytes, and offset 4096 gives none, which the reader sees as end of file.
                const size_t from = std::min<size_t>(read.offset, contents_.size());
                const size_t length = std::min<size_t>(read.size, contents_.size() - from);
                reply(in.unique, 0, contents_.data() + from, length);
                return;
            }
            case FUSE_WRITE:
                ++writes_;
                return;  // never answered
            case FUSE_INTERRUPT: {
                fuse_interrupt_in interrupt{};
                std::memcpy(&interrupt, body, sizeof interrupt);
                // Addressed to the request named in the body, not to in.unique, which is the
                // interrupt's own number. This is what ends a hanging write.
                reply(interrupt.unique, EINTR);
                return;
            }
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
                return;  // no answer is wanted
            case FUSE_FLUSH:
            case FUSE_RELEASE:
            case FUSE_RELEASEDIR:
            case FUSE_FSYNC:
            case FUSE_ACCESS:
            case FUSE_DESTROY:
                reply(in.unique, 0);
                return;
            default:
                reply(in.unique, ENOSYS);
                return;
        }
    }

    void serve() {
        // Must hold the largest request, a full write with its headers, or the kernel fails the
        // read.
        std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536 + 4096);
        for (;;) {
            pollfd waits[2] = {{fuse_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before fuse_, so that waiting requests cannot delay the end.
            if (waits[1].revents != 0) return;
            const ssize_t got = ::read(fuse_, buffer.data(), buffer.size());
            // ENOENT means that the request was withdrawn before it could be read.
            if (got < 0 && (errno == EINTR || errno == ENOENT)) continue;
            // The cast keeps the comparison signed; without it the -1 of a failed read would
            // become a huge number and pass as a request.
            if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
            fuse_in_header in{};
            std::memcpy(&in, buffer.data(), sizeof in);
            answer(in, buffer.data() + sizeof in);
        }
    }

    std::filesystem::path mountPoint_;
    std::string contents_;
    int fuse_ = -1;
    int stop_ = -1;
    // Atomic because the server thread counts while the test reads it through writesSeen().
    std::atomic<int> writes_{0};
    std::thread server_;
};

}  // namespace szamolas::testing
