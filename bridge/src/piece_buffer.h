#pragma once
// Bytes of unknown total length, gathered in pieces and joined once into a string of the exact
// size. A doubling string would hold up to twice the bytes, and three times while it moves them;
// this holds the bytes plus at most one piece, also while joining, because each piece is freed as
// soon as it has been copied.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PieceBuffer {
 public:
  // Pieces start small, so that a short text costs little, and stop growing at this size: large
  // enough that the heap hands each one back to the system when it is freed.
  static constexpr std::size_t kFirstPieceSize = 8 * 1024;
  static constexpr std::size_t kLargestPieceSize = 1024 * 1024;

  // `first_piece_size` trades the cost of a short text against the number of pieces.
  explicit PieceBuffer(std::size_t first_piece_size = kFirstPieceSize)
      : first_piece_size_(std::max<std::size_t>(first_piece_size, 1)) {}
  PieceBuffer(PieceBuffer&& other) noexcept
      : first_piece_size_(other.first_piece_size_),
        pieces_(std::move(other.pieces_)),
        size_(std::exchange(other.size_, 0)) {
    other.pieces_.clear();
  }
  PieceBuffer& operator=(PieceBuffer&& other) noexcept {
    first_piece_size_ = other.first_piece_size_;
    pieces_ = std::move(other.pieces_);
    other.pieces_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::span<char> space = Space();
      const std::size_t take = std::min(space.size(), bytes.size());
      std::memcpy(space.data(), bytes.data(), take);
      Commit(take);
      bytes.remove_prefix(take);
    }
  }
  void Append(char one_byte) { Append(std::string_view(&one_byte, 1)); }

  // Room after the last byte, for a reader to fill in place; never empty. Commit(n) keeps the
  // first n bytes written there.
  std::span<char> Space() {
    if (pieces_.empty() || pieces_.back().used == pieces_.back().capacity) {
      const std::size_t capacity = pieces_.empty()
                                       ? first_piece_size_
                                       : std::min(pieces_.back().capacity * 2,
                                                  std::max(kLargestPieceSize, first_piece_size_));
      pieces_.push_back(Piece{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Piece& last = pieces_.back();
    return {last.bytes.get() + last.used, last.capacity - last.used};
  }

  void Commit(std::size_t count) {
    pieces_.back().used += count;
    size_ += count;
  }

  // Appends every byte, in order, to `out`; the buffer is empty afterwards. Each piece is freed
  // as soon as it has been copied.
  void MoveTo(std::string& out) {
    for (Piece& piece : pieces_) {
      out.append(piece.bytes.get(), piece.used);
      piece.bytes.reset();
    }
    pieces_.clear();
    size_ = 0;
  }

  // Every byte, in order, in one string; the buffer is empty afterwards.
  std::string Join() {
    std::string whole;
    whole.reserve(size_);
    MoveTo(whole);
    return whole;
  }

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t used;
  };
  std::size_t first_piece_size_;
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
};
