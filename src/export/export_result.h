// SPDX-License-Identifier: MIT
// What an export comes to: success, or a failure as a value with what the message
// about it needs. main() turns it into the message and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "flic/movie_store.h"

namespace zarvin::exporter {

enum class ExportFailure : std::uint8_t {
    None,
    Open,           // the file was rejected at its header (see `open`, `errorNumber`)
    TooManyChunks,  // a frame beyond the store's limit: rejected like a bad header
    Read,           // a read failure after the header (see `read` and `record`)
    Refused,        // the output was refused before anything was written (see `path`,
                    // `detail`)
    Output,         // writing an output failed (see `path`, `detail`)
    NoMemory,       // the picture could not be allocated (see `detail`)
    Interrupted,    // `interrupted` said so (see `record`: the records done)
};

struct [[nodiscard]] ExportResult {
    ExportFailure failure = ExportFailure::None;
    OpenResult open = OpenResult::Opened;
    // The system's reason for a rejected open or a failed write, when it gave one.
    int errorNumber = 0;
    ReadStatus read;
    std::uint32_t record = 0;  // the record being read when `read` failed
    std::string path;          // the output that failed
    std::string detail;        // why it failed, or what could not be allocated

    bool Ok() const { return failure == ExportFailure::None; }
};

// A failure that names the output (or what could not be allocated) and why.
inline ExportResult Failure(ExportFailure failure, std::string path, std::string detail) {
    ExportResult result;
    result.failure = failure;
    result.path = std::move(path);
    result.detail = std::move(detail);
    return result;
}

// The work was interrupted after `recordsDone` records.
inline ExportResult Interrupted(std::uint32_t recordsDone) {
    ExportResult result;
    result.failure = ExportFailure::Interrupted;
    result.record = recordsDone;
    return result;
}

}  // namespace zarvin::exporter
