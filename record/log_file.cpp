#include "record/log_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "record/system_message.h"

namespace szamolas {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxSteps = 40;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

LogFileProblem systemProblem(int error) {
    return LogFileProblem{systemMessage(error)};
}

LogReadProblem readProblem(int error) {
    return LogReadProblem{systemMessage(error), error};
}

// A name in a folder held open: whatever happens to the path above it, the
// name is looked up in that very folder.
struct Place {
    Descriptor folder;
    std::string name;
};

// `path` seen from the folder `from`; a path that ends in "/" names a folder.
std::variant<Place, LogFileProblem> placeOf(int from, std::string_view path) {
    if (path.empty()) return systemProblem(ENOENT);
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string_view::npos ? "."
                         : slash == 0                    ? "/"
                                                         : std::string(path.substr(0, slash));
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.empty()) name = ".";
    Descriptor fd(::openat(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen()) return systemProblem(errno);
    return Place{std::move(fd), std::move(name)};
}

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + ", ";
    }
    return {};
}

// A link is followed only when it is the user's own or root's: one that
// another user planted could point anywhere, at /etc/passwd for root.
std::optional<LogFileProblem> untrustedLink(const struct stat& link) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) return std::nullopt;
    return LogFileProblem{"más felhasználó (" + userName(link.st_uid) + "UID " +
                          std::to_string(link.st_uid) +
                          ") szimbolikus linkje, ezt a program nem követi"};
}

// Where the link that `node` holds points, seen from the link's own folder.
std::variant<Place, LogFileProblem> linkTarget(const Place& place, const Descriptor& node) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlinkat(node.get(), "", target.data(), target.size());
    if (length < 0) return systemProblem(errno);
    if (static_cast<size_t>(length) == target.size()) return systemProblem(ENAMETOOLONG);
    return placeOf(place.folder.get(), std::string_view(target.data(), length));
}

// A folder made for a class: its files belong to its group (set-group-ID),
// and the group may make them.
bool isClassFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISGID) != 0 && (folder.st_mode & S_IWGRP) != 0;
}

// Another program made the file first.
struct AlreadyThere {};

using Made = std::variant<LogFile, LogFileProblem, AlreadyThere>;

// The new file's rights before anyone can open it.
std::optional<int> fitForTheFolder(int fd, const Place& place) {
    struct stat folder {};
    if (::fstat(place.folder.get(), &folder) != 0) return errno;
    if (isClassFolder(folder) && ::fchmod(fd, 0660) != 0) return errno;
    return std::nullopt;
}

// Made unnamed, given its rights, then linked in: it appears with them, and
// linking fails when the name was taken meanwhile.
std::optional<Made> createUnnamed(const Place& place) {
    Descriptor fd(::openat(place.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd.isOpen()) return std::nullopt;  // not on every filesystem
    if (const auto error = fitForTheFolder(fd.get(), place)) return systemProblem(*error);
    if (::fcntl(fd.get(), F_SETFL, O_APPEND) != 0) return systemProblem(errno);
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), place.folder.get(), place.name.c_str(),
                 AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) return AlreadyThere{};
        return std::nullopt;  // no /proc: made by name instead
    }
    return LogFile(fd.release());
}

Made createNamed(const Place& place) {
    Descriptor fd(::openat(place.folder.get(), place.name.c_str(),
                           O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           0666));
    if (!fd.isOpen()) {
        if (errno == EEXIST) return AlreadyThere{};
        return systemProblem(errno);
    }
    if (const auto error = fitForTheFolder(fd.get(), place)) return systemProblem(*error);
    return LogFile(fd.release());
}

Made create(const Place& place) {
    if (auto made = createUnnamed(place)) return std::move(*made);
    return createNamed(place);
}

// What to do where nothing stands at the path.
enum class WhenMissing { Create, AskTheFolder };

struct MayBeMade {};

using Opened = std::variant<LogFile, LogFileProblem, MayBeMade>;

Opened openLog(const std::string& path, WhenMissing whenMissing) {
    auto placed = placeOf(AT_FDCWD, path);
    for (int step = 0; step < kMaxSteps; ++step) {
        if (auto* problem = std::get_if<LogFileProblem>(&placed)) return std::move(*problem);
        const Place& place = std::get<Place>(placed);
        const Descriptor node(
            ::openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!node.isOpen() && errno != ENOENT) return systemProblem(errno);
        if (!node.isOpen() && whenMissing == WhenMissing::AskTheFolder) {
            if (::faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
                return systemProblem(errno);
            }
            return MayBeMade{};
        }
        if (!node.isOpen()) {
            Made made = create(place);
            if (std::holds_alternative<AlreadyThere>(made)) continue;
            if (auto* problem = std::get_if<LogFileProblem>(&made)) return std::move(*problem);
            return std::get<LogFile>(std::move(made));
        }
        struct stat seen {};
        if (::fstat(node.get(), &seen) != 0) return systemProblem(errno);
        if (S_ISLNK(seen.st_mode)) {
            if (auto problem = untrustedLink(seen)) return std::move(*problem);
            placed = linkTarget(place, node);
            continue;
        }
        if (!S_ISREG(seen.st_mode)) return LogFileProblem{notARegularFile(seen.st_mode)};
        // The same name again, for writing: no link is followed, and should
        // something else have been put there meanwhile, nothing blocks.
        LogFile file(::openat(place.folder.get(), place.name.c_str(),
                              O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.fd() < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;
            return systemProblem(errno);
        }
        struct stat opened {};
        if (::fstat(file.fd(), &opened) != 0) return systemProblem(errno);
        if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) continue;
        return file;
    }
    return systemProblem(ELOOP);
}

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return systemMessage(EISDIR);
    const char* kind = S_ISFIFO(mode)                   ? "csővezeték (FIFO)"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "eszközfájl"
                       : S_ISSOCK(mode)                 ? "foglalat (socket)"
                                                        : "különleges fájl";
    return std::string(kind) + ", nem közönséges fájl";
}

std::variant<std::string, LogReadProblem> readLogText(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) return readProblem(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return readProblem(errno);
    if (!S_ISREG(status.st_mode)) return LogReadProblem{notARegularFile(status.st_mode)};
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return text;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readProblem(errno);
        text.append(buffer, static_cast<size_t>(got));
    }
}

std::variant<LogFile, LogFileProblem> openLogForAppend(const std::string& path) {
    Opened opened = openLog(path, WhenMissing::Create);
    if (auto* problem = std::get_if<LogFileProblem>(&opened)) return std::move(*problem);
    return std::get<LogFile>(std::move(opened));
}

std::variant<std::monostate, LogFileProblem> checkLogForAppend(const std::string& path) {
    Opened opened = openLog(path, WhenMissing::AskTheFolder);
    if (auto* problem = std::get_if<LogFileProblem>(&opened)) return std::move(*problem);
    return std::monostate{};
}

}  // namespace szamolas
