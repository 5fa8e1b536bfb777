// Choosing the palette: up to `count` colours for the pixels (black first,
// always), each on the DAC's six-bit levels.
#pragma once

#include <cstdint>
#include <vector>

#include "colours/nearest.h"

struct ChosenPalette {
  NearestEntry colours;               // on the DAC's levels, as the screen shows them
  std::vector<std::uint8_t> nearest;  // each pixel's nearest entry
};

// Colours gathered as they come, in cells of `bits` a channel: each cell's
// weight and the weighted mean of its colours, and the cell of each colour.
// Colours handed in pieces are gathered as if handed at once, so that the
// pixels of a screen can be gathered a row at a time as the rows are made.
class ColourGathering {
 public:
  // `expected`: about how many colours will come (memory is set aside for them).
  ColourGathering(int bits, int expected);
  // `count` colours of three sRGB values 0..255, of `weight` each (1 where null).
  void add(const float* colours, const float* weight, int count);
  // The cells' mean colours (three a cell) and weights, in the order they were begun.
  void means(std::vector<float>& colour, std::vector<float>& weight) const;
  std::vector<int>& cellOfEach() { return cell_; }

 private:
  struct Slot {
    std::uint32_t key = 0xFFFFFFFF;
    int colour = 0;
  };
  struct Sum {
    double weight, channel[3];
  };
  int bits_;
  std::vector<Slot> slots_;
  std::vector<Sum> sums_;
  std::vector<int> cell_;
  std::uint32_t lastKey_ = 0xFFFFFFFF;
  int last_ = -1;
};

// The palette of the pixels gathered, which were gathered in cells of 7 bits
// a channel, each weighed by how much it counts (colours/weighing.h).
ChosenPalette choosePalette(ColourGathering&& pixels, int count);
