// The terminal host's writer thread.
#include "writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/quiet_thread.h"
#include "tty.h"

TermWriter::TermWriter(int fd) : fd_(fd) {
  // The machine's signal handlers run on the program's thread, where they
  // cut its waits short.
  thread_ = startQuietThread([this] { run(); });
}

TermWriter::~TermWriter() {
  // The thread looks at quit_ only between frames, so the frame in flight is ended first; fd_ is
  // closed only after the join, when no write can still use it.
  abandon();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (fd_ != STDOUT_FILENO) close(fd_);
}

bool TermWriter::idle() {
  std::lock_guard lock(mutex_);
  return !busy_;
}

void TermWriter::send(std::string& frame) {
  {
    std::lock_guard lock(mutex_);
    // The caller gets back the previous frame's storage. The thread reads frame_ without the lock
    // while busy_ is set, so a swap before idle() is true would race with it.
    std::swap(frame_, frame);
    busy_ = true;
  }
  frame.clear();
  wake_.notify_one();
}

bool TermWriter::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, limit, [this] { return !busy_; });
}

void TermWriter::abandon() {
  std::unique_lock lock(mutex_);
  if (!busy_) return;
  abandon_ = true;
  done_.wait(lock, [this] { return !busy_; });
  // Cleared only once busy_ has dropped: sooner, the thread could miss it; left set, it would cut
  // the next frame.
  abandon_ = false;
}

void TermWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || quit_; });
    if (quit_) return;
    lock.unlock();
    std::size_t sent = 0;
    termFrameUnfinished = true;
    while (sent < frame_.size() && !abandon_) {
      const ssize_t n = write(fd_, frame_.data() + sent, frame_.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd out{fd_, POLLOUT, 0};
        poll(&out, 1, 50);  // and look at abandon_ again now and then
      } else if (!(n < 0 && errno == EINTR)) {
        break;  // the terminal is gone
      }
    }
    // After a cut or a failed write the flag stays true, which tells termFinishCutFrame there is a
    // frame to end.
    if (sent == frame_.size()) termFrameUnfinished = false;
    lock.lock();
    busy_ = false;
    done_.notify_all();
  }
}
