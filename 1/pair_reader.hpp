#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "integer_list.hpp"
#include "program_io.hpp"

namespace pairscore {

using io::Failure;

// Reads white-space-separated integers two at a time, the first of each pair into the left
// column and the second into the right. The bytes come in chunks of any size; a number may
// span any number of them.
class PairReader {
  public:
    PairReader(IntegerList& listOne, IntegerList& listTwo) : listOne_(listOne), listTwo_(listTwo) {}

    std::optional<Failure> feed(std::string_view chunk);
    // Ends the input; a number left without a partner is refused.
    std::optional<Failure> finish();

  private:
    std::optional<Failure> readNumbers(std::string_view segment);
    void take(std::int32_t number);

    IntegerList& listOne_;
    IntegerList& listTwo_;
    std::optional<std::int32_t> tempOne_;  // a left number still waiting for its partner
    std::int64_t tempOneLine_ = 0;
    std::int64_t line_ = 1;
    std::string partialToken_;  // the end of the last chunk, when it stops inside a token
};

}  // namespace pairscore
