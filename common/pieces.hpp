#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "crew.hpp"
#include "platform.hpp"

// Reading input from start to end, cut into pieces of whole items (lines, numbers) that several
// threads work out at once, with the results joined in input order, so that the outcome is that
// of one thread reading the input from start to end.
namespace pieces {

// How the input is cut and shared out: pieces of about `pieceSize` bytes, worked out on
// `threads` threads.
struct Plan {
    std::size_t pieceSize;
    unsigned threads;
};

// Pieces of `pieceSize` bytes, and a thread for each CPU that this process may run on.
inline Plan planForThisMachine(std::size_t pieceSize) {
    return {.pieceSize = pieceSize, .threads = platform::usableCpuCount()};
}

// What a read gave: `size` bytes at the start of the span, and `error`, an errno value, when
// something stopped it. No bytes and no error is the end of the input.
struct ReadResult {
    std::size_t size;
    int error;
};

// Where the bytes come from, in order.
class Source {
  public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    Source(Source&&) = delete;
    Source& operator=(Source&&) = delete;
    virtual ~Source() = default;

    // Reads the next bytes into `into`, from its start: at least one, unless the input has ended
    // or the read failed.
    virtual ReadResult read(std::span<char> into) = 0;
};

// What the input is made of. An item ends just after a byte for which `endsItem` holds, or at
// the end of the input; a piece holds whole items. `refusedAlready` tells, from the first bytes
// of an item that has not ended yet, whether the item will be refused whatever follows, with
// all that its refusal says in those bytes; such an item is not read further.
struct Items {
    bool (*endsItem)(char);
    bool (*refusedAlready)(std::string_view itemStart);
};

// A piece of the input, in a buffer of its own, and what stopped reading after it. After an
// error or running out of memory (ENOMEM), the piece holds the whole items read before, and
// nothing follows it.
struct Piece {
    std::vector<char> buffer;
    std::string_view bytes;
    int error = 0;
};

// Cuts the input into pieces, by one rule that depends only on the bytes of the input: a piece is
// filled to `pieceSize` bytes and ends after the last end of an item in it, and what follows
// begins the next piece. A piece that holds no end of an item grows, each time to twice its size,
// until it has one, the input ends, or its item is refused already.
class Cutter {
  public:
    Cutter(Source& source, std::size_t pieceSize, Items items)
        : source_(source), pieceSize_(std::max<std::size_t>(1, pieceSize)), items_(items) {}

    // Reads the next piece into `piece`, whose buffer only grows, so that it serves piece after
    // piece. Returns false, leaving the piece empty, at the end of the input. Where the buffer
    // cannot grow, it throws std::bad_alloc, and a later call takes up the piece where it was.
    bool next(Piece& piece) {
        if (ended_) {
            return false;
        }
        std::vector<char>& buffer = piece.buffer;
        if (!resumed_) {
            grow(buffer, std::max(pieceSize_, carry_.size()));
            std::copy(carry_.begin(), carry_.end(), buffer.begin());
            filled_ = carry_.size();
            searched_ = 0;
            wanted_ = std::max(pieceSize_, filled_);
            carry_.clear();
        }
        resumed_ = true;
        while (true) {
            grow(buffer, wanted_);
            const Filled got = fill(std::span(buffer).subspan(filled_, wanted_ - filled_));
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
                resumed_ = false;
                piece.bytes = bytes.substr(0, end);
                piece.error = 0;
                return true;
            }
            if (items_.refusedAlready(bytes)) {
                return finish(piece, bytes, 0);
            }
            searched_ = filled_;
            wanted_ = twice(filled_);
        }
    }

  private:
    struct Filled {
        std::size_t size = 0;
        bool ended = false;
        int error = 0;
    };

    // Reads until `space` is full or the input ends.
    Filled fill(std::span<char> space) {
        Filled filled;
        while (filled.size < space.size()) {
            const auto [size, error] = source_.read(space.subspan(filled.size));
            filled.size += size;
            if (error != 0) {
                filled.error = error;
                break;
            }
            if (size == 0) {
                filled.ended = true;
                break;
            }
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

    // A buffer that cannot grow is out of memory, also where the size is beyond what a vector
    // may hold, as it soon is for a 32-bit program.
    static void grow(std::vector<char>& buffer, std::size_t size) {
        if (size > buffer.max_size()) {
            throw std::bad_alloc();
        }
        if (buffer.size() < size) {
            buffer.resize(size);
        }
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
    std::vector<char> carry_;   // what followed the end of the last piece
    std::size_t filled_ = 0;    // of the piece being read: bytes in its buffer,
    std::size_t searched_ = 0;  // bytes known to hold no end of an item,
    std::size_t wanted_ = 0;    // and bytes it is being filled to
    bool resumed_ = false;      // whether the piece being read was begun
    bool ended_ = false;
};

// A joined piece whose buffer may serve the next, unless it grew for a long item: memory then
// goes back as soon as the long item is done with.
inline Piece reusable(std::optional<Piece> spent, std::size_t pieceSize) {
    if (!spent || spent->buffer.size() > pieceSize) {
        return {};
    }
    return std::move(*spent);
}

// Reads `source` to its end in pieces cut by `items`, has workers work out each piece, and hands
// the results to `join` in input order, up to the first result that `join` refuses by returning
// false. This thread reads; the pieces are worked out on `plan.threads` threads (this one, where
// that is one), each of which makes one worker with makeWorker() and calls it with each piece it
// takes. A few pieces at most are read and not yet joined at any time, so memory depends on the
// size of a piece and of the longest item, not on the size of the input.
//
// Returns what stopped reading before the end (an errno value; ENOMEM where a piece could not be
// held even with no other piece in memory), once every piece before it has been joined; 0 when
// nothing did or `join` refused. Rethrows, in input order, what a worker threw; a worker that
// throws std::bad_alloc is tried again with fewer threads first, as a work::Crew does.
template <class MakeWorker, class Join>
int forEachPiece(Source& source, const Plan& plan, Items items, MakeWorker makeWorker, Join join) {
    auto workPiece = [&makeWorker] {
        return [worker = makeWorker()](Piece& piece) mutable { return worker(piece.bytes); };
    };
    bool refused = false;
    auto joinPiece = [&join, &refused](auto&& result) {
        refused = !join(std::forward<decltype(result)>(result));
        return !refused;
    };
    // Enough pieces out for every thread to go on while one piece holds up the join: 32 MB of
    // them, at least two for each thread, and no more than a few hundred small ones.
    const unsigned threads = std::max(1U, plan.threads);
    const std::size_t piecesOut =
        std::clamp((std::size_t{32} << 20U) / std::max<std::size_t>(1, plan.pieceSize),
                   std::size_t{2} * threads, std::size_t{256} + 2 * std::size_t{threads});
    work::Crew<Piece, decltype(workPiece), decltype(joinPiece)> crew(threads, piecesOut, workPiece,
                                                                     joinPiece);
    Cutter cutter(source, plan.pieceSize, items);
    int error = 0;
    Piece piece;
    bool triedWithNothingOut = false;
    while (true) {
        try {
            if (!cutter.next(piece)) {
                break;
            }
        } catch (const std::bad_alloc&) {
            // What the pieces still out hold may be what is missing: once they are all joined,
            // the piece is tried once more.
            if (triedWithNothingOut || !crew.busy()) {
                error = ENOMEM;
                break;
            }
            crew.drain();
            triedWithNothingOut = true;
            continue;
        }
        triedWithNothingOut = false;
        const int stopped = piece.error;
        std::optional<Piece> spent;
        if (!crew.hand(std::move(piece), spent) || stopped != 0) {
            error = stopped;
            break;
        }
        piece = reusable(std::move(spent), plan.pieceSize);
    }
    crew.finish();
    return refused ? 0 : error;
}

}  // namespace pieces
