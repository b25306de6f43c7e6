/*
 * Returns the stored end screen from the package's art data.
 */
#include "package/stored_screens.h"
#include "package_end_data.h"

namespace package {

StoredScreen end_screen() { return art::end_bin; }

}  // namespace package
