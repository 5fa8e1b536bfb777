// The terminal host's writer: frames handed to the terminal from a thread of
// its own, so that the machine sleeps between frames to keep its speed while
// the terminal takes a frame bigger than its buffer, and keys are still read
// meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// One frame at a time; the host draws the next only once this one is out, so
// a terminal slower than the machine shows fewer frames. Owns `fd` (unless it
// is standard output) once constructed; its thread may fail to start
// (std::system_error).
class TermWriter {
 public:
  explicit TermWriter(int fd);
  ~TermWriter();
  TermWriter(const TermWriter&) = delete;
  TermWriter& operator=(const TermWriter&) = delete;

  bool idle();

  // Takes `frame` (leaving it empty, its storage reused); only when idle.
  void send(std::string& frame);

  // Waits up to `limit` for the frame in flight to be written; whether it was.
  bool finish(std::chrono::milliseconds limit);

  // Stops writing the frame in flight, mid-way if need be, and returns once
  // the terminal is left alone.
  void abandon();

 private:
  void run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::string frame_;  // written only by the thread while busy_
  bool busy_ = false, quit_ = false;
  std::atomic<bool> abandon_ = false;
  std::thread thread_;
};
