#pragma once
// Counts the bytes a test program holds through operator new, and the most it held at once
// since a mark: what a piece of code costs in memory, independent of the heap and the system.
// Linking allocation_meter.cpp replaces the program's operator new and delete.

#include <cstddef>

namespace allocation_meter {

std::size_t HeldBytes();
// Starts a new peak at what is held now.
void ResetPeak();
std::size_t PeakBytes();

}  // namespace allocation_meter

// The most the code run during this object's life held at once beyond what was held before.
class PeakGrowth {
 public:
  PeakGrowth() : start_(allocation_meter::HeldBytes()) { allocation_meter::ResetPeak(); }
  std::size_t Bytes() const { return allocation_meter::PeakBytes() - start_; }

 private:
  std::size_t start_;
};
