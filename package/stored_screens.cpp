/*
 * Hands out fixed-size views of the built-in screen bytes, copying none.
 */
#include "package/stored_screens.h"

#include "brivolox_lib_data.h"

namespace package {

StoredScreen intro_screen() { return art::intro_bin; }
StoredScreen end_screen() { return art::end_bin; }

}  // namespace package
