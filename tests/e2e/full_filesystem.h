// A log on a filesystem that is full to the last byte: a tmpfs of one page,
// mounted for the test, whose one file of whole lines fills it, so that every
// write is refused with ENOSPC. Mounting needs root, as the tests have.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace szamolas::e2e {

class FullFilesystem {
public:
    explicit FullFilesystem(const std::filesystem::path& under) : mountPoint_(under / "full") {
        std::filesystem::create_directory(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0) {
            throw std::runtime_error(std::string("mounting a 4 KiB tmpfs needs root: ") +
                                     std::strerror(errno));
        }
        std::string text =
            "időpont,név,szint,feladatok,időkorlát,munkaidő,utolsó feladat,helyes,százalék,"
            "érdemjegy\r\n";
        while (text.size() + 2 <= kPage) text += "\r\n";
        if (text.size() < kPage) text += "\n";
        std::ofstream(file(), std::ios::binary) << text;
        contents_ = text;
    }
    ~FullFilesystem() { ::umount2(mountPoint_.c_str(), MNT_DETACH); }
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    std::filesystem::path file() const { return mountPoint_ / "naplo.csv"; }
    // What the file held when it filled the filesystem.
    const std::string& contents() const { return contents_; }

private:
    static constexpr size_t kPage = 4096;
    std::filesystem::path mountPoint_;
    std::string contents_;
};

}  // namespace szamolas::e2e
