// What the folder listing does the same way on every system: the text of a failed listing.
#include "folder_listing.h"

#include "sys_error.h"

namespace vcl {

void RaiseFolderListError(const std::string& folder, unsigned long code, bool midway) {
    throw EFolderListError("Cannot list folder \"" + folder + "\": " + SysErrorMessage(code), code, midway);
}

}  // namespace vcl
