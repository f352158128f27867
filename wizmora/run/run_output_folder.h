// Whether the measured data can be written where the user chose to keep it,
// asked before the run starts rather than found out when it ends.
#pragma once

#include <QString>

namespace orv::wizmora {

// Whether a new file can be made in the folder of `path`: a uniquely named
// file is made there exclusively and removed again, so no file of the
// user's is replaced or removed. A relative `path` is refused: nothing is
// tried in the working folder.
bool canWriteInFolderOf(const QString& path);

} // namespace orv::wizmora
