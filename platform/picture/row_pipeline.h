// Rows handed from a decoder to their consumer on a thread of its own, a
// batch at a time, so that decoding and resampling overlap on two cores.
// The order of rows, and of rows passed over, is kept. Where no thread can
// be started, each row is consumed as it is handed on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

class RowPipeline {
 public:
  using Rows = std::function<void(const std::uint8_t* row)>;
  using Skipped = std::function<void(int rows)>;
  RowPipeline(std::size_t rowBytes, Rows rows, Skipped skipped);
  ~RowPipeline();
  void push(const std::uint8_t* row);
  void skipped(int rows);
  // Every row handed on consumed; false if the consumer ran out of memory.
  bool finish();

 private:
  struct Batch {
    std::vector<std::uint8_t> bytes;
    std::vector<int> entries;  // 0: the next row of bytes; n > 0: n rows passed over
  };
  void send();
  void run();
  // The consumer's work, unless it has already run out of memory.
  template <typename Work>
  void consume(Work work) {
    if (failed_) return;
    try {
      work();
    } catch (const std::bad_alloc&) {
      failed_ = true;
    }
  }

  std::size_t rowBytes_, rowsABatch_;
  Rows rows_;
  Skipped skipped_;
  Batch filling_;
  std::vector<Batch> queue_;
  std::vector<Batch> spare_;  // consumed batches, their memory kept for the next
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false, failed_ = false, alone_ = false;
  std::thread worker_;
};
