#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_program.hpp"

namespace testsupport {

// A run that succeeded: exactly `out` on standard output, nothing on standard error, status 0.
void expectAnswer(const RunResult& result, const std::string& out);
// A run that was refused: nothing on standard output, exactly `err` on standard error, status 1.
void expectRefusal(const RunResult& result, const std::string& err);

struct Case {
    const char* why;
    std::string input;
    std::string expected;  // standard output for an answer, standard error for a refusal
};

// Runs `program` on each input of `table`, in a fresh directory each, and expects each answer or
// refusal.
void expectAnswers(const std::string& program, const std::vector<Case>& table);
void expectRefusals(const std::string& program, const std::vector<Case>& table);

// Expects `program` to give `out` for `input` whatever arguments it is given.
void expectArgumentsIgnored(const std::string& program, std::string_view input,
                            const std::string& out);

// Expects `program` (called `name` in its messages) to refuse a good first line followed by
// random bytes, NUL among them, at the first of those bytes.
void expectRandomBytesRefused(const std::string& program, const std::string& name);

// Expects `program` (called `name` in its messages) to refuse, with the system's reason, an
// input.txt that is missing, a directory or unreadable, and to fail when it cannot write its
// answer.
void expectFileTroubleReported(const std::string& program, const std::string& name);

}  // namespace testsupport
