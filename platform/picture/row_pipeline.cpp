// The pipeline: batches of rows queued to the worker, a few at most in flight.
#include "row_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace {

// A batch is up to 32 rows, fewer where they are wide, so that the batches
// in flight hold about a MiB whatever the picture's width (a picture
// decoded in parts has a pipeline for each part).
constexpr std::size_t kRowsABatch = 32, kBatchBytes = 128 * 1024;
constexpr std::size_t kBatchesInFlight = 4;

}  // namespace

RowPipeline::RowPipeline(std::size_t rowBytes, Rows rows, Skipped skipped)
    : rowBytes_(rowBytes),
      rowsABatch_(std::clamp<std::size_t>(kBatchBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                          kRowsABatch)),
      rows_(std::move(rows)),
      skipped_(std::move(skipped)) {
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    alone_ = true;  // no thread to be had (an address space bounded tight)
  }
}

RowPipeline::~RowPipeline() {
  finish();
}

void RowPipeline::push(const std::uint8_t* row) {
  if (alone_) return consume([&] { rows_(row); });
  // A batch's memory set aside at once, not grown by doubling past it.
  if (filling_.bytes.capacity() == 0) filling_.bytes.reserve(rowsABatch_ * rowBytes_);
  filling_.bytes.insert(filling_.bytes.end(), row, row + rowBytes_);
  filling_.entries.push_back(0);
  if (filling_.entries.size() >= rowsABatch_) send();
}

void RowPipeline::skipped(int rows) {
  if (alone_) return consume([&] { skipped_(rows); });
  filling_.entries.push_back(rows);
  if (filling_.entries.size() >= rowsABatch_) send();
}

void RowPipeline::send() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kBatchesInFlight; });
  queue_.push_back(std::move(filling_));
  filling_ = Batch{};
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  changed_.notify_all();
}

bool RowPipeline::finish() {
  if (worker_.joinable()) {
    if (!filling_.entries.empty()) send();
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  return !failed_;
}

void RowPipeline::run() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || done_; });
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
    changed_.notify_all();
    consume([&] {
      const std::uint8_t* row = batch.bytes.data();
      for (const int e : batch.entries) {
        if (e > 0) {
          skipped_(e);
        } else {
          rows_(row);
          row += rowBytes_;
        }
      }
    });
    batch.bytes.clear();
    batch.entries.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
  }
}
