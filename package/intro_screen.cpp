/*
 * Returns the stored intro screen from the package's art data.
 */
#include "package/stored_screens.h"
#include "package_intro_data.h"

namespace package {

StoredScreen intro_screen() { return art::intro_bin; }

}  // namespace package
