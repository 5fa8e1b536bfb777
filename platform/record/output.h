// Where a recording's bytes go: appended in order, and a header completed in
// place once the length is known.
#pragma once

#include <cstddef>
#include <cstdint>

class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  // False when the bytes could not be kept; the output keeps the reason.
  virtual bool append(const void* data, std::size_t size) = 0;
  // Overwrites bytes already appended, from `offset` on.
  virtual bool patch(std::uint64_t offset, const void* data, std::size_t size) = 0;
};
