#include "defaults/df_local_folders.h"

namespace orv::defaults {

std::string localCachesFolder() {
    return "/var/cache";
}

std::string captureFolder() {
    return localCachesFolder() + "/" + kCaptureSubfolder;
}

} // namespace orv::defaults
