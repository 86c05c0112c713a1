#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "piece_memory.hpp"
#include "source.hpp"

namespace reader {

// How the input is cut and shared out: pieces of about `pieceSize` bytes, read on
// `threads` threads.
struct Plan {
    std::size_t pieceSize;
    unsigned threads;
};

// What the first bytes of an item that has not ended yet show: that it may be read on, being
// valid so far or not telling yet; or that it is refused whatever follows, with all that its
// refusal says in those bytes.
enum class ItemStart { readOn, refused };

// What the input is made of. An item ends just after a byte for which `endsItem` holds, or at
// the end of the input; a piece holds whole items. `start` is the program's parser on the first
// bytes of an item that has not ended; an item it refuses is not read further.
struct Items {
    bool (*endsItem)(char);
    ItemStart (*start)(std::string_view itemStart);
};

// Gives a buffer's bytes back to the slots that they came from, or to the free store.
struct GiveBack {
    PieceMemory* slots = nullptr;
    void operator()(char* bytes) const noexcept {
        if (slots != nullptr) {
            slots->giveBack(bytes);
        } else {
            delete[] bytes;  // NOLINT(*-owning-memory)
        }
    }
};

// The bytes of a piece, in memory that grows without being filled: pages that no read reaches are
// never touched, so a small input costs what it holds, not a whole piece.
class Buffer {
  public:
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] char* data() const { return bytes_.get(); }

    // Grows to hold at least `size` bytes, of which the first `kept` stay as they are: in a slot
    // of `slots`, where they are given, the bytes fit and a slot is to be had, or else in memory
    // of its own. Throws std::bad_alloc where the memory cannot be had.
    void grow(std::size_t size, std::size_t kept, PieceMemory* slots) {
        if (size <= size_) {
            return;
        }
        Bytes grown = slotFor(size, slots);
        if (grown) {
            size = slots->slotBytes();
        } else {
            grown = Bytes(new char[size]);  // NOLINT(*-owning-memory): the bytes are left unset
        }
        std::copy_n(bytes_.get(), kept, grown.get());
        bytes_ = std::move(grown);
        size_ = size;
    }

  private:
    // No standard container grows without filling what it adds.
    using Bytes = std::unique_ptr<char[], GiveBack>;  // NOLINT(*-avoid-c-arrays)

    static Bytes slotFor(std::size_t size, PieceMemory* slots) {
        if (slots == nullptr || size > slots->slotBytes()) {
            return {};
        }
        return {slots->take(), GiveBack{slots}};
    }

    Bytes bytes_;
    std::size_t size_ = 0;
};

// A piece of the input, in a buffer of its own, and what stopped reading after it. After an
// error, the piece holds the whole items read before it, and nothing follows. It moves, and its
// bytes with it, but it is not copied: a copy would view the buffer of the original.
struct Piece {
    Piece() = default;
    Piece(Piece&&) noexcept = default;
    Piece& operator=(Piece&&) noexcept = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    ~Piece() = default;

    Buffer buffer;
    std::string_view bytes;
    int error = 0;
};

// Cuts the input into pieces, by one rule that depends only on the bytes of the input: a piece is
// filled to `pieceSize` bytes and ends after the last end of an item in it, and what follows
// begins the next piece. A piece that holds no end of an item grows, each time to twice its size,
// until it has one, the input ends, or its item is refused already.
class Cutter {
  public:
    // A new buffer for a piece takes a slot of `slots` where it can.
    Cutter(Source& source, std::size_t pieceSize, Items items, PieceMemory& slots)
        : source_(source),
          pieceSize_(std::max<std::size_t>(1, pieceSize)),
          items_(items),
          slots_(slots) {}

    // Reads the next piece into `piece`, whose buffer only grows, so that it serves piece after
    // piece. Returns false, leaving the piece empty, at the end of the input. Where the buffer
    // cannot grow, it throws std::bad_alloc, and a later call takes up the piece where it was.
    bool next(Piece& piece) {
        if (ended_) {
            return false;
        }
        Buffer& buffer = piece.buffer;
        if (!begun_) {
            buffer.grow(std::max(pieceSize_, carry_.size()), 0, slotsForBuffers());
            std::copy(carry_.begin(), carry_.end(), buffer.data());
            filled_ = carry_.size();
            searched_ = 0;
            wanted_ = std::max(pieceSize_, filled_);
            carry_.clear();
        }
        begun_ = true;
        while (true) {
            buffer.grow(wanted_, filled_, slotsForBuffers());
            const ReadResult got = fill(std::span(buffer.data() + filled_, wanted_ - filled_));
            filled_ += got.size;
            const std::string_view bytes(buffer.data(), filled_);
            if (got.ended) {
                return finish(piece, bytes, 0);
            }
            const std::size_t end = afterLastEnd(bytes, searched_);
            if (got.error != 0) {
                return finish(piece, bytes.substr(0, end), got.error);
            }
            if (end != 0) {
                carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
                begun_ = false;
                cut_ += end;
                piece.bytes = bytes.substr(0, end);
                piece.error = 0;
                return true;
            }
            if (items_.start(bytes) == ItemStart::refused) {
                return finish(piece, bytes, 0);
            }
            searched_ = filled_;
            wanted_ = twice(filled_);
        }
    }

  private:
    // Slots serve once the pieces cut fill a block: an input smaller than that touches only the
    // pages that it fills, never a whole huge page.
    PieceMemory* slotsForBuffers() { return cut_ >= slots_.blockBytes() ? &slots_ : nullptr; }

    // Reads until `space` is full, the input ends or a read fails.
    ReadResult fill(std::span<char> space) {
        ReadResult filled;
        while (filled.size < space.size() && !filled.ended && filled.error == 0) {
            const ReadResult got = source_.read(space.subspan(filled.size));
            filled = {filled.size + got.size, got.ended, got.error};
        }
        return filled;
    }

    // The index just after the last end of an item in bytes[from, size), or 0.
    [[nodiscard]] std::size_t afterLastEnd(std::string_view bytes, std::size_t from) const {
        for (std::size_t at = bytes.size(); at > from; --at) {
            if (items_.endsItem(bytes[at - 1])) {
                return at;
            }
        }
        return 0;
    }

    bool finish(Piece& piece, std::string_view bytes, int error) {
        ended_ = true;
        piece.bytes = bytes;
        piece.error = error;
        return !bytes.empty() || error != 0;
    }

    static std::size_t twice(std::size_t size) {
        if (size > static_cast<std::size_t>(-1) / 2) {
            throw std::bad_alloc();
        }
        return 2 * size;
    }

    Source& source_;
    std::size_t pieceSize_;
    Items items_;
    PieceMemory& slots_;
    std::vector<char> carry_;   // what followed the end of the last piece
    std::size_t filled_ = 0;    // of the piece being read: bytes in its buffer,
    std::size_t searched_ = 0;  // bytes known to hold no end of an item,
    std::size_t wanted_ = 0;    // and bytes it is being filled to
    bool begun_ = false;        // whether the piece being read was begun
    bool ended_ = false;
    std::size_t cut_ = 0;  // bytes in the pieces cut, but the last
};

// The buffer for the next piece: that of a joined piece, unless it grew for a long item, so that
// memory goes back as soon as the long item is done with.
inline Piece reusable(std::optional<Piece> spent, std::size_t pieceSize) {
    if (!spent || spent->buffer.size() > pieceSize) {
        return {};
    }
    return std::move(*spent);
}

// How many pieces may be out at a time: enough for every thread to go on while one piece holds
// up the join: 32 MB of them, at least two for each thread, and no more than a few hundred small
// ones.
inline std::size_t piecesOut(const Plan& plan) {
    const std::size_t threads = std::max(1U, plan.threads);
    return std::clamp((std::size_t{32} << 20U) / std::max<std::size_t>(1, plan.pieceSize),
                      2 * threads, 256 + 2 * threads);
}

}  // namespace reader
