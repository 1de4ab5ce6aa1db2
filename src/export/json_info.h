// SPDX-License-Identifier: MIT
// --info --json: what --info tells of a movie, as one JSON object on one line (JSON
// Lines: one line per file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "movie_export.h"

namespace zarvin::exporter {

// `text` as a JSON string, quotes included. File names are bytes: valid UTF-8 is kept
// as it is, and every byte sequence that is not UTF-8 (the longest start of a
// sequence that cannot be completed, or a single stray byte) becomes one \ufffd.
// Quotes, backslashes and control characters are escaped.
std::string JsonString(std::string_view text);

// The JSON line of one file (newline included): "file", and when the header was read
// with a FLIC magic "variant", "width", "height", "frames", "delay_ms" (an FLI's delay
// exactly, speed / 70 s with three decimals) and "duration_ms" (frames x delay); once
// the records were read "ring_frame" ("present", "missing" or "cut_short") and
// "chunks" (counts by type name, "unknown_N" for a type the decoder does not know).
// A file that failed has "error", the reason; its fields are those read before the
// failure, with "records_read" when a record failed.
std::string InfoJsonLine(const std::string& file, const MovieInfo& info, const std::string& error);

}  // namespace zarvin::exporter
