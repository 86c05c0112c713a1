#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform.hpp"

// Reading input in pieces that several threads work out at once, with the results joined in
// input order, so that the outcome is that of reading the input from start to end on one thread.
namespace pieces {

// How the input is cut and shared out: pieces of about `pieceSize` bytes, worked out on up to
// `workers` threads.
struct Plan {
    std::size_t pieceSize;
    unsigned workers;
};

// Pieces of `pieceSize` bytes, and a worker for each CPU that this process may run on.
inline Plan planForThisMachine(std::size_t pieceSize) {
    return {.pieceSize = pieceSize, .workers = platform::usableCpuCount()};
}

// What a read gave: `size` bytes at the start of the span, and `error`, an errno value, when
// something stopped it. No bytes and no error is the end of the input.
struct ReadResult {
    std::size_t size;
    int error;
};

// Where the bytes come from.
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

    // The size of the input, where it is known before reading. Then the input can also be read
    // from any offset, by several threads at once.
    [[nodiscard]] virtual std::optional<std::uint64_t> size() const = 0;

    // Another reader of the input, for another thread, starting `offset` bytes into it. What
    // keeps it from reading is told by its first read.
    [[nodiscard]] virtual std::unique_ptr<Source> readerAt(std::uint64_t offset) const = 0;
};

// Whether a piece may end just after the given byte. What lies between two such places is an
// item (a line, a number) that a piece holds whole.
using PieceEnd = bool (*)(char);

namespace detail {

// What filling a buffer gave: how many bytes, whether the input ended, what stopped it.
struct Filled {
    std::size_t size = 0;
    bool ended = false;
    int error = 0;
};

// Reads from `source` until `space` is full or the input ends.
inline Filled fill(Source& source, std::span<char> space) {
    Filled filled;
    while (filled.size < space.size()) {
        const auto [size, error] = source.read(space.subspan(filled.size));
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

// Reads up to `wanted` bytes into `buffer` after its first `filled`, and grows it for them.
inline Filled readMore(Source& source, std::vector<char>& buffer, std::size_t filled,
                       std::size_t wanted) {
    buffer.resize(std::max(buffer.size(), filled + wanted));
    return fill(source, std::span(buffer).subspan(filled, wanted));
}

inline std::ptrdiff_t offset(std::size_t index) {
    return static_cast<std::ptrdiff_t>(index);
}

// The index just after the first end of a piece in bytes[from, to), or nothing.
inline std::optional<std::size_t> afterFirstEnd(std::span<const char> bytes, std::size_t from,
                                                std::size_t to, PieceEnd endsPiece) {
    const auto found =
        std::find_if(bytes.begin() + offset(from), bytes.begin() + offset(to), endsPiece);
    if (found == bytes.begin() + offset(to)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - bytes.begin()) + 1;
}

// The index just after the last end of a piece in bytes[from, to), or nothing.
inline std::optional<std::size_t> afterLastEnd(std::span<const char> bytes, std::size_t from,
                                               std::size_t to, PieceEnd endsPiece) {
    const auto before = std::make_reverse_iterator(bytes.begin() + offset(from));
    const auto found =
        std::find_if(std::make_reverse_iterator(bytes.begin() + offset(to)), before, endsPiece);
    if (found == before) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found.base() - bytes.begin());
}

// A piece in a buffer, and what stopped reading after it. After an error or running out of
// memory (ENOMEM), the piece holds the whole items read before, and nothing follows it.
struct Piece {
    std::string_view bytes;
    int error = 0;
};

// Reads a source from start to end, piece after piece. A piece ends after its last end of a
// piece within about `pieceSize` bytes, and what follows begins the next one; a piece that holds
// no end grows until it has one or the input ends.
class PieceReader {
  public:
    PieceReader(Source& source, std::size_t pieceSize, PieceEnd endsPiece)
        : source_(source), pieceSize_(pieceSize), endsPiece_(endsPiece) {}

    // Reads the next piece into `buffer`, which only grows, so that it serves piece after piece.
    // An empty piece without an error is the end of the input.
    Piece next(std::vector<char>& buffer) {
        if (ended_) {
            return {};
        }
        std::size_t filled = 0;
        try {
            buffer.resize(std::max(buffer.size(), carry_.size()));
            std::copy(carry_.begin(), carry_.end(), buffer.begin());
            filled = carry_.size();
            carry_.clear();
            std::size_t searched = 0;
            std::size_t wanted = pieceSize_;
            while (true) {
                const auto got = readMore(source_, buffer, filled, wanted);
                filled += got.size;
                if (got.ended) {
                    ended_ = true;
                    return {{buffer.data(), filled}};
                }
                const auto end = afterLastEnd(buffer, searched, filled, endsPiece_);
                if (got.error != 0) {
                    return stop(buffer, end.value_or(0), got.error);
                }
                if (end) {
                    carry_.assign(buffer.begin() + offset(*end), buffer.begin() + offset(filled));
                    return {{buffer.data(), *end}};
                }
                searched = filled;
                wanted = filled;
            }
        } catch (const std::bad_alloc&) {
            return stop(buffer, afterLastEnd(buffer, 0, filled, endsPiece_).value_or(0), ENOMEM);
        }
    }

  private:
    Piece stop(const std::vector<char>& buffer, std::size_t length, int error) {
        ended_ = true;
        return {{buffer.data(), length}, error};
    }

    Source& source_;
    std::size_t pieceSize_;
    PieceEnd endsPiece_;
    std::vector<char> carry_;  // what followed the end of the last piece
    bool ended_ = false;
};

// Reads piece `index` of an input cut into stretches of `stretch` bytes: the items that start in
// that stretch, the last of them read to its end even beyond the stretch. The last piece holds
// everything to the end of the input, however far the input has grown.
inline Piece readStretch(const Source& source, std::size_t index, bool last, std::size_t stretch,
                         PieceEnd endsPiece, std::vector<char>& buffer) {
    // The byte before the stretch says whether an item starts at the stretch's first byte.
    const std::size_t before = index == 0 ? 0 : 1;
    const auto reader = source.readerAt(std::uint64_t{index} * stretch - before);
    std::size_t filled = 0;
    std::size_t start = 0;
    try {
        auto got = readMore(*reader, buffer, 0, before + stretch);
        filled = got.size;
        // An item starts at the input's first byte and after each end of a piece.
        if (index > 0) {
            const auto first = afterFirstEnd(buffer, 0, std::min(filled, stretch), endsPiece);
            if (!first) {
                return {{}, got.error};
            }
            start = *first;
        }
        // The last item goes on to the first end at or after the stretch's last byte.
        std::size_t searched = std::min(filled, before + stretch - 1);
        while (!got.ended && got.error == 0) {
            if (const auto end = afterFirstEnd(buffer, searched, filled, endsPiece); end && !last) {
                return {{buffer.data() + start, *end - start}};
            }
            searched = filled;
            got = readMore(*reader, buffer, filled, filled);
            filled += got.size;
        }
        if (got.ended) {
            const auto end = last ? filled : afterFirstEnd(buffer, searched, filled, endsPiece);
            return {{buffer.data() + start, end.value_or(filled) - start}};
        }
        const auto end = afterLastEnd(buffer, start, filled, endsPiece).value_or(start);
        return {{buffer.data() + start, end - start}, got.error};
    } catch (const std::bad_alloc&) {
        const auto end = afterLastEnd(buffer, start, filled, endsPiece).value_or(start);
        return {{buffer.data() + start, end - start}, ENOMEM};
    }
}

// Works out the pieces of an input of known size on several threads, this one among them. Each
// thread makes a worker of its own, takes the next piece that no thread has taken, reads it with
// a reader of its own and has its worker work it out; a finished piece is joined, under a lock,
// as soon as every piece before it has been, by whichever thread finished last.
template <class MakeWorker, class Join>
class Spread {
  public:
    using Worker = std::invoke_result_t<MakeWorker&>;
    using Result = std::invoke_result_t<Worker&, std::string_view>;

    Spread(const Source& source, std::uint64_t size, std::size_t pieceSize, PieceEnd endsPiece,
           MakeWorker& makeWorker, Join& join)
        : source_(source),
          pieceSize_(pieceSize),
          endsPiece_(endsPiece),
          makeWorker_(makeWorker),
          join_(join),
          pieces_(static_cast<std::size_t>((size + pieceSize - 1) / pieceSize)) {}

    // Returns what stopped reading, as forEachPiece does.
    int run(unsigned workers) {
        {
            std::vector<std::jthread> others;
            try {
                while (others.size() + 1 < std::min<std::size_t>(workers, pieces_.size())) {
                    others.emplace_back([this] { workWhileOpen(); });
                }
            } catch (const std::system_error&) {
                // Fewer threads than asked for work out the pieces all the same.
            }
            workWhileOpen();
        }
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
        return error_;
    }

  private:
    struct Done {
        std::optional<Result> result;
        int error = 0;
        std::exception_ptr thrown;
        bool ready = false;
    };

    void workWhileOpen() {
        std::optional<Worker> worker;
        std::vector<char> buffer;
        for (std::size_t index = next_++; index < pieces_.size() && !stopped_; index = next_++) {
            Done done;
            try {
                if (!worker) {
                    worker.emplace(makeWorker_());
                }
                const auto piece = readStretch(source_, index, index + 1 == pieces_.size(),
                                               pieceSize_, endsPiece_, buffer);
                done.error = piece.error;
                // A stretch inside a long item holds no piece of its own.
                if (!piece.bytes.empty()) {
                    done.result.emplace((*worker)(piece.bytes));
                }
            } catch (const std::bad_alloc&) {
                done.result.reset();
                done.error = ENOMEM;
            } catch (...) {
                done.thrown = std::current_exception();
            }
            joinInOrder(index, std::move(done));
        }
    }

    void joinInOrder(std::size_t index, Done&& done) {
        const std::lock_guard lock(mutex_);
        pieces_[index] = std::move(done);
        pieces_[index].ready = true;
        for (; joined_ < pieces_.size() && pieces_[joined_].ready && !stopped_; ++joined_) {
            Done piece = std::move(pieces_[joined_]);
            try {
                if (piece.thrown) {
                    std::rethrow_exception(piece.thrown);
                }
                stopped_ = piece.result && !join_(std::move(*piece.result));
                error_ = stopped_ ? 0 : piece.error;
            } catch (const std::bad_alloc&) {
                error_ = ENOMEM;
            } catch (...) {
                thrown_ = std::current_exception();
            }
            stopped_ = stopped_ || thrown_ || error_ != 0;
        }
    }

    const Source& source_;
    std::size_t pieceSize_;
    PieceEnd endsPiece_;
    MakeWorker& makeWorker_;
    Join& join_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<bool> stopped_ = false;
    std::mutex mutex_;
    std::vector<Done> pieces_;  // each piece's outcome, kept from when it is done to its join
    std::size_t joined_ = 0;
    int error_ = 0;
    std::exception_ptr thrown_;
};

}  // namespace detail

// Reads `source` to its end in pieces, has workers work out each piece, and hands the results to
// `join` in input order, up to the first result that `join` refuses by returning false. Each
// thread makes one worker with `makeWorker()` and calls it with each piece it takes, so that a
// worker may keep what serves piece after piece, such as memory. A piece ends just after a byte
// for which `endsPiece` holds (or at the end of the input), so that no piece holds a part of what
// another holds. Where the size of the input is known, larger than a piece, and the plan has more
// than one worker, the pieces are read and worked out on up to `plan.workers` threads at once,
// this one among them, and `join` may be called on any of them, one call at a time.
//
// Returns what stopped reading before the end (an errno value; ENOMEM when a piece, its work or
// its join ran out of memory), once every piece before it has been joined; 0 when nothing did or
// `join` refused. Rethrows, in the same order, anything else that a worker threw.
template <class MakeWorker, class Join>
int forEachPiece(Source& source, const Plan& plan, PieceEnd endsPiece, MakeWorker makeWorker,
                 Join join) {
    const auto size = source.size();
    if (plan.workers > 1 && size && *size > plan.pieceSize) {
        return detail::Spread(source, *size, plan.pieceSize, endsPiece, makeWorker, join)
            .run(plan.workers);
    }
    // A small input needs no buffer of a whole piece.
    const std::size_t pieceSize =
        size ? static_cast<std::size_t>(std::min<std::uint64_t>(plan.pieceSize, *size + 1))
             : plan.pieceSize;
    detail::PieceReader reader(source, pieceSize, endsPiece);
    std::vector<char> buffer;
    try {
        auto worker = makeWorker();
        while (true) {
            const auto piece = reader.next(buffer);
            if (!piece.bytes.empty() && !join(worker(piece.bytes))) {
                return 0;
            }
            if (piece.error != 0 || piece.bytes.empty()) {
                return piece.error;
            }
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

// Runs task(0) to task(count - 1) at once, task(0) on this thread and each other on a thread of
// its own, and returns their results in order. Where a thread cannot be started, this thread
// runs its task. If a task throws, the first such exception is rethrown once all are done.
template <class Task>
auto inParallel(std::size_t count, Task task) {
    using Result = std::invoke_result_t<Task&, std::size_t>;
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> thrown(count);
    const auto run = [&](std::size_t index) {
        try {
            results[index].emplace(task(index));
        } catch (...) {
            thrown[index] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        std::size_t started = 1;
        try {
            for (; started < count; ++started) {
                threads.emplace_back(run, started);
            }
        } catch (const std::system_error&) {
            for (std::size_t index = started; index < count; ++index) {
                run(index);
            }
        }
        if (count > 0) {
            run(0);
        }
    }
    for (const auto& exception : thrown) {
        if (exception) {
            std::rethrow_exception(exception);
        }
    }
    std::vector<Result> all;
    all.reserve(count);
    for (auto& result : results) {
        all.push_back(std::move(*result));
    }
    return all;
}

}  // namespace pieces
