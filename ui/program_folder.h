// The folder of the program's own executable, where the folder chooser starts.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// `path` up to and including its last '\' or ':' (so with the trailing separator); empty when it
// has neither.
std::string FolderOf(std::string_view path);

// The folder of this program's executable (GetModuleFileNameA), with its trailing separator; empty
// when the system cannot give the whole path.
std::string ProgramFolder();

}  // namespace ui
