// SPDX-License-Identifier: MIT
// Where the tokens of a command-line or script run come from.
//
// Argument mode: each command-line argument is one token. Script mode: each line of a
// script file is one token, blanks included. A script line ends at a carriage return
// and line feed (CR LF, counted as one end), a carriage return alone or a line feed
// alone, so scripts written on any system read alike; a UTF-8 byte-order mark at the
// start of the file is skipped; a byte 26 (Ctrl-Z) ends the file wherever it stands;
// lines have no length limit.
//
// The position counter starts at 1 and rises by one for every token and for every
// value fetched for a command; after each token the run ends when the counter exceeds
// the end bound (the number of arguments, or 65534 in script mode). The counter never
// wraps: in argument mode it stops at 65535 and at most 65534 arguments are taken; in
// script mode it stops at 65533 while lines remain and becomes 65534 at the end of
// the file, so a script of any length is carried out to its last line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flic/read_status.h"

namespace zarvin {

// The letters a to z become A to Z; every other byte stays as it is.
std::string UpperCaseAscii(std::string_view text);
inline constexpr char UpperCaseAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A script file read line by line from a file descriptor.
class ScriptFile {
  public:
    // Opens the named file for reading; an empty name is the standard input (which is
    // used but never closed). Null when the file cannot be opened or is a directory.
    static std::unique_ptr<ScriptFile> Open(const std::string& name);
    // Reads from an open descriptor; closes it at the end when owned.
    ScriptFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    ~ScriptFile() { Close(); }

    // Whether the data are at their end: no byte left, or a byte 26 next. A failed
    // read is the status; once a read has failed, every later call reports it.
    ReadStatus AtEnd(bool& atEnd);
    // The next line without its end (empty at the end of the data).
    ReadStatus ReadLine(std::string& line);
    void Close();

  private:
    // Makes at least one byte available unless the data are at their end.
    ReadStatus Fill();
    // Before the first line: skips the byte-order mark once.
    ReadStatus Start();
    // Skips a UTF-8 byte-order mark at the start of the data.
    ReadStatus SkipByteOrderMark();
    // Reads more data after what the buffer holds: the count read, 0 at the end of
    // the data, or -1 after a failed read (kept in failure_).
    ssize_t ReadMore();

    int fd_ = -1;
    bool owned_ = false;
    bool ended_ = false;  // no more data, or a byte 26 was reached
    bool markChecked_ = false;
    ReadStatus failure_;  // the first failed read
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

inline constexpr std::uint16_t kScriptEndBound = 65534;

class ScriptTokens {
  public:
    // Chooses the mode from the arguments (the program's name not included): a first
    // argument that begins with "!" names a script file (the rest of it, letter case
    // unchanged; nothing after the "!" is the standard input). When that file opens,
    // the tokens are its lines and the arguments play no further part; otherwise, and
    // for any other first argument, the tokens are the arguments from the first one.
    // A relative script name is taken in `nameFolder` when that is given.
    static ScriptTokens Choose(std::vector<std::string> arguments,
                               const std::string& nameFolder = {});
    static ScriptTokens FromScript(std::unique_ptr<ScriptFile> script);

    bool ScriptMode() const { return script_ != nullptr; }
    // The script file as named ("standard input" for "!" alone); empty in argument mode.
    const std::string& ScriptName() const { return scriptName_; }
    std::uint16_t Position() const { return position_; }
    std::uint16_t EndBound() const { return endBound_; }

    // The token at the position counter, as read (not upper-cased). At the end of a
    // script file the counter is set to the end bound and the token is empty.
    ReadStatus Fetch(std::string& token);
    // A command's value: adds one to the counter, then the token there; empty at the
    // end of the arguments or of the script, or when the read fails (the failure then
    // ends the run at the next Fetch).
    std::string NextScriptToken();
    // Adds one to the counter; false when it now exceeds the end bound.
    bool Advance();
    // Closes the script file, if any.
    void Close();

  private:
    ScriptTokens() = default;

    std::vector<std::string> arguments_;
    std::unique_ptr<ScriptFile> script_;
    std::string scriptName_;
    std::uint16_t position_ = 1;
    std::uint16_t endBound_ = 0;
};

}  // namespace zarvin
