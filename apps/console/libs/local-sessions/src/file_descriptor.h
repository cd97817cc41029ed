#pragma once

#include <unistd.h>

namespace mirtolex_console::local_sessions {

// Closes an open file descriptor when it goes out of scope; negative means none.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace mirtolex_console::local_sessions
