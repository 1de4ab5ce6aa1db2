// SPDX-License-Identifier: MIT
#include "script/file_name_case.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "script/script_source.h"

namespace zarvin {

namespace {

namespace fs = std::filesystem;

// Finds the file a name means where the file system tells letter case apart. ResolveFileNameCase
// tries the whole name in both spellings and only then walks it part by part, with MatchEntry
// choosing an entry for each. The path built so far is the folder searched next, so a choice made
// early is not revisited when a later part fails.
std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// The link itself is looked at, so a dangling link counts as existing. A failed lookup counts as
// absent.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The entry of `dir` that `typed` (upper-cased: `upper`) names, or none.
std::optional<std::string> MatchEntry(const fs::path& dir, const std::string& typed,
                                      const std::string& upper) {
    if (Exists(dir / typed)) return typed;
    if (Exists(dir / upper)) return upper;
    std::optional<std::string> best;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (UpperCaseAscii(name) != upper) continue;
        // The smallest name wins because directory order is not fixed: for "demo.fli", "Demo.fli"
        // is taken before "dEMO.FLI".
        if (!best || name < *best) best = std::move(name);
    }
    return best;
}

}  // namespace

std::string NameInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty() || name.front() == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ResolveFileNameCase(const std::string& typed, const std::string& upper) {
    if (upper.empty()) return upper;
    if (Exists(typed)) return typed;
    if (Exists(upper)) return upper;
    const std::vector<std::string> typedParts = SplitComponents(typed);
    const std::vector<std::string> upperParts = SplitComponents(upper);
    if (typedParts.size() != upperParts.size()) return typed;

    std::string resolved;
    for (std::size_t i = 0; i < typedParts.size(); ++i) {
        // "/a" splits into an empty part and "a"; the slash added before the second part makes the
        // root the folder to search.
        if (i > 0) resolved += '/';
        const std::string& part = upperParts[i];
        // Empty parts (a leading or doubled "/") and the dot entries need no match.
        if (part.empty() || part == "." || part == "..") {
            resolved += part;
            continue;
        }
        // Nothing is resolved yet only at the first part of a relative name, which is looked up in
        // the current directory.
        const fs::path dir = resolved.empty() ? fs::path(".") : fs::path(resolved);
        const auto entry = MatchEntry(dir, typedParts[i], part);
        if (!entry) return typed;
        resolved += *entry;
    }
    return resolved;
}

}  // namespace zarvin
