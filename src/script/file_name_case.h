// SPDX-License-Identifier: MIT
// Movie names reach the player upper-cased (the command line and scripts upper-case
// them), while a file system that tells letter case apart may hold the file under
// another spelling. This finds the file meant.
#pragma once

#include <string>

namespace zarvin {

// The path to open for a movie name: the upper-cased name when a file of that name
// exists; else the name resolved one path component at a time, each component
// matching a directory entry whose name equals it apart from the case of the letters
// a to z. When several entries match, the spelling the user typed wins, then the
// upper-cased one, then the first in byte order. When some component matches nothing,
// the upper-cased name is returned unchanged (its open then fails as usual).
// `typed` is the name as given; `upper` is the same name upper-cased.
std::string ResolveFileNameCase(const std::string& typed, const std::string& upper);

// A relative file name taken in `folder` (folder + "/" + name); an absolute or empty
// name, or any name when `folder` is empty, unchanged.
std::string NameInFolder(const std::string& folder, const std::string& name);

}  // namespace zarvin
