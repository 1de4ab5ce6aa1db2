// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace zarvin::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvin-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    // A test may have taken the owner's rights away to provoke a failure.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// An existing file of that name is replaced. The name must be relative, because joining an
// absolute path would discard path_. The stream is closed on return, so the caller can open the
// file at once.
std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    // Copied by length, so zero bytes inside the text are kept.
    return Write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string TempDir::Write(const std::string& name, const flicwriter::Movie& movie) const {
    return Write(name, flicwriter::Write(movie));
}

}  // namespace zarvin::test
