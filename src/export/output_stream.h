// SPDX-License-Identifier: MIT
// How the exporter writes: every output goes through WriteFully (the one loop that
// writes a buffer whole) and every file through a ReplacementFile (written under a
// temporary name in its folder and renamed to its name only when complete), so that
// no output is left half written and every write ends when the work is interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "export_result.h"

struct iovec;

namespace zarvin::exporter {

// Asked whenever a write was cut short or failed by a signal: true ends the writing.
using InterruptedQuery = std::function<bool()>;

// Writes all `count` pieces to `fd`. `interrupted` is asked before every write and
// whenever a signal cuts one short (fewer bytes than asked, or EINTR); true ends the
// writing with ExportFailure::Interrupted: a reader that has stalled (a pipe nobody
// reads) must not keep an interrupted export waiting. A failure is ExportFailure::Output, naming
// `name`, with the system's error number. The pieces are stepped over as they go out.
ExportResult WriteFully(int fd, ::iovec* pieces, int count, const std::string& name,
                        const InterruptedQuery& interrupted = {});

// A file that takes its name only when it is complete. Create() makes a new file
// beside `path` (".NAME.PID.part", another number when that exists); Commit() closes
// it and renames it to `path`; anything else (Remove(), the destructor) removes it.
class ReplacementFile {
  public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { Remove(); }

    // 0, or the system's error number (the folder's reason: the file cannot be made).
    int Create(const std::string& path);
    int Descriptor() const { return fd_; }
    // Closes the file and gives it its name: 0, or the system's error number (the
    // temporary is then removed). Without `replace` an existing file of that name (one
    // that appeared meanwhile) is not replaced (EEXIST).
    int Commit(bool replace);
    // Closes and removes the temporary, when there is one.
    void Remove();

  private:
    int fd_ = -1;
    std::string path_;
    std::string temporary_;
};

// Writes the bytes to `path` through a ReplacementFile, replacing a file of that name;
// on failure (ExportFailure::Output) nothing is left behind.
ExportResult WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* bytes,
                            std::size_t count);

// Where an output goes: a descriptor that is open already (standard output), or a file
// that is opened only once the movie's header has been accepted. Output is gathered
// into large writes.
//
// A file is replaced whole: written as a ReplacementFile and renamed to its name by
// Close() only when complete. A file that is not closed (a failure, an interruption)
// is removed again by Discard() or when the stream is destroyed, so no partial file is
// left; an existing file is refused unless `overwrite` allows replacing it. A path
// that names a device or a pipe (/dev/null) is written in place.
class OutputStream {
  public:
    struct Replace {
        bool overwrite = false;
    };

    OutputStream(int fd, std::string name);           // `name` for messages: "standard output"
    OutputStream(std::string path, Replace replace);  // a file replaced whole
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Opens the file when there is one. A failure is ExportFailure::Refused, or
    // Interrupted when `interrupted` said so while the open waited (a pipe that nobody
    // has opened for reading).
    ExportResult Open();
    // A failure is ExportFailure::Output, or Interrupted (see WriteFully).
    ExportResult Append(const void* data, std::size_t count);
    ExportResult Flush();
    // Flushes and, for a file, closes it; a replaced file takes its name here, unless
    // `interrupted` says so (then it is removed: ExportFailure::Interrupted).
    ExportResult Close();
    // Closes without finishing: a replaced file's temporary is removed.
    void Discard();
    void SetInterrupted(InterruptedQuery interrupted) { interrupted_ = std::move(interrupted); }
    // Called before bytes are written (a terminal's progress line is erased first).
    void SetBeforeWrite(std::function<void()> beforeWrite) {
        beforeWrite_ = std::move(beforeWrite);
    }
    const std::string& Name() const { return name_; }
    // Whether the output is a file by name (standard output is not).
    bool IsFile() const { return owned_; }

  private:
    ExportResult Write(::iovec* pieces, int count);
    ExportResult OpenPath();

    int fd_ = -1;
    bool owned_ = false;
    bool overwrite_ = false;
    std::string name_;
    ReplacementFile file_;  // while a replaced file is being written
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    InterruptedQuery interrupted_;
    std::function<void()> beforeWrite_;
};

}  // namespace zarvin::exporter
