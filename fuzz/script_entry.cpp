// SPDX-License-Identifier: MIT
// The body of fuzz_script: the bytes as one value text and as a script file whose every
// line is fetched and parsed, each checked against the grammars (number_grammars.h);
// then the command-line runner over the bytes as a script and as arguments, driving a
// stand-in for the windows (fake_script_host.h).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_script_host.h"
#include "fuzz_entries.h"
#include "memory_file.h"
#include "number_grammars.h"
#include "script/command_line.h"
#include "script/script_numbers.h"
#include "script/script_source.h"

namespace zarvin::fuzzing {

namespace {

std::string CheckNumbers(std::string_view text) {
    if (ParseScriptInteger(text) != ExpectedInteger(text)) return "integer parse disagrees";

    const std::optional<Real48> real = ParseScriptReal(text);
    const std::optional<std::string> number = RealNumberText(text);
    if (!number) {
        if (real) return "a text outside the real grammar was taken as a number";
    } else {
        const long double expected = std::strtold(number->c_str(), nullptr);
        const long double magnitude = std::fabs(expected);
        const bool nearLimit = magnitude > 1.6999e38L && magnitude < 1.7001e38L;
        if (!nearLimit && (magnitude > 1.7e38L) != !real) return "real range test disagrees";
        if (real && magnitude > 1e-37L && !nearLimit) {
            const long double error = std::fabs(real->ToLongDouble() - expected) / magnitude;
            if (error > 0x1p-39L) return "real value is not the nearest 6-byte real";
        }
    }

    std::optional<std::int32_t> position = 10;
    if (real) {
        std::int32_t tenfold = 0;
        position = real->TenfoldRounded(tenfold) ? std::optional(tenfold) : std::nullopt;
    }
    if (ContrastPositionFromText(text) != position) return "contrast position disagrees";

    const std::string upper = UpperCaseAscii(text);
    if (upper.size() != text.size()) return "upper-casing changed the length";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char want = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper[i] != want) return "upper-casing changed a byte other than a to z";
    }
    return {};
}

// Runs the command-line runner to its end; checks that it ends as a completed run
// and that its work stays in proportion to its tokens.
std::string CheckRunner(const std::vector<std::string>& arguments, std::size_t inputSize) {
    FakeScriptHost host;
    RunCommandLine(host, arguments);
    if (host.unreadable) return "the runner failed reading its own script";
    if (!arguments.empty() && (!host.done || host.running)) return "the run did not complete";
    // A token costs a few calls; a WAIT at most 66 looks at the clock of 997 ms each.
    if (host.calls > 200 * (inputSize + 2)) return "the runner did more work than its tokens ask";
    return {};
}

}  // namespace

std::string RunScript(Input bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (std::string fault = CheckNumbers(text); !fault.empty()) return fault;

    MemoryFile& file = SharedMemoryFile();
    if (!file.Replace(bytes)) return "cannot prepare the script file";
    const int fd = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open the script file";
    ScriptTokens tokens = ScriptTokens::FromScript(std::make_unique<ScriptFile>(fd, true));
    std::size_t taken = 0;
    for (std::size_t round = 0;; ++round) {
        // Every token but the one at the end of the data uses up at least one byte.
        if (round > bytes.size() + 1) return "the script does not end";
        std::string token;
        if (!tokens.Fetch(token).Ok()) return "reading the script failed";
        std::string value;
        if (!token.empty() && token.front() == '/') value = tokens.NextScriptToken();
        for (const std::string& line : {token, value}) {
            if (line.find_first_of("\r\x1a") != std::string::npos) {
                return "a line holds its end or the end-of-file byte";
            }
            taken += line.size();
            if (std::string fault = CheckNumbers(line); !fault.empty()) return "line: " + fault;
        }
        if (taken > bytes.size()) return "the lines hold more bytes than the script";
        if (!tokens.Advance()) break;
    }
    tokens.Close();

    // The same bytes run as a script, and as arguments split at every zero byte (a
    // first argument beginning with "!" would name a script file, so it is kept from
    // that: the standard input must not be read here).
    if (std::string fault = CheckRunner({"!" + file.Path()}, bytes.size()); !fault.empty()) {
        return "script run: " + fault;
    }
    std::vector<std::string> arguments(1);
    for (const char c : text) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    if (arguments.front().starts_with('!')) arguments.front() = " " + arguments.front();
    if (std::string fault = CheckRunner(arguments, bytes.size()); !fault.empty()) {
        return "argument run: " + fault;
    }
    return {};
}

}  // namespace zarvin::fuzzing
